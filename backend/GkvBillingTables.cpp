/*
 * Describes two practice-owned billing tables and the role rights for writing to them. The two
 * functions share no list, so a table added to the first gets no rights until the second names it
 * too.
 */
#include "GkvBillingTables.h"

namespace tolvane::backend {

QList<TableDesc> gkvBillingTables() {
  TableDesc paperAddress;
  paperAddress.name = QStringLiteral("gkv_paper_address");
  paperAddress.ownership = Ownership::Practice;
  // The upsert's conflict target: one address per practice and cost bearer.
  paperAddress.uniqueKeys = {{QStringLiteral("office_id"), QStringLiteral("cost_bearer_ik")}};

  // Unlike the address, no unique key is listed, so this description doesn't stop several
  // deductions from sharing one run and prescription.
  TableDesc deduction;
  deduction.name = QStringLiteral("gkv_billing_deduction");
  deduction.ownership = Ownership::Practice;
  deduction.foreignKeys = {{QStringLiteral("run_id"), QStringLiteral("gkv_billing_run")},
                           {QStringLiteral("prescription_id"), QStringLiteral("prescription")}};
  return {paperAddress, deduction};
}

QList<RightRule> gkvBillingRightRules() {
  using Op = RightOperation;
  QList<RightRule> rules;
  // Two tables by three operations give six rules, all naming the same right; no rule for reading
  // is added.
  for (const QString& table : {QStringLiteral("gkv_paper_address"), QStringLiteral("gkv_billing_deduction")}) {
    rules << RightRule{table, Op::Insert, QStringLiteral("backoffice_tabs")}
          << RightRule{table, Op::Update, QStringLiteral("backoffice_tabs")}
          << RightRule{table, Op::Delete, QStringLiteral("backoffice_tabs")};
  }
  return rules;
}

}  // namespace tolvane::backend
