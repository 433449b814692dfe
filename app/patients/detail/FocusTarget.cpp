/*
 * Links a FocusTarget and a widget in both directions: the target's signal sets the widget's
 * focus, and an event filter on the widget passes its focus events back to the target.
 */
#include "patients/detail/FocusTarget.h"

#include <QEvent>
#include <QPointer>
#include <QWidget>

namespace tolvane::patients {

namespace {

class FocusWatcher : public QObject {
 public:
  FocusWatcher(FocusTarget& target, QObject* parent) : QObject(parent), target_(&target) {}
  bool eventFilter(QObject*, QEvent* e) override {
    if (target_ && e->type() == QEvent::FocusIn) target_->setHasFocus(true);
    if (target_ && e->type() == QEvent::FocusOut) target_->setHasFocus(false);
    return false;
  }

 private:
  // The filter belongs to the input and can outlive the target; the pointer is null from then on.
  QPointer<FocusTarget> target_;
};

}  // namespace

void bindFocusTarget(QWidget* input, FocusTarget& target) {
  if (!input) return;
  QObject::connect(&target, &FocusTarget::requested, input, [input] { input->setFocus(Qt::OtherFocusReason); });
  input->installEventFilter(new FocusWatcher(target, input));
}

}  // namespace tolvane::patients
