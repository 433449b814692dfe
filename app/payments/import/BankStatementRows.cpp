/*
 * Turns table rows into booking records in a single pass. parseStatementRows resolves the mapped
 * headers to column indexes, reads date and amount of a row, drops or counts the rows it cannot
 * use, fills gaps from labelled texts and hashes the outcome. Amounts go through one of two
 * readers chosen by the file name and come out as cents. The readers report unreadable text with
 * an empty optional instead of throwing. The hash depends on the filled fields and on how often
 * the same key came earlier in the file, so filling has to come before hashing.
 */
#include "payments/import/BankStatementRows.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSet>

namespace tolvane::payments {

namespace {

// Trims the ends and turns inner runs of white space into one blank, so that line breaks and
// padding do not make two texts differ.
QString collapsed(const QString& text) { return text.simplified(); }

// The text without any white space.
QString withoutSpace(QString text) {
  static const QRegularExpression space(QStringLiteral("\\s"));
  text.remove(space);
  return text;
}

// The digits of an integral part grouped in threes by `separator`, or the
// plain digits; none when it is grouped otherwise or by another character.
std::optional<QString> integralDigits(const QString& part, QChar separator) {
  if (!part.contains(QLatin1Char('.')) && !part.contains(QLatin1Char(','))) return part;
  // Accepts "1.234.567" but not "12.34". The pattern lets the two characters mix, which is why the
  // loop below checks that the expected one is used throughout.
  static const QRegularExpression grouped(QStringLiteral("^\\d{1,3}(?:[.,]\\d{3})+$"));
  if (!grouped.match(part).hasMatch()) return std::nullopt;
  for (const QChar c : part)
    if ((c == QLatin1Char('.') || c == QLatin1Char(',')) && c != separator) return std::nullopt;
  QString digits = part;
  digits.remove(separator);
  return digits;
}

// Digits and fraction digits to cents, halves away from zero.
std::optional<qint64> centsOf(const QString& integral, const QString& fraction) {
  bool ok = false;
  // toLongLong reports overflow through ok, so a run of digits too long for qint64 gives none
  // rather than a wrong number.
  const qint64 whole = integral.isEmpty() ? 0 : integral.toLongLong(&ok);
  if (!integral.isEmpty() && !ok) return std::nullopt;
  // Keeps the multiplication by 100 within qint64: 9e15 becomes 9e17, and the type holds about
  // 9.2e18.
  if (whole > qint64(9e15)) return std::nullopt;
  qint64 cents = whole * 100;
  if (!fraction.isEmpty()) {
    // One fraction digit means tens of cents ("5" is 50). The third digit alone decides the
    // rounding, and the carry works because it is added to the total: "1234,567" gives 123400 + 50
    // + 6 + 1 = 123457.
    cents += fraction.left(1).toInt() * 10;
    if (fraction.size() > 1) cents += fraction.mid(1, 1).toInt();
    if (fraction.size() > 2 && fraction[2] >= QLatin1Char('5')) cents += 1;
  }
  return cents;
}

void putCell(Json& row, const char* key, const QString& text) { row[key] = toStd(text); }

}  // namespace

std::optional<QDate> parseStatementDate(const QString& text, const QDate& today) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  int year = 0, month = 0, day = 0;
  // This pattern has no end anchor, so a time after the date ("2024-03-05T10:15") is ignored. The
  // day-first pattern below must match the whole text.
  static const QRegularExpression iso(QStringLiteral("^(\\d{4})-(\\d{1,2})-(\\d{1,2})"));
  static const QRegularExpression dmy(QStringLiteral("^(\\d{1,2})[./-](\\d{1,2})[./-](\\d{2,4})$"));
  if (const QRegularExpressionMatch m = iso.match(t); m.hasMatch()) {
    year = m.captured(1).toInt();
    month = m.captured(2).toInt();
    day = m.captured(3).toInt();
  } else if (const QRegularExpressionMatch d = dmy.match(t); d.hasMatch()) {
    day = d.captured(1).toInt();
    month = d.captured(2).toInt();
    year = d.captured(3).toInt();
    // With `today` in 2025, "24" becomes 2024 and "31" becomes 1931. A three-digit year such as
    // "125" is not expanded and fails the check against 1900 below.
    if (year < 100) year = 2000 + year > today.year() ? 1900 + year : 2000 + year;
  } else {
    return std::nullopt;
  }
  if (month < 1 || month > 12 || day < 1 || day > 31) return std::nullopt;
  const QDate date(year, month, day);
  // isValid() catches days the month does not have, such as 31.02. A date after `today` counts as
  // unreadable, which also affects how findStatementTable recognises values.
  if (!date.isValid() || year < 1900 || date > today) return std::nullopt;
  return date;
}

