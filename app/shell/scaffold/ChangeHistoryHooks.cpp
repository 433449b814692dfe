/*
 * Holds one process-wide set of change-history callbacks and forwards each call to it, falling
 * back to null or to no action where a callback is empty.
 */
#include "shell/scaffold/ChangeHistoryHooks.h"

namespace tolvane::shell {

namespace {
ChangeHistoryWidgets& registeredWidgets() {
  static ChangeHistoryWidgets widgets;
  return widgets;
}
}  // namespace

// Replaces the whole set, so a callback left empty in the new one also drops its predecessor.
void setChangeHistoryWidgets(ChangeHistoryWidgets widgets) { registeredWidgets() = std::move(widgets); }

QWidget* changeHistoryButton(const QString& tableName, std::optional<qint64> recordId) {
  const auto& w = registeredWidgets();
  return w.button ? w.button(tableName, recordId) : nullptr;
}

void openChangeHistoryDialog(QWidget* context, const QString& tableName, qint64 recordId) {
  const auto& w = registeredWidgets();
  if (w.openDialog) w.openDialog(context, tableName, recordId);
}

QWidget* practiceChangeHistoryView() {
  const auto& w = registeredWidgets();
  return w.practiceView ? w.practiceView() : nullptr;
}

}  // namespace tolvane::shell
