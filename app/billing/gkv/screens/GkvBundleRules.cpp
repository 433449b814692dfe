/*
 * Holds the rules behind the bundle tab as free functions without state of their own: totals, the
 * split into pending and handed over, grouping, texts and the change signature.
 * `gkvBundleHandedOverAt` alone decides the split; pending rows are then grouped by payer and the
 * payers by destination. Amounts stay in whole cents until `formatEuroCents` turns them into text.
 */
#include "billing/gkv/screens/GkvBundleRules.h"

#include "billing/gkv/GkvBillingCsv.h"
#include "billing/gkv/GkvDeductions.h"
#include "billing/gkv/GkvRunCreation.h"
#include "model/Money.h"

#include <QHash>
#include <QRegularExpression>

#include <algorithm>

namespace tolvane {

namespace {

// Writes a missing time as the word "null", so its field in the signature is never blank.
QString millisOrNull(const std::optional<DateTime>& t) {
  return t ? QString::number(t->millisecondsSinceEpoch()) : QStringLiteral("null");
}

}  // namespace

QString GkvBundleTotals::toString() const {
  return QStringLiteral("GkvBundleTotals(count: %1, priceCents: %2, coPaymentCents: %3)")
      .arg(count)
      .arg(priceCents)
      .arg(coPaymentCents);
}

// Counts treatment dates, not positions: two positions with 6 and 3 dates give 9 units.
qint64 gkvCandidateUnits(const GkvBillingCandidate& candidate) {
  qint64 units = 0;
  for (const GkvBillingPosition& p : candidate.positions) units += p.dates.size();
  return units;
}

// What remains for the insurer after the patient's share: a total of 12000 cents with 2200 due as
// co-payment gives 9800. The result is not clamped at zero.
qint64 gkvCandidateClaimCents(const GkvBillingCandidate& candidate) {
  return gkvCandidateTotalCents(candidate) - candidate.coPaymentDueCents;
}

GkvBundleTotals bundleTotalsOf(const QList<GkvBillingCandidate>& candidates) {
  GkvBundleTotals t;
  for (const GkvBillingCandidate& c : candidates) t = t + GkvBundleTotals{1, gkvCandidateTotalCents(c), c.coPaymentDueCents};
  return t;
}

GkvBundleTotals bundleTotalsOf(const GkvBundleInsurerGroup& group) { return bundleTotalsOf(group.rows); }

// Adds up the insurer groups' totals, so the figures of an office card match the sum of its
// insurers.
GkvBundleTotals bundleTotalsOf(const GkvBundleOfficeGroup& group) {
  GkvBundleTotals t;
  for (const GkvBundleInsurerGroup& g : group.insurers) t = t + bundleTotalsOf(g);
  return t;
}

QString bundleTotalsText(const GkvBundleTotals& totals) {
  return QStringLiteral("Preis ") + formatEuroCents(totals.priceCents) + QStringLiteral(" · Zuzahlung ") +
         formatEuroCents(totals.coPaymentCents) + QStringLiteral(" · Forderung ") + formatEuroCents(totals.claimCents());
}

QList<GkvBillingCandidate> pendingBundleCandidates(const QList<GkvBillingCandidate>& candidates) {
  QList<GkvBillingCandidate> out;
  for (const GkvBillingCandidate& c : candidates)
    if (!c.prescription.gkvBundleHandedOverAt) out.append(c);
  return out;
}

// The cut-off itself is included: a hand-over exactly at `cutOff` stays in, one a millisecond
// earlier drops out. The comparator may dereference both times because the filter let only rows
// with a time through.
QList<GkvBillingCandidate> recentlyHandedOver(const QList<GkvBillingCandidate>& candidates, const DateTime& cutOff) {
  QList<GkvBillingCandidate> out;
  for (const GkvBillingCandidate& c : candidates)
    if (c.prescription.gkvBundleHandedOverAt && !c.prescription.gkvBundleHandedOverAt->isBefore(cutOff)) out.append(c);
  std::stable_sort(out.begin(), out.end(), [](const GkvBillingCandidate& a, const GkvBillingCandidate& b) {
    return a.prescription.gkvBundleHandedOverAt->isAfter(*b.prescription.gkvBundleHandedOverAt);
  });
  return out;
}

// Works in two passes, first rows by payer key, then payers by destination key. With payers A, B,
// A, C, where A and C resolve to D1 and B to D2, the result is D1 with A (2 rows) and C, then D2
// with B. An empty input gives no groups.
QList<GkvBundleOfficeGroup> groupBundleByAcceptanceOffice(const QList<GkvBillingCandidate>& pending,
                                                          const GkvDestinationResolver& resolve, bool sortByPatient) {
  // `QHash` has no defined order, so this list keeps the payers in the order they first appear;
  // offices and insurers follow it.
  QList<QString> keyOrder;
  QHash<QString, QList<GkvBillingCandidate>> byKey;
  for (const GkvBillingCandidate& c : pending) {
    const QString key = gkvPayerKey(c);
    if (!byKey.contains(key)) keyOrder.append(key);
    byKey[key].append(c);
  }
  QList<GkvBundleOfficeGroup> groups;
  QHash<QString, qsizetype> groupOfDestination;
  for (const QString& key : keyOrder) {
    QList<GkvBillingCandidate> rows = byKey.value(key);
    // Resolved once per payer, with the name from its first row. `rows` can't be empty, since a
    // key exists only because a candidate brought it.
    const GkvPaperDestination destination = resolve(key, rows.first().payerName);
    auto at = groupOfDestination.constFind(destination.key);
    if (at == groupOfDestination.cend()) {
      // Stores an index rather than a pointer, because `groups` may reallocate as it grows. The
      // size is read before the append and is therefore the new group's position.
      at = groupOfDestination.insert(destination.key, groups.size());
      groups.append(GkvBundleOfficeGroup{destination, {}});
    }
    GkvBundleInsurerGroup insurer;
    // Name and IK are read before the sort, so they come from the first row in input order,
    // whichever patient ends up on top.
    insurer.insurerName = rows.first().payerName;
    insurer.insurerIk = rows.first().payerIk;
    if (sortByPatient)
      std::stable_sort(rows.begin(), rows.end(), [](const GkvBillingCandidate& a, const GkvBillingCandidate& b) {
        return gkvPatientName(a).toLower() < gkvPatientName(b).toLower();
      });
    insurer.rows = std::move(rows);
    groups[*at].insurers.append(std::move(insurer));
  }
  return groups;
}

QString prescriptionListFileName(const GkvBundleOfficeGroup& group, const DateTime& at) {
  static const QRegularExpression other(QStringLiteral("[^A-Za-z0-9ÄÖÜäöüß]+"));
  QString label = group.destination.label;
  // Each run of other characters becomes one underscore, and those at the ends are then stripped:
  // "Annahme / Nord (1)" turns into "Annahme_Nord_1". Slashes can't reach the file name this way.
  label.replace(other, QStringLiteral("_"));
  while (label.startsWith(QLatin1Char('_'))) label.remove(0, 1);
  while (label.endsWith(QLatin1Char('_'))) label.chop(1);
  if (label.isEmpty()) label = QStringLiteral("Annahmestelle");
  // Uses the local calendar day, with month and day padded to two digits: 5 March 2024 gives
  // "2024-03-05".
  const DateTime day = at.toLocal();
  return QStringLiteral("Rezeptliste_") + label + QLatin1Char('_') + QString::number(day.year()) + QLatin1Char('-') +
         QStringLiteral("%1-%2").arg(day.month(), 2, 10, QLatin1Char('0')).arg(day.day(), 2, 10, QLatin1Char('0')) +
         QStringLiteral(".pdf");
}

QString positionsText(const GkvBillingCandidate& candidate) {
  QStringList parts;
  for (const GkvBillingPosition& p : candidate.positions) {
    const QString number = p.positionNumber.trimmed();
    // Falls back to the treatment name if the number is blank: "X1" with 6 dates and an unnumbered
    // "Massage" with 3 give "X1 × 6, Massage × 3". The parentheses make the count follow either
    // choice.
    parts << (number.isEmpty() ? p.treatmentName : number) + QStringLiteral(" × ") + QString::number(p.dates.size());
  }
  return parts.join(QStringLiteral(", "));
}

// The recount compares this text to tell whether a list is new. Order counts as well as content:
// the same candidates in another sequence give another signature.
QString bundleListSignature(const QList<GkvBillingCandidate>& candidates) {
  // One text appended in place: the recount builds it for every candidate
  // of the practice each time the lists emit.
  QString out;
  // Only an estimate of the length per candidate to save reallocations; longer text still fits, as
  // the string grows.
  out.reserve(candidates.size() * 96);
  bool first = true;
  for (const GkvBillingCandidate& c : candidates) {
    if (!first) out += QLatin1Char(';');
    first = false;
    const std::optional<QString> number = c.patient ? c.patient->insuranceNumber : std::nullopt;
    out += c.prescription.id ? QString::number(*c.prescription.id) : QStringLiteral("null");
    out += QLatin1Char('|');
    out += millisOrNull(c.prescription.date);
    out += QLatin1Char('|');
    out += gkvPatientName(c);
    out += QLatin1Char('|');
    out += number.value_or(QStringLiteral("null"));
    out += QLatin1Char('|');
    out += gkvPayerKey(c);
    out += QLatin1Char('|');
    out += QString::number(gkvCandidateTotalCents(c));
    out += QLatin1Char('|');
    out += QString::number(c.coPaymentDueCents);
    out += QLatin1Char('|');
    out += millisOrNull(c.prescription.gkvBundleHandedOverAt);
  }
  return out;
}

// Only an explicit false switches statutory billing off; no office, or an office without the
// setting, counts as enabled.
bool isGkvEnabled(const std::optional<Office>& office) { return !office || office->gkvEnabled.value_or(true); }

QString acceptanceOfficeSubtitle(const GkvBundleOfficeGroup& group) {
  const GkvBundleTotals totals = bundleTotalsOf(group);
  QStringList parts;
  // The IK part is left out when it is missing or empty, so the line then starts with the insurer
  // count and no stray separator.
  if (group.destination.paperOfficeIk && !group.destination.paperOfficeIk->isEmpty())
    parts << QStringLiteral("IK ") + *group.destination.paperOfficeIk;
  parts << insurerCountLabel(group.insurers.size()) << prescriptionCountLabel(totals.count)
        << QStringLiteral("Forderung ") + formatEuroCents(totals.claimCents());
  return parts.join(QStringLiteral(" · "));
}

// Anything short of `sent` is incomplete: 8 stored of 10 yields the "Nur … von 10" text and
// `complete` false. The caller returns early on an empty id list, so 0 of 0 doesn't arrive from
// there.
GkvHandoverOutcome handoverOutcome(qsizetype stored, qsizetype sent) {
  if (stored < sent)
    return {false, QStringLiteral("Nur ") + prescriptionCountLabel(stored) + QStringLiteral(" von ") + QString::number(sent) +
                       QStringLiteral(" ließen sich als übergeben markieren.")};
  return {true, prescriptionCountLabel(stored) + QStringLiteral(" als übergeben markiert.")};
}

}  // namespace tolvane