// Strips currency, white space and sign marks first, then decides from the remaining digits and
// separators which separator is the decimal one. The sign is kept aside in `debit` and applied
// once at the end, so "-12,50 S" is -1250 and not positive again.
std::optional<qint64> parseStatementAmount(const QString& text) {
  QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  // The currency has to go before the last character is inspected; otherwise the mark in "12,50 S
  // EUR" would not be found.
  t.remove(QStringLiteral("EUR"), Qt::CaseInsensitive);
  t.remove(QChar(0x20AC));
  t = withoutSpace(t);
  // Some texts carry the typographic minus sign U+2212; it becomes the ASCII hyphen the sign
  // checks look for.
  t.replace(QChar(0x2212), QLatin1Char('-'));
  bool debit = false;
  if (!t.isEmpty()) {
    const QChar last = t.back();
    if (last == QLatin1Char('-') || last == QLatin1Char('S') || last == QLatin1Char('s')) {
      debit = true;
      t.chop(1);
    } else if (last == QLatin1Char('H') || last == QLatin1Char('h')) {
      t.chop(1);
    }
  }
  if (t.startsWith(QLatin1Char('+'))) {
    t.remove(0, 1);
  } else if (t.startsWith(QLatin1Char('-'))) {
    t.remove(0, 1);
    debit = true;
  }
  // What remains must start with a digit, so a text that held just "EUR" or a sign, and forms such
  // as ",50", give none.
  static const QRegularExpression number(QStringLiteral("^\\d[\\d.,]*$"));
  if (!number.match(t).hasMatch()) return std::nullopt;
  std::optional<qint64> cents;
  // The back reference demands the same separator in all groups, and the first digit must not be
  // 0. So "1.234.567" is a whole number, while "0,125" falls through to the decimal branch and
  // gives 13 cents.
  static const QRegularExpression thousands(QStringLiteral("^[1-9]\\d{0,2}(?:([.,])\\d{3})(?:\\1\\d{3})*$"));
  if (thousands.match(t).hasMatch()) {
    QString digits = t;
    digits.remove(QLatin1Char('.'));
    digits.remove(QLatin1Char(','));
    cents = centsOf(digits, QString());
  } else {
    // The last separator is taken as the decimal one. For "1.234,56" that is the comma: integral
    // "1.234" with "." as the grouping character, fraction "56", result 123456.
    const qsizetype at = std::max(t.lastIndexOf(QLatin1Char('.')), t.lastIndexOf(QLatin1Char(',')));
    if (at < 0) {
      cents = centsOf(t, QString());
    } else {
      const QString fraction = t.mid(at + 1);
      const QString integral = t.left(at);
      const int separators = int(t.count(QLatin1Char('.')) + t.count(QLatin1Char(',')));
      if (fraction.isEmpty()) return std::nullopt;
      // More than two fraction digits are accepted only with a single separator: "1234,567" is
      // read, "1.234,567" is not.
      if (fraction.size() > 2 && separators > 1) return std::nullopt;
      const QChar decimal = t[at];
      const QChar other = decimal == QLatin1Char('.') ? QLatin1Char(',') : QLatin1Char('.');
      // A decimal separator that occurs a second time, as in "1,23,45", leaves no clear reading.
      if (integral.contains(decimal)) return std::nullopt;
      const std::optional<QString> digits = integralDigits(integral, other);
      if (!digits) return std::nullopt;
      cents = centsOf(*digits, fraction);
    }
  }
  if (!cents) return std::nullopt;
  return debit ? -*cents : *cents;
}

