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

}  // namespace
}  // namespace tolvane
