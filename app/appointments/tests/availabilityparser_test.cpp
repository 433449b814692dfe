// The availability text parser against the receptionists' ways of writing
// a wish, read on Tuesday 15.12.2026 (Europe/Berlin).
#include "appointments/availability/AvailabilityTextParser.h"
#include "appointments/availability/ParsedAvailability.h"

#include <gtest/gtest.h>

#include <QRegularExpression>
#include <QStringList>

namespace tolvane {
namespace {

// A function: the time zone is set when the tests start, after static initialisation.
DateTime tuesday() { return DateTime::local(2026, 12, 15, 10, 0); }

// Windows keep the order of the list and are neither sorted nor merged here, so an expected text
// also checks the order the parser returned. An empty list gives an empty text.
QString windowsText(const QList<TimeWindow>& windows) {
  QStringList parts;
  for (const TimeWindow& w : windows) parts << w.toString();
  return parts.join(QLatin1Char(','));
}

// "Mo 08:00-12:00 | Di …": the days with windows, in week order.
QString weeklyText(const WeeklyPattern& p) {
  // Position in this list is the weekday key of the pattern: 0 is Monday, 6 is Sunday. A key
  // outside 0 to 6 would index past the end.
  static const QStringList names = {"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"};
  QStringList parts;
  // A weekday whose list is empty and a weekday without a key both vanish from the text. Tests
  // that care about the difference must look at size() or contains() as well.
  for (auto it = p.begin(); it != p.end(); ++it)
    if (!it->isEmpty()) parts << names[it.key()] + QLatin1Char(' ') + windowsText(*it);
  return parts.join(QStringLiteral(" | "));
}

// Builds the expected text for seven equal days in the format of weeklyText.
QString everyDay(const QString& windows) {
  // The pattern "$" matches the empty place at the end of each name, so replacing it appends: "Mo"
  // becomes "Mo 14:00-18:00". Several windows go in as one piece, as in "06:00-10:00,11:00-12:00".
  return QStringList{"Mo", "Di", "Mi", "Do", "Fr", "Sa", "So"}
      .replaceInStrings(QRegularExpression("$"), QLatin1Char(' ') + windows)
      .join(QStringLiteral(" | "));
}

// Unlike weeklyText, a day without windows is not skipped: it would show as its date followed by a
// blank. The entries stay in the order of the list, which is part of what the dated tests compare.
QString datedText(const DatedWindows& dated) {
  QStringList parts;
  for (const DatedDay& d : dated) parts << d.date.toString(QStringLiteral("dd.MM.yyyy")) + QLatin1Char(' ') + windowsText(d.windows);
  return parts.join(QStringLiteral(" | "));
}

// The input is kept as UTF-8 bytes, which the test decodes for the parser and prints unchanged
// when a case fails. The expected text has the format of weeklyText, so days without windows must
// be left out of it.
struct WeeklyCase {
  const char* input;
  QString expected;
};

class WeeklyPatternTest : public ::testing::TestWithParam<WeeklyCase> {};

TEST_P(WeeklyPatternTest, ReadsTheWish) {
  const AvailabilityTextParser parser;
  // fromUtf8 matters for wishes such as "möglich" or "außer": read as Latin-1, the umlaut or ß
  // would become two wrong characters and the word would not be recognised.
  EXPECT_EQ(weeklyText(parser.parseWeekly(QString::fromUtf8(GetParam().input), tuesday())), GetParam().expected)
      << GetParam().input;
}

// Must stand above the table that uses it. A plain text needs no time zone, so unlike tuesday() it
// can be a constant built during static initialisation.
const QString kWorkdays8to12 = "Mo 08:00-12:00 | Di 08:00-12:00 | Mi 08:00-12:00 | Do 08:00-12:00 | Fr 08:00-12:00";

// A single time stands for one hour and is cut at the end of the day: "Mo 22:30" gives
// 22:30-23:59. A bare number is read as an hour for 6, but 5, 23 and 25 leave the whole day open.
// A start time trims a part of the day, so "nachmittags ab 15" gives 15:00-18:00, while "morgens
// um 11" lies outside the morning and is added as a second window. Touching windows join, as 8-10
// and 10-12 do; a gap of three minutes keeps them apart. A range without an end day, "Mi -", runs
// to Sunday.
INSTANTIATE_TEST_SUITE_P(
    Wishes, WeeklyPatternTest,
    ::testing::Values(
        WeeklyCase{"Mo-Fr 8-12 Uhr", kWorkdays8to12},
        WeeklyCase{"Mo-Fr 8-16, Sa 9-12",
                   "Mo 08:00-16:00 | Di 08:00-16:00 | Mi 08:00-16:00 | Do 08:00-16:00 | Fr 08:00-16:00 | Sa 09:00-12:00"},
        WeeklyCase{"montags und mittwochs nachmittags", "Mo 14:00-18:00 | Mi 14:00-18:00"},
        WeeklyCase{"Dienstag und Donnerstag zwischen 14 und 16 Uhr", "Di 14:00-16:00 | Do 14:00-16:00"},
        WeeklyCase{"Montag 10 Uhr und Mittwoch 15:30", "Mo 10:00-11:00 | Mi 15:30-16:30"},
        WeeklyCase{"Mo um 9.30", "Mo 09:30-10:30"}, WeeklyCase{"Mo 22:30", "Mo 22:30-23:59"},
        WeeklyCase{"Mo 6", "Mo 06:00-07:00"}, WeeklyCase{"Mo 5", "Mo 00:00-23:59"},
        WeeklyCase{"Mo 23", "Mo 00:00-23:59"}, WeeklyCase{"Mo 25", "Mo 00:00-23:59"},
        WeeklyCase{"Mo 18-8", "Mo 18:00-23:59"}, WeeklyCase{"immer", everyDay("00:00-23:59")},
        WeeklyCase{"flexibel", everyDay("00:00-23:59")}, WeeklyCase{"jeden Tag", everyDay("00:00-23:59")},
        WeeklyCase{"jede Woche", everyDay("00:00-23:59")}, WeeklyCase{"immer nachmittags", everyDay("14:00-18:00")},
        WeeklyCase{"jeden Montag 8-10", "Mo 08:00-10:00"}, WeeklyCase{"kurzfristig", everyDay("00:00-23:59")},
        WeeklyCase{"asap", everyDay("00:00-23:59")}, WeeklyCase{"egal wann", everyDay("00:00-23:59")},
        WeeklyCase{"so schnell wie möglich", everyDay("00:00-23:59")},
        WeeklyCase{"kurzfristig ab 14 Uhr", everyDay("14:00-23:59")},
        WeeklyCase{"Wochenende", "Sa 00:00-23:59 | So 00:00-23:59"},
        WeeklyCase{"Sa/So", "Sa 00:00-23:59 | So 00:00-23:59"}, WeeklyCase{"Sonntagabend", "So 18:00-22:00"},
        WeeklyCase{"vormittags", everyDay("09:00-12:00")}, WeeklyCase{"morgens um 7", everyDay("07:00-10:00")},
        WeeklyCase{"morgens um 11", everyDay("06:00-10:00,11:00-12:00")},
        WeeklyCase{"nachmittags ab 15", everyDay("15:00-18:00")}, WeeklyCase{"abends ab 20", everyDay("20:00-22:00")},
        WeeklyCase{"nachts", everyDay("22:00-23:59")}, WeeklyCase{"spät abends", everyDay("21:00-23:00")},
        WeeklyCase{"nach 17 Uhr", everyDay("17:00-23:59")}, WeeklyCase{"vor 9", everyDay("00:00-09:00")},
        WeeklyCase{"zwischen 10 und 12", everyDay("10:00-12:00")},
        WeeklyCase{"Di - Do", "Di 00:00-23:59 | Mi 00:00-23:59 | Do 00:00-23:59"},
        WeeklyCase{"Fr - Mo", "Mo 00:00-23:59 | Fr 00:00-23:59"},
        WeeklyCase{"Mi -", "Mi 00:00-23:59 | Do 00:00-23:59 | Fr 00:00-23:59 | Sa 00:00-23:59 | So 00:00-23:59"},
        WeeklyCase{"mo-mi-fr vormittags", "Mo 09:00-12:00 | Mi 09:00-12:00 | Fr 09:00-12:00"},
        WeeklyCase{"Mo 9-12 frei 14-16", "Mo 09:00-12:00 | Fr 14:00-16:00"},
        WeeklyCase{"Fr frei", "Fr 00:00-23:59"}, WeeklyCase{"Mo frei, Di 10-12", "Mo 10:00-12:00 | Di 10:00-12:00"},
        WeeklyCase{"dienstags gerne ab 15 Uhr",
                   "Mo 15:00-23:59 | Di 00:00-23:59 | Mi 15:00-23:59 | Do 15:00-23:59 | Fr 15:00-23:59 | "
                   "Sa 15:00-23:59 | So 15:00-23:59"},
        WeeklyCase{"9-12 Uhr montags",
                   "Mo 00:00-23:59 | Di 09:00-12:00 | Mi 09:00-12:00 | Do 09:00-12:00 | Fr 09:00-12:00 | "
                   "Sa 09:00-12:00 | So 09:00-12:00"},
        WeeklyCase{"Mo 8-12, Mo 10-14", "Mo 08:00-14:00"}, WeeklyCase{"Mo 8-10 und 10-12", "Mo 08:00-12:00"},
        WeeklyCase{"Mo 8-10 und 10:03-12", "Mo 08:00-10:00,10:03-12:00"},
        WeeklyCase{"Mo-Fr 8-16 außer Mittwoch 12 Uhr",
                   "Mo 08:00-16:00 | Di 08:00-16:00 | Mi 08:00-12:00,13:00-16:00 | Do 08:00-16:00 | Fr 08:00-16:00"},
        WeeklyCase{"Mo-Fr ab 8 außer Mi 12 und 13 Uhr",
                   "Mo 08:00-23:59 | Di 08:00-23:59 | Mi 08:00-12:00,14:00-23:59 | Do 08:00-23:59 | Fr 08:00-23:59"},
        WeeklyCase{"Mo-Fr 8-18 außer Fr nachmittags",
                   "Mo 08:00-18:00 | Di 08:00-18:00 | Mi 08:00-18:00 | Do 08:00-18:00 | Fr 14:00-18:00"},
        WeeklyCase{"immer außer 12-13 Uhr", everyDay("12:00-13:00")},
        // Out-of-range times are dropped, never turned into a window like 25:00.
        WeeklyCase{"Mo zwischen 10 und 25", "Mo 00:00-23:59"}, WeeklyCase{"Mo bis 9:75", "Mo 00:00-23:59"},
        WeeklyCase{"Mo 8-25", "Mo 00:00-23:59"},
        // 24 is the end of the day, not a time out of range.
        WeeklyCase{"Mo 18-24 Uhr", "Mo 18:00-23:59"}, WeeklyCase{"Mo 24-6", "Mo 00:00-06:00"},
        // A typed "#" piece is no weekday: its times go to nobody.
        WeeklyCase{"#2 Mo 9-12", "Mo 09:00-12:00"}));

// parseWeekly drops impossible times silently; impossibleTimes is the counterpart that reports
// them, so that the person typing can be told.
TEST(ImpossibleTimes, TimesNoDayHasAreNamedAsWritten) {
  struct Case {
    const char* text;
    QStringList expected;
  };
  // A range is named whole even if one side is valid, as in "8-25", and several finds come back in
  // the order of the text. 24 is accepted as an hour but 24:30 is not. A lone number counts as a
  // time here when "ab", "bis" or "Uhr" goes with it. The cases with an empty list guard against
  // false alarms: dates, counts per week and lengths in minutes also look like number ranges.
  const QList<Case> cases = {
      {"Mo-Fr 25-30 Uhr", {"25-30"}},
      {"Mo-Fr 8-25", {"8-25"}},
      {"Mo 9:75-12", {"9:75-12"}},
      {"ab 26 Uhr", {"26"}},
      {"Di 30 Uhr, Mi bis 27", {"30", "27"}},
      {"Mo 24:30-2", {"24:30-2"}},
      {"Mo zwischen 10 und 25", {}},  // "und" is no range of the check: the parser drops it
      {"Mo-Fr 8-18 Uhr", {}},
      {"Mo 0-24 Uhr", {}},
      {"Mo 18-24", {}},
      {"Mo 9.30-12", {}},
      {"am 31.12. vormittags", {}},
      {"20.12.-24.12. 8-12", {}},
      {"2-3 mal die Woche", {}},
      {"30-45 Minuten", {}},
      {"Mo 25", {}},  // a lone number is no time
  };
  const AvailabilityTextParser parser;
  for (const Case& c : cases) EXPECT_EQ(parser.impossibleTimes(QString::fromUtf8(c.text)), c.expected) << c.text;
  // The warning quotes the piece as typed and states the limits the check uses: hour 24 is
  // allowed, as "Mo 0-24 Uhr" in the table above shows.
  EXPECT_EQ(impossibleTimesWarning(QStringLiteral("Mo-Fr 25-30 Uhr")),
            QStringLiteral("Diese Uhrzeit gibt es nicht: „25-30“. Stunden gehen von 0 bis 24, Minuten bis 59."));
  // Without an impossible time there is no warning value at all, rather than an empty text.
  EXPECT_EQ(impossibleTimesWarning(QStringLiteral("Mo-Fr 8-18 Uhr")), std::nullopt);
}

// A pattern can be empty in two ways: no weekday keys, or keys with empty lists. Callers can tell
// them apart, so both shapes are pinned here.
TEST(WeeklyPatternShapes, EmptyResultsKeepTheirShapes) {
  const AvailabilityTextParser parser;
  EXPECT_TRUE(parser.parseWeekly(QString(), tuesday()).isEmpty());
  // A wish for a date has no weekly part. It must not fall back to seven open days, or one free
  // day would be repeated week after week.
  EXPECT_TRUE(parser.parseWeekly(QStringLiteral("heute"), tuesday()).isEmpty());
  const WeeklyPattern egal = parser.parseWeekly(QStringLiteral("egal"), tuesday());
  // "egal" yields seven keys without a window. The size has to be checked separately, because
  // weeklyText skips empty days and gives the same empty text for a pattern without keys.
  EXPECT_EQ(egal.size(), 7);
  EXPECT_EQ(weeklyText(egal), QString());
  // An exception of whole days removes the weekday's key.
  for (const char* text : {"immer außer montags", "außer montags"}) {
    const WeeklyPattern p = parser.parseWeekly(QString::fromUtf8(text), tuesday());
    // Monday's key must be gone, not just empty. weeklyText would look the same in both cases, so
    // the comparison below could not notice an empty list left behind.
    EXPECT_FALSE(p.contains(0)) << text;
    EXPECT_EQ(weeklyText(p), "Di 00:00-23:59 | Mi 00:00-23:59 | Do 00:00-23:59 | Fr 00:00-23:59 | Sa 00:00-23:59 | "
                             "So 00:00-23:59")
        << text;
  }
  // The staff screen looks for overnight times in the token text.
  EXPECT_EQ(parser.tokenize(QStringLiteral("Mo 18-8"), tuesday()), QStringLiteral("#mo §18:00-08:00"));
}

TEST(WeeklyPatternShapes, MergingNeverChangesTheCallersWindows) {
  const AvailabilityTextParser parser;
  // The windows overlap and are given in the wrong order, so the result 08:00-14:00 needs both
  // sorting and joining.
  const QList<TimeWindow> input = {{{10, 0}, {14, 0}}, {{8, 0}, {12, 0}}};
  const QList<TimeWindow> merged = parser.mergeWindows(input);
  EXPECT_EQ(windowsText(merged), "08:00-14:00");
  // The caller's list must still hold two windows, the later one first. Sorting or joining in
  // place would show up here.
  EXPECT_EQ(windowsText(input), "10:00-14:00,08:00-12:00");
}

// "dated" has the format of datedText. "rest" is the text left over once the dated entries are
// taken out, which then still has to be read as a weekly wish.
struct DatedCase {
  const char* input;
  QString dated;
  QString rest;
};

class DatedEntriesTest : public ::testing::TestWithParam<DatedCase> {};

TEST_P(DatedEntriesTest, ReadsTheDates) {
  const AvailabilityTextParser parser;
  // The reference time decides what "heute" means, which week "diese Woche" is and which year a
  // date without a year gets.
  const DatedParse r = parser.parseDated(QString::fromUtf8(GetParam().input), tuesday());
  EXPECT_EQ(datedText(r.dated), GetParam().dated) << GetParam().input;
  // Blanks at the ends, left where a dated entry was cut out, do not count. Blanks inside the rest
  // are compared exactly.
  EXPECT_EQ(r.rest.trimmed(), GetParam().rest) << GetParam().input;
}

// A date without a year takes the next one to come: on 15.12.2026, "20.12." is in 2026 but "12.01"
// is in 2027. "20.12" without a final dot could also be a clock time and stays in the rest,
// whereas "24.12" cannot be one and is read as a date. A date that does not exist, or whose
// weekday is wrong, stays in the rest too: 21.12.2026 is a Monday, so "Di 21.12." is not taken.
// "diese Woche" begins today and gives six days, up to Sunday the 20th.
INSTANTIATE_TEST_SUITE_P(
    Wishes, DatedEntriesTest,
    ::testing::Values(
        DatedCase{"heute", "15.12.2026 00:00-23:59", ""},
        DatedCase{"morgen ab 14 Uhr", "16.12.2026 14:00-23:59", ""},
        DatedCase{"heute und morgen vormittags", "15.12.2026 09:00-12:00 | 16.12.2026 09:00-12:00", ""},
        DatedCase{"heute oder übermorgen ab 16 Uhr", "15.12.2026 16:00-23:59 | 17.12.2026 16:00-23:59", ""},
        DatedCase{"heute; morgen 9 Uhr", "15.12.2026 09:00-10:00 | 16.12.2026 09:00-10:00", ""},
        DatedCase{"heute morgen", "15.12.2026 06:00-10:00", ""}, DatedCase{"jeden morgen", "", "morgens"},
        DatedCase{"gestern morgen", "", "morgens"},
        DatedCase{"morgen, freitags nachmittags", "16.12.2026 00:00-23:59", "freitags nachmittags"},
        DatedCase{"am 20.12. ab 14 Uhr", "20.12.2026 14:00-23:59", ""},
        DatedCase{"22.12. um 14.30 Uhr", "22.12.2026 14:30-15:30", ""},
        DatedCase{"am 20.12. und 22.12. 8-10 Uhr", "20.12.2026 00:00-23:59 | 22.12.2026 08:00-10:00", ""},
        DatedCase{"20.12.", "20.12.2026 00:00-23:59", ""}, DatedCase{"20.12", "", "20.12"},
        DatedCase{"24.12", "24.12.2026 00:00-23:59", ""},
        DatedCase{"12.01 und 14.01", "12.01.2027 00:00-23:59 | 14.01.2027 00:00-23:59", ""},
        DatedCase{"1.3.2027 9-12", "01.03.2027 09:00-12:00", ""}, DatedCase{"1.3.27", "01.03.2027 00:00-23:59", ""},
        DatedCase{"31.2.", "", "31.2."},
        DatedCase{"24.12-26.12", "24.12.2026 00:00-23:59 | 26.12.2026 00:00-23:59", ""},
        DatedCase{"10.11-12.11", "", "10.11-12.11"}, DatedCase{"Mo 21.12. 10-12", "21.12.2026 10:00-12:00", ""},
        DatedCase{"Di 21.12. 10-12", "", "Di 21.12. 10-12"},
        DatedCase{"nächste Woche",
                  "21.12.2026 00:00-23:59 | 22.12.2026 00:00-23:59 | 23.12.2026 00:00-23:59 | 24.12.2026 00:00-23:59 | "
                  "25.12.2026 00:00-23:59 | 26.12.2026 00:00-23:59 | 27.12.2026 00:00-23:59",
                  ""},
        DatedCase{"diese Woche",
                  "15.12.2026 00:00-23:59 | 16.12.2026 00:00-23:59 | 17.12.2026 00:00-23:59 | 18.12.2026 00:00-23:59 | "
                  "19.12.2026 00:00-23:59 | 20.12.2026 00:00-23:59",
                  ""},
        DatedCase{"diese Woche Montag", "", ""},
        DatedCase{"kommende Woche Mo und Mi nachmittags", "21.12.2026 14:00-18:00 | 23.12.2026 14:00-18:00", ""},
        DatedCase{"Woche vom 4.1. nachmittags",
                  "04.01.2027 14:00-18:00 | 05.01.2027 14:00-18:00 | 06.01.2027 14:00-18:00 | 07.01.2027 14:00-18:00 | "
                  "08.01.2027 14:00-18:00 | 09.01.2027 14:00-18:00 | 10.01.2027 14:00-18:00",
                  ""},
        DatedCase{"ab 5.1. immer vormittags", "", "immer vormittags"}));

// The match ignores upper and lower case, and captured(1) returns the word as typed. "übermorgen"
// has to be found as a whole, not as the "morgen" inside it.
TEST(DatedEntries, DayWordsAreWholeWords) {
  const auto& re = relativeDayWordPattern();
  EXPECT_EQ(re.match(QStringLiteral("Heute ab 14 Uhr")).captured(1), QStringLiteral("Heute"));
  EXPECT_EQ(re.match(QStringLiteral("übermorgen vormittags")).captured(1), QStringLiteral("übermorgen"));
  // A digit in front does not hide the word. A plain \b would fail here, because digits count as
  // word characters and there is no boundary between "3" and "m".
  EXPECT_EQ(re.match(QStringLiteral("3morgen")).captured(1), QStringLiteral("morgen"));
  // Letters that follow make it another word: "morgens" is a part of the day and must not be taken
  // for tomorrow.
  for (const char* text : {"morgens", "heutzutage", "Morgenstunde"})
    EXPECT_FALSE(re.match(QString::fromUtf8(text)).hasMatch()) << text;
}

// ---- ranges

TEST(DateRanges, AMondayWindowFromTheRunningWindowOnward) {
  const AvailabilityTextParser parser;
  // 14.12.2026 is a Monday, and 15:00 lies in the middle of the window 14-16.
  const DateTime monday1500 = DateTime::local(2026, 12, 14, 15, 0);
  QList<TimeRange> r = parser.toDateRanges(QStringLiteral("Mo 14-16"), monday1500);
  // One range per week, with the running window as the first of twenty. The assertion stops the
  // test before r[0] and r[1] are read from a shorter list.
  ASSERT_EQ(r.size(), 20);
  // The running window starts at the current time, not at 14:00, so no range reaches into the
  // past.
  EXPECT_EQ(r[0], (TimeRange{monday1500, DateTime::local(2026, 12, 14, 16, 0)}));
  EXPECT_EQ(r[1], (TimeRange{DateTime::local(2026, 12, 21, 14, 0), DateTime::local(2026, 12, 21, 16, 0)}));
  // At 16:00 the window is over, as its end is exclusive. No further week is added in its place,
  // which leaves 19 ranges.
  r = parser.toDateRanges(QStringLiteral("Mo 14-16"), DateTime::local(2026, 12, 14, 16, 0));
  ASSERT_EQ(r.size(), 19);
  EXPECT_EQ(r[0].start, DateTime::local(2026, 12, 21, 14, 0));
}

TEST(DateRanges, CalendarDaysAcrossTheChangeToSummerTime) {
  const AvailabilityTextParser parser;
  // Friday 27.3.2026; the clocks move forward in the night to Sunday 29.3.
  const QList<TimeRange> r =
      parser.toDateRanges(QStringLiteral("Mo 9-10"), DateTime::local(2026, 3, 27, 12, 0), 1);
  ASSERT_EQ(r.size(), 1);
  // Monday 30.3. is three calendar days later. Adding three times 24 hours to Friday 9:00 would
  // give Monday 10:00, because the night to Sunday is an hour short.
  EXPECT_EQ(r[0].start, DateTime::local(2026, 3, 30, 9, 0));
  EXPECT_EQ(r[0].start.hour(), 9);
}

TEST(DateRanges, DatedEntriesAloneKeepTheirOrderAndBlanksGiveNothing) {
  const AvailabilityTextParser parser;
  const QList<TimeRange> r = parser.toDateRanges(QStringLiteral("22.12. 9-10, 20.12. 9-10"), tuesday());
  ASSERT_EQ(r.size(), 2);
  // The order is that of the text, not of the calendar: the 22nd was written first. A caller that
  // needs the earliest range has to sort.
  EXPECT_EQ(r[0].start, DateTime::local(2026, 12, 22, 9, 0));
  EXPECT_EQ(r[1].start, DateTime::local(2026, 12, 20, 9, 0));
  // Blank text gives no ranges here, whereas the preview further down shows blank text as open
  // days.
  EXPECT_TRUE(parser.toDateRanges(QStringLiteral("   "), tuesday()).isEmpty());
}

// ---- parsed availability and the preview

TEST(ParsedAvailabilityTest, WindowsOfADayWeeklyFirstAndConversion) {
  // 22.12.2026 is a Tuesday, so the dated entry and the weekly "Di" fall on the same day.
  const ParsedAvailability p = ParsedAvailability::parse(QStringLiteral("22.12. 10-11, Di 9-12"), tuesday());
  // The day's windows are put one after the other, weekly before dated, without merging:
  // 10:00-11:00 stays although it lies inside 09:00-12:00.
  EXPECT_EQ(windowsText(p.windowsOn(QDate(2026, 12, 22))), "09:00-12:00,10:00-11:00");
  const PatientAvailability a = p.toPatientAvailability();
  ASSERT_EQ(a.weekly.size(), 1);
  // Weekday 1 is Tuesday, as the count starts with Monday at 0.
  EXPECT_EQ(a.weekly[0].weekday, 1);
  ASSERT_EQ(a.dated.size(), 1);
  // The converted entry holds local midnight of its date.
  EXPECT_EQ(a.dated[0].date, DateTime::local(2026, 12, 22));
  // "egal" has weekday keys but no windows, and still counts as available.
  EXPECT_TRUE(hasAvailabilityFrom(ParsedAvailability::parse(QStringLiteral("egal"), tuesday()), QDate(2026, 12, 15)));
  const ParsedAvailability past = ParsedAvailability::parse(QStringLiteral("heute"), tuesday());
  // The day asked about is included. One day later nothing is left, because "heute" has no weekly
  // part that would go on.
  EXPECT_TRUE(hasAvailabilityFrom(past, QDate(2026, 12, 15)));
  EXPECT_FALSE(hasAvailabilityFrom(past, QDate(2026, 12, 16)));
}

// Shows date, start and end only; title and description are checked separately. Hours and minutes
// are padded to two digits, so 9 becomes "09".
QString previewText(const AvailabilityPreviewEvents& e) {
  QStringList parts;
  for (const auto& ev : e.events)
    parts << ev.date.toString(QStringLiteral("dd.MM.")) + QLatin1Char(' ') + QStringLiteral("%1:%2-%3:%4")
                                                                           .arg(ev.start.hour(), 2, 10, QLatin1Char('0'))
                                                                           .arg(ev.start.minute(), 2, 10, QLatin1Char('0'))
                                                                           .arg(ev.end.hour(), 2, 10, QLatin1Char('0'))
                                                                           .arg(ev.end.minute(), 2, 10, QLatin1Char('0'));
  return parts.join(QStringLiteral(" | "));
}

// The defaults show seven days from 8 to 20 o'clock. The reference time is 10:00 on the first day
// shown, yet the expected blocks for that day begin at 08:00: the preview does not cut today at
// the current time.
AvailabilityPreviewInput previewOf(const char* text, int days = 7, int first = 8, int last = 20) {
  return AvailabilityPreviewInput{QString::fromUtf8(text), days, first, last, tuesday(), QDate(2026, 12, 15)};
}

TEST(AvailabilityPreview, BlocksPerDayCutToTheVisibleHours) {
  // An empty wish is drawn as fully open, while "egal" on its own has no windows and therefore no
  // blocks.
  EXPECT_EQ(previewText(availabilityPreviewEvents(previewOf(""))),
            "15.12. 08:00-20:00 | 16.12. 08:00-20:00 | 17.12. 08:00-20:00 | 18.12. 08:00-20:00 | 19.12. 08:00-20:00 | "
            "20.12. 08:00-20:00 | 21.12. 08:00-20:00");
  EXPECT_EQ(previewText(availabilityPreviewEvents(previewOf("egal"))), "");
  // The 19th and 20th are a weekend and drop out; seven days from a Tuesday still reach the next
  // Monday.
  EXPECT_EQ(previewText(availabilityPreviewEvents(previewOf("Mo-Fr 9-12"))),
            "15.12. 09:00-12:00 | 16.12. 09:00-12:00 | 17.12. 09:00-12:00 | 18.12. 09:00-12:00 | 21.12. 09:00-12:00");
  EXPECT_EQ(previewText(availabilityPreviewEvents(previewOf("morgen ab 18 Uhr"))), "16.12. 18:00-20:00");
  // 22:00-23:59 lies outside the visible hours. The block is left out, not kept with a length of
  // zero.
  EXPECT_EQ(previewText(availabilityPreviewEvents(previewOf("nachts"))), "");
  const AvailabilityPreviewEvents early = availabilityPreviewEvents(previewOf("immer", 1, 6, 7));
  // The last visible hour asked for was 7 and comes back as 8. The block must be cut to the
  // returned value, so that it fits the hours drawn.
  EXPECT_EQ(early.lastHour, 8);
  EXPECT_EQ(previewText(early), "15.12. 06:00-08:00");
  // The number of days is limited to 1 to 14: 30 gives 14 blocks and 0 gives one.
  EXPECT_EQ(availabilityPreviewEvents(previewOf("", 30)).events.size(), 14);
  EXPECT_EQ(availabilityPreviewEvents(previewOf("", 0)).events.size(), 1);
  // value(0) returns a default event for an empty list, so a missing block fails the title check
  // instead of reading past the end.
  const auto first = availabilityPreviewEvents(previewOf("")).events.value(0);
  EXPECT_EQ(first.title, QStringLiteral("Verfügbar"));
  EXPECT_EQ(first.description, QString());
}

}  // namespace
}  // namespace tolvane
