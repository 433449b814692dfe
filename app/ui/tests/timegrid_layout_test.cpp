/*
 * Checks the arithmetic behind the time grid without creating a widget: how overlapping entries
 * share a column, the week and hour labels, and how dates map to pages. Cases are written as clock
 * times on one fixed day and turned into grid entries whose value is their index, so a placed box
 * can be traced back to its input. The layout runs at one pixel a minute, which makes tops and
 * heights readable as minutes. The paging tests build a range once and then convert between dates
 * and page numbers with it.
 */
#include "ui/timegrid/TimeGridLayout.h"
#include "ui/timegrid/TimeGridPaging.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

using namespace tolvane;
using namespace tolvane::ui;

namespace {

// "HH:MM" on 14 January 2026, or on a following day with `+n`.
DateTime layoutAt(const char* hhmm, int plusDays = 0) {
  const QTime t = QTime::fromString(QString::fromLatin1(hhmm), QStringLiteral("HH:mm"));
  // The days are added to the day of the month, so plusDays may be at most 17 before January ends.
  return DateTime::local(2026, 1, 14 + plusDays, t.hour(), t.minute());
}

// One entry of a case. The start is on the fixed day; endPlusDays moves the end past midnight, and
// key matters only in cases that list sub-column keys.
struct Span {
  const char* start;
  const char* end;
  int endPlusDays = 0;
  int key = 0;
};

// Right is the distance from the column's right edge, not a coordinate: in a column of 90, left 30
// and right 30 leave a box 30 wide. Top counts from the grid's first hour.
struct Box {
  double top, height, left, right;
};

TimeGridEntry<int> entryOf(const Span& s, int id) { return {id, layoutAt(s.start), layoutAt(s.end, s.endPlusDays), {}, {}}; }

}  // namespace

