/*
 * Checks the institution code column of the few tables that have one, when a write sets or changes
 * it. The table name picks the column; a table without one passes at once.
 */
#include "rest/InstitutionCodeRules.h"

#include "core/CheckDigits.h"

namespace tolvane::backend {

QString institutionCodeColumn(const QString& table) {
  if (table == QLatin1String("office") || table == QLatin1String("accident_insurer")) return QStringLiteral("ik");
  if (table == QLatin1String("gkv_billing_run")) return QStringLiteral("insurer_ik");
  return {};
}

void checkInstitutionCode(const TableDesc& t, const Json* old, const Json* row) {
  const QString column = institutionCodeColumn(t.name);
  if (!row || column.isEmpty()) return;
  const std::string key = column.toStdString();
  const auto value = row->find(key);
  if (value == row->end() || value->is_null()) return;
  if (old) {
    const auto before = old->find(key);
    // Compared as JSON before any validation, so an old invalid code survives edits of other
    // columns.
    if (before != old->end() && *before == *value) return;
  }
  const QString text = value->is_string() ? QString::fromStdString(value->get<std::string>()).trimmed() : QString();
  // A number is refused even with nine valid digits: text is empty for it, but the is_string test
  // fails.
  if (value->is_string() && (text.isEmpty() || isValidInstitutionCode(text))) return;
  throw ApiError{400, QStringLiteral("23514"),
                 QStringLiteral("%1.%2 is no institution code (nine digits with their check digit)").arg(t.name, column)};
}

}  // namespace tolvane::backend
