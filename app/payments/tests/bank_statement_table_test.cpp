// Finding the bookings' table in a statement file and proposing the columns
// of typical German and English bank headers.
#include "core/ImportTable.h"
#include "payments/import/BankStatementTable.h"

#include <gtest/gtest.h>

namespace tolvane::payments {
namespace {

const QDate kToday(2026, 3, 15);

// The file puts account details above the table, leaves one header cell empty, repeats another and
// ends its lines with a separator, so locating the header and naming its columns are checked
// together.
TEST(BankStatementTable, TheHeaderRowIsFoundBelowTheAccountDetailsAndItsColumnsNamed) {
  const QByteArray csv =
      "Kontoinhaber:;Praxis Muster\r\n"
      "IBAN:;DE02120300000000202051\r\n"
      "\r\n"
      "Buchungstag;Betrag;;Betrag;Name;\r\n"
      "05.03.2026;60,00;H;1;;x\r\n"
      "06.03.2026;12,00;s;2;Stadtwerke;\r\n";
  const QList<QStringList> rows = readImportRows(csv, QStringLiteral("umsaetze.csv"));
  // The six lines give five rows because the blank one is dropped. The two account lines still
  // come before the header, and findStatementTable has to skip them.
  ASSERT_EQ(rows.size(), 5);
  const std::optional<StatementTable> table = findStatementTable(rows, QStringLiteral("umsaetze.csv"), kToday);
  ASSERT_TRUE(table);
  // Every column needs a distinct name, since the mapping refers to columns by name. The empty
  // third header is named from its cells, "H" and "s", as a debit/credit mark. The second "Betrag"
  // gets a number, and the last column, with nothing to go by but an "x", is named after its
  // position counted from one.
  EXPECT_EQ(table->headers, (QStringList{QStringLiteral("Buchungstag"), QStringLiteral("Betrag"),
                                         QStringLiteral("Soll/Haben"), QStringLiteral("Betrag (2)"),
                                         QStringLiteral("Name"), QStringLiteral("Spalte 6")}));
  ASSERT_EQ(table->rows.size(), 2);
  // Index 4 is the "Name" column, so the cells still line up with the headers after the empty ones
  // were named.
  EXPECT_EQ(table->rows[1][4], QStringLiteral("Stadtwerke"));

  // A row of values is no header; fewer than three values is no table.
  EXPECT_FALSE(findStatementTable({{"05.03.2026", "60,00", "Erika"}, {"06.03.2026", "12,00", "Paul"}},
                                  QStringLiteral("a.csv"), kToday));
  // Both header names are ones the proposal knows and the row below is a readable booking, so it
  // is the width of two that rejects this table.
  EXPECT_FALSE(findStatementTable({{"Datum", "Betrag"}, {"05.03.2026", "1,00"}}, QStringLiteral("a.csv"), kToday));
}

// The expected maps list just the headers that get a field. The whole maps are compared, so a
// header missing from them, such as "Info", "Kontostand" or "Original Amount", must stay without
// one.
TEST(BankStatementTable, TypicalBankHeadersGetTheirFields) {
  using F = BankImportField;
  // Similar headers compete within a case. "Betrag" wins over "Lastschrift Ursprungsbetrag", and
  // "Partner Name" is the counterparty while "Account Name" is not. "Soll/Haben" is the mark even
  // beside separate "Soll" and "Haben" columns. "Beschreibung" serves as the purpose in a file
  // that has no better column for it.
  const struct {
    const char* name;
    QStringList headers;
    QHash<QString, F> expected;
  } cases[] = {
      {"savings bank",
       {"Auftragskonto", "Buchungstag", "Valutadatum", "Buchungstext", "Verwendungszweck", "Glaeubiger ID",
        "Mandatsreferenz", "Lastschrift Ursprungsbetrag", "Auslagenersatz Ruecklastschrift",
        "Beguenstigter/Zahlungspflichtiger", "Kontonummer/IBAN", "BIC (SWIFT-Code)", "Betrag", "Waehrung", "Info"},
       {{"Buchungstag", F::bookingDate}, {"Valutadatum", F::valueDate}, {"Buchungstext", F::bookingText},
        {"Verwendungszweck", F::purpose}, {"Beguenstigter/Zahlungspflichtiger", F::counterpartyName},
        {"Kontonummer/IBAN", F::counterpartyIban}, {"Betrag", F::amount}, {"Waehrung", F::currency}}},
      {"separate columns and both names",
       {"Buchungsdatum", "Wertstellung", "Soll", "Haben", "Soll/Haben", "Auftraggeber", "Empfänger",
        "Kontostand", "Zweck"},
       {{"Buchungsdatum", F::bookingDate}, {"Wertstellung", F::valueDate}, {"Soll", F::debit}, {"Haben", F::credit},
        {"Soll/Haben", F::debitCreditMark}, {"Auftraggeber", F::counterpartyName}, {"Empfänger", F::payeeName},
        {"Zweck", F::purpose}}},
      {"English",
       {"Booking Date", "Value Date", "Partner Name", "Partner Iban", "Type", "Payment Reference", "Account Name",
        "Amount (EUR)", "Original Amount", "Balance (EUR)"},
       {{"Booking Date", F::bookingDate}, {"Value Date", F::valueDate}, {"Partner Name", F::counterpartyName},
        {"Partner Iban", F::counterpartyIban}, {"Type", F::bookingText}, {"Payment Reference", F::purpose},
        {"Amount (EUR)", F::amount}}},
      {"purpose from the details",
       {"Datum", "Umsatz", "Beschreibung"},
       {{"Datum", F::bookingDate}, {"Umsatz", F::amount}, {"Beschreibung", F::purpose}}},
  };
  for (const auto& c : cases) {
    QHash<QString, F> expected;
    for (auto it = c.expected.begin(); it != c.expected.end(); ++it) expected.insert(it.key(), it.value());
    EXPECT_EQ(proposeBankImportMapping(c.headers), expected) << c.name;
  }
}

TEST(BankStatementTable, TheServersFieldsComeFirstAndEachFieldOnce) {
  using F = BankImportField;
  const QStringList headers = {"Datum", "Betrag", "Text", "Name"};
  // "Unbekannt" is not among the headers, so its entry is dropped and must not reserve the amount;
  // otherwise "Betrag" could not take that field from the proposal.
  const QHash<QString, F> server = {{"Text", F::purpose}, {"Unbekannt", F::amount}};
  // "Name" is proposed for the purpose on purpose: the server has already given that field to
  // "Text", so the merge leaves "Name" without a field.
  const QHash<QString, F> proposal = {{"Datum", F::bookingDate}, {"Betrag", F::amount}, {"Name", F::purpose}};
  const QHash<QString, F> merged = mergeBankImportMapping(server, proposal, headers);
  EXPECT_EQ(merged, (QHash<QString, F>{{"Text", F::purpose}, {"Datum", F::bookingDate}, {"Betrag", F::amount}}));
  // Two columns claim the booking date. A QHash has no dependable order, so the header list passed
  // beside it decides, and the first header in that list wins.
  const QHash<F, QString> columns = fieldColumns({{"Datum", F::bookingDate}, {"Datum (2)", F::bookingDate}},
                                                 {"Datum", "Datum (2)"});
  EXPECT_EQ(columns.value(F::bookingDate), QStringLiteral("Datum"));
}

}  // namespace
}  // namespace tolvane::payments
