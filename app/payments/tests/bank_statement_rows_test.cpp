// The rows of an imported bank statement: dates and amounts as banks write
// them, amounts from separate columns, balance rows, labelled booking texts,
// external ids, and the texts of the counts and the summary.
#include "payments/import/BankStatementRows.h"

#include <gtest/gtest.h>

namespace tolvane::payments {
namespace {

// The tests pass this fixed day as today, so their results do not depend on the clock.
const QDate kToday(2026, 3, 15);

// Slashed and dotted dates read day before month: "5/3/2024" is 5 March. Two-digit years land in
// either century, 99 giving 1999 and 26 giving 2026. Days that do not exist are refused rather
// than rolled over, and so are 16.03.2026, the day after kToday, the year 1899 and a date with
// words in front of it.
TEST(BankStatementRows, Dates) {
  const struct {
    const char* text;
    std::optional<QDate> date;
  } cases[] = {
      {"05.03.24", QDate(2024, 3, 5)},      {"2024-03-05T10:00", QDate(2024, 3, 5)}, {" 5/3/2024 ", QDate(2024, 3, 5)},
      {"05-03-2024", QDate(2024, 3, 5)},    {"31.12.99", QDate(1999, 12, 31)},      {"01.01.26", QDate(2026, 1, 1)},
      {"31.02.2024", std::nullopt},         {"31.04.2024", std::nullopt},           {"16.03.2026", std::nullopt},
      {"01.01.1899", std::nullopt},         {"13.13.2024", std::nullopt},           {"", std::nullopt},
      {"am 05.03.2024", std::nullopt},      {"2024-3-5", QDate(2024, 3, 5)},
  };
  for (const auto& c : cases) EXPECT_EQ(parseStatementDate(QString::fromUtf8(c.text), kToday), c.date) << c.text;
}

// A single separator is ambiguous, so the digits around it decide. "1,500" has three digits after
// it and reads as fifteen hundred euros, 150000 cents, while the leading zero of "0,125" makes it
// a decimal, 12.5 cents rounded to 13. With both kinds present the last one is the decimal mark,
// so "1.234,56" and "1,234.56" agree. Wrong grouping such as "12.34,56" gives no amount instead of
// a guess.
TEST(BankStatementRows, AmountsOfCsvAndXlsxCells) {
  const struct {
    const char* text;
    std::optional<qint64> cents;
  } csv[] = {
      {"1.234,56", 123456}, {"1,234.56", 123456}, {"12,5 S", -1250},  {"-3,10 EUR", -310}, {"1,500", 150000},
      {"0,125", 13},        {"1.2.3", std::nullopt}, {"1.234,567", std::nullopt}, {"12.345.678", 1234567800},
      {"+7,00 €", 700},     {"7,00 H", 700},      {"7,00-", -700},    {"\u22124,20", -420}, {"12,", std::nullopt},
      {"abc", std::nullopt}, {"", std::nullopt},  {"1,234,56", std::nullopt}, {"12.34,56", std::nullopt},
      {"1.000.000,01", 100000001},
  };
  // The text goes through fromUtf8 because the cases hold a euro sign and U+2212, the typographic
  // minus, which counts as a minus like the ASCII one.
  for (const auto& c : csv) EXPECT_EQ(parseStatementAmount(QString::fromUtf8(c.text)), c.cents) << c.text;
  // Spreadsheet cells may hold a number in exponent form, so "1e3" is 1000 euros, 100000 cents. A
  // German decimal comma is still read, and a point before exactly three digits still groups
  // thousands unless a lone zero stands in front.
  const struct {
    const char* text;
    std::optional<qint64> cents;
  } xlsx[] = {{"1.234", 123400}, {"-12.5", -1250}, {"1e3", 100000}, {"0.125", 13}, {"12,50", 1250}, {"-1.234.567", -123456700}};
  for (const auto& c : xlsx) EXPECT_EQ(parseXlsxStatementAmount(QString::fromUtf8(c.text)), c.cents) << c.text;
}

// The arguments are the amount, its mark, the credit column and the debit column. An absent
// optional stands for a column the file does not have, which differs from a cell that is there but
// unreadable or zero.
TEST(BankStatementRows, AmountFromSeparateColumnsAndMarks) {
  const auto s = [](const char* t) { return std::optional<QString>(QString::fromUtf8(t)); };
  const AmountReader read = parseStatementAmount;
  // The zero in the credit column does not win over the filled debit column; 12,00 there is money
  // going out, hence -1200.
  EXPECT_EQ(amountFromColumns(std::nullopt, std::nullopt, s("0,00"), s("12,00"), read), -1200);
  // The mark is trimmed before it is compared, and "Soll" turns the unsigned 12,00 negative.
  EXPECT_EQ(amountFromColumns(s("12,00"), s(" Soll "), std::nullopt, std::nullopt, read), -1200);
  // A credit mark does not make a signed amount positive: the minus written in the cell stays.
  EXPECT_EQ(amountFromColumns(s("-12,00"), s("H"), std::nullopt, std::nullopt, read), -1200);
  EXPECT_EQ(amountFromColumns(std::nullopt, std::nullopt, s("30,00"), std::nullopt, read), 3000);
  // The unreadable amount "x" falls through to the separate columns. The debit cell already
  // carries a minus, and negating it again would turn the payment into income, so the result stays
  // -500.
  EXPECT_EQ(amountFromColumns(s("x"), std::nullopt, std::nullopt, s("-5,00"), read), -500);
  // A zero with no other column filled is no amount at all, not a booking of 0 cents.
  EXPECT_EQ(amountFromColumns(std::nullopt, std::nullopt, s("0,00"), std::nullopt, read), std::nullopt);
}

TEST(BankStatementRows, LabelledBookingTexts) {
  // The braces hold name, account and purpose, and the second argument is the booking text. The
  // labels cut the purpose into pieces: the name ends where "IBAN:" begins, the account loses its
  // spaces, and the purpose keeps just what follows its own label.
  const PurposeFill filled = fillFromPurposeLabels(
      {QString(), QString(),
       QStringLiteral("Auftraggeber: Max Muster IBAN: DE89 3704 0044 0532 0130 00 Verwendungszweck: Rechnung R2401-0007")},
      QString());
  EXPECT_EQ(filled, (PurposeFill{QStringLiteral("Max Muster"), QStringLiteral("DE89370400440532013000"),
                                 QStringLiteral("Rechnung R2401-0007")}));
  // Labels in the booking text fill only what is empty; an old account number counts.
  EXPECT_EQ(fillFromPurposeLabels({QStringLiteral("Erika"), QString(), QString()},
                                  QStringLiteral("Miete März Kto/IBAN: 1234567 BLZ/BIC: 10020030")),
            (PurposeFill{QStringLiteral("Erika"), QStringLiteral("1234567"), QStringLiteral("Miete März")}));
  // No name, account or reference label: nothing changes.
  const PurposeFill plain{QString(), QString(), QStringLiteral("Ref. 12345 BIC: ABCDEFGH")};
  // A BIC label alone does not start the filling, so the purpose keeps its whole text, label
  // included.
  EXPECT_EQ(fillFromPurposeLabels(plain, QString()), plain);
  // "Ref." inside a word is no label.
  EXPECT_EQ(fillFromPurposeLabels({QString(), QString(), QStringLiteral("Empfänger: Stadtwerke KundenRef.: 9")},
                                  QString())
                .name,
            QStringLiteral("Stadtwerke KundenRef.: 9"));
}

TEST(BankStatementRows, RowsBecomeRecordsWithStableExternalIds) {
  // The seven rows each show one outcome: two equal bookings, a debit, one cent above the limit,
  // exactly the limit, a missing date, and a balance line. Four become records, one counts as
  // above the limit and one as without a date. The balance line is dropped without being counted,
  // so the counts add up to six.
  StatementTable table;
  table.sourceName = QStringLiteral("umsaetze.csv");
  table.headers = {QStringLiteral("Buchungstag"), QStringLiteral("Valuta"), QStringLiteral("Soll"),
                   QStringLiteral("Haben"), QStringLiteral("Auftraggeber"), QStringLiteral("Empfänger"),
                   QStringLiteral("Verwendungszweck"), QStringLiteral("IBAN")};
  table.rows = {
      {"05.03.2026", "06.03.2026", "", "60,00", "Erika Muster", "", "Rechnung  R2603-7", "de02 1203 0000 0000 2020 51"},
      {"05.03.2026", "06.03.2026", "", "60,00", "Erika Muster", "", "Rechnung R2603-7", "DE02120300000000202051"},
      {"06.03.2026", "", "12,00", "0,00", "", "Stadtwerke", "Strom", ""},
      {"07.03.2026", "", "", "1.000.000,01", "Bank", "", "zu viel", ""},
      {"07.03.2026", "", "", "1.000.000,00", "Bank", "", "genug", ""},
      {"", "", "", "5,00", "ohne Datum", "", "", ""},
      {"Kontostand: ", "", "", "", "", "", "", ""},
  };
  const QHash<BankImportField, QString> mapping = {
      {BankImportField::bookingDate, QStringLiteral("Buchungstag")},
      {BankImportField::valueDate, QStringLiteral("Valuta")},
      {BankImportField::debit, QStringLiteral("Soll")},
      {BankImportField::credit, QStringLiteral("Haben")},
      {BankImportField::counterpartyName, QStringLiteral("Auftraggeber")},
      {BankImportField::payeeName, QStringLiteral("Empfänger")},
      {BankImportField::purpose, QStringLiteral("Verwendungszweck")},
      {BankImportField::counterpartyIban, QStringLiteral("IBAN")},
  };
  const StatementParseResult first = parseStatementRows(table, mapping, kToday);
  // This has to stop the test on a mismatch, because the records are indexed below.
  ASSERT_EQ(first.records.size(), 4);
  EXPECT_EQ(first.withoutDateOrAmount, 1);
  // The limit itself is allowed: 1.000.000,00 becomes a record and 1.000.000,01 does not.
  EXPECT_EQ(first.aboveLimit, 1);
  EXPECT_EQ(bankImportCountsText(first),
            QStringLiteral("4 Umsätze erkannt, 1 ohne Datum oder Betrag, 1 mit Betrag über 1.000.000,00 € werden nicht "
                           "importiert."));

  const StatementRecord& a = first.records[0];
  const StatementRecord& b = first.records[1];
  // The key joins ISO date, amount with a point and two decimals, purpose, name and IBAN. It is
  // built from tidied values: the double space in the purpose is collapsed, and the IBAN is upper
  // case without spaces. Two exports that differ only in such spelling therefore give one key.
  const QString key = QStringLiteral("2026-03-05|60.00|Rechnung R2603-7|Erika Muster|DE02120300000000202051");
  EXPECT_EQ(statementDuplicateKey(a.bookingDate, a.amountCents, a.purpose, a.counterpartyName, a.counterpartyIban), key);
  // The same booking twice in one file: occurrences 1 and 2.
  EXPECT_EQ(a.hash, statementHash(key, 1));
  // The second row equals the first after tidying, so the occurrence number alone keeps the two
  // ids apart. Without it one of two real, identical payments would look like a repeat.
  EXPECT_EQ(b.hash, statementHash(key, 2));
  EXPECT_NE(a.hash, b.hash);
  // A literal result pins the id format. The comparisons above call statementHash on both sides
  // and would still pass if its output changed.
  EXPECT_EQ(statementHash(QStringLiteral("abc"), 1), QStringLiteral("import-217202d91042bcbf9b6fc4e61d61bc1a5643c061e4fb83f29952b3e23fa7c5f1"));
  // A debit takes the payee's name, and without value date the booking date.
  const StatementRecord& c = first.records[2];
  EXPECT_EQ(c.amountCents, -1200);
  EXPECT_EQ(c.counterpartyName, QStringLiteral("Stadtwerke"));
  EXPECT_EQ(c.valueDate, QDate(2026, 3, 6));
  EXPECT_EQ(first.records[3].amountCents, 100000000);
  // The record keeps the purpose as the bank wrote it, double space included, and the IBAN in its
  // lower case with just the spaces removed. The stronger tidying belongs to the key. The amount
  // leaves as euros, 6000 cents becoming 60.0.
  EXPECT_EQ(a.toJson(), (Json{{"hash", toStd(a.hash)},
                              {"booking_date", "2026-03-05"},
                              {"value_date", "2026-03-06"},
                              {"amount", 60.0},
                              {"currency", "EUR"},
                              {"purpose", "Rechnung  R2603-7"},
                              {"counterparty_name", "Erika Muster"},
                              {"counterparty_iban", "de02120300000000202051"},
                              {"booking_text", ""}}));

  // The same file again gives the same ids.
  const StatementParseResult again = parseStatementRows(table, mapping, kToday);
  // Occurrences are counted afresh in each parse; a count carried over from the first run would
  // give the repeated booking new ids here.
  ASSERT_EQ(again.records.size(), first.records.size());
  for (int i = 0; i < first.records.size(); ++i) EXPECT_EQ(again.records[i].hash, first.records[i].hash);
}

// A part whose count is zero is left out of the sentence, while the leading count is shown even
// when it is 0. The numbers are imported, already present and invalid, in that order.
TEST(BankStatementRows, SummaryTexts) {
  EXPECT_EQ(bankImportSummaryText(12, 3, 0), QStringLiteral("12 Umsätze importiert, 3 schon vorhanden."));
  EXPECT_EQ(bankImportSummaryText(0, 0, 0), QStringLiteral("0 Umsätze importiert."));
  EXPECT_EQ(bankImportSummaryText(2, 0, 1), QStringLiteral("2 Umsätze importiert, 1 ungültig."));
  EXPECT_EQ(bankImportCountsText(StatementParseResult{}), QStringLiteral("0 Umsätze erkannt."));
}

}  // namespace
}  // namespace tolvane::payments