TEST(TimeGridLanesTest, PlacesEntriesInLanesPerGroup) {
  struct Case {
    const char* name;
    double width;
    int startHour, endHour;
    // Space kept at the column's outer edges only: two lanes in a width of 90 with inset 2 still
    // meet at 45.
    double inset;
    std::vector<Span> spans;
    std::vector<int> keys;  // empty: one column
    // In the order the layout returns them: by start within a column, and one sub-column after the
    // other.
    std::vector<std::pair<int, Box>> expect;  // entry id (its index), box
  };
  // In the first case 09:00 on a grid from 7 is (9 - 7) * 60 = 120 px down. The first and third
  // entries never meet, but the second overlaps both, so all three share the width in lanes of 90
  // / 3 = 30. With three keys each sub-column is 30 wide, and the two entries of key 3 split
  // theirs into 15 and 15.
  const std::vector<Case> cases = {
      {"running end joins the third", 90, 7, 20, 0,
       {{"09:00", "10:00"}, {"09:30", "11:00"}, {"10:30", "11:30"}}, {},
       {{0, {120, 60, 0, 60}}, {1, {150, 90, 30, 30}}, {2, {210, 60, 60, 0}}}},
      {"touching entries are two groups", 90, 7, 20, 0,
       {{"10:00", "11:00"}, {"09:00", "10:00"}}, {},
       {{1, {120, 60, 0, 0}}, {0, {180, 60, 0, 0}}}},
      // Groups are formed before clamping: the hidden 22:00 entry still
      // holds the second lane.
      {"late entries clamp to the grid", 90, 7, 20, 0,
       {{"22:00", "02:00", 1}, {"18:00", "01:00", 1}}, {},
       {{1, {660, 120, 0, 45}}}},
      {"a late entry alone", 90, 7, 20, 0, {{"18:00", "01:00", 1}}, {}, {{0, {660, 120, 0, 0}}}},
      {"an end at next midnight runs to 24:00", 90, 0, 24, 0,
       {{"23:00", "00:00", 1}}, {},
       {{0, {1380, 60, 0, 0}}}},
      {"an end before the start is not placed", 90, 0, 24, 0, {{"11:00", "10:00"}}, {}, {}},
      {"edge inset for one entry", 90, 7, 20, 2, {{"08:00", "09:00"}}, {}, {{0, {60, 60, 2, 2}}}},
      {"edge inset for two entries", 90, 7, 20, 2,
       {{"08:00", "09:00"}, {"08:30", "09:30"}}, {},
       {{0, {60, 60, 2, 45}}, {1, {90, 60, 45, 2}}}},
      {"edge inset at the right of a third", 100, 7, 20, 2,
       {{"09:00", "10:00"}, {"09:30", "11:00"}, {"10:30", "11:30"}}, {},
       {{0, {120, 60, 2, 200.0 / 3}}, {1, {150, 90, 100.0 / 3, 100.0 / 3}}, {2, {210, 60, 200.0 / 3, 2}}}},
      {"sub-columns by key, unknown key in the first", 90, 7, 20, 0,
       {{"08:00", "09:00", 0, 2}, {"08:00", "09:00", 0, 9}, {"08:00", "09:00", 0, 3}, {"08:30", "09:30", 0, 3}},
       {1, 2, 3},
       {{1, {60, 60, 0, 60}}, {0, {60, 60, 30, 30}}, {2, {60, 60, 60, 15}}, {3, {90, 60, 75, 0}}}},
  };
  for (const Case& c : cases) {
    QList<TimeGridEntry<int>> entries;
    for (size_t i = 0; i < c.spans.size(); ++i) entries.append(entryOf(c.spans[i], int(i)));
    QList<PlacedTimeGridEntry<int>> placed;
    if (c.keys.empty()) {
      placed = layoutTimeGridLanes(c.width, c.startHour, 1.0, entries, c.endHour, c.inset);
    } else {
      const QList<int> keys(c.keys.begin(), c.keys.end());
      // The entry's value is its index in the case, which leads back to the span and its key.
      auto keyOf = [&c](const TimeGridEntry<int>& e) { return c.spans[size_t(e.value)].key; };
      placed = layoutTimeGridLanes(c.width, c.startHour, 1.0, entries, c.endHour, c.inset, keyOf, keys);
    }
    // ASSERT, because the loop below indexes the placed entries by the expected count.
    ASSERT_EQ(placed.size(), qsizetype(c.expect.size())) << c.name;
    for (size_t i = 0; i < c.expect.size(); ++i) {
      const auto& [id, box] = c.expect[i];
      EXPECT_EQ(placed[i].entry.value, id) << c.name << " #" << i;
      EXPECT_DOUBLE_EQ(placed[i].top, box.top) << c.name << " #" << i;
      EXPECT_DOUBLE_EQ(placed[i].height, box.height) << c.name << " #" << i;
      // Lanes may be thirds of the width, which have no exact binary value, so the sides get a
      // tolerance.
      EXPECT_NEAR(placed[i].left, box.left, 1e-9) << c.name << " #" << i;
      EXPECT_NEAR(placed[i].right, box.right, 1e-9) << c.name << " #" << i;
    }
  }
}

TEST(TimeGridLanesTest, NothingForNoEntriesOrNoWidth) {
  const QList<TimeGridEntry<int>> one{entryOf({"08:00", "09:00"}, 0)};
  EXPECT_TRUE(layoutTimeGridLanes(0, 7, 1.0, one, 20, 2).isEmpty());
  EXPECT_TRUE(layoutTimeGridLanes(-5, 7, 1.0, one, 20, 2).isEmpty());
  EXPECT_TRUE(layoutTimeGridLanes(90, 7, 1.0, QList<TimeGridEntry<int>>{}, 20, 2).isEmpty());
  // Keys without a key function: every entry in the first of three sub-columns.
  const std::function<int(const TimeGridEntry<int>&)> noKeyOf;
  // Calling an empty std::function throws, so the layout has to see that it is empty before using
  // the keys.
  const auto placed = layoutTimeGridLanes(90, 7, 1.0, one, 20, 2, noKeyOf, QList<int>{1, 2, 3});
  ASSERT_EQ(placed.size(), 1);
  // Left is the inset at the outer edge; right is the width of the two other sub-columns, 2 * 30,
  // without an inset because that edge is an inner one.
  EXPECT_DOUBLE_EQ(placed[0].left, 2);
  EXPECT_DOUBLE_EQ(placed[0].right, 60);
}

