#pragma once
// The rows by which the treatment links of one therapist, prescription or
// appointment are replaced in the backend (`replace_child_rows`), the step
// that turns each returned row into its link entity, and the date-only text
// of the backend's date columns.

#include "core/DateTime.h"
#include "core/Json.h"

#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

namespace tolvane::db {

// Further columns per treatment id (the prescription links carry `count`).
using AssociationExtraFields = QMap<qint64, Json>;

// One link row: the parent column with the parent's id, "treatment_id",
// "office_id", then the extra fields given for that treatment, in this key
// order. An extra field named like one of the first three replaces its value.
Json associationRow(const QString& parentColumn, qint64 parentId, qint64 treatmentId, qint64 officeId,
                    const std::optional<AssociationExtraFields>& extraFields = std::nullopt);

// The rows for the given treatments, in their order, as one JSON array.
Json associationRows(const QString& parentColumn, qint64 parentId, const QList<qint64>& treatmentIds,
                     qint64 officeId, const std::optional<AssociationExtraFields>& extraFields = std::nullopt);

// A returned element that is not a JSON object.
class AssociationRowError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Throws AssociationRowError unless the element is a JSON object.
void requireAssociationObject(const Json& element);

// Hands one element of the backend's reply, unchanged, to the link entity's
// row-from-JSON function; a non-object element fails the local mirroring.
template <typename Link>
Link linkFromReturnedRow(const Json& element, const std::function<Link(const Json&)>& fromJson) {
  requireAssociationObject(element);
  return fromJson(element);
}

// The date-only text "year-MM-dd" of the value's own calendar fields (the
// time of day is dropped); the year is written without leading zeros, so
// 31 December 999 gives "999-12-31". None gives none.
std::optional<QString> formatIsoDate(const std::optional<DateTime>& value);

}  // namespace tolvane::db
