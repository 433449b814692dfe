#pragma once
// The practice's rooms for the rooms tab: the list follows the local `room`
// table, sorted by name ignoring case; creating refuses a name another room
// has (ignoring case and surrounding blanks), renaming and deleting go to
// the backend as they are. Every outcome is a toast on the page. UI thread
// only.

#include "model/WorkingTime.h"
#include "ui/BaseViewModel.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::practice {

struct RoomsState {
  QList<Room> rooms;  // not deleted, by name ignoring case
  bool operator==(const RoomsState&) const = default;
  // "RoomsState(rooms: [Behandlung 1, Kabine 2])"
  QString toString() const;
};

// The rooms ordered by their names in lower case (a stable order for equal ones).
QList<Room> sortedRooms(QList<Room> rooms);

class RoomsViewModel : public ui::BaseViewModel<RoomsState> {
 public:
  struct Hooks {
    // The practice new rooms belong to (unset: the current practice; none raises).
    std::function<qint64()> currentOfficeId;
  };

  explicit RoomsViewModel(ServiceLocator& locator, Hooks hooks = {});

  // True while a created room waits for the backend; a second create is ignored then.
  bool creating() const { return creating_; }

  QCoro::Task<void> createRoom(QString name);
  QCoro::Task<void> renameRoom(Room room, QString name);
  QCoro::Task<void> deleteRoom(qint64 roomId);

 private:
  ServiceLocator& locator_;
  Hooks hooks_;
  bool creating_ = false;
};

}  // namespace tolvane::practice