// Tries three readings in a fixed order: grouped thousands, plain number with optional exponent,
// then the CSV rules for cells holding marks or a currency.
std::optional<qint64> parseXlsxStatementAmount(const QString& text) {
  const QString t = text.trimmed();
  // Must be tested before the plain form, which "1.234" matches too; read as a plain number it
  // would become 123 cents instead of 123400.
  static const QRegularExpression grouped(QStringLiteral("^-?\\d{1,3}(?:\\.\\d{3})+$"));
  if (grouped.match(t).hasMatch()) return parseStatementAmount(t);
  static const QRegularExpression plain(QStringLiteral("^-?\\d+(?:\\.\\d+)?(?:[eE][+-]?\\d+)?$"));
  if (plain.match(t).hasMatch()) {
    bool ok = false;
    const double value = t.toDouble(&ok);
    // The bound keeps value * 100 below 9e15, inside the range where a double still represents
    // whole numbers exactly. "1e3" gives 100000 cents.
    if (ok && std::isfinite(value) && std::fabs(value) < 9e13) return std::llround(value * 100.0);
    return std::nullopt;
  }
  return parseStatementAmount(t);
}

// Tries amount, credit and debit in turn; a column that is absent or unreadable passes the row on
// to the next. When none yields a value, the row has no amount.
std::optional<qint64> amountFromColumns(const std::optional<QString>& amount, const std::optional<QString>& mark,
                                        const std::optional<QString>& credit, const std::optional<QString>& debit,
                                        const AmountReader& read) {
  if (amount)
    if (const std::optional<qint64> value = read(*amount)) {
      static const QSet<QString> debitMarks{QStringLiteral("s"), QStringLiteral("soll"), QStringLiteral("d"),
                                            QStringLiteral("debit")};
      const QString m = mark.value_or(QString()).trimmed().toLower();
      // The absolute value is taken first, so an amount already written as negative does not turn
      // positive through its debit mark. Other marks, or none, leave the sign as read.
      return debitMarks.contains(m) ? -std::llabs(*value) : *value;
    }
  if (credit)
    if (const std::optional<qint64> value = read(*credit); value && *value != 0) return std::llabs(*value);
  if (debit)
    if (const std::optional<qint64> value = read(*debit)) return -std::llabs(*value);
  return std::nullopt;
}

// Compares whole cells, not parts of them: "Alter  Kontostand:" marks a balance row, a purpose
// such as "Kontostand Mai" does not. One matching cell in the row is enough.
bool isBalanceRow(const QStringList& cells) {
  static const QSet<QString> balances{
      QStringLiteral("kontostand"),          QStringLiteral("alter kontostand"), QStringLiteral("neuer kontostand"),
      QStringLiteral("letzter kontostand"),  QStringLiteral("aktueller kontostand"), QStringLiteral("anfangssaldo"),
      QStringLiteral("endsaldo"),            QStringLiteral("schlusssaldo"),     QStringLiteral("abschlusssaldo")};
  for (const QString& cell : cells) {
    QString t = cell.trimmed().toLower();
    if (t.endsWith(QLatin1Char(':'))) t.chop(1);
    if (balances.contains(collapsed(t))) return true;
  }
  return false;
}

