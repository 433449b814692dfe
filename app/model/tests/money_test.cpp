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

TEST(MoneyTest, DecimalTextsHaveTwoCentDigitsAndNoGrouping) {
  const struct {
    qint64 cents;
    const char* decimal;
    const char* plain;
    const char* euroSign;
    const char* eur;
  } cases[] = {
      {123456, "1234,56", "1234,56", "1234,56 €", "1234,56 EUR"},
      {5, "0,05", "0,05", "0,05 €", "0,05 EUR"},
      {0, "0,00", "", "0,00 €", "0,00 EUR"},
      {-1234, "-12,34", "-12,34", "-12,34 €", "-12,34 EUR"},
      {-5, "-0,05", "-0,05", "-0,05 €", "-0,05 EUR"},
      {1250, "12,50", "12,50", "12,50 €", "12,50 EUR"},
      {-1999, "-19,99", "-19,99", "-19,99 €", "-19,99 EUR"},
      {100000, "1000,00", "1000,00", "1000,00 €", "1000,00 EUR"},
      {1234567, "12345,67", "12345,67", "12345,67 €", "12345,67 EUR"},
      {std::numeric_limits<qint64>::min(), "-92233720368547758,08", "-92233720368547758,08",
       "-92233720368547758,08 €", "-92233720368547758,08 EUR"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(formatCentsDecimal(c.cents), QString::fromUtf8(c.decimal)) << c.cents;
    EXPECT_EQ(formatCentsPlain(c.cents), QString::fromUtf8(c.plain)) << c.cents;
    EXPECT_EQ(formatCentsWithEuroSign(c.cents), QString::fromUtf8(c.euroSign)) << c.cents;
    EXPECT_EQ(formatCentsWithEur(c.cents), QString::fromUtf8(c.eur)) << c.cents;
  }
  // The grouped form the invoice lists use stays as it was.
  EXPECT_EQ(formatEuroCents(123456), QString::fromUtf8("1.234,56 €"));
}

TEST(MoneyTest, TheTypedAmountVectorsOfTheInvoiceScreens) {
  struct Case {
    const char* text;
    std::optional<qint64> cents;
  };
  const Case cases[] = {
      {"12,50", 1250},
      {"12.5", 1250},
      {"1.234,56", 123456},
      {"1,234.56", 123456},
      {"1.234", 123400},  // three digits after the only mark: thousands
      {"0,001", 100},
      {"12,", 1200},
      {",5", 50},
      {"-3,2", -320},
      {" 3 € ", 300},
      {"1 000,00", 100000},
      {"\u00A012,50\u00A0", 1250},  // a non-breaking space at either end is trimmed
      {"1\u00A0000,00", std::nullopt},  // inside it makes the text invalid
      {"1\t000", std::nullopt},
      {"", std::nullopt},
      {"€", std::nullopt},
      {"-", std::nullopt},
      {".", std::nullopt},
      {",", std::nullopt},
      {"--5", std::nullopt},
      {"5-", std::nullopt},
      {"+5", std::nullopt},
      {"zwölf", std::nullopt},
      {"1e3", std::nullopt},
      {"\u0663", std::nullopt},  // an Arabic-Indic digit
      {"99999999999999999999", std::nullopt},  // beyond any amount in cents
  };
  for (const Case& c : cases) {
    EXPECT_EQ(parseEuroToCents(QString::fromUtf8(c.text)), c.cents) << c.text;
    EXPECT_EQ(parseEuroToCentsOrZero(QString::fromUtf8(c.text)), c.cents.value_or(0)) << c.text;
  }
}

}  // namespace
}  // namespace tolvane