TEST(TimeGridLanesTest, GroupsOverlapsInOnePass) {
  struct Case {
    const char* name;
    std::vector<Span> spans;  // sorted by start
    // One slot for each span: the number of lanes in its group, then its own lane. A lane is not
    // used again within a group, so in the chain the third entry gets lane 2 although the first
    // has ended. What counts is the latest end so far: 11:00 still joins the group whose first
    // entry runs to 12:00.
    std::vector<OverlapSlot> expect;
  };
  const std::vector<Case> cases = {
      {"single", {{"09:00", "10:00"}}, {{1, 0}}},
      {"chain of three", {{"09:00", "10:00"}, {"09:30", "11:00"}, {"10:30", "11:30"}}, {{3, 0}, {3, 1}, {3, 2}}},
      {"touching", {{"09:00", "10:00"}, {"10:00", "11:00"}}, {{1, 0}, {1, 0}}},
      {"pair then alone", {{"09:00", "10:00"}, {"09:00", "09:30"}, {"10:00", "10:30"}}, {{2, 0}, {2, 1}, {1, 0}}},
      {"alone then pair", {{"08:00", "08:30"}, {"09:00", "10:00"}, {"09:15", "09:45"}}, {{1, 0}, {2, 0}, {2, 1}}},
      {"long first covers later", {{"08:00", "12:00"}, {"09:00", "09:30"}, {"11:00", "11:30"}}, {{3, 0}, {3, 1}, {3, 2}}},
  };
  for (const Case& c : cases) {
    QList<LaneSpan> spans;
    for (const Span& s : c.spans) spans.append(LaneSpan{layoutAt(s.start), layoutAt(s.end, s.endPlusDays), 0});
    const QList<OverlapSlot> slots = groupOverlappingEntries(spans);
    EXPECT_EQ(slots, QList<OverlapSlot>(c.expect.begin(), c.expect.end())) << c.name;
  }
}

TEST(TimeGridLabelsTest, IsoWeekNumbersAndHourLabels) {
  struct Case {
    QDate date;
    int week;
  };
  // An ISO week belongs to the year of its Thursday: 29 December 2025 is already in week 1 of
  // 2026, and 3 January 2021 still in week 53 of 2020.
  const Case cases[] = {
      {QDate(2026, 1, 1), 1},   {QDate(2025, 12, 29), 1}, {QDate(2026, 12, 31), 53}, {QDate(2021, 1, 3), 53},
      {QDate(2021, 1, 4), 1},   {QDate(2024, 12, 30), 1}, {QDate(2026, 3, 29), 13},  {QDate(2027, 1, 3), 53},
  };
  for (const Case& c : cases) EXPECT_EQ(isoWeekNumber(c.date), c.week) << c.date.toString(Qt::ISODate).toStdString();
  EXPECT_EQ(formatHourLabel(QTime(7, 0)), QStringLiteral("07"));
  // The minutes are dropped, not rounded, and the hour keeps two digits.
  EXPECT_EQ(formatHourLabel(QTime(0, 30)), QStringLiteral("00"));
  EXPECT_EQ(formatHourLabel(QTime(23, 59)), QStringLiteral("23"));
}

