/*
 * Turns Escape into the dialog's cancel() by way of an event filter, which swallows that key press
 * so that the dialog's own key handling does not also see it.
 */
#include "staff/DialogEscape.h"

#include "ui/feedback/Dialog.h"

#include <QEvent>
#include <QKeyEvent>
#include <QPointer>

namespace tolvane::staff {

namespace {

class EscapeToCancel : public QObject {
 public:
  // The dialog is the parent, so the filter dies with it.
  explicit EscapeToCancel(ui::AppDialog* dialog) : QObject(dialog), dialog_(dialog) {}
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() != QEvent::KeyPress || static_cast<QKeyEvent*>(event)->key() != Qt::Key_Escape || !dialog_)
      return false;
    dialog_->cancel();
    return true;
  }

 private:
  QPointer<ui::AppDialog> dialog_;
};

}  // namespace

void routeEscapeToCancel(ui::AppDialog* dialog) {
  if (dialog) dialog->installEventFilter(new EscapeToCancel(dialog));
}

}  // namespace tolvane::staff
