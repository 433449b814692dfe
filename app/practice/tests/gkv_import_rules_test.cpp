// Reading the billing centre's CSV texts of cost bearers and position
// prices: separators, header keys, short lines, skipped lines and flags.
#include "practice/insurers/GkvImportRules.h"

#include <gtest/gtest.h>

namespace tolvane::practice {
namespace {

// The header holds both separators and the semicolon wins, so "name ,x" is one key and the comma
// in "AOK Nord, West" is plain text. Keys are trimmed and lower-cased. CRLF, a lone CR and LF each
// end a line, blank lines give no row, and a surplus cell does not cost the row.
TEST(GkvImportRulesTest, AnUpperCaseHeaderWithBlanksAndSemicolonsIsRead) {
  const QList<CsvRow> rows =
      parseImportCsv(QStringLiteral(" IK ; Name ,x\r\n\r\n101234567;AOK Nord, West\r109876543 ;\"BKK\";extra\n  \n"));
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].value(QStringLiteral("ik")), QStringLiteral("101234567"));
  EXPECT_EQ(rows[0].value(QStringLiteral("name ,x")), QStringLiteral("AOK Nord, West"));
  EXPECT_EQ(rows[1].value(QStringLiteral("name ,x")), QStringLiteral("\"BKK\""));  // quotes stay
  EXPECT_TRUE(parseImportCsv(QStringLiteral("ik,name")).isEmpty());
  EXPECT_TRUE(parseImportCsv(QString()).isEmpty());
}

// Of five lines, ",Ohne IK" and "103," lack a required value and are skipped. "102,BKK" is merely
// short and stays.
TEST(GkvImportRulesTest, InsurerLinesNeedAnIkAndANameAndShortLinesLeaveTheirKeysOut) {
  const QList<CsvRow> rows = parseImportCsv(QStringLiteral(
      "ik,name,data_acceptance_point_ik,vknr,payer_group\n101,AOK,201,0815,1\n102,BKK\n,Ohne IK\n103,\n104,IKK,,,"));
  const ParsedRows<HealthInsurer> parsed = parseInsurerRows(rows, 7);
  ASSERT_EQ(parsed.rows.size(), 3);
  EXPECT_EQ(parsed.skipped, 2);
  EXPECT_EQ(parsed.rows[0].dataAcceptancePointIk, QStringLiteral("201"));
  EXPECT_EQ(parsed.rows[0].officeId, 7);
  // A column the short line never reached and a cell that is present but empty, as in the last
  // row, both end up unset.
  EXPECT_FALSE(parsed.rows[1].vknr);
  EXPECT_FALSE(parsed.rows[2].payerGroup);
  EXPECT_FALSE(parsed.rows[2].id);
  EXPECT_EQ(importResultText({5, 2}), QStringLiteral("5 importiert, 2 übersprungen"));
}

// Prices must be whole cents, so "12,50" and "12.50" are skipped rather than rounded or scaled.
// With X0504, which has no price, and the line without a position number, that makes four.
TEST(GkvImportRulesTest, PricesAreWholeCentsAndTheCoPaymentFlagReadsLoosely) {
  const QList<CsvRow> rows = parseImportCsv(QStringLiteral(
      "position_number;description;price_cents;insurer_ik;region;co_payment_applicable\n"
      "X0501;KG;1250;;;nein\nX0502;KG;12,50\nX0503;KG;12.50\nX0504;KG\n;KG;100\nX0505;MT;2600;101;Nord;"));
  const ParsedRows<GkvTariff> parsed = parseTariffRows(rows, 7);
  ASSERT_EQ(parsed.rows.size(), 2);
  EXPECT_EQ(parsed.skipped, 4);
  EXPECT_EQ(parsed.rows[0].priceCents, 1250);
  EXPECT_FALSE(parsed.rows[0].coPaymentApplicable);
  EXPECT_FALSE(parsed.rows[0].insurerIk);
  EXPECT_EQ(parsed.rows[1].region, QStringLiteral("Nord"));
  EXPECT_TRUE(parsed.rows[1].coPaymentApplicable);  // empty cell

  // A missing, empty or blank flag counts as yes. Once there is text, only the known yes words do,
  // so "x" means no.
  for (const char* yes : {"Ja", "J", "YES", "1", "true", "", " "}) EXPECT_TRUE(parseCsvFlag(QString::fromLatin1(yes))) << yes;
  EXPECT_TRUE(parseCsvFlag(std::nullopt));
  for (const char* no : {"nein", "0", "false", "x"}) EXPECT_FALSE(parseCsvFlag(QString::fromLatin1(no))) << no;
}

}  // namespace
}  // namespace tolvane::practice
