#pragma once
// The German texts of change history entries: the headline of an entry, its
// detail lines ("Feld: alt → neu") and the words for tables, fields and
// stored values.

#include "core/Json.h"
#include "history/AuditEntry.h"

#include <QHash>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvane::history {

// Therapist id -> "Vorname Nachname".
using TherapistNames = QHash<qint64, QString>;

QString auditEntityLabel(const QString& tableName);
// The column labels of the detail lines, read from the labels file (an
// object {"labels": {column: label}}); an unreadable file gives none, a row
// that is not a text is skipped.
QHash<QString, QString> readAuditFieldLabels(const QString& path);
QString auditFieldLabel(const QString& field);
QString auditHeadline(const AuditEntry& entry);

bool isHiddenAuditField(const QString& field);
bool isPinField(const QString& field);
bool isVisibleAuditEntry(const AuditEntry& entry);

std::optional<QString> officeSettingValueLabel(const QString& field, const Json& value);
std::optional<QString> auditEnumLabel(const QString& table, const QString& field, const Json& value);
std::optional<QString> auditDateText(const QString& field, const Json& value);
std::optional<QString> auditCentsText(const QString& field, const Json& value);
QString auditPlainValueText(const Json& value);
QString auditValueText(const QString& table, const QString& field, const Json& value, const TherapistNames& names);

// One detail line of an update.
struct AuditLine {
  enum class Kind { field, pictureChanged, pictureRemoved, pin, manualPayment };
  Kind kind = Kind::field;
  QString text;
  QString pictureUrl;  // pictureChanged: the new picture
  bool operator==(const AuditLine&) const = default;
};
QList<AuditLine> auditDetailLines(const AuditEntry& entry, const TherapistNames& names);

}  // namespace tolvane::history
