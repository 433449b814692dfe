/*
 * Keeps the room list in step with the local store and sends creates, renames and deletes to the
 * repository. The stream subscribed in the constructor is the only place that emits a state, so
 * the write coroutines never edit the list themselves: they await the repository and tell the
 * result as a toast. After its await each of them checks a QPointer to the view model, which may
 * have been destroyed in the meantime.
 */
#include "practice/rooms/RoomsViewModel.h"

#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "ui/feedback/Toast.h"

#include <QPointer>

#include <algorithm>

namespace tolvane::practice {

QString RoomsState::toString() const {
  QStringList names;
  for (const Room& r : rooms) names << r.name;
  return QStringLiteral("RoomsState(rooms: [") + names.join(QStringLiteral(", ")) + QStringLiteral("])");
}

QList<Room> sortedRooms(QList<Room> rooms) {
  // Names that differ only in case, such as "Kabine 2" and "kabine 2", compare equal here and keep
  // the order they came in.
  std::stable_sort(rooms.begin(), rooms.end(), [](const Room& a, const Room& b) { return a.name.toLower() < b.name.toLower(); });
  return rooms;
}

RoomsViewModel::RoomsViewModel(ServiceLocator& locator, Hooks hooks)
    : BaseViewModel(RoomsState{}, locator.get<ui::ToastService>()), locator_(locator), hooks_(std::move(hooks)) {
  // An unset hook is filled with a lookup that runs at each call, so a new room gets the practice
  // that is current at that moment. The lambda refers to the locator, which must outlive this
  // object.
  if (!hooks_.currentOfficeId) {
    hooks_.currentOfficeId = [&locator]() -> qint64 {
      if (!locator.isRegistered<OfficeService>()) throw NoCurrentOfficeError();
      return locator.get<OfficeService>()->currentOfficeId();
    };
  }
  // Without a repository there is no subscription, and the state stays the empty list.
  if (!locator_.isRegistered<EntityRepository>()) return;
  listen<QList<Room>>(
      locator_.get<EntityRepository>()->watchAll<Room>(),
      [this](const QList<Room>& rooms) { emit(RoomsState{sortedRooms(rooms)}); },
      [this](std::exception_ptr error) {
        log(QStringLiteral("❌ rooms stream failed: ") + exceptionText(error));
        toast().showError(page(), QStringLiteral("Laden der Räume fehlgeschlagen."));
      });
}

QCoro::Task<void> RoomsViewModel::createRoom(QString text) {
  const QString name = text.trimmed();
  // A second call while the first still waits ends here without a toast, as does a blank name.
  if (name.isEmpty() || creating_) co_return;
  const QString folded = name.toLower();
  for (const Room& r : state().rooms) {
    // Stored names are trimmed and folded as well: "kabine 2 " blocks "Kabine 2". Only the rooms
    // of the current state are compared.
    if (r.name.trimmed().toLower() == folded) {
      toast().showError(page(), QStringLiteral("Ein Raum mit diesem Namen existiert bereits."));
      co_return;
    }
  }
  QPointer<RoomsViewModel> self(this);
  creating_ = true;
  std::optional<Room> added;
  try {
    Room room;
    room.name = name;
    // Inside the try because the hook throws when there is no practice.
    room.officeId = hooks_.currentOfficeId();
    room.deleted = false;
    QCoro::Task<std::optional<Room>> adding = locator_.get<EntityRepository>()->add(std::move(room));
    added = co_await std::move(adding);
  } catch (...) {
    // No practice or a refused write: told like a refusal, never thrown at the page.
    log(QStringLiteral("❌ createRoom failed: ") + exceptionText(std::current_exception()));
    added.reset();
  }
  // Must come before creating_ or page() is touched; both belong to the object that may be gone.
  if (!self) co_return;
  creating_ = false;
  if (added)
    toast().showInfo(page(), QStringLiteral("Raum wurde erstellt."));
  else
    toast().showError(page(), QStringLiteral("Raum konnte nicht erstellt werden."));
}

QCoro::Task<void> RoomsViewModel::renameRoom(Room room, QString text) {
  const QString name = text.trimmed();
  // The comparison is exact, so a change of case alone is still written.
  if (name.isEmpty() || name == room.name) co_return;
  QPointer<RoomsViewModel> self(this);
  Room renamed = room;
  renamed.name = name;
  bool updated = false;
  try {
    // The name alone: what another device changed on the room stays.
    QCoro::Task<bool> updating = locator_.get<EntityRepository>()->updateChanged(room, renamed);
    updated = co_await std::move(updating);
  } catch (...) {
    log(QStringLiteral("❌ renameRoom failed: ") + exceptionText(std::current_exception()));
  }
  if (!self) co_return;
  if (updated)
    toast().showInfo(page(), QStringLiteral("Raum wurde aktualisiert."));
  else
    toast().showError(page(), QStringLiteral("Raum konnte nicht umbenannt werden."));
}

QCoro::Task<void> RoomsViewModel::deleteRoom(qint64 roomId) {
  QPointer<RoomsViewModel> self(this);
  bool deleted = false;
  try {
    QCoro::Task<bool> deleting = locator_.get<EntityRepository>()->softDelete<Room>(roomId);
    deleted = co_await std::move(deleting);
  } catch (...) {
    log(QStringLiteral("❌ deleteRoom failed: ") + exceptionText(std::current_exception()));
  }
  if (!self) co_return;
  if (deleted)
    toast().showInfo(page(), QStringLiteral("Raum wurde gelöscht."));
  else
    toast().showError(page(), QStringLiteral("Raum konnte nicht gelöscht werden."));
}

}  // namespace tolvane::practice
