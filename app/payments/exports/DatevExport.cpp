/*
 * Builds the booking batch as text and turns it into bytes in one last step. A header line and a
 * line of column names come first, then one or two booking lines per invoice. Booking lines carry
 * day and month without a year, so a batch must stay within one calendar year: groupRowsByYear
 * splits the rows beforehand and buildBookingBatch refuses a mix. Years and days are taken in
 * local time throughout, so that grouping, header and bookings agree.
 */
#include "payments/exports/DatevExport.h"

#include <QStringList>

#include <map>
#include <stdexcept>

namespace tolvane::payments {

namespace {

// Must equal the number of entries in columnNames(), since bookingLine sizes its fields by it: 20
// + 16 + 11 + 40 + 38 = 125.
constexpr int kColumns = 125;

QString two(int n) { return QStringLiteral("%1").arg(n, 2, 10, QLatin1Char('0')); }

// Local date as yyyyMMdd: 5 March 2024 gives "20240305".
QString datevDate(const DateTime& value) {
  const DateTime local = value.toLocal();
  return QString::number(local.year()) + two(local.month()) + two(local.day());
}

// Day before month and no year: 5 March gives "0503". The reader gets the year from the header's
// date range.
QString datevDayMonth(const DateTime& value) {
  const DateTime local = value.toLocal();
  return two(local.day()) + two(local.month());
}

// Only adds the outer quotes and escapes nothing; free text has to go through datevTextField.
QString quoted(const QString& text) { return QLatin1Char('"') + text + QLatin1Char('"'); }

// Built on the first call and kept for the life of the program, so the returned reference stays
// valid. The order is binding, because bookingLine fills its fields by position.
const QStringList& columnNames() {
  static const QStringList names = [] {
    QStringList n = {QStringLiteral("Umsatz (ohne Soll/Haben-Kz)"),
                     QStringLiteral("Soll/Haben-Kennzeichen"),
                     QStringLiteral("WKZ Umsatz"),
                     QStringLiteral("Kurs"),
                     QStringLiteral("Basisumsatz"),
                     QStringLiteral("WKZ Basisumsatz"),
                     QStringLiteral("Konto"),
                     QStringLiteral("Gegenkonto (ohne BU-Schlüssel)"),
                     QStringLiteral("BU-Schlüssel"),
                     QStringLiteral("Belegdatum"),
                     QStringLiteral("Belegfeld 1"),
                     QStringLiteral("Belegfeld 2"),
                     QStringLiteral("Skonto"),
                     QStringLiteral("Buchungstext"),
                     QStringLiteral("Postensperre"),
                     QStringLiteral("Diverse Adressnummer"),
                     QStringLiteral("Geschäftspartnerbank"),
                     QStringLiteral("Sachverhalt"),
                     QStringLiteral("Zinssperre"),
                     QStringLiteral("Beleglink")};
    // Eight pairs of kind and content, which bring the 20 names above to 36.
    for (int i = 1; i <= 8; ++i)
      n << QStringLiteral("Beleginfo - Art %1").arg(i) << QStringLiteral("Beleginfo - Inhalt %1").arg(i);
    n << QStringLiteral("KOST1 - Kostenstelle") << QStringLiteral("KOST2 - Kostenstelle") << QStringLiteral("Kost-Menge")
      << QStringLiteral("EU-Land u. UStID (Bestimmung)") << QStringLiteral("EU-Steuersatz (Bestimmung)")
      << QStringLiteral("Abw. Versteuerungsart") << QStringLiteral("Sachverhalt L+L")
      << QStringLiteral("Funktionsergänzung L+L") << QStringLiteral("BU 49 Hauptfunktionstyp")
      << QStringLiteral("BU 49 Hauptfunktionsnummer") << QStringLiteral("BU 49 Funktionsergänzung");
    // Twenty more pairs, from 47 names to 87; the last block adds the remaining 38.
    for (int i = 1; i <= 20; ++i)
      n << QStringLiteral("Zusatzinformation - Art %1").arg(i) << QStringLiteral("Zusatzinformation- Inhalt %1").arg(i);
    n << QStringLiteral("Stück") << QStringLiteral("Gewicht") << QStringLiteral("Zahlweise")
      << QStringLiteral("Forderungsart") << QStringLiteral("Veranlagungsjahr") << QStringLiteral("Zugeordnete Fälligkeit")
      << QStringLiteral("Skontotyp") << QStringLiteral("Auftragsnummer") << QStringLiteral("Buchungstyp")
      << QStringLiteral("USt-Schlüssel (Anzahlungen)") << QStringLiteral("EU-Land (Anzahlungen)")
      << QStringLiteral("Sachverhalt L+L (Anzahlungen)") << QStringLiteral("EU-Steuersatz (Anzahlungen)")
      << QStringLiteral("Erlöskonto (Anzahlungen)") << QStringLiteral("Herkunft-Kz") << QStringLiteral("Buchungs GUID")
      << QStringLiteral("KOST-Datum") << QStringLiteral("SEPA-Mandatsreferenz") << QStringLiteral("Skontosperre")
      << QStringLiteral("Gesellschaftername") << QStringLiteral("Beteiligtennummer")
      << QStringLiteral("Identifikationsnummer") << QStringLiteral("Zeichnernummer")
      << QStringLiteral("Postensperre bis") << QStringLiteral("Bezeichnung SoBil-Sachverhalt")
      << QStringLiteral("Kennzeichen SoBil-Buchung") << QStringLiteral("Festschreibung")
      << QStringLiteral("Leistungsdatum") << QStringLiteral("Datum Zuord. Steuerperiode") << QStringLiteral("Fälligkeit")
      << QStringLiteral("Generalumkehr (GU)") << QStringLiteral("Steuersatz") << QStringLiteral("Land")
      << QStringLiteral("Abrechnungsreferenz") << QStringLiteral("BVV-Position")
      << QStringLiteral("EU-Land u. UStID (Ursprung)") << QStringLiteral("EU-Steuersatz (Ursprung)")
      << QStringLiteral("Abw. Skontokonto");
    return n;
  }();
  return names;
}

// The sign of `cents` chooses the debit or credit mark and the amount itself is written without
// it: -5000 gives 50,00 with "H", 5000 gives 50,00 with "S".
QString bookingLine(qint64 cents, int counterAccount, const Invoice& invoice, const QString& text) {
  QStringList f;
  // Every column exists from the start, so unused ones come out empty and each line has the same
  // 124 separators.
  for (int i = 0; i < kColumns; ++i) f << QString();
  const qint64 magnitude = cents < 0 ? -cents : cents;
  f[0] = datevAmount(magnitude);
  f[1] = quoted(cents < 0 ? QStringLiteral("H") : QStringLiteral("S"));
  f[2] = quoted(QStringLiteral("EUR"));
  // Indexes count from 0 and follow columnNames(): 6 is "Konto", 7 "Gegenkonto", 9 "Belegdatum",
  // 10 "Belegfeld 1" and 13 "Buchungstext".
  f[6] = QStringLiteral("10000");
  f[7] = QString::number(counterAccount);
  f[9] = datevDayMonth(invoice.createdAt);
  const QString number = invoice.publicInvoiceNumber.value_or(QString());
  // An invoice without a public number is identified by its id, or by 0 when it has none either.
  f[10] = datevTextField(number.isEmpty() ? QString::number(invoice.id.value_or(0)) : number, 36);
  f[13] = datevTextField(text, 60);
  return f.join(QLatin1Char(';'));
}

}  // namespace

QString datevAmount(qint64 cents) {
  // Negated as an unsigned value, because the smallest qint64 has no positive counterpart and
  // negating it as signed would overflow.
  const quint64 magnitude = cents < 0 ? quint64(0) - quint64(cents) : quint64(cents);
  // The sign is written separately, since the whole euros can be 0: -5 gives "-0,05".
  return (cents < 0 ? QStringLiteral("-") : QString()) + QString::number(magnitude / 100) + QLatin1Char(',') +
         QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
}

// The limit does not count the enclosing quotes, so a limit of 36 gives at most 38 characters.
QString datevTextField(const QString& text, int limit) {
  QString t = text;
  t.replace(QLatin1Char('"'), QStringLiteral("\"\""));
  // Each is replaced by one blank, so no text can end a line or look like a field separator to a
  // simple reader.
  for (QChar& c : t)
    if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char(';')) c = QLatin1Char(' ');
  if (t.size() > limit) t.truncate(limit);
  return quoted(t);
}

