// The mapping dialog's decisions: the columns chosen from the proposal, the
// bookings read again on every choice, the sample, which view and buttons
// show, and the texts of both views.
#include "payments/import/BankImportMapping.h"

#include <gtest/gtest.h>

namespace tolvane::payments {
namespace {

using F = BankImportField;
// Passed to each mapping as its current day, so that the results do not depend on the clock.
const QDate kToday(2026, 3, 15);

// Builds a parsed table directly, so these tests do not depend on how a file is read.
StatementTable table(QStringList headers, QList<QStringList> rows) {
  return StatementTable{std::move(headers), std::move(rows), QStringLiteral("umsaetze.csv")};
}

// Date, signed amount, separate credit and debit columns, name, IBAN, reference.
StatementTable bankTable() {
  // The order is deliberate for the tests below: a debit first, then a credit, so a sample taken
  // from the first row would show up as wrong. The third row has an amount but no readable date
  // and counts as not recognised.
  return table({"Datum", "Betrag", "Haben", "Soll", "Name", "IBAN", "Zweck"},
               {{"01.03.2026", "-12,50", "", "12,50", "Stadtwerke", "", "Strom"},
                {"02.03.2026", "60,00", "60,00", "", "Erika Muster", "DE02120300000000202051", "R2603-7"},
                {"kein Datum", "5,00", "5,00", "", "x", "", ""}});
}

// Gives each of the seven headers a field, with the signed amount and the separate credit and
// debit columns mapped side by side.
QHash<QString, F> fullProposal() {
  return {{"Datum", F::bookingDate}, {"Betrag", F::amount}, {"Haben", F::credit}, {"Soll", F::debit},
          {"Name", F::counterpartyName}, {"IBAN", F::counterpartyIban}, {"Zweck", F::purpose}};
}

TEST(BankImportMapping, StartsFromTheProposalWithTheSampleAndTheCollapsedEditor) {
  BankImportMapping m(bankTable(), fullProposal(), false, kToday);
  EXPECT_EQ(m.columnOf(F::amount), QStringLiteral("Betrag"));
  // A field without a column reads as an empty string, the same value that choose() takes to clear
  // one.
  EXPECT_EQ(m.columnOf(F::valueDate), QString());
  ASSERT_EQ(m.result().records.size(), 2);
  EXPECT_EQ(m.countsText(), QStringLiteral("2 Umsätze erkannt, 1 ohne Datum oder Betrag."));
  // The sample is the first credit, not the first row.
  EXPECT_EQ(m.sample()->counterpartyName, QStringLiteral("Erika Muster"));
  // With a sample at hand the column choices stay folded behind their button, and the user can go
  // on without opening them.
  EXPECT_FALSE(m.showsEditor());
  EXPECT_TRUE(m.offersEditorButton());
  EXPECT_TRUE(m.canContinue());
  // The lines come from the second row: a credit gets a plus sign, the IBAN is grouped by four,
  // and the unmapped Buchungstext shows a dash instead of being left out.
  EXPECT_EQ(m.sampleLines(),
            (QList<QPair<QString, QString>>{{"Buchungstag", "02.03.2026"},
                                            {"Betrag", "+60,00 €"},
                                            {"Name", "Erika Muster"},
                                            {"IBAN", "DE02 1203 0000 0000 2020 51"},
                                            {"Verwendungszweck", "R2603-7"},
                                            {"Buchungstext", "–"}}));
  EXPECT_EQ(m.noteText(), QStringLiteral("Die Zuordnung ist anhand der Spaltenüberschriften vorgeschlagen."));
  // The third argument, whether the proposal came from the server, changes the note.
  EXPECT_EQ(BankImportMapping(bankTable(), fullProposal(), true, kToday).noteText(),
            QStringLiteral("Die Zuordnung hat die KI nur anhand der Spaltenüberschriften vorgeschlagen. Beträge, "
                           "Namen und Verwendungszwecke sieht sie nicht."));
}

// Only the name is mapped, so none of the three rows can become a booking and the editor opens by
// itself, without a button for it.
TEST(BankImportMapping, AProposalWithoutDateOrAmountShowsTheChoicesAndNoWayOn) {
  BankImportMapping m(bankTable(), {{"Name", F::counterpartyName}}, false, kToday);
  EXPECT_FALSE(m.sample());
  EXPECT_TRUE(m.showsEditor());
  EXPECT_FALSE(m.offersEditorButton());
  EXPECT_FALSE(m.canContinue());
  // Opening the confirmation without a recognised booking must have no effect, even if it is
  // called directly.
  m.openConfirmation();
  EXPECT_FALSE(m.showsConfirmation());
  EXPECT_EQ(m.introText(), QStringLiteral("Mit dieser Zuordnung wurde kein Umsatz erkannt. Wähle unten, in welcher "
                                          "Spalte Buchungstag und Betrag stehen."));
  EXPECT_EQ(m.countsText(), QStringLiteral("0 Umsätze erkannt, 3 ohne Datum oder Betrag."));

  // Choosing the two columns brings the sample and the way on.
  m.choose(F::bookingDate, QStringLiteral("Datum"));
  // A booking needs both date and amount, so it takes this second choice to make rows readable.
  m.choose(F::amount, QStringLiteral("Betrag"));
  EXPECT_TRUE(m.sample());
  EXPECT_TRUE(m.canContinue());
}

TEST(BankImportMapping, NoColumnForTheAmountReadsTheCreditAndDebitColumns) {
  // The signed column holds nothing readable: only the separate columns carry the amounts.
  BankImportMapping m(table({"Datum", "Betrag", "Haben", "Soll"},
                            {{"01.03.2026", "x", "", "12,50"}, {"02.03.2026", "x", "60,00", ""}}),
                      {{"Datum", F::bookingDate}, {"Betrag", F::amount}, {"Haben", F::credit}, {"Soll", F::debit}},
                      false, kToday);
  // An empty column clears the signed amount, and the rows are read again from the separate
  // columns. The debit 12,50 becomes -1250 cents although the file writes it without a sign; the
  // credit 60,00 becomes 6000.
  m.choose(F::amount, QString());
  ASSERT_EQ(m.result().records.size(), 2);
  EXPECT_EQ(m.result().records[0].amountCents, -1250);
  EXPECT_EQ(m.result().records[1].amountCents, 6000);
}

// A header can hold only one field, so giving "Name" to the purpose takes it away from the
// counterparty.
TEST(BankImportMapping, AHeaderChosenForTwoFieldsGoesToTheLaterField) {
  BankImportMapping m(bankTable(), fullProposal(), false, kToday);
  m.choose(F::purpose, QStringLiteral("Name"));
  EXPECT_EQ(m.headerMapping().value(QStringLiteral("Name")), F::purpose);
  // Record 0 is the Stadtwerke row: its name now stands in the purpose, where "Strom" was read
  // before, and the counterparty is empty.
  EXPECT_EQ(m.result().records[0].purpose, QStringLiteral("Stadtwerke"));
  EXPECT_TRUE(m.result().records[0].counterpartyName.isEmpty());
  // A header the table does not have counts as no column.
  m.choose(F::bookingText, QStringLiteral("Gibt es nicht"));
  EXPECT_EQ(m.columnOf(F::bookingText), QString());
}

// With no credit in the file the sample falls back to the debit, which keeps its minus sign.
TEST(BankImportMapping, AFileWithOnlyADebitShowsThatDebitWithoutPlus) {
  BankImportMapping m(table({"Datum", "Betrag", "Name"}, {{"01.03.2026", "-12,50", "Stadtwerke"}}),
                      {{"Datum", F::bookingDate}, {"Betrag", F::amount}}, false, kToday);
  ASSERT_TRUE(m.sample());
  EXPECT_EQ(m.sampleLines()[1].second, QStringLiteral("-12,50 €"));
  // The table has a "Name" column with a value, but the proposal does not map it, so the sample
  // shows a dash.
  EXPECT_EQ(m.sampleLines()[2].second, QStringLiteral("–"));
}

TEST(BankImportMapping, TheConfirmationTextCountsAndGoingBackRecountsAtOnce) {
  BankImportMapping m(bankTable(), fullProposal(), false, kToday);
  m.openConfirmation();
  EXPECT_TRUE(m.showsConfirmation());
  EXPECT_EQ(m.confirmationText(), QStringLiteral("Diese 2 Umsätze gehen in die Kontoeingänge. Stimmen Datum, Betrag "
                                                 "und Name?"));
  // The choices show after going back, although this mapping began with them folded, so that the
  // user can correct a column at once.
  m.backToEditor();
  EXPECT_FALSE(m.showsConfirmation());
  EXPECT_TRUE(m.showsEditor());
  // Without a date column all three rows drop out, including the two counted a moment ago, and the
  // way on closes again.
  m.choose(F::bookingDate, QString());
  EXPECT_EQ(m.countsText(), QStringLiteral("0 Umsätze erkannt, 3 ohne Datum oder Betrag."));
  EXPECT_FALSE(m.canContinue());
  // A single booking gets its own singular wording instead of "Diese 1 Umsätze".
  BankImportMapping one(table({"Datum", "Betrag", "Name"}, {{"01.03.2026", "1,00", "A"}}),
                        {{"Datum", F::bookingDate}, {"Betrag", F::amount}}, false, kToday);
  EXPECT_EQ(one.confirmationText(),
            QStringLiteral("Dieser Umsatz geht in die Kontoeingänge. Stimmen Datum, Betrag und Name?"));
}

TEST(BankImportMapping, ThePreviewLineAndTheGroupedIban) {
  StatementRecord r;
  r.bookingDate = QDate(2026, 3, 2);
  // -123456 cents must show as -1.234,56 €: two decimals after the comma and a dot for the
  // thousands.
  r.amountCents = -123456;
  r.counterpartyName = QStringLiteral("Stadtwerke");
  r.purpose = QStringLiteral("Strom März");
  const BankImportPreviewLine line = bankImportPreviewLine(r);
  EXPECT_EQ(line.date, QStringLiteral("02.03.2026"));
  EXPECT_EQ(line.amount, QStringLiteral("-1.234,56 €"));
  const struct {
    const char* iban;
    const char* shown;
  } cases[] = {{"", "–"}, {"DE02", "DE02"}, {"DE0212", "DE02 12"}, {"DE02 1203 0000", "DE02 1203 0000"}};
  // "DE0212" leaves a short last group, and an IBAN that already has blanks is not split a second
  // time. The texts go through fromUtf8 because the dash for an empty IBAN is not ASCII.
  for (const auto& c : cases) EXPECT_EQ(groupedIban(QString::fromUtf8(c.iban)), QString::fromUtf8(c.shown)) << c.iban;
}

}  // namespace
}  // namespace tolvane::payments
