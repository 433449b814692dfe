#include "ui/fields/ReportFieldFocus.h"

#include <QPointer>
#include <QTimer>

namespace tolvane::ui {

void scheduleReportFieldFocus(QWidget* field, SingleShotFn singleShot) {
  if (!singleShot) {
    singleShot = [](int ms, std::function<void()> callback) { QTimer::singleShot(ms, std::move(callback)); };
  }
  QPointer<QWidget> target(field);
  // A zero wait runs once the event loop has drawn the pending frame.
  singleShot(0, [target, singleShot] {
    singleShot(300, [target] {
      if (target) target->setFocus(Qt::OtherFocusReason);
    });
  });
}

}  // namespace tolvane::ui
