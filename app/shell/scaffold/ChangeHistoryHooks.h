#pragma once
// How the record pages and the practice settings reach the change history
// without knowing its area: the history area registers its widgets here at
// start-up. Without a registration the pages place no button and the
// practice tab keeps its placeholder.
//
// UI thread only.

#include <QString>

#include <functional>
#include <optional>

class QWidget;

namespace tolvane::shell {

struct ChangeHistoryWidgets {
  // The "Historie" button of one record (table "patient", "prescription",
  // "appointment", "therapist", …); null when the current role may not see
  // the history or the record has no id yet.
  std::function<QWidget*(const QString& tableName, std::optional<qint64> recordId)> button;
  // Opens the history dialog of one record.
  std::function<void(QWidget* context, const QString& tableName, qint64 recordId)> openDialog;
  // The practice's whole history for the settings tab; null when not there.
  std::function<QWidget*()> practiceView;
};

void setChangeHistoryWidgets(ChangeHistoryWidgets widgets);

QWidget* changeHistoryButton(const QString& tableName, std::optional<qint64> recordId);
void openChangeHistoryDialog(QWidget* context, const QString& tableName, qint64 recordId);
QWidget* practiceChangeHistoryView();

}  // namespace tolvane::shell
