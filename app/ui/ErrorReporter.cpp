#include "ui/ErrorReporter.h"

namespace tolvane::ui {

namespace {
std::shared_ptr<ErrorReporter>& reporterSlot() {
  static std::shared_ptr<ErrorReporter> reporter;
  return reporter;
}
}  // namespace

void installErrorReporter(std::shared_ptr<ErrorReporter> reporter) { reporterSlot() = std::move(reporter); }

std::shared_ptr<ErrorReporter> installedErrorReporter() { return reporterSlot(); }

}  // namespace tolvane::ui
