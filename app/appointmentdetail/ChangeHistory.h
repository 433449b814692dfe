#pragma once
// The change history of one record as the practice's history rows
// (`audit_log`) hold it: when, who, what kind of change and which fields,
// and the panel "Historie" that lists it. Values are not shown: the stored
// columns of patient data are encrypted, and the field names say enough
// about what changed. Reading the history needs the right viewHistory,
// which the server checks as well.

#include "core/DateTime.h"
#include "core/Json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QWidget;

namespace tolvane {
class BackendClient;
}

namespace tolvane::appointmentdetail {

struct ChangeHistoryEntry {
  DateTime at;
  QString actor;      // empty when unknown
  QString operation;  // "insert", "update", "delete"
  QStringList fields;  // by name, sorted, without the bookkeeping columns
  bool operator==(const ChangeHistoryEntry&) const = default;
};

// The rows as entries, newest first; rows that do not read are skipped.
QList<ChangeHistoryEntry> changeHistoryEntries(const Json& rows);
// "05.03.2025 09:00 · Eva Berg · Geändert: Notiz-Feld note, start".
QString changeHistoryLine(const ChangeHistoryEntry& entry);

// The record's newest 200 history rows from the backend; raises when they
// cannot be read.
QCoro::Task<QList<ChangeHistoryEntry>> loadChangeHistory(std::shared_ptr<BackendClient> client, QString table,
                                                         qint64 recordId);

// Opens the panel "Historie" for the record and fills it from the backend.
void openChangeHistory(QWidget* context, std::shared_ptr<BackendClient> client, QString table, qint64 recordId);

}  // namespace tolvane::appointmentdetail
