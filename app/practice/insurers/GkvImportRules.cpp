/*
 * Turns pasted CSV text into entities in two stages. parseImportCsv makes one map per data line,
 * keyed by the header line, and the two row parsers then look up their columns by name, so column
 * order is free and unknown columns are ignored. A line without its required values only raises
 * the skipped count, so kept rows plus skipped equal the data lines read.
 */
#include "practice/insurers/GkvImportRules.h"

#include <QRegularExpression>

namespace tolvane::practice {

namespace {

QString cellOf(const CsvRow& row, const char* key) { return row.value(QString::fromLatin1(key)).trimmed(); }

// None stands for an absent column as well as a blank cell, so no entity gets an empty text in an
// optional field.
std::optional<QString> optionalCell(const CsvRow& row, const char* key) {
  const QString v = cellOf(row, key);
  return v.isEmpty() ? std::nullopt : std::optional<QString>(v);
}

}  // namespace

QList<CsvRow> parseImportCsv(const QString& text) {
  static const QRegularExpression lineBreak(QStringLiteral("\\r\\n|\\r|\\n"));
  QStringList lines;
  for (const QString& line : text.split(lineBreak)) {
    const QString t = line.trimmed();
    if (!t.isEmpty()) lines << t;
  }
  QList<CsvRow> rows;
  if (lines.size() < 2) return rows;
  // The header alone decides: under a ";" header, a data cell "Massage, groß" keeps its comma.
  const QChar separator = lines.first().contains(QLatin1Char(';')) ? QLatin1Char(';') : QLatin1Char(',');
  QStringList keys;
  for (const QString& k : lines.first().split(separator)) keys << k.trimmed().toLower();
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const QStringList cells = lines[i].split(separator);
    CsvRow row;
    // A short line leaves its last keys out of the map, which later reads as empty cells; surplus
    // cells are dropped, and of two equal header keys the later cell wins.
    for (qsizetype c = 0; c < keys.size() && c < cells.size(); ++c) row.insert(keys[c], cells[c].trimmed());
    rows << row;
  }
  return rows;
}

bool parseCsvFlag(const std::optional<QString>& text) {
  const QString t = text.value_or(QString()).trimmed().toLower();
  return t.isEmpty() || t == QLatin1String("1") || t == QLatin1String("true") || t == QLatin1String("ja") ||
         t == QLatin1String("j") || t == QLatin1String("yes");
}

QString importResultText(const ImportResult& r) {
  return QStringLiteral("%1 importiert, %2 übersprungen").arg(r.imported).arg(r.skipped);
}

ParsedRows<HealthInsurer> parseInsurerRows(const QList<CsvRow>& rows, qint64 officeId) {
  ParsedRows<HealthInsurer> out;
  for (const CsvRow& row : rows) {
    const QString ik = cellOf(row, "ik");
    const QString name = cellOf(row, "name");
    if (ik.isEmpty() || name.isEmpty()) {
      ++out.skipped;
      continue;
    }
    HealthInsurer h;
    h.officeId = officeId;
    h.ik = ik;
    h.name = name;
    h.dataAcceptancePointIk = optionalCell(row, "data_acceptance_point_ik");
    h.vknr = optionalCell(row, "vknr");
    h.payerGroup = optionalCell(row, "payer_group");
    out.rows << h;
  }
  return out;
}

ParsedRows<GkvTariff> parseTariffRows(const QList<CsvRow>& rows, qint64 officeId) {
  static const QRegularExpression wholeNumber(QStringLiteral("^[+-]?\\d+$"));
  ParsedRows<GkvTariff> out;
  for (const CsvRow& row : rows) {
    const QString position = cellOf(row, "position_number");
    const QString price = cellOf(row, "price_cents");
    bool ok = false;
    // "1250" and "-250" pass, while "12,50" fails the pattern. A number too large for qint64
    // passes it but leaves ok false, so it is skipped too.
    const qint64 cents = wholeNumber.match(price).hasMatch() ? price.toLongLong(&ok) : 0;
    if (position.isEmpty() || !ok) {
      ++out.skipped;
      continue;
    }
    GkvTariff t;
    t.officeId = officeId;
    t.positionNumber = position;
    t.insurerIk = optionalCell(row, "insurer_ik");
    t.region = optionalCell(row, "region");
    t.description = optionalCell(row, "description");
    t.priceCents = cents;
    // A file without this column thus marks each price as subject to co-payment.
    t.coPaymentApplicable = parseCsvFlag(optionalCell(row, "co_payment_applicable"));
    out.rows << t;
  }
  return out;
}

}  // namespace tolvane::practice