QByteArray datevBytes(const QString& text) {
  QByteArray bytes;
  bytes.reserve(text.size());
  for (const QChar c : text) bytes.append(c.unicode() < 256 ? char(c.unicode()) : '?');
  return bytes;
}

QByteArray DatevExportService::buildBookingBatch(const QList<DatevInvoiceRow>& rows, const DateTime& now) const {
  // The code below relies on at least one row when it takes rows.first().
  if (rows.isEmpty()) throw std::invalid_argument("DATEV-Buchungsstapel ohne Rechnungen");
  const QList<DatevYearGroup> years = groupRowsByYear(rows);
  if (years.size() > 1) {
    QStringList names;
    for (const DatevYearGroup& g : years) names << QString::number(g.year);
    throw std::invalid_argument(
        QStringLiteral("DATEV-Buchungsstapel darf nur ein Kalenderjahr enthalten (enthalten: %1). Vorher mit "
                       "groupRowsByYear aufteilen.")
            .arg(names.join(QStringLiteral(", ")))
            .toStdString());
  }
  // The rows may come in any order, so the header's date range is searched for rather than read
  // from the first and last row.
  DateTime earliest = rows.first().invoice.createdAt;
  DateTime latest = earliest;
  for (const DatevInvoiceRow& r : rows) {
    if (r.invoice.createdAt.isBefore(earliest)) earliest = r.invoice.createdAt;
    if (r.invoice.createdAt.isAfter(latest)) latest = r.invoice.createdAt;
  }
  const DateTime local = now.toLocal();
  // Fourteen digits of local time and three fixed zeros: 5 March 2024, 09:07:03 gives
  // "20240305090703000".
  const QString created = datevDate(local) + two(local.hour()) + two(local.minute()) + two(local.second()) +
                          QStringLiteral("000");
  // Positions matter here as well. The year before "0101" comes from the earliest row, but any row
  // would give the same after the check above.
  QStringList header = {quoted(QStringLiteral("EXTF")),
                        QStringLiteral("700"),
                        QStringLiteral("21"),
                        quoted(QStringLiteral("Buchungsstapel")),
                        QStringLiteral("13"),
                        created,
                        QString(),
                        quoted(QString()),
                        quoted(QStringLiteral("Tolvane")),
                        quoted(QString()),
                        QStringLiteral("1001"),
                        QStringLiteral("1"),
                        QString::number(earliest.toLocal().year()) + QStringLiteral("0101"),
                        QStringLiteral("4"),
                        datevDate(earliest),
                        datevDate(latest),
                        quoted(QStringLiteral("Tolvane Rechnungsexport")),
                        quoted(QString()),
                        QStringLiteral("1"),
                        QStringLiteral("0"),
                        QStringLiteral("0"),
                        quoted(QStringLiteral("EUR"))};
  // Nine empty fields fill the 22 above up to 31.
  for (int i = 0; i < 9; ++i) header << QString();
  QStringList lines = {header.join(QLatin1Char(';')), columnNames().join(QLatin1Char(';'))};
  for (const DatevInvoiceRow& r : rows) {
    const qint64 total = r.invoice.totalCents;
    // A credit note never books a fee.
    const qint64 fee = total >= 0 ? r.dunningFeeCents : 0;
    // The fee is part of the total and is taken out here, so the two lines add up to the invoice:
    // a total of 10500 with a fee of 500 books 100,00 on 8120 and 5,00 on 2700.
    const qint64 amount = total - fee;
    // The line is left out only when the fee makes up the whole total. An invoice of 0 without a
    // fee still gets its line, with 0,00.
    if (amount != 0 || fee == 0)
      lines << bookingLine(amount, 8120, r.invoice,
                           (total < 0 ? QStringLiteral("Gutschrift ") : QStringLiteral("Rechnung ")) + r.patientName);
    if (fee != 0) lines << bookingLine(fee, 2700, r.invoice, QStringLiteral("Mahngebühr ") + r.patientName);
  }
  // CR LF stands between the lines, with none after the last.
  return datevBytes(lines.join(QStringLiteral("\r\n")));
}

// The map's key order gives the ascending years; no rows give no groups.
QList<DatevYearGroup> DatevExportService::groupRowsByYear(const QList<DatevInvoiceRow>& rows) {
  std::map<int, QList<DatevInvoiceRow>> byYear;
  for (const DatevInvoiceRow& r : rows) byYear[r.invoice.createdAt.toLocal().year()] << r;
  QList<DatevYearGroup> groups;
  for (auto& [year, list] : byYear) groups << DatevYearGroup{year, list};
  return groups;
}

// For the year 2023 written on 5 March 2024: "EXTF_Buchungsstapel_2023_20240305.csv".
QString DatevExportService::bookingBatchFileName(const DateTime& date, std::optional<int> year) {
  return QStringLiteral("EXTF_Buchungsstapel_") + (year ? QString::number(*year) + QLatin1Char('_') : QString()) +
         datevDate(date) + QStringLiteral(".csv");
}

}  // namespace tolvane::payments
