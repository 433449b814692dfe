#pragma once
// The headless rules of the hand-over of finished statutory prescriptions
// to a billing centre: which candidates are pending or recently handed over,
// their grouping per paper acceptance office and insurer with the totals,
// the texts of the cards and the name of the prescription list file.
// Nothing here is sent to an insurer.

#include "appointments/GkvCheck.h"
#include "billing/gkv/GkvRouting.h"
#include "model/Office.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

namespace tolvane {

struct GkvBundleTotals {
  qint64 count = 0;
  qint64 priceCents = 0;
  qint64 coPaymentCents = 0;

  qint64 claimCents() const { return priceCents - coPaymentCents; }
  GkvBundleTotals operator+(const GkvBundleTotals& o) const {
    return {count + o.count, priceCents + o.priceCents, coPaymentCents + o.coPaymentCents};
  }
  bool operator==(const GkvBundleTotals&) const = default;
  QString toString() const;
};

struct GkvBundleInsurerGroup {
  QString insurerName;
  std::optional<QString> insurerIk;
  QList<GkvBillingCandidate> rows;  // ascending by the lower-cased patient name
};

struct GkvBundleOfficeGroup {
  GkvPaperDestination destination;
  QList<GkvBundleInsurerGroup> insurers;
};

// The sum of the treatment dates over the positions.
qint64 gkvCandidateUnits(const GkvBillingCandidate& candidate);
// Price minus co-payment.
qint64 gkvCandidateClaimCents(const GkvBillingCandidate& candidate);

GkvBundleTotals bundleTotalsOf(const QList<GkvBillingCandidate>& candidates);
GkvBundleTotals bundleTotalsOf(const GkvBundleInsurerGroup& group);
GkvBundleTotals bundleTotalsOf(const GkvBundleOfficeGroup& group);

// "Preis … · Zuzahlung … · Forderung …".
QString bundleTotalsText(const GkvBundleTotals& totals);

// Not yet handed over, in input order.
QList<GkvBillingCandidate> pendingBundleCandidates(const QList<GkvBillingCandidate>& candidates);
// Handed over at or after the cut-off, newest first.
QList<GkvBillingCandidate> recentlyHandedOver(const QList<GkvBillingCandidate>& candidates, const DateTime& cutOff);

// (payer key, insurer name) → destination; the panel passes its cache's.
using GkvDestinationResolver = std::function<GkvPaperDestination(const QString& payerKey, const QString& insurerName)>;
// Each insurer's rows by patient name unless `sortByPatient` is false (then
// in input order).
QList<GkvBundleOfficeGroup> groupBundleByAcceptanceOffice(const QList<GkvBillingCandidate>& pending,
                                                          const GkvDestinationResolver& resolve,
                                                          bool sortByPatient = true);

// "Rezeptliste_<label>_<yyyy-MM-dd>.pdf", runs of other characters one "_".
QString prescriptionListFileName(const GkvBundleOfficeGroup& group, const DateTime& at);
// "X0501 × 6, X1501 × 6": the number (or the service name) and the dates.
QString positionsText(const GkvBillingCandidate& candidate);
// Changes whenever anything the panel shows of the list changes.
QString bundleListSignature(const QList<GkvBillingCandidate>& candidates);
// The practice's `gkv_enabled`; true when the practice or the value is missing.
bool isGkvEnabled(const std::optional<Office>& office);

// The subtitle of an acceptance office card.
QString acceptanceOfficeSubtitle(const GkvBundleOfficeGroup& group);
// The outcome of a hand-over of `sent` prescriptions of which `stored` went through.
struct GkvHandoverOutcome {
  bool complete = false;
  QString text;
  bool operator==(const GkvHandoverOutcome&) const = default;
};
GkvHandoverOutcome handoverOutcome(qsizetype stored, qsizetype sent);

}  // namespace tolvane
