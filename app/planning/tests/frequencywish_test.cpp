// Frequencies read from request texts.
#include "planning/FrequencyWish.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using F = AppointmentFrequency;

struct FrequencyCase {
  const char* text;
  std::optional<F> expected;
};

class FrequencyWishTest : public ::testing::TestWithParam<FrequencyCase> {};

TEST_P(FrequencyWishTest, ReadsTheFrequency) {
  EXPECT_EQ(parseFrequencyWish(QString::fromUtf8(GetParam().text)), GetParam().expected) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(
    Texts, FrequencyWishTest,
    ::testing::Values(FrequencyCase{"jede zweite Woche", F::everyTwoWeeks}, FrequencyCase{"alle 2 Wochen", F::everyTwoWeeks},
                      FrequencyCase{"im 2-Wochen-Rhythmus", F::everyTwoWeeks}, FrequencyCase{"alle 14 Tage", F::everyTwoWeeks},
                      FrequencyCase{"14-tägig", F::everyTwoWeeks}, FrequencyCase{"vierzehntägig", F::everyTwoWeeks},
                      FrequencyCase{"zweiwöchentlich", F::everyTwoWeeks},
                      FrequencyCase{"jede dritte Woche", F::everyThreeWeeks},
                      FrequencyCase{"alle 3 Wochen", F::everyThreeWeeks}, FrequencyCase{"alle 21 Tage", F::everyThreeWeeks},
                      FrequencyCase{"21-tägig", F::everyThreeWeeks}, FrequencyCase{"dreiwöchentlich", F::everyThreeWeeks},
                      FrequencyCase{"alle 4 Wochen", {}}, FrequencyCase{"alle 4 Wochen, 2x pro Woche", {}},
                      FrequencyCase{"alle 10 Tage", {}}, FrequencyCase{"2x pro Woche", F::weeklyTwice},
                      FrequencyCase{"zweimal wöchentlich", F::weeklyTwice},
                      FrequencyCase{"2 Termine pro Woche", F::weeklyTwice}, FrequencyCase{"2-mal die Woche", F::weeklyTwice},
                      FrequencyCase{"5x/Woche", F::weeklyFiveTimes}, FrequencyCase{"6x pro Woche", {}},
                      FrequencyCase{"einmal wöchentlich", F::weeklyOnce}, FrequencyCase{"1x pro Woche", F::weeklyOnce},
                      FrequencyCase{"wöchentlich", F::weeklyOnce}, FrequencyCase{"jede Woche", F::weeklyOnce},
                      FrequencyCase{"alle 7 Tage", F::weeklyOnce}, FrequencyCase{"WÖCHENTLICH", F::weeklyOnce},
                      FrequencyCase{"", {}}, FrequencyCase{"Mo 9-12", {}}));

TEST(FrequencyPrecedence, ByHandThenTextThenStoredThenOnceAWeek) {
  EXPECT_EQ(effectiveFrequency(F::weeklyOnce, F::weeklyThrice, F::weeklyTwice), F::weeklyOnce);
  EXPECT_EQ(effectiveFrequency({}, F::weeklyThrice, F::weeklyTwice), F::weeklyThrice);
  EXPECT_EQ(effectiveFrequency({}, {}, F::weeklyTwice), F::weeklyTwice);
  EXPECT_EQ(effectiveFrequency({}, {}, {}), F::weeklyOnce);
  EXPECT_EQ(storedFrequencyOrDefault(QStringLiteral("weeklyThrice")), F::weeklyThrice);
  EXPECT_EQ(storedFrequencyOrDefault(QStringLiteral("oft")), F::weeklyOnce);
  EXPECT_EQ(frequencyPreferenceKey(42), QStringLiteral("add_appt_frequency_42"));
  EXPECT_EQ(numberWordValue(QStringLiteral("99999999999999999999")), std::nullopt);
}

TEST(FrequencyPhrases, StrippedBeforeTheWeekTest) {
  EXPECT_EQ(stripFrequencyPhrases(QStringLiteral("2x pro Woche  nachmittags")), QStringLiteral("nachmittags"));
  EXPECT_EQ(normalizeWishText(QStringLiteral(" Größe\tÜber ")), QStringLiteral("groesse ueber"));
}

}  // namespace
}  // namespace tolvane
