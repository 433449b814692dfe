#pragma once
// The institution codes (IK) that billing sends on (Tables.h names where
// the rule runs): the practice's own `office.ik`, an accident insurer's
// `accident_insurer.ik` and the cost bearer of a statutory billing run,
// `gkv_billing_run.insurer_ik`. A user's write that sets one of them to a
// text that is not nine digits with the right check digit (CheckDigits.h)
// is refused with 400 / 23514; null, an empty text and an unchanged value
// pass, so a row stored before keeps working until its IK is edited.

#include "rest/Request.h"
#include "rest/Tables.h"

namespace tolvane::backend {

// The IK column a table's rule checks (empty for other tables).
QString institutionCodeColumn(const QString& table);
void checkInstitutionCode(const TableDesc& t, const Json* old, const Json* row);

}  // namespace tolvane::backend