TEST(TimeGridPagingTest, RangeAndPageOfADate) {
  const QDate wed7(2026, 1, 7), fri23(2026, 1, 23);
  // No end is given, so the range runs to five years after the third argument, and both ends move
  // back to their Monday.
  const TimeGridRange week = timeGridRange(wed7, std::nullopt, fri23, 7);
  EXPECT_EQ(week.alignedStart, QDate(2026, 1, 5));
  EXPECT_EQ(week.alignedEnd, QDate(2031, 1, 20));  // Monday of 23 January 2031
  // Both end weeks have a page, hence the 1 added to the weeks between them.
  EXPECT_EQ(week.pageCount, int(QDate(2026, 1, 5).daysTo(QDate(2031, 1, 20)) / 7) + 1);
  EXPECT_EQ(timeGridPageOf(week, fri23), 2);
  EXPECT_EQ(timeGridPageDate(week, 2), QDate(2026, 1, 19));

  struct Case {
    const char* name;
    QDate date;
    int page;
  };
  const Case cases[] = {
      {"before the range", QDate(2025, 11, 3), 0},
      {"first day of the range", wed7, 0},
      {"a Sunday belongs to its Monday", QDate(2026, 1, 25), 2},
      {"after the range", QDate(2040, 1, 1), week.pageCount - 1},
  };
  // Dates outside the range go to the first or last page. 25 January is 20 days after the aligned
  // start, and 20 / 7 gives page 2.
  for (const Case& c : cases) EXPECT_EQ(timeGridPageOf(week, c.date), c.page) << c.name;
  // The lower limit is the aligned Monday, 5 January, and not the 7th that was passed in.
  EXPECT_EQ(clampedTimeGridDate(week, QDate(2000, 1, 1)), week.alignedStart);
  EXPECT_EQ(clampedTimeGridDate(week, QDate(2040, 1, 1)), week.alignedEnd);

  // Calendar arithmetic: month ends and the change to summer time (29 March).
  EXPECT_EQ(timeGridPageDate(week, 4), QDate(2026, 2, 2));
  // 12 * 7 = 84 days after 5 January. Counted in hours, the 23-hour day before it would shift the
  // result.
  EXPECT_EQ(timeGridPageDate(week, 12), QDate(2026, 3, 30));
  // With pages of one day nothing is aligned to a Monday: 28 March, a Saturday, is page 0, and
  // both ends count, which makes 6 pages.
  const TimeGridRange day = timeGridRange(QDate(2026, 3, 28), QDate(2026, 4, 2), QDate(2026, 3, 28), 1);
  EXPECT_EQ(day.pageCount, 6);
  EXPECT_EQ(timeGridPageDate(day, 2), QDate(2026, 3, 30));
  EXPECT_EQ(timeGridPageOf(day, QDate(2026, 3, 30)), 2);
  // An end before the start still leaves one page.
  EXPECT_EQ(timeGridRange(QDate(2026, 5, 1), QDate(2026, 4, 1), QDate(2026, 5, 1), 1).pageCount, 1);
}

TEST(TimeGridPagingTest, DaysOfAPageAndColumnWidth) {
  const QDate monday(2026, 1, 19);
  EXPECT_EQ(timeGridPageDays(monday, 7, true).size(), 7);
  const QList<QDate> workdays = timeGridPageDays(monday, 7, false);
  ASSERT_EQ(workdays.size(), 5);
  EXPECT_EQ(workdays.first(), monday);
  EXPECT_EQ(workdays.last(), QDate(2026, 1, 23));
  // Without weekends a one-day page can have no days at all, so callers must expect an empty list.
  EXPECT_TRUE(timeGridPageDays(QDate(2026, 1, 24), 1, false).isEmpty());  // a Saturday
  EXPECT_EQ(timeGridPageDays(QDate(2026, 1, 24), 1, true), QList<QDate>{QDate(2026, 1, 24)});
  // The 56 px beside the columns come off first: 700 / 7 = 100, and 700 / 5 = 140.
  EXPECT_DOUBLE_EQ(timeGridColumnWidth(756, 56, 7), 100);
  EXPECT_DOUBLE_EQ(timeGridColumnWidth(756, 56, 5), 140);
  // No columns, as on a hidden Saturday, gives width 0 instead of a division by zero.
  EXPECT_DOUBLE_EQ(timeGridColumnWidth(756, 56, 0), 0);
}
