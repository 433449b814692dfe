#pragma once
// The insurers' deductions from paid statutory billing runs
// (`gkv_billing_deduction`), their check before one is recorded, and the
// small rules of the billing screen's loading: one payer key per payer
// over candidates and runs, runs newest first, the prescriptions held back
// by runs. Pure.

#include "appointments/GkvCheck.h"
#include "core/DateTime.h"
#include "core/Json.h"
#include "model/Invoice.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <optional>
#include <stdexcept>

namespace tolvane {

struct GkvDeduction {
  static constexpr const char* kTable = "gkv_billing_deduction";

  std::optional<qint64> id;
  qint64 officeId = 0;
  qint64 runId = 0;
  qint64 prescriptionId = 0;
  qint64 amountCents = 0;
  QString reason;
  DateTime createdAt = DateTime::now();  // local time
  bool deleted = false;

  // Numbers may arrive as decimals (taken whole); a value of another kind
  // fails the row. Missing values take the defaults above.
  static GkvDeduction fromJson(const Json& row);
  // Everything but `id`, `created_at` as ISO text in UTC.
  Json toJson() const;
};

// A prescription of a run that can receive a deduction; `claimCents` is the
// insurer's share (the candidate's total less its co-payment).
struct GkvDeductionCandidate {
  qint64 prescriptionId = 0;
  QString patientName;
  std::optional<DateTime> prescriptionDate;
  qint64 claimCents = 0;
};

class GkvDeductionException : public std::runtime_error {
 public:
  explicit GkvDeductionException(const QString& message)
      : std::runtime_error(message.toStdString()), message_(message) {}
  const QString& message() const { return message_; }

 private:
  QString message_;
};

// Prescription id → sum of the amounts of its non-deleted deductions.
QHash<qint64, qint64> deductionSumsByPrescription(const QList<GkvDeduction>& deductions);
// The candidate's claim less what was deducted from it already, not below 0.
qint64 openClaimCents(const GkvDeductionCandidate& candidate, const QList<GkvDeduction>& deductions);

// The German message of the first rule an entry breaks, none when valid.
std::optional<QString> validateDeduction(std::optional<qint64> amountCents,
                                         const std::optional<GkvDeductionCandidate>& candidate,
                                         const QList<GkvDeduction>& existing, const QString& reason);

// One payer as the billing screen loads its paper office: the IK (maybe
// none), the key (the IK when not empty, else the lower-case name) and name.
struct BillingPayerKey {
  std::optional<QString> ik;
  QString key;
  QString name;
  bool operator==(const BillingPayerKey&) const = default;
};
// The candidate's trimmed payer IK when not empty, else its lower-case
// payer name (`costBearerKey`, the acceptance-office cache's key).
QString gkvPayerKey(const GkvBillingCandidate& candidate);
// Candidates first, then runs, each in list order.
QList<BillingPayerKey> billingPayerKeys(const QList<GkvBillingCandidate>& candidates,
                                        const QList<GkvBillingRun>& runs);
// Later `created_at` first.
bool billingRunsNewestFirst(const GkvBillingRun& a, const GkvBillingRun& b);
// The prescriptions of every run not "rejected"; entries that are no
// whole number are passed over.
QSet<qint64> prescriptionsInOpenRuns(const QList<GkvBillingRun>& runs);

// Cents as the money text of statutory billing papers: "1234,56 EUR".
QString formatEurPlain(qint64 cents);

}  // namespace tolvane
