#pragma once
// The content of one statutory run's §302 interchange built from its
// billing candidates: the practice's master values checked, the
// prescriptions grouped into invoices by their insurer, one billing case
// per prescription with every value the file carries, and the interchange
// written with its file names. Every problem is a German issue; an error
// withholds the file. Pure: the payer index and the special-need list are
// given.

#include "appointments/GkvCheck.h"
#include "billing/gkv302/Gkv302CaseRules.h"
#include "billing/gkv302/Gkv302Messages.h"
#include "model/Invoice.h"
#include "model/Office.h"

#include <QList>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

namespace tolvane {

struct Gkv302RunParameters {
  qint64 runId = 0;  // 0 on the trial pass
  DateTime created;
  qint64 transferNumber = 0;  // 0 on the trial pass
  QMap<QString, QString> existingInvoiceNumbers;
  Gkv302TestIndicator testIndicator = Gkv302TestIndicator::trial;
  std::optional<QString> recipientIk;
};

struct Gkv302Billing {
  QList<GkvIssue> issues;
  std::optional<QString> text;
  QString logicalFileName;
  QString physicalFileName;
  std::optional<QString> recipientIk;
  std::optional<QString> payerType;
  QMap<QString, QString> invoiceNumbers;
};

Gkv302PracticeInputs practiceInputsFromOffice(const Office& office);
bool hasGkvErrors(const Gkv302Billing& billing);

using GkvIssueReporter = std::function<void(const QString& key, const QString& message)>;
// The case of one candidate; none when any check reported an error.
std::optional<Gkv302Case> buildGkv302Case(const GkvBillingCandidate& candidate,
                                          const QList<GkvSpecialNeedDiagnosis>& specialNeed,
                                          const GkvIssueReporter& error, const GkvIssueReporter& warning);

Gkv302Billing buildGkv302Billing(const GkvPayerIndex& payers, const QList<GkvBillingCandidate>& candidates,
                                 const Gkv302RunParameters& run, const Gkv302PracticeInputs& practice,
                                 const QList<GkvSpecialNeedDiagnosis>& specialNeed);

}  // namespace tolvane
