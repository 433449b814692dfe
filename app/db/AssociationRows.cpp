/*
 * Builds the JSON link rows sent for a parent, checks the returned elements and formats dates, all
 * without shared state.
 */
#include "db/AssociationRows.h"

namespace tolvane::db {

Json associationRow(const QString& parentColumn, qint64 parentId, qint64 treatmentId, qint64 officeId,
                    const std::optional<AssociationExtraFields>& extraFields) {
  Json row = Json::object();
  row[parentColumn.toStdString()] = parentId;
  row["treatment_id"] = treatmentId;
  row["office_id"] = officeId;
  if (extraFields) {
    const auto it = extraFields->constFind(treatmentId);
    // A treatment without extra fields, or with a value that is not an object, keeps just the
    // three base columns.
    if (it != extraFields->constEnd() && it->is_object()) {
      for (auto field = it->begin(); field != it->end(); ++field) row[field.key()] = field.value();
    }
  }
  return row;
}

Json associationRows(const QString& parentColumn, qint64 parentId, const QList<qint64>& treatmentIds,
                     qint64 officeId, const std::optional<AssociationExtraFields>& extraFields) {
  // Starting from an array makes an empty treatment list give [] rather than null.
  Json rows = Json::array();
  for (qint64 id : treatmentIds) rows.push_back(associationRow(parentColumn, parentId, id, officeId, extraFields));
  return rows;
}

void requireAssociationObject(const Json& element) {
  if (!element.is_object()) {
    throw AssociationRowError(std::string("returned link row is not an object: ") + element.type_name());
  }
}

std::optional<QString> formatIsoDate(const std::optional<DateTime>& value) {
  if (!value) return std::nullopt;
  // Month and day are padded to two digits: 5 March 2024 gives "2024-03-05".
  return QStringLiteral("%1-%2-%3")
      .arg(value->year())
      .arg(value->month(), 2, 10, QLatin1Char('0'))
      .arg(value->day(), 2, 10, QLatin1Char('0'));
}

}  // namespace tolvane::db