// Cuts the text at the known labels and takes what stands between one label and the next as the
// first one's value. Fields the row already has for name and IBAN win over what the labels say;
// the reference follows its own rule at the end.
PurposeFill fillFromPurposeLabels(const PurposeFill& row, const QString& bookingText) {
  if (!row.name.isEmpty() && !row.iban.isEmpty() && !row.reference.isEmpty()) return row;
  // Labels in none of the three sets below, such as "BIC:", still matter: they end the value
  // before them. The look-behind keeps "Ref." inside a longer word from cutting a value.
  static const QRegularExpression labels(QStringLiteral(
      "Auftraggeber:|Empfänger:|Zahlungspflichtiger:|Begünstigter:|Kto/IBAN:|IBAN:|BLZ/BIC:|BIC:|Buchungstext:|"
      "Verwendungszweck:|End-to-End-Ref\\.:?|Mandatsref[a-z]*\\.?:?|Gläubiger-ID:?|(?<![A-Za-z0-9])Ref\\.:?"));
  static const QSet<QString> nameLabels{QStringLiteral("Auftraggeber:"), QStringLiteral("Empfänger:"),
                                        QStringLiteral("Zahlungspflichtiger:"), QStringLiteral("Begünstigter:")};
  static const QSet<QString> accountLabels{QStringLiteral("Kto/IBAN:"), QStringLiteral("IBAN:")};
  static const QSet<QString> referenceLabels{QStringLiteral("Buchungstext:"), QStringLiteral("Verwendungszweck:")};

  // `any` is set by name, account and reference labels, not by the others. `before` is the text in
  // front of the first label.
  struct Found {
    bool any = false;
    std::optional<QString> name, account, reference;
    QString before;
  };
  const auto search = [&](const QString& text) {
    Found f;
    QList<QRegularExpressionMatch> matches;
    for (auto it = labels.globalMatch(text); it.hasNext();) matches << it.next();
    for (int i = 0; i < matches.size(); ++i) {
      const QString label = matches[i].captured();
      const qsizetype from = matches[i].capturedEnd();
      const qsizetype to = i + 1 < matches.size() ? matches[i + 1].capturedStart() : text.size();
      const QString value = collapsed(text.mid(from, to - from));
      if (nameLabels.contains(label)) {
        f.any = true;
        if (!f.name) f.name = value;
      } else if (accountLabels.contains(label)) {
        f.any = true;
        // Stays open until a label yields a usable account, whereas name and reference keep the
        // value of their first label even when it is empty.
        if (!f.account) {
          const QString upper = value.toUpper();
          static const QRegularExpression iban(
              QStringLiteral("^[A-Z]{2}\\d{2}(?: ?[A-Z0-9]{4})*(?: ?[A-Z0-9]{1,4})?"));
          static const QRegularExpression oldAccount(QStringLiteral("^(\\d{5,12})(?:\\s|$)"));
          QString candidate = iban.match(upper).captured();
          candidate.remove(QLatin1Char(' '));
          static const QRegularExpression ibanShape(QStringLiteral("^[A-Z]{2}\\d{2}[A-Z0-9]{10,30}$"));
          // The candidate counts with 14 to 34 characters once its blanks are gone. Otherwise a
          // leading run of 5 to 12 digits is taken as an old account number.
          if (ibanShape.match(candidate).hasMatch())
            f.account = candidate;
          else if (const QRegularExpressionMatch m = oldAccount.match(upper); m.hasMatch())
            f.account = m.captured(1);
        }
      } else if (referenceLabels.contains(label)) {
        f.any = true;
        if (!f.reference) f.reference = value;
      }
    }
    if (!matches.isEmpty()) f.before = collapsed(text.left(matches.first().capturedStart()));
    // Without a reference label the leading text serves as reference: "Miete Mai Auftraggeber: …"
    // gives "Miete Mai".
    if (f.any && !f.reference && !f.before.isEmpty()) f.reference = f.before;
    return f;
  };

  PurposeFill out = row;
  Found found = search(row.reference);
  const bool inReference = found.any;
  // The booking text is searched only when the reference holds no name, account or reference
  // label; findings from the two texts are not mixed.
  if (!inReference) found = search(bookingText);
  if (!found.any) return row;
  if (out.name.isEmpty() && found.name) out.name = *found.name;
  if (out.iban.isEmpty() && found.account) out.iban = *found.account;
  if (inReference) {
    // The reference is replaced by its labelled part only if the row came without a name. With a
    // name column filled, the full text stays, labels included.
    if (row.name.isEmpty()) out.reference = found.reference.value_or(QString());
  } else if (out.reference.isEmpty() && found.reference) {
    out.reference = *found.reference;
  }
  return out;
}

