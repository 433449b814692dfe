/*
 * Turns insurers' deductions into JSON rows and back, and checks a new deduction against what is
 * left of a prescription's claim. The check runs validateDeduction → openClaimCents →
 * deductionSumsByPrescription, so a deduction marked deleted frees its amount again. The remaining
 * functions prepare lists for the billing screen: payer keys, the order of runs, and the
 * prescription ids held back by runs, which the kept candidates also use. Amounts are whole cents
 * in qint64, and the functions work on their arguments alone, with no state between calls.
 */
#include "billing/gkv/GkvDeductions.h"

#include "core/JsonRead.h"
#include "model/AcceptanceOffices.h"
#include "model/Money.h"

#include <cmath>

namespace tolvane {

namespace {

const QString kDeductionTable = QString::fromLatin1(GkvDeduction::kTable);

// Missing and null both read as 0, so a caller that must tell "absent" from 0 has to look at the
// key first, as fromJson does for the id. No return follows the last fail, so fail must not come
// back.
qint64 wholeNumber(const RowReader& r, const char* key) {
  const Json* v = r.find(key);
  if (v == nullptr || v->is_null()) return 0;
  if (v->is_number_integer()) return v->get<qint64>();
  if (v->is_number_float()) {
    const double d = v->get<double>();
    // Checked before the cast, because converting NaN or infinity to an integer is undefined in
    // C++.
    if (!std::isfinite(d)) r.fail(key, QStringLiteral("not a finite number"));
    // Cuts toward zero rather than rounding: 12.9 becomes 12 and -12.9 becomes -12.
    return qint64(std::trunc(d));
  }
  r.fail(key, QStringLiteral("not a number"));
}

}  // namespace

GkvDeduction GkvDeduction::fromJson(const Json& row) {
  const RowReader r(row, kDeductionTable);
  GkvDeduction d;
  // Without this look-up a row lacking an id would get id 0 instead of none.
  if (const Json* id = r.find("id"); id != nullptr && !id->is_null()) d.id = wholeNumber(r, "id");
  d.officeId = wholeNumber(r, "office_id");
  d.runId = wholeNumber(r, "run_id");
  d.prescriptionId = wholeNumber(r, "prescription_id");
  d.amountCents = wholeNumber(r, "amount_cents");
  d.reason = r.text("reason").trimmed();
  d.createdAt = r.timestampOrNow("created_at");
  d.deleted = r.boolOr("deleted", false);
  return d;
}

Json GkvDeduction::toJson() const {
  return Json{{"office_id", officeId},
              {"run_id", runId},
              {"prescription_id", prescriptionId},
              {"amount_cents", amountCents},
              {"reason", toStd(reason)},
              {"created_at", toStd(createdAt.toUtc().toIso8601String())},
              {"deleted", deleted}};
}

QHash<qint64, qint64> deductionSumsByPrescription(const QList<GkvDeduction>& deductions) {
  QHash<qint64, qint64> sums;
  for (const GkvDeduction& d : deductions)
    if (!d.deleted) sums[d.prescriptionId] += d.amountCents;
  return sums;
}

qint64 openClaimCents(const GkvDeductionCandidate& candidate, const QList<GkvDeduction>& deductions) {
  // A prescription without live deductions has no entry in the sums, and value() then answers 0. A
  // claim of 5000 with 1200 deducted leaves 3800; with 6000 deducted it would be -1000 and is
  // raised to 0.
  const qint64 open = candidate.claimCents - deductionSumsByPrescription(deductions).value(candidate.prescriptionId);
  return std::max<qint64>(open, 0);
}

std::optional<QString> validateDeduction(std::optional<qint64> amountCents,
                                         const std::optional<GkvDeductionCandidate>& candidate,
                                         const QList<GkvDeduction>& existing, const QString& reason) {
  // The order matters: candidate and amount are dereferenced below, so their absence has to be
  // answered first.
  if (!candidate) return QStringLiteral("Bitte ein Rezept auswählen.");
  if (!amountCents) return QStringLiteral("Bitte einen gültigen Betrag eingeben.");
  if (*amountCents < 1) return QStringLiteral("Der Betrag muss größer als 0 sein.");
  const qint64 open = openClaimCents(*candidate, existing);
  // With a claim of 5000 and 1200 already deducted, 3800 passes and 3801 is refused. The wording
  // depends on whether earlier deductions have lowered the open amount.
  if (*amountCents > open) {
    if (open == candidate->claimCents)
      return QStringLiteral("Höchstens der Kassenanteil des Rezepts (") + formatEuroCents(candidate->claimCents) +
             QStringLiteral(").");
    return QStringLiteral("Höchstens der noch offene Kassenanteil des Rezepts (") + formatEuroCents(open) +
           QStringLiteral(").");
  }
  if (reason.trimmed().isEmpty()) return QStringLiteral("Bitte den Grund der Kasse angeben.");
  return std::nullopt;
}

QString gkvPayerKey(const GkvBillingCandidate& candidate) {
  // The cache's own key rule, so that its loaded keys and these match.
  return costBearerKey({candidate.payerName, candidate.payerIk});
}

QList<BillingPayerKey> billingPayerKeys(const QList<GkvBillingCandidate>& candidates,
                                        const QList<GkvBillingRun>& runs) {
  QList<BillingPayerKey> keys;
  keys.reserve(candidates.size() + runs.size());
  // Repeated payers stay in the list. Candidates come first, so a reader that keeps the first
  // record of a key takes the candidate's name over the run's.
  for (const GkvBillingCandidate& c : candidates) keys.append({c.payerIk, gkvPayerKey(c), c.payerName});
  for (const GkvBillingRun& run : runs) {
    // Only the key uses the trimmed IK; the record carries the run's IK as stored.
    const QString ik = run.insurerIk.value_or(QString()).trimmed();
    keys.append({run.insurerIk, ik.isEmpty() ? run.insurerName.toLower() : ik, run.insurerName});
  }
  return keys;
}

// Strict comparison: two runs of the same moment are both "not before" the other, as std::sort
// requires of its predicate.
bool billingRunsNewestFirst(const GkvBillingRun& a, const GkvBillingRun& b) { return a.createdAt.isAfter(b.createdAt); }

QSet<qint64> prescriptionsInOpenRuns(const QList<GkvBillingRun>& runs) {
  QSet<qint64> ids;
  for (const GkvBillingRun& run : runs) {
    // A removed run holds nothing back (a creation that failed removes its run).
    if (run.deleted || run.status == QLatin1String("rejected")) continue;
    // The runs hold their prescription ids as text. An entry of -1 is skipped like one that does
    // not parse, and an id named by several runs ends up in the set once.
    for (const QString& entry : run.prescriptionIds)
      if (const auto id = jsonrule::parseIntText(entry); id && *id != -1) ids.insert(*id);
  }
  return ids;
}

QString formatEurPlain(qint64 cents) { return formatCentsWithEur(cents); }

}  // namespace tolvane
