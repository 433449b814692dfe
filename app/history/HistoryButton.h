#pragma once
// The "Historie" button of a record page and the dialog it opens: the
// record's change history embedded in a panel dialog.

#include "history/ChangeHistoryModel.h"

#include <QString>

#include <optional>

class QWidget;

namespace tolvane::history {

// Null when the role may not see the history or there is no record id.
QWidget* makeHistoryButton(bool mayViewHistory, HistorySources sources, const QString& tableName,
                           std::optional<qint64> recordId, QWidget* parent = nullptr);

// The dialog "Historie" for one record. Returns its body (the view).
QWidget* openHistoryDialog(QWidget* context, HistorySources sources, const QString& tableName, qint64 recordId);

}  // namespace tolvane::history
