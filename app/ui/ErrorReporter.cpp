#include "ui/ErrorReporter.h"

#include "core/Launch.h"

namespace tolvane::ui {

namespace {
std::shared_ptr<ErrorReporter>& reporterSlot() {
  static std::shared_ptr<ErrorReporter> reporter;
  return reporter;
}
}  // namespace

void installErrorReporter(std::shared_ptr<ErrorReporter> reporter) {
  reporterSlot() = std::move(reporter);
  // An exception escaping a launched task goes to the same reporter; the
  // slot is read at the time of the error, so a later install counts too.
  setEscapedTaskSink([](std::exception_ptr error) {
    if (const std::shared_ptr<ErrorReporter> r = reporterSlot()) r->captureCaughtException(error, {});
  });
}

std::shared_ptr<ErrorReporter> installedErrorReporter() { return reporterSlot(); }

}  // namespace tolvane::ui