Json StatementRecord::toJson() const {
  Json row = Json::object();
  putCell(row, "hash", hash);
  putCell(row, "booking_date", bookingDate.toString(QStringLiteral("yyyy-MM-dd")));
  putCell(row, "value_date", valueDate.toString(QStringLiteral("yyyy-MM-dd")));
  // The backend gets the amount in units, -1250 cents as -12.5. The hash is built from the cents
  // and does not depend on this conversion.
  row["amount"] = double(amountCents) / 100.0;
  putCell(row, "currency", currency);
  putCell(row, "purpose", purpose);
  putCell(row, "counterparty_name", counterpartyName);
  putCell(row, "counterparty_iban", counterpartyIban);
  putCell(row, "booking_text", bookingText);
  return row;
}

QString statementDuplicateKey(const QDate& bookingDate, qint64 amountCents, const QString& reference,
                              const QString& name, const QString& iban) {
  // The sign is written separately because integer division would lose it for small amounts: -5 /
  // 100 is 0, yet the key must read "-0.05". The remainder is padded to two digits.
  const qint64 magnitude = amountCents < 0 ? -amountCents : amountCents;
  const QString amount = QStringLiteral("%1%2.%3")
                             .arg(amountCents < 0 ? QStringLiteral("-") : QString())
                             .arg(magnitude / 100)
                             .arg(magnitude % 100, 2, 10, QLatin1Char('0'));
  const QString account = withoutSpace(iban);
  // Order and format of these parts are fixed by the bookings already stored: a change gives the
  // same booking another hash, and a repeated import would no longer recognise it.
  return QStringList{bookingDate.toString(QStringLiteral("yyyy-MM-dd")), amount, collapsed(reference),
                     collapsed(name), account.toUpper()}
      .join(QLatin1Char('|'));
}

// The occurrence keeps apart bookings that are equal in every key part, such as two identical card
// payments on one day.
QString statementHash(const QString& key, int occurrence) {
  const QByteArray digest = QCryptographicHash::hash((key + QLatin1Char('|') + QString::number(occurrence)).toUtf8(),
                                                     QCryptographicHash::Sha256);
  return QStringLiteral("import-") + QString::fromLatin1(digest.toHex());
}

