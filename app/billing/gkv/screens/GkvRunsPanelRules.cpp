/*
 * Works out the texts, chips and amounts of the runs tab from candidates, their groups and runs,
 * without touching a widget. One test, hasNoErrorIssue, decides whether a candidate is ready; the
 * candidate chip and both billing labels rely on it, so they agree on what can be billed. The
 * billing labels add up whole cents and format them once at the end. An empty optional means there
 * is nothing to show.
 */
#include "billing/gkv/screens/GkvRunsPanelRules.h"

#include "billing/gkv/GkvRunCreation.h"
#include "model/Money.h"
#include "ui/theme/Theme.h"

namespace tolvane {

QColor gkvChipColour(GkvChipTone tone) {
  switch (tone) {
    case GkvChipTone::green:
      return ui::kSuccessGreen;
    case GkvChipTone::orangeRed:
      return QColor(0xE6, 0x4A, 0x19);
    // Teal blue leaves the switch without its own return, so the line after it also gives a colour
    // for a value outside the enum.
    case GkvChipTone::tealBlue:
      break;
  }
  return ui::kBadgeTeal;
}

QString GkvChipLook::toString() const {
  // Indexed by the enum's number, so the order must match GkvChipTone; a new tone needs its entry
  // here too, or the read runs past the array.
  const char* tones[] = {"tealBlue", "green", "orangeRed"};
  return QStringLiteral("GkvChipLook(%1, %2, tooltip: \"%3\")")
      .arg(label, QString::fromLatin1(tones[static_cast<int>(tone)]), tooltip);
}

bool gkvPracticeLacksIk(const std::optional<Office>& office) {
  return !office || office->ik.value_or(QString()).trimmed().isEmpty();
}

QList<GkvBundleOfficeGroup> gkvRunsPanelGroups(const QList<GkvBillingCandidate>& candidates,
                                               const GkvDestinationResolver& resolve) {
  return groupBundleByAcceptanceOffice(candidates, resolve, false);
}

GkvChipLook gkvCandidateChip(const GkvBillingCandidate& candidate) {
  QStringList messages;
  bool warning = false;
  for (const GkvIssue& i : candidate.issues) {
    messages << i.message;
    warning = warning || i.severity == GkvIssueSeverity::warning;
  }
  const QString tooltip = messages.join(QLatin1Char('\n'));
  // Errors win over warnings: with one of each the chip is orange red, and the tooltip still lists
  // both messages.
  if (!hasNoErrorIssue(candidate)) return {QStringLiteral("Angaben fehlen"), GkvChipTone::orangeRed, tooltip};
  return {QStringLiteral("Bereit"), warning ? GkvChipTone::tealBlue : GkvChipTone::green, tooltip};
}

QString gkvCandidateRefusal(const GkvBillingCandidate& candidate) {
  QStringList messages;
  for (const GkvIssue& i : candidate.issues)
    if (i.severity == GkvIssueSeverity::error) messages << i.message;
  return messages.join(QLatin1Char('\n'));
}

qsizetype gkvCandidateTreatmentCount(const GkvBillingCandidate& candidate) {
  qsizetype n = 0;
  // Counts dates per position, so two positions treated on the same day give 2.
  for (const GkvBillingPosition& p : candidate.positions) n += p.dates.size();
  return n;
}

QString gkvInsurerCardSubtitle(const GkvBundleInsurerGroup& group) {
  const QString count = prescriptionCountLabel(group.rows.size());
  const QString ik = group.insurerIk.value_or(QString());
  if (ik.isEmpty()) return count + QString::fromUtf8(" · Kostenträger-IK unbekannt");
  return QStringLiteral("IK ") + ik + QString::fromUtf8(" · ") + count;
}

std::optional<QString> gkvInsurerBillLabel(const GkvBundleInsurerGroup& group) {
  qsizetype ready = 0;
  qint64 cents = 0;
  // Rows with an error add neither to the count nor to the sum: ready rows of 2000 and 3000 cents
  // beside one with errors give "2 abrechnen (50,00 €)".
  for (const GkvBillingCandidate& c : group.rows)
    if (hasNoErrorIssue(c)) {
      ++ready;
      cents += gkvCandidateTotalCents(c);
    }
  if (ready == 0) return std::nullopt;
  return QString::number(ready) + QStringLiteral(" abrechnen (") + formatEuroCents(cents) + QLatin1Char(')');
}

QString gkvAcceptanceOfficeCardSubtitle(const GkvBundleOfficeGroup& group) {
  QStringList parts;
  if (const QString ik = group.destination.paperOfficeIk.value_or(QString()); !ik.isEmpty())
    parts << QStringLiteral("Annahmestelle IK ") + ik;
  // Counts every row, ready or not, unlike the billing label.
  qsizetype count = 0;
  for (const GkvBundleInsurerGroup& insurer : group.insurers) count += insurer.rows.size();
  parts << insurerCountLabel(group.insurers.size()) << prescriptionCountLabel(count);
  return parts.join(QString::fromUtf8(" · "));
}

std::optional<QString> gkvAcceptanceOfficeBillLabel(const GkvBundleOfficeGroup& group) {
  qsizetype insurers = 0;
  qint64 cents = 0;
  for (const GkvBundleInsurerGroup& insurer : group.insurers) {
    // Each insurer counts once however many of its rows are ready: one with 2000 and 3000 cents,
    // one with 2500 and one with none give "Alle abrechnen (2 Kassen, 75,00 €)".
    bool any = false;
    for (const GkvBillingCandidate& c : insurer.rows)
      if (hasNoErrorIssue(c)) {
        any = true;
        cents += gkvCandidateTotalCents(c);
      }
    insurers += any ? 1 : 0;
  }
  if (insurers == 0) return std::nullopt;
  return QStringLiteral("Alle abrechnen (") + insurerCountLabel(insurers) + QStringLiteral(", ") + formatEuroCents(cents) +
         QLatin1Char(')');
}

QString gkvRunsCardSubtitle(qsizetype runs) {
  if (runs == 0) return QStringLiteral("Noch keine Abrechnung erstellt");
  return QString::number(runs) + QString::fromUtf8(" Läufe");
}

GkvChipLook gkvRunStatusChip(const GkvBillingRun& run) {
  // Created, submitted and unknown statuses keep teal blue.
  GkvChipTone tone = GkvChipTone::tealBlue;
  if (run.status == QLatin1String("paid")) tone = GkvChipTone::green;
  if (run.status == QLatin1String("rejected")) tone = GkvChipTone::orangeRed;
  return {gkvRunStatusLabel(run.status), tone, gkvRunTestIndicatorLabel(run.testIndicator)};
}

std::optional<GkvChipLook> gkvRunProcessingChip(const GkvBillingRun& run) {
  const QString code = run.processingCode.value_or(QString()).trimmed();
  if (code.isEmpty() || code == QLatin1String("01")) return std::nullopt;
  // Kept for a code that none of the lines below names.
  QString label = QStringLiteral("Erstrechnung");
  if (code == QLatin1String("02")) label = QStringLiteral("Nachforderung");
  if (code == QLatin1String("03")) label = QStringLiteral("Zuzahlungsforderung");
  if (code == QLatin1String("04")) label = QStringLiteral("Korrekturrechnung");
  if (code == QLatin1String("10")) label = QStringLiteral("Wiederaufnahme");
  // A correction without a stored original run shows "GKV-?" rather than dropping the reference.
  const QString original = run.originalRunId ? QString::number(*run.originalRunId) : QStringLiteral("?");
  return GkvChipLook{label, GkvChipTone::tealBlue,
                     QStringLiteral("Rechnung im Korrekturverfahren zu GKV-") + original +
                         QStringLiteral(" (eigene Rechnungsnummer, Angaben der Ursprungsrechnung im URI-Segment).")};
}

}  // namespace tolvane
