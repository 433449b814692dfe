#include "model/Money.h"

#include <gtest/gtest.h>

#include <limits>

namespace tolvane {
namespace {

TEST(FormatEuroCents, WritesGermanAmountsExactly) {
  const struct {
    qint64 cents;
    const char* text;
  } cases[] = {
      {123456, "1.234,56 €"},      {5, "0,05 €"},
      {-250, "-2,50 €"},           {0, "0,00 €"},
      {99, "0,99 €"},              {1000, "10,00 €"},
      {100000, "1.000,00 €"},      {-123456, "-1.234,56 €"},
      {100000000, "1.000.000,00 €"}, {-5, "-0,05 €"},
      {99999, "999,99 €"},
  };
  for (const auto& c : cases) EXPECT_EQ(formatEuroCents(c.cents), QString::fromUtf8(c.text)) << c.cents;
}

TEST(FormatEuroCents, TheSmallestAmountHasItsMagnitude) {
  EXPECT_EQ(formatEuroCents(std::numeric_limits<qint64>::min()),
            QString::fromUtf8("-92.233.720.368.547.758,08 €"));
}

TEST(MoneyTest, TypedAmountsAreReadWithTheLastMarkFollowedByOneOrTwoDigitsAsDecimalMark) {
  struct Case {
    const char* text;
    std::optional<qint64> cents;
  };
  const Case cases[] = {
      {"12,5", 1250},       {"1.234,56", 123456}, {"1,234.56", 123456}, {"12,50 €", 1250}, {" 7 ", 700},
      {"1.234", 123400},    {"-3,10", -310},      {"0,01", 1},          {"", std::nullopt}, {"€", std::nullopt},
      {"12a", std::nullopt}, {"-", std::nullopt}, {"1,2,345", 12345 * 100}, {"12,345", 1234500},
  };
  for (const Case& c : cases) EXPECT_EQ(parseEuroToCents(QString::fromUtf8(c.text)), c.cents) << c.text;
  EXPECT_EQ(parseEuroToCentsOrZero(QStringLiteral("abc")), 0);
  EXPECT_EQ(parseEuroToCentsOrZero(QStringLiteral("2,5")), 250);
}

TEST(MoneyTest, AnInvalidAmountIsNamedAndAnEmptyOnePasses) {
  EXPECT_EQ(validateEuroAmount(QStringLiteral("zwölf")), QStringLiteral("Ungültiger Betrag"));
  EXPECT_EQ(validateEuroAmount(QStringLiteral("  ")), std::nullopt);
  EXPECT_EQ(validateEuroAmount(QStringLiteral("12,00")), std::nullopt);
}

TEST(MoneyTest, PlainAmountsHaveNoThousandsSeparator) {
  EXPECT_EQ(formatEuroPlain(123456), QStringLiteral("1234,56 €"));
  EXPECT_EQ(formatEuroPlain(1234), QStringLiteral("12,34 €"));
  EXPECT_EQ(formatCentsPlain(1234), QStringLiteral("12,34"));
  EXPECT_EQ(formatCentsPlain(0), QString());
}

}  // namespace
}  // namespace tolvane
