#include "rest/GkvBillingTables.h"

namespace tolvane::backend {

QList<TableDesc> gkvBillingTables() {
  TableDesc paperAddress;
  paperAddress.name = QStringLiteral("gkv_paper_address");
  paperAddress.ownership = Ownership::Practice;
  // The upsert's conflict target: one address per practice and cost bearer.
  paperAddress.uniqueKeys = {{QStringLiteral("office_id"), QStringLiteral("cost_bearer_ik")}};

  TableDesc deduction;
  deduction.name = QStringLiteral("gkv_billing_deduction");
  deduction.ownership = Ownership::Practice;
  deduction.foreignKeys = {{QStringLiteral("run_id"), QStringLiteral("gkv_billing_run")},
                           {QStringLiteral("prescription_id"), QStringLiteral("prescription")}};
  // The practice's key container and certificate: one row per practice
  // (the upsert's conflict target), for its administrators only.
  TableDesc certificate;
  certificate.name = QStringLiteral("gkv_certificate");
  certificate.ownership = Ownership::Practice;
  certificate.uniqueKeys = {{QStringLiteral("office_id")}};

  // The trust centre's key list of the acceptance offices, shared and
  // written by the server only (tolvane-backend --key-list FILE).
  TableDesc keyList;
  keyList.name = QStringLiteral("gkv_key_list");
  keyList.ownership = Ownership::Shared;
  keyList.uniqueKeys = {{QStringLiteral("name")}};
  keyList.userInsert = false;
  keyList.userDelete = false;
  return {paperAddress, deduction, certificate, keyList};
}

QList<RightRule> gkvBillingRightRules() {
  using Op = RightOperation;
  QList<RightRule> rules;
  for (const QString& table : {QStringLiteral("gkv_paper_address"), QStringLiteral("gkv_billing_deduction")}) {
    rules << RightRule{table, Op::Insert, QStringLiteral("backoffice_tabs")}
          << RightRule{table, Op::Update, QStringLiteral("backoffice_tabs")}
          << RightRule{table, Op::Delete, QStringLiteral("backoffice_tabs")};
  }
  // Creating a run and filling in its file is the billing area's too.
  rules << RightRule{QStringLiteral("gkv_billing_run"), Op::Insert, QStringLiteral("backoffice_tabs")}
        << RightRule{QStringLiteral("gkv_billing_run"), Op::Update, QStringLiteral("backoffice_tabs")};
  return rules;
}

}  // namespace tolvane::backend
