#pragma once
// The insurer names the prescription and patient forms offer as
// suggestions: the statutory and the private health insurers, in their
// fixed order (near-duplicates such as "Techniker" and "Die Techniker" are
// both offered, as users type either).

#include "model/StoredEnums.h"

#include <QStringList>
#include <optional>

namespace tolvane {

// 70 names.
const QStringList& statutoryInsurerNames();
// 26 names.
const QStringList& privateInsurerNames();

// The statutory list for `law`, the private list for `private`, both (the
// statutory first) for any other type or none; with a query, only the names
// that contain it in lower case, in list order.
QStringList insurerNameSuggestions(const QString& query, std::optional<InsuranceType> insuranceType);

}  // namespace tolvane
