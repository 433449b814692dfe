#pragma once
// The practice page's rooms tab: a card with the table of rooms (or "Noch
// keine Räume vorhanden."), a tap on a row to rename, a trash button to
// delete after a question, and the floating "Raum erstellen". The page owns
// its RoomsViewModel for as long as the tab lives. UI thread only.

#include "practice/rooms/RoomsViewModel.h"
#include "ui/ViewModelPage.h"
#include "ui/page/ListTableRows.h"

#include <QCoro/QCoroTask>
#include <QPointer>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace tolvane::practice {

// "Möchtest du den Raum "<name>" wirklich löschen?" and, on a new line,
// that existing appointments lose their room.
QString deleteRoomQuestion(const QString& name);

// The name dialog of a room: "Raum erstellen" (no room) or "Raum umbenennen"
// (prefilled); "Speichern" or Enter hands the field's text to `save`
// unchanged, "Abbrechen" closes without saving.
QCoro::Task<void> showRoomNameDialog(QWidget* context, std::optional<QString> initialName,
                                     std::function<void(QString)> save);

class RoomsPage : public ui::ViewModelPageOf<RoomsViewModel> {
  Q_OBJECT
 public:
  struct Hooks {
    RoomsViewModel::Hooks model;
    // The name dialog (unset: showRoomNameDialog).
    std::function<QCoro::Task<void>(QWidget*, std::optional<QString>, std::function<void(QString)>)> askName;
    // The delete question (unset: the application's dialog); true to delete.
    std::function<QCoro::Task<bool>(QWidget*, QString title, QString message)> confirmDelete;
  };
  explicit RoomsPage(ServiceLocator& locator, Hooks hooks = {}, QWidget* parent = nullptr);

  // "Raum erstellen" with no room, else "Raum umbenennen" for it.
  QCoro::Task<void> showRoomDialog(std::optional<Room> room);
  QCoro::Task<void> confirmDeleteRoom(Room room);
  // The rows shown now (for a tap in tests and on screen).
  QList<QWidget*> rows() const { return {rows_.rows().begin(), rows_.rows().end()}; }
  QWidget* createButton() const;

 protected:
  void render() override;

 private:
  Hooks hooks_;
  ui::ListTableRows rows_;
  QWidget* area_ = nullptr;
};

}  // namespace tolvane::practice