StatementParseResult parseStatementRows(const StatementTable& table, const QHash<BankImportField, QString>& mapping,
                                        const QDate& today) {
  // Fields whose header is empty or not in the table get no entry here, and cell() then treats
  // them like a blank cell.
  QHash<BankImportField, int> column;
  for (auto it = mapping.begin(); it != mapping.end(); ++it) {
    if (it.value().isEmpty()) continue;
    const int at = int(table.headers.indexOf(it.value()));
    if (at >= 0) column.insert(it.key(), at);
  }
  // A missing column, a row that is too short and a blank cell all give none, so the callers need
  // a single fallback.
  const auto cell = [&](const QStringList& row, BankImportField field) -> std::optional<QString> {
    const auto it = column.find(field);
    if (it == column.end() || *it >= row.size()) return std::nullopt;
    const QString text = row[*it].trimmed();
    if (text.isEmpty()) return std::nullopt;
    return text;
  };
  const AmountReader read = table.sourceName.endsWith(QStringLiteral(".xlsx"), Qt::CaseInsensitive)
                                ? AmountReader(parseXlsxStatementAmount)
                                : AmountReader(parseStatementAmount);
  StatementParseResult result;
  QHash<QString, int> occurrences;
  for (const QStringList& row : table.rows) {
    // Checked before date and amount, so a balance row is left out without showing up in any
    // count.
    if (isBalanceRow(row)) continue;
    const std::optional<QDate> booked = parseStatementDate(cell(row, BankImportField::bookingDate).value_or(QString()), today);
    const std::optional<qint64> amount =
        amountFromColumns(cell(row, BankImportField::amount), cell(row, BankImportField::debitCreditMark),
                          cell(row, BankImportField::credit), cell(row, BankImportField::debit), read);
    if (!booked || !amount) {
      ++result.withoutDateOrAmount;
      continue;
    }
    if (std::llabs(*amount) > kBankImportLimitCents) {
      ++result.aboveLimit;
      continue;
    }
    StatementRecord r;
    r.bookingDate = *booked;
    // A value date that is missing, unreadable or after `today` falls back to the booking date and
    // does not cost the row.
    r.valueDate = parseStatementDate(cell(row, BankImportField::valueDate).value_or(QString()), today).value_or(*booked);
    r.amountCents = *amount;
    r.currency = cell(row, BankImportField::currency).value_or(QStringLiteral("EUR"));
    r.bookingText = cell(row, BankImportField::bookingText).value_or(QString());
    const QString iban = withoutSpace(cell(row, BankImportField::counterpartyIban).value_or(QString()));
    const bool payer = column.contains(BankImportField::counterpartyName);
    const bool payee = column.contains(BankImportField::payeeName);
    QString name;
    // With both columns mapped the sign picks the other party: the payer for money received,
    // including 0, the payee for money spent. A blank cell in the chosen column is not replaced
    // from the other one.
    if (payer && payee)
      name = cell(row, *amount >= 0 ? BankImportField::counterpartyName : BankImportField::payeeName).value_or(QString());
    else if (payer)
      name = cell(row, BankImportField::counterpartyName).value_or(QString());
    else if (payee)
      name = cell(row, BankImportField::payeeName).value_or(QString());
    const PurposeFill filled =
        fillFromPurposeLabels({name, iban, cell(row, BankImportField::purpose).value_or(QString())}, r.bookingText);
    r.counterpartyName = filled.name;
    r.counterpartyIban = filled.iban;
    r.purpose = filled.reference;
    // Built from the filled values, so a name or IBAN found in a labelled text is part of the
    // booking's identity.
    const QString key = statementDuplicateKey(r.bookingDate, r.amountCents, r.purpose, r.counterpartyName,
                                              r.counterpartyIban);
    // A new key starts at 0 and is raised before use: two equal bookings get 1 and 2. Importing
    // the same rows again yields the same numbers and therefore the same hashes.
    r.hash = statementHash(key, ++occurrences[key]);
    result.records << r;
  }
  return result;
}

QString bankImportSummaryText(qint64 inserted, qint64 duplicates, qint64 invalid) {
  QString text = QString::number(inserted) + QStringLiteral(" Umsätze importiert");
  if (duplicates >= 1) text += QStringLiteral(", %1 schon vorhanden").arg(duplicates);
  if (invalid >= 1) text += QStringLiteral(", %1 ungültig").arg(invalid);
  return text + QLatin1Char('.');
}

// Balance rows are in none of these numbers, so the sum can be smaller than the number of data
// rows.
QString bankImportCountsText(const StatementParseResult& result) {
  QString text = QString::number(result.records.size()) + QStringLiteral(" Umsätze erkannt");
  if (result.withoutDateOrAmount > 0) text += QStringLiteral(", %1 ohne Datum oder Betrag").arg(result.withoutDateOrAmount);
  if (result.aboveLimit > 0)
    text += QStringLiteral(", %1 mit Betrag über 1.000.000,00 € werden nicht importiert").arg(result.aboveLimit);
  return text + QLatin1Char('.');
}

}  // namespace tolvane::payments
