#pragma once
// The backend tables of statutory billing that a practice writes itself:
// its own paper addresses of the cost bearers (`gkv_paper_address`, one per
// practice and cost bearer IK) and the insurers' deductions from its billing
// runs (`gkv_billing_deduction`). Both are practice rows: the server scopes
// every read to the caller's practice and refuses a row that names another
// practice; writing them is the billing area's (`backoffice_tabs`).

#include "rest/Tables.h"

#include <QList>

namespace tolvane::backend {

QList<TableDesc> gkvBillingTables();
QList<RightRule> gkvBillingRightRules();

}  // namespace tolvane::backend
