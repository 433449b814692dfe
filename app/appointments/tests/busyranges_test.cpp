// Busy ranges of existing appointments on the slot grid.
#include "appointments/BusyRanges.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

DateTime busyAt(int day, int hour, int minute) { return DateTime::local(2026, 3, day, hour, minute); }

TEST(BusyRanges, SnappingFloorsStartsAndCeilsEnds) {
  // On the grid of 15 minutes 09:07 goes down to 09:00 and 09:52 up to 10:00.
  const QList<TimeRange> snapped = snapPeriodsToGrid(
      {{busyAt(9, 9, 7), busyAt(9, 9, 52)}, {busyAt(9, 23, 0), busyAt(9, 23, 50)}, {busyAt(9, 10, 0), busyAt(9, 11, 0)}}, 15);
  EXPECT_EQ(snapped[0], (TimeRange{busyAt(9, 9, 0), busyAt(9, 10, 0)}));
  EXPECT_EQ(snapped[2], (TimeRange{busyAt(9, 10, 0), busyAt(9, 11, 0)}));
  // On a grid of 20 minutes 23:50 rounds up to 24:00, which has to become midnight of the next
  // day.
  EXPECT_EQ(snapPeriodsToGrid({{busyAt(9, 23, 0), busyAt(9, 23, 50)}}, 20)[0].end, busyAt(10, 0, 0));
  const QList<TimeRange> same = {{busyAt(9, 9, 7), busyAt(9, 9, 52)}};
  // A grid of 0 means no snapping and must not end in a division by zero.
  EXPECT_EQ(snapPeriodsToGrid(same, 0), same);
}

TEST(BusyRanges, HomeVisitsGetTheirTravelTimeAndCancelledOnesKeepTheirTimes) {
  Appointment visit;
  visit.start = busyAt(9, 10, 0);
  visit.end = busyAt(9, 10, 45);
  visit.homeVisit = true;
  Appointment cancelled = visit;
  cancelled.status = QStringLiteral("canceledByOffice");
  struct Case {
    const char* what;
    // Grid first, then travel minutes.
    SlotSettings settings;
    const Appointment* appointment;
    TimeRange expected;
  };
  // Travel is added before snapping: 10:00 to 10:45 becomes 09:45 to 11:00, then 09:30 to 11:00.
  // Snapping first would give 09:45 to 11:15.
  const QList<Case> cases = {
      {"travel 15, grid 30", {30, 15}, &visit, {busyAt(9, 9, 30), busyAt(9, 11, 0)}},
      {"cancelled", {30, 15}, &cancelled, {busyAt(9, 10, 0), busyAt(9, 10, 45)}},
      {"no grid, no travel", {0, 0}, &visit, {busyAt(9, 10, 0), busyAt(9, 10, 45)}},
      {"travel without grid", {0, 15}, &visit, {busyAt(9, 9, 45), busyAt(9, 11, 0)}},
  };
  // value(0) yields a default range for an empty list, so a missing period fails the comparison
  // instead of reading out of bounds.
  for (const Case& c : cases)
    EXPECT_EQ(busyPeriodsOfAppointments({*c.appointment}, c.settings).value(0), c.expected) << c.what;
}

TEST(BusyRanges, SnappingKeepsTheWallClockAcrossTheChangeToSummerTime) {
  // 29.3.2026: the clocks jump from 02:00 to 03:00.
  const QList<TimeRange> snapped = snapPeriodsToGrid({{busyAt(29, 9, 7), busyAt(29, 9, 52)}}, 30);
  // Adding 540 minutes to midnight as elapsed time would give 10:00 on this day, not 09:00.
  EXPECT_EQ(snapped[0], (TimeRange{busyAt(29, 9, 0), busyAt(29, 10, 0)}));
  EXPECT_EQ(snapped[0].start.hour(), 9);
}

}  // namespace
}  // namespace tolvane
