/*
 * Checks the texts that the calendar shows and searches: the name filter, German date and month
 * names, the title of a viewed range and the fitting of a compact title into a given width. The
 * tests call free functions with fixed dates from March to November 2025 and compare whole
 * results. They share no state, so their order does not matter.
 */
#include "calendarevents/CalendarFormats.h"
#include "appointments/tests/TestRows.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using namespace testrows;

TEST(CalendarSearch, FoldsUmlautsBeforeComparing) {
  const AppointmentWithDetails boehm = detailsOf(appointment(1, at(2025, 3, 3, 9), at(2025, 3, 3, 10)),
                                                 QStringLiteral("Lena"), QStringLiteral("Böhm"));
  const AppointmentWithDetails mueller = detailsOf(appointment(2, at(2025, 3, 3, 9), at(2025, 3, 3, 10)),
                                                   QStringLiteral("Tom"), QStringLiteral("Müller"));
  const AppointmentWithDetails strasse = detailsOf(appointment(3, at(2025, 3, 3, 9), at(2025, 3, 3, 10)),
                                                   QStringLiteral("Eva"), QStringLiteral("Straße"));
  const QSet<qint64> selected{1};
  struct Case {
    const AppointmentWithDetails* item;
    const char* search;
    bool shown;
  };
  // An umlaut is folded to two letters, ü to "ue" and ß to "ss", and case is ignored. So "mueller"
  // finds Müller while "Muller" does not. An empty search lets the row through.
  const Case cases[] = {
      {&boehm, "Boehm", true},   {&boehm, "böhm", true},      {&boehm, "", true},
      {&mueller, "Muller", false}, {&mueller, "mueller", true}, {&strasse, "strasse", true},
      {&strasse, "STRASSE", true}, {&strasse, "lena", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(matchesCalendarFilter(*c.item, selected, QString::fromUtf8(c.search)), c.shown) << c.search;
  }
  // An empty search does not lift the selection: the row shown above under 1 is hidden under 2.
  EXPECT_FALSE(matchesCalendarFilter(boehm, {2}, QString()));
}

TEST(CalendarFormats, GermanNamesOfTheLocaleData) {
  // Pinned so that a change of the locale data is noticed.
  EXPECT_EQ(formatMonthYear(at(2025, 3, 3)), QStringLiteral("März 2025"));
  EXPECT_EQ(formatLongDate(at(2025, 3, 3)), QStringLiteral("3. März 2025"));
  EXPECT_EQ(formatLongDate(at(2025, 5, 31)), QStringLiteral("31. Mai 2025"));
  EXPECT_EQ(formatWeekdayDate(at(2025, 3, 3)), QStringLiteral("Montag, der 3. März"));
  EXPECT_EQ(formatMonthShort(at(2025, 3, 3)), QStringLiteral("März"));
  EXPECT_EQ(formatMonthShort(at(2025, 5, 3)), QStringLiteral("Mai"));
  // Short names differ in length and in their point: "Mai" has none, "Sept." has four letters
  // before it.
  EXPECT_EQ(formatMonthShort(at(2025, 9, 3)), QStringLiteral("Sept."));
  EXPECT_EQ(formatMonthShort(at(2025, 1, 3)), QStringLiteral("Jan."));
  EXPECT_EQ(formatWeekdayShort(at(2025, 3, 3)), QStringLiteral("MO."));
  EXPECT_EQ(formatWeekdayShort(at(2025, 3, 9)), QStringLiteral("SO."));
  EXPECT_EQ(formatDayMonth(at(2025, 3, 3)), QStringLiteral("03.03."));
  EXPECT_EQ(formatDayOfMonth(at(2025, 3, 3)), QStringLiteral("3"));
  // Dates are compared, not elapsed hours: 23:59 and 00:01 of 30 March match though they lie
  // almost a day apart.
  EXPECT_TRUE(isToday(at(2025, 3, 30, 23, 59), at(2025, 3, 30, 0, 1)));
  EXPECT_FALSE(isToday(at(2025, 3, 31), at(2025, 3, 30, 23, 59)));
}

TEST(CalendarFormats, RangeTitleOfTheViewModes) {
  EXPECT_EQ(calendarRangeTitle(CalendarViewMode::day, at(2025, 4, 30)), QStringLiteral("30. April 2025"));
  // 30 April 2025 is a Wednesday, so its week runs from 28 April to 4 May and names two months.
  EXPECT_EQ(calendarRangeTitle(CalendarViewMode::week, at(2025, 4, 30)), QStringLiteral("April 2025 - Mai 2025"));
  EXPECT_EQ(calendarRangeTitle(CalendarViewMode::week, at(2025, 4, 16)), QStringLiteral("April 2025"));
  // The week of the spring clock change: Monday 24 to Sunday 30 March.
  EXPECT_EQ(calendarRangeTitle(CalendarViewMode::week, at(2025, 3, 30)), QStringLiteral("März 2025"));
  // Nine weeks run from the Monday to the Sunday 62 days later.
  EXPECT_EQ(calendarRangeTitle(CalendarViewMode::weeks, at(2025, 3, 5)), QStringLiteral("März 2025 - Mai 2025"));
  // 1 September is itself a Monday, and 62 days later is 2 November. The 2nd goes back to the same
  // Monday.
  EXPECT_EQ(calendarRangeTitle(CalendarViewMode::weeks, at(2025, 9, 1)), QStringLiteral("September 2025 - November 2025"));
  EXPECT_EQ(calendarRangeTitle(CalendarViewMode::weeks, at(2025, 9, 2)), QStringLiteral("September 2025 - November 2025"));
}

TEST(CalendarFormats, CompactTitleFallsBackToDayAndMonthBelowSixteenPixels) {
  // Ten pixels per character at the style's size.
  const TextWidthFn measure = [](const QString& text) { return 10.0 * text.size(); };
  const QString title = QStringLiteral("03.03.2025");  // 100 px
  EXPECT_EQ(fitCompactTitle(title, 20, 100, at(2025, 3, 3), measure), (CompactTitle{title, 1.0}));
  EXPECT_EQ(fitCompactTitle(title, 20, 80, at(2025, 3, 3), measure), (CompactTitle{title, 0.8}));  // 16 px
  // 79 of 100 px would scale 20 px to 15.8, so the short text is taken; its 60 px fit unscaled.
  EXPECT_EQ(fitCompactTitle(title, 20, 79, at(2025, 3, 3), measure), (CompactTitle{QStringLiteral("03.03."), 1.0}));
  // The short text has no such limit: 30 / 60 gives 0.5, which means 10 px.
  EXPECT_EQ(fitCompactTitle(title, 20, 30, at(2025, 3, 3), measure), (CompactTitle{QStringLiteral("03.03."), 0.5}));
  EXPECT_EQ(fitCompactTitle(title, std::nullopt, 80, at(2025, 3, 3), measure).text, title);  // 20 without a size
  // The limit applies to the resulting size, not to the factor: 32 * 0.5 is still 16.
  EXPECT_EQ(fitCompactTitle(title, 32, 50, at(2025, 3, 3), measure).text, title);
}

}  // namespace
}  // namespace tolvane
