// Frequencies read from request texts.
#include "planning/FrequencyWish.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using Frequency = AppointmentFrequency;

// `text` is a request as a patient might word it. An empty `expected` means that no frequency may
// be read from it, which is a different result from weeklyOnce: the once-a-week default belongs to
// effectiveFrequency, not to the parser.
struct FrequencyCase {
  const char* text;
  std::optional<Frequency> expected;
};

class FrequencyWishTest : public ::testing::TestWithParam<FrequencyCase> {};

// The literals hold umlauts, so they go through fromUtf8. The text is streamed as well, because
// the generated test names carry only an index.
TEST_P(FrequencyWishTest, ReadsTheFrequency) {
  EXPECT_EQ(parseFrequencyWish(QString::fromUtf8(GetParam().text)), GetParam().expected) << GetParam().text;
}

// Day counts are read only where they match a known rhythm: 7, 14 and 21 days give one, two and
// three weeks, 10 days give nothing. "alle 4 Wochen, 2x pro Woche" must stay empty too: the
// unsupported interval may not give way to the weekly count behind it. Five times a week is read,
// six times is not.
INSTANTIATE_TEST_SUITE_P(
    Texts, FrequencyWishTest,
    ::testing::Values(FrequencyCase{"jede zweite Woche", Frequency::everyTwoWeeks}, FrequencyCase{"alle 2 Wochen", Frequency::everyTwoWeeks},
                      FrequencyCase{"im 2-Wochen-Rhythmus", Frequency::everyTwoWeeks}, FrequencyCase{"alle 14 Tage", Frequency::everyTwoWeeks},
                      FrequencyCase{"14-tägig", Frequency::everyTwoWeeks}, FrequencyCase{"vierzehntägig", Frequency::everyTwoWeeks},
                      FrequencyCase{"zweiwöchentlich", Frequency::everyTwoWeeks},
                      FrequencyCase{"jede dritte Woche", Frequency::everyThreeWeeks},
                      FrequencyCase{"alle 3 Wochen", Frequency::everyThreeWeeks}, FrequencyCase{"alle 21 Tage", Frequency::everyThreeWeeks},
                      FrequencyCase{"21-tägig", Frequency::everyThreeWeeks}, FrequencyCase{"dreiwöchentlich", Frequency::everyThreeWeeks},
                      FrequencyCase{"alle 4 Wochen", {}}, FrequencyCase{"alle 4 Wochen, 2x pro Woche", {}},
                      FrequencyCase{"alle 10 Tage", {}}, FrequencyCase{"2x pro Woche", Frequency::weeklyTwice},
                      FrequencyCase{"zweimal wöchentlich", Frequency::weeklyTwice},
                      FrequencyCase{"2 Termine pro Woche", Frequency::weeklyTwice}, FrequencyCase{"2-mal die Woche", Frequency::weeklyTwice},
                      FrequencyCase{"5x/Woche", Frequency::weeklyFiveTimes}, FrequencyCase{"6x pro Woche", {}},
                      FrequencyCase{"einmal wöchentlich", Frequency::weeklyOnce}, FrequencyCase{"1x pro Woche", Frequency::weeklyOnce},
                      FrequencyCase{"wöchentlich", Frequency::weeklyOnce}, FrequencyCase{"jede Woche", Frequency::weeklyOnce},
                      FrequencyCase{"alle 7 Tage", Frequency::weeklyOnce}, FrequencyCase{"WÖCHENTLICH", Frequency::weeklyOnce},
                      FrequencyCase{"", {}}, FrequencyCase{"Mo 9-12", {}}));

// Each call drops the strongest remaining source, so the next one in line has to show through.
TEST(FrequencyPrecedence, ByHandThenTextThenStoredThenOnceAWeek) {
  EXPECT_EQ(effectiveFrequency(Frequency::weeklyOnce, Frequency::weeklyThrice, Frequency::weeklyTwice), Frequency::weeklyOnce);
  EXPECT_EQ(effectiveFrequency({}, Frequency::weeklyThrice, Frequency::weeklyTwice), Frequency::weeklyThrice);
  EXPECT_EQ(effectiveFrequency({}, {}, Frequency::weeklyTwice), Frequency::weeklyTwice);
  EXPECT_EQ(effectiveFrequency({}, {}, {}), Frequency::weeklyOnce);
  EXPECT_EQ(storedFrequencyOrDefault(QStringLiteral("weeklyThrice")), Frequency::weeklyThrice);
  // A stored word that names no frequency falls back like a missing one.
  EXPECT_EQ(storedFrequencyOrDefault(QStringLiteral("oft")), Frequency::weeklyOnce);
  EXPECT_EQ(frequencyPreferenceKey(42), QStringLiteral("add_appt_frequency_42"));
  // Twenty digits exceed a 64-bit integer; the result must be empty, not a wrapped number.
  EXPECT_EQ(numberWordValue(QStringLiteral("99999999999999999999")), std::nullopt);
}

TEST(FrequencyPhrases, StrippedBeforeTheWeekTest) {
  // The blanks around the removed phrase go with it.
  EXPECT_EQ(stripFrequencyPhrases(QStringLiteral("2x pro Woche  nachmittags")), QStringLiteral("nachmittags"));
  // Umlauts and ß are written out, capitals lowered, the tab becomes a blank and the ends are
  // trimmed.
  EXPECT_EQ(normalizeWishText(QStringLiteral(" Größe\tÜber ")), QStringLiteral("groesse ueber"));
}

}  // namespace
}  // namespace tolvane
