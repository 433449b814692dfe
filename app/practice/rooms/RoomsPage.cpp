/*
 * Shows the practice's rooms as a table and turns taps into create, rename and delete calls on a
 * RoomsViewModel. The constructor sets up the model and the fixed layout, and render() refills the
 * rows from the model's state. Taps and the floating button launch coroutines that first ask
 * through a hook, a dialog by default, and then call the model. Since the page can be destroyed
 * while a question is open, callbacks and code after a wait reach it through a QPointer that they
 * test first.
 */
#include "practice/rooms/RoomsPage.h"

#include "practice/settings/SettingsTab.h"
#include "ui/Launch.h"
#include "ui/cards/Cards.h"
#include "ui/feedback/Dialog.h"
#include "ui/page/ListTableHeader.h"
#include "ui/page/ListTableRow.h"
#include "ui/page/SectionTabHeader.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Icons.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

namespace tolvane::practice {

namespace {

constexpr ui::IconGlyph kRoomIcon{0xEB4F};
constexpr ui::IconGlyph kAddIcon{0xE145};
constexpr ui::IconGlyph kTrashIcon{0xE872};
constexpr int kButtonSpace = 44;

// An empty answer compares unequal to true, so only an explicit yes deletes. The context is used
// only before the wait, so this coroutine doesn't touch it after the dialog closes.
QCoro::Task<bool> askDeletion(QWidget* context, QString title, QString message) {
  ui::AppDialogParams p = ui::confirmDeleteDialogParams(std::move(title), std::move(message), {});
  QCoro::Task<std::optional<bool>> showing = ui::showAppDialog(context, std::move(p));
  const std::optional<bool> answer = co_await std::move(showing);
  co_return answer == true;
}

}  // namespace

QString deleteRoomQuestion(const QString& name) {
  return QStringLiteral("Möchtest du den Raum \"") + name +
         QStringLiteral("\" wirklich löschen?\nBestehende Termine verlieren ihre Raum-Zuweisung.");
}

QCoro::Task<void> showRoomNameDialog(QWidget* context, std::optional<QString> initialName, std::function<void(QString)> save) {
  // Lives as long as this call: the dialog's field writes into it.
  ui::TextController name;
  name.setText(initialName.value_or(QString()));
  ui::AppDialogParams p;
  // Tests whether a name was passed, not whether it has text: a room whose name is "" still gets
  // the rename title, with an empty field.
  p.title = initialName ? QStringLiteral("Raum umbenennen") : QStringLiteral("Raum erstellen");
  p.message = QString();
  p.kind = ui::DialogAlertKind::panel;
  p.inputLabel = QStringLiteral("Raumname");
  p.inputController = &name;
  p.confirmLabel = QStringLiteral("Speichern");
  p.confirmRole = ui::DialogConfirmRole::save;
  p.cancelLabel = QStringLiteral("Abbrechen");
  QCoro::Task<std::optional<bool>> showing = ui::showAppDialog(context, std::move(p));
  const std::optional<bool> answer = co_await std::move(showing);
  if (answer == true && save) save(name.text());
}

RoomsPage::RoomsPage(ServiceLocator& locator, Hooks hooks, QWidget* parent)
    : ViewModelPageOf(parent), hooks_(std::move(hooks)) {
  setObjectName(QStringLiteral("RoomsPage"));
  // Both hooks are filled here because the handlers below call them unchecked, and calling an
  // empty std::function throws.
  if (!hooks_.askName) hooks_.askName = showRoomNameDialog;
  if (!hooks_.confirmDelete) hooks_.confirmDelete = askDeletion;
  // The factory takes its own copy of the model hooks but only a reference to the locator, which
  // must be alive whenever the factory runs.
  const RoomsViewModel::Hooks modelHooks = hooks_.model;
  build([&locator, modelHooks] { return std::make_unique<RoomsViewModel>(locator, modelHooks); });

  auto* content = new QWidget;
  content->setObjectName(QStringLiteral("rooms"));
  auto* column = new QVBoxLayout(content);
  column->setContentsMargins(16, 16, 16, 16);
  column->setSpacing(0);
  ui::ListTableColumn nameColumn;
  nameColumn.label = QStringLiteral("Name");
  ui::ListTableColumn actionColumn;  // above the trash buttons
  actionColumn.flex = 0;
  actionColumn.fixedWidth = 48.0;
  const ui::ListTableCard table = ui::makeListTableCard({nameColumn, actionColumn}, QStringLiteral("rooms-card"));
  rows_.setColumn(table.rows);
  column->addWidget(table.card);
  column->addSpacing(kButtonSpace);  // the floating button never covers the last row
  column->addStretch(1);

  QPointer<RoomsPage> self(this);
  area_ = new ui::FloatingActionArea(scrollingTabContent(content), QStringLiteral("Raum erstellen"), kAddIcon, [self] {
    if (self) ui::launch(self->showRoomDialog(std::nullopt), self.data());
  });
  auto* outer = new QVBoxLayout(this);
  outer->setContentsMargins(0, 0, 0, 0);
  outer->addWidget(area_);
}

// The cast holds because the constructor assigns area_ once, always a FloatingActionArea.
QWidget* RoomsPage::createButton() const { return static_cast<ui::FloatingActionArea*>(area_)->button(); }

void RoomsPage::render() {
  // Clearing first lets render() run repeatedly: each run rebuilds the whole list, or the empty
  // line, instead of appending to the old rows.
  rows_.clear();
  const QList<Room>& rooms = state().rooms;
  if (rooms.isEmpty()) {
    rows_.showEmptyLine(kRoomIcon, QStringLiteral("Noch keine Räume vorhanden."), QStringLiteral("rooms-empty"));
    return;
  }
  QPointer<RoomsPage> self(this);
  for (const Room& room : rooms) {
    ui::ListTableRowParams p;
    ui::ListTableCell name;
    name.text = room.name;
    name.emphasis = true;
    ui::ListTableCell trash;
    trash.icon = kTrashIcon;
    trash.flex = 0;
    trash.tooltip = QStringLiteral("Löschen");
    // Captures the room by value, since the loop's reference points into the model's list, which
    // may have changed by the time of the tap.
    trash.onPressed = [self, room] {
      if (self) ui::launch(self->confirmDeleteRoom(room), self.data());
    };
    // Same order as the columns given to makeListTableCard: name first, then the action.
    p.cells = {name, trash};
    p.onTap = [self, room] {
      if (self) ui::launch(self->showRoomDialog(room), self.data());
    };
    rows_.add(std::move(p), QStringLiteral("room-row"))->setAccessibleName(room.name);
  }
}

QCoro::Task<void> RoomsPage::showRoomDialog(std::optional<Room> room) {
  QPointer<RoomsPage> self(this);
  // The room captured here decides the outcome: with one the text renames it, without one it
  // creates a new room. The text goes to the model as received, even when empty. The write is
  // launched, not awaited, so showRoomDialog can finish before it does.
  std::function<void(QString)> save = [self, room](QString text) {
    if (!self) return;
    if (room)
      ui::launch(self->model().renameRoom(*room, std::move(text)), self.data());
    else
      ui::launch(self->model().createRoom(std::move(text)), self.data());
  };
  QCoro::Task<void> asking =
      hooks_.askName(this, room ? std::optional<QString>(room->name) : std::nullopt, std::move(save));
  co_await std::move(asking);
}

// Takes the room by value so that it outlives the wait for the answer.
QCoro::Task<void> RoomsPage::confirmDeleteRoom(Room room) {
  QPointer<RoomsPage> self(this);
  QCoro::Task<bool> asking = hooks_.confirmDelete(this, QStringLiteral("Raum löschen"), deleteRoomQuestion(room.name));
  const bool confirmed = co_await std::move(asking);
  // The page is tested before model() is reached. A room without an id ends here even after a yes,
  // as the delete needs one.
  if (!self || !confirmed || !room.id) co_return;
  QCoro::Task<void> deleting = model().deleteRoom(*room.id);
  co_await std::move(deleting);
}

}  // namespace tolvane::practice
