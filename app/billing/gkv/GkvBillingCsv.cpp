/*
 * Writes billing candidates as semicolon-separated text, one row per position, and offers it for
 * saving. exportGkvBillingCsv builds the text, gkvRunCsvFileName the suggested name, and
 * saveCsvWithDialog turns the text into bytes and hands them to the dialog. Cells are not quoted,
 * so free text has to pass through the cleaning helpers before it enters a row. gkvPatientName
 * also serves the interchange builder.
 */
#include "billing/gkv/GkvBillingCsv.h"

#include "core/CsvGuard.h"
#include "ui/feedback/FileSaving.h"

#include <QRegularExpression>
#include <QStringList>

namespace tolvane {

namespace {

// The 23 names here must stay in the same order as the cells listed in exportGkvBillingCsv;
// nothing checks that they match.
const QString kHeader = QStringLiteral(
    "praxis_ik;kasse_ik;kasse_name;rezept_id;patient;kvnr;geburtsdatum;verordnungsdatum;rezeptart;arzt_bsnr;"
    "arzt_lanr;icd10;indikationsschluessel;genehmigung;positionsnummer;leistung;behandlungsdaten;anzahl;"
    "einzelpreis_cent;summe_cent;zuzahlung_rezept_cent;zuzahlungskennzeichen;zuzahlung_einbehalten_cent");

QString cleaned(const std::optional<QString>& text) { return cleanCsvText(text.value_or(QString())); }

// A name cell: cleaned, and never read as a formula.
QString nameCell(const QString& text) { return stripFormulaPrefix(cleanCsvText(text)); }

}  // namespace

// The patient record wins over the names on the prescription. The trim removes the joining space
// when one part is missing, and the result is empty when both are.
QString gkvPatientName(const GkvBillingCandidate& candidate) {
  if (candidate.patient)
    return (candidate.patient->firstName + QLatin1Char(' ') + candidate.patient->lastName).trimmed();
  const Prescription& p = candidate.prescription;
  return (p.firstName.value_or(QString()) + QLatin1Char(' ') + p.lastName.value_or(QString())).trimmed();
}

QString gkvRunLabel(const GkvBillingRun& run) {
  return QStringLiteral("GKV-") + (run.id ? QString::number(*run.id) : QStringLiteral("?"));
}

// Keeps a cell from breaking the row: a semicolon becomes a comma, and a run of line breaks
// becomes one space. "Massage; 20 min" turns into "Massage, 20 min".
QString cleanCsvText(const QString& text) {
  static const QRegularExpression breaks(QStringLiteral("[\\r\\n]+"));
  QString out = text;
  out.replace(QLatin1Char(';'), QLatin1Char(','));
  out.replace(breaks, QStringLiteral(" "));
  return out;
}

// Uses the local calendar day, with day and month padded to two digits: day 5 of month 3 begins
// with "05.03.". No date gives an empty cell.
QString csvDate(const std::optional<DateTime>& date) {
  if (!date) return {};
  const DateTime local = date->toLocal();
  return QStringLiteral("%1.%2.%3")
      .arg(local.day(), 2, 10, QLatin1Char('0'))
      .arg(local.month(), 2, 10, QLatin1Char('0'))
      .arg(local.year());
}

// A candidate without positions produces no row, and an empty list gives the header alone.
QString exportGkvBillingCsv(const QList<GkvBillingCandidate>& candidates, const QString& practiceIk) {
  QStringList lines = {kHeader};
  for (const GkvBillingCandidate& c : candidates) {
    const Prescription& p = c.prescription;
    // Here the prescription's birth date fills in when the patient record has none.
    const std::optional<DateTime> birth = c.patient && c.patient->birthDate ? c.patient->birthDate : p.birthDate;
    const QString indicator = c.coPaymentMark ? QString::number(*c.coPaymentMark) : QString();
    // Amounts that belong to the whole prescription appear on its first row and as 0 on the
    // others, so that adding up the column counts them once. The indicator is repeated on every
    // row.
    bool first = true;
    for (const GkvBillingPosition& position : c.positions) {
      QStringList dates;
      for (const DateTime& d : position.dates) dates << csvDate(d);
      // The number of dates is the quantity: 6 dates at 2500 cents give a row total of 15000.
      const qint64 count = position.dates.size();
      lines << QStringList{practiceIk,
                           cleaned(c.payerIk),
                           nameCell(c.payerName),
                           p.id ? QString::number(*p.id) : QString(),
                           nameCell(gkvPatientName(c)),
                           c.patient ? cleaned(c.patient->insuranceNumber) : QString(),
                           csvDate(birth),
                           csvDate(p.date),
                           cleaned(p.prescriptionCategory),
                           cleaned(p.doctorBsnr),
                           cleaned(p.doctorLanr),
                           cleaned(p.icd10Code),
                           cleaned(p.indicationKey),
                           cleaned(p.approvalMark),
                           cleanCsvText(position.positionNumber),
                           cleanCsvText(position.treatmentName),
                           dates.join(QLatin1Char(',')),
                           QString::number(count),
                           QString::number(position.unitPriceCents),
                           QString::number(position.unitPriceCents * count),
                           first ? QString::number(c.coPaymentDueCents) : QStringLiteral("0"),
                           indicator,
                           first ? QString::number(c.collectedCoPaymentCents) : QStringLiteral("0")}
                   .join(QLatin1Char(';'));
      first = false;
    }
  }
  // Rows are joined with CR LF, without one after the last row.
  return lines.join(QStringLiteral("\r\n"));
}

// Run 17 without an insurer IK gives a name starting "gkv_abrechnung_GKV-17_ohne-ik_", followed by
// the local creation day, year first.
QString gkvRunCsvFileName(const GkvBillingRun& run) {
  const DateTime created = run.createdAt.toLocal();
  return QStringLiteral("gkv_abrechnung_") + gkvRunLabel(run) + QLatin1Char('_') +
         run.insurerIk.value_or(QStringLiteral("ohne-ik")) + QLatin1Char('_') +
         QStringLiteral("%1%2%3")
             .arg(created.year(), 4, 10, QLatin1Char('0'))
             .arg(created.month(), 2, 10, QLatin1Char('0'))
             .arg(created.day(), 2, 10, QLatin1Char('0')) +
         QStringLiteral(".csv");
}

// The three leading bytes are the UTF-8 byte order mark, by which spreadsheet programs recognise
// the encoding and show umlauts correctly.
QByteArray gkvCsvFileBytes(const QString& text) { return QByteArray("\xEF\xBB\xBF") + text.toUtf8(); }

// The QPointer turns null if the widget is destroyed while the coroutine waits, where a raw
// pointer would dangle. Text and name are taken by value so that they live as long as the
// coroutine.
QCoro::Task<bool> saveCsvWithDialog(QPointer<QWidget> context, QString text, QString suggestedName) {
  // Every argument a plain local: GCC 12 miscompiles literals built inside
  // a co_await expression.
  const QByteArray bytes = gkvCsvFileBytes(text);
  const QString title = QStringLiteral("GKV-Abrechnung speichern");
  const QStringList extensions = {QStringLiteral("csv")};
  const bool saved = co_await ui::saveBytesWithDialog(context, bytes, title, suggestedName, extensions);
  co_return saved;
}

}  // namespace tolvane
