/*
 * Turns a billing run and its deductions into the texts, amounts, file names and bytes that its
 * row shows or saves. The functions share no state and touch no widget. gkvRunMoneySummary works
 * out share, deducted and expected amounts once, and the badge and the tooltip take those figures
 * from it. An unknown status or indicator gets a fallback text instead of an error.
 */
#include "billing/gkv/screens/GkvRunRules.h"

#include "billing/gkv/GkvBillingCsv.h"
#include "billing/gkv302/Gkv302Syntax.h"
#include "model/Money.h"

#include <stdexcept>

namespace tolvane {

QString gkvRunStatusLabel(const QString& status) {
  if (status == QLatin1String("submitted")) return QStringLiteral("Eingereicht");
  if (status == QLatin1String("paid")) return QStringLiteral("Bezahlt");
  if (status == QLatin1String("rejected")) return QStringLiteral("Abgesetzt");
  return QStringLiteral("Erstellt");
}

QString gkvRunTestIndicatorLabel(const std::optional<QString>& testIndicator) {
  const QString t = testIndicator.value_or(QString());
  if (t == QLatin1String("test")) return QStringLiteral("Testdatei");
  if (t == QLatin1String("live")) return QStringLiteral("Echtbetrieb");
  if (t == QLatin1String("trial")) return QStringLiteral("Erprobung");
  return QStringLiteral("Exportdatei (CSV)");
}

QList<GkvRunStatusAction> gkvRunStatusActions(const GkvBillingRun& run) {
  if (run.status == QLatin1String("submitted"))
    return {{QStringLiteral("Als bezahlt markieren"), QStringLiteral("Zahlung eingegangen?"), QStringLiteral("paid"), false},
            {QStringLiteral("Absetzung durch die Kasse"), QStringLiteral("Abrechnung wurde abgesetzt/zurückgewiesen?"),
             QStringLiteral("rejected"), true}};
  // Both final statuses offer nothing; a status not named here falls through to the offer below,
  // in step with the label "Erstellt".
  if (run.status == QLatin1String("paid") || run.status == QLatin1String("rejected")) return {};
  return {{QStringLiteral("Als eingereicht markieren"), QStringLiteral("An die Datenannahmestelle der Kasse eingereicht?"),
           QStringLiteral("submitted"), false}};
}

QString gkvRunStatusQuestionText(const GkvBillingRun& run) {
  return QStringLiteral("Abrechnungslauf ") + gkvRunLabel(run) + QStringLiteral(" (\"") + run.insurerName +
         QStringLiteral("\", ") + formatEuroCents(run.totalCents) + QStringLiteral(").");
}

bool gkvRunTakesDeductions(const GkvBillingRun& run) {
  return run.status == QLatin1String("submitted") || run.status == QLatin1String("paid");
}

QString GkvRunMoneySummary::toString() const {
  return QStringLiteral("GkvRunMoneySummary(shareCents: %1, deductedCents: %2, expectedCents: %3)")
      .arg(shareCents)
      .arg(deductedCents)
      .arg(expectedCents);
}

GkvRunMoneySummary gkvRunMoneySummary(const GkvBillingRun& run, const QList<GkvDeduction>& deductions) {
  GkvRunMoneySummary m;
  // In whole cents: a total of 12345 and a co-payment of 1000 give a share of 11345, and a
  // deduction of 1250 leaves 10095 expected.
  m.shareCents = run.totalCents - run.coPaymentCents;
  // A run without an id matches no deduction, so its deducted sum stays 0.
  for (const GkvDeduction& d : deductions)
    if (!d.deleted && run.id && d.runId == *run.id) m.deductedCents += d.amountCents;
  // Deductions above the share, say 12000 against 11345, would make the payment negative, so it
  // stops at 0.
  m.expectedCents = std::max<qint64>(0, m.shareCents - m.deductedCents);
  return m;
}

std::optional<QString> gkvRunDeductionBadge(const GkvRunMoneySummary& money) {
  if (money.deductedCents < 1) return std::nullopt;
  return formatEuroCents(money.deductedCents) + QStringLiteral(" abgesetzt");
}

// Run ids are not compared here as they are in the summary, so the list must already hold just
// this run's deductions.
QString gkvRunDeductionTooltip(const GkvRunMoneySummary& money, const QList<GkvDeduction>& deductions) {
  QStringList lines;
  for (const GkvDeduction& d : deductions)
    if (!d.deleted) lines << formatEuroCents(d.amountCents) + QStringLiteral(": ") + d.reason;
  lines << QStringLiteral("Erwartete Zahlung: ") + formatEuroCents(money.expectedCents) + QStringLiteral(" von ") +
               formatEuroCents(money.shareCents);
  return lines.join(QLatin1Char('\n'));
}

QString gkvRunFileName(const GkvBillingRun& run) {
  const QString name = run.physicalFileName.value_or(QString()).trimmed();
  return name.isEmpty() ? gkvFallbackPhysicalFileName() : name;
}

QString gkvRunEncryptedFileName(const GkvBillingRun& run) { return gkvRunFileName(run) + QStringLiteral(".p7m"); }

QByteArray gkvFileBytesLatin1(const QString& text) {
  // Checked before toLatin1, which would replace such a character without an error. Positions
  // count from 1, so a "€" (U+20AC) at the very start is reported as "Stelle 1".
  for (qsizetype i = 0; i < text.size(); ++i)
    if (text[i].unicode() > 0xFF)
      throw std::invalid_argument(QStringLiteral("Zeichen „%1\" an Stelle %2 liegt außerhalb von ISO-8859-1")
                                      .arg(text[i])
                                      .arg(i + 1)
                                      .toStdString());
  return text.toLatin1();
}

}  // namespace tolvane
