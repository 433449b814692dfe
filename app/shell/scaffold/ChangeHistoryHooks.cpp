#include "shell/scaffold/ChangeHistoryHooks.h"

namespace tolvane::shell {

namespace {
ChangeHistoryWidgets& registered() {
  static ChangeHistoryWidgets widgets;
  return widgets;
}
}  // namespace

void setChangeHistoryWidgets(ChangeHistoryWidgets widgets) { registered() = std::move(widgets); }

QWidget* changeHistoryButton(const QString& tableName, std::optional<qint64> recordId) {
  const auto& w = registered();
  return w.button ? w.button(tableName, recordId) : nullptr;
}

void openChangeHistoryDialog(QWidget* context, const QString& tableName, qint64 recordId) {
  const auto& w = registered();
  if (w.openDialog) w.openDialog(context, tableName, recordId);
}

QWidget* practiceChangeHistoryView() {
  const auto& w = registered();
  return w.practiceView ? w.practiceView() : nullptr;
}

}  // namespace tolvane::shell
