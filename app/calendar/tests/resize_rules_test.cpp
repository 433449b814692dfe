/*
 * Tests the rules for dragging an appointment's top or bottom edge: how pixels become a snapped
 * change in minutes, which new times result, why a therapist's schedule blocks them, and how many
 * units the new length gets. Each test calls free functions on hand-built data, with times on one
 * Monday. Two of them run tables whose first column is printed when a row fails.
 */
#include "calendar/ResizeRules.h"

#include "appointments/tests/TestRows.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using namespace testrows;

DateTime resizeOn(int h, int m = 0) { return at(2026, 3, 2, h, m); }  // a Monday

TEST(ResizeRules, SnappedChangeWithinTheLimits) {
  struct Case {
    const char* what;
    // True drags the start, false the end. A negative delta moves the edge to an earlier time, so
    // it lengthens at the top and shortens at the bottom.
    bool top;
    DateTime start, end;
    std::optional<DateTime> earliest, latest;
    // Serves as the snapping grid and as the shortest length left: 30 minutes with step 30 cannot
    // shrink from either edge.
    int step;
    double pixels;
    double pixelsPerMinute;
    // Pixels divided by the scale give minutes, which are rounded to whole steps: 29 / 2 = 14.5
    // minutes is 0.97 of a step, so 15; 14 / 2 = 7 is 0.47, so 0; 15 / 2 = 7.5 is exactly half, so
    // 15.
    int delta;
  };
  // The limits apply on top of the snapping. A drag of -1e6 px ends at -30 when the earliest start
  // is 8:30 and the appointment starts at 9:00. A latest end of 9:45 before the present end of
  // 10:00 turns growth into 0 instead of forcing a cut of 15. A scale of 0 gives 0.
  const Case cases[] = {
      {"29 px at 2 px a minute, step 15: one step", false, resizeOn(9), resizeOn(9, 30), {}, {}, 15, 29, 2, 15},
      {"14 px: nothing", false, resizeOn(9), resizeOn(9, 30), {}, {}, 15, 14, 2, 0},
      {"halves away from zero", false, resizeOn(9), resizeOn(9, 30), {}, {}, 15, 15, 2, 15},
      {"30 minutes, step 30: the bottom cannot shrink", false, resizeOn(9), resizeOn(9, 30), {}, {}, 30, -200, 2, 0},
      {"30 minutes, step 30: the top cannot shrink", true, resizeOn(9), resizeOn(9, 30), {}, {}, 30, 200, 2, 0},
      {"no neighbour: the top up to a day", true, resizeOn(9), resizeOn(9, 30), {}, {}, 15, -1e6, 2, -1440},
      {"no neighbour: the bottom down to a day", false, resizeOn(9), resizeOn(9, 30), {}, {}, 15, 1e6, 2, 1440},
      {"the neighbour before bounds the top", true, resizeOn(9), resizeOn(10), resizeOn(8, 30), {}, 15, -1e6, 2, -30},
      {"a latest end before the end: only shrinking", false, resizeOn(9), resizeOn(10), {}, resizeOn(9, 45), 15, 200, 2, 0},
      {"... which still shrinks", false, resizeOn(9), resizeOn(10), {}, resizeOn(9, 45), 15, -60, 2, -30},
      {"no scale", false, resizeOn(9), resizeOn(10), {}, {}, 15, 100, 0, 0},
  };
  for (const Case& c : cases) {
    // Filled by position: earliest and latest share a type, so swapping them would still compile.
    const ResizeEdge edge{c.top, c.start, c.end, c.earliest, c.latest, c.step};
    EXPECT_EQ(snappedResizeDelta(edge, c.pixels, c.pixelsPerMinute), c.delta) << c.what;
  }
  const ResizeEdge bottom{false, resizeOn(9), resizeOn(9, 30), {}, {}, 15};
  EXPECT_EQ(resizedTimes(bottom, 15), std::make_optional(std::make_pair(resizeOn(9), resizeOn(9, 45))));
  // Taking 30 minutes off a 30-minute appointment leaves no length, so there are no new times.
  EXPECT_EQ(resizedTimes(bottom, -30), std::nullopt);
}

TEST(ResizeRules, BlockReasonsAtTheNewTimes) {
  TherapistWithDetails s = weekdaySchedule(1);  // 08:00–17:00
  s.absences = {absence(resizeOn(15), resizeOn(16))};
  s.meetings = {meeting(QStringLiteral("Team"), 0, hm(12), hm(12, 30), at(2026, 6, 1))};  // created later: still counts
  TherapistWithDetails free = weekdaySchedule(2);
  // The Monday window has to go first; with it, 18:00 would count as past the hours instead of as
  // a day without any window.
  free.workingHours.clear();
  free.workingHours.append(weekly(3, hm(8), hm(12)));  // Thursdays only
  const QList<TherapistWithDetails> schedules = {s, free};
  const Appointment a = appointment(5, resizeOn(10), resizeOn(10, 30));
  Appointment other = a;
  other.therapistId = 2;
  Appointment unknown = a;
  // Matches neither schedule in the list, and a missing schedule blocks nothing.
  unknown.therapistId = 9;
  struct Case {
    const char* what;
    Appointment appointment;
    DateTime start, end;
    std::optional<QString> reason;
  };
  // A partial overlap is enough to block: 14:30–15:30 covers just the first half of the absence,
  // and 16:30–17:30 passes the end of work by 30 minutes.
  const Case cases[] = {
      {"inside the hours", a, resizeOn(10), resizeOn(11), std::nullopt},
      {"into the absence", a, resizeOn(14, 30), resizeOn(15, 30), QStringLiteral("Urlaub")},
      {"into the meeting", a, resizeOn(11, 45), resizeOn(12, 15), QStringLiteral("Meeting")},
      {"past the hours", a, resizeOn(16, 30), resizeOn(17, 30), QStringLiteral("Keine Arbeitszeit")},
      {"a day without any window", other, resizeOn(18), resizeOn(19), std::nullopt},
      {"a therapist the calendar does not know", unknown, resizeOn(18), resizeOn(19), std::nullopt},
  };
  for (const Case& c : cases)
    EXPECT_EQ(resizeBlockReason(schedules, c.appointment, c.start, c.end, SchedulingMode::fixed), c.reason) << c.what;
}

TEST(ResizeRules, UnitsForTheNewLength) {
  PrescriptionWithDetails rx;
  // Works as the budget of units here, not multiplied by the units per appointment: 6 less the 5
  // on the other appointments leaves 1 for the target.
  rx.prescription.edit().numberOfAppointments = 6;
  rx.prescription.edit().unitsPerAppointment = 2;
  rx.prescription.edit().therapyType = QStringLiteral("physiotherapie");
  Appointment target = appointment(1, resizeOn(9), resizeOn(10));
  target.units = 2;
  Appointment b = appointment(2, resizeOn(11), resizeOn(12));
  b.units = 2;
  Appointment c = appointment(3, resizeOn(13), resizeOn(14));
  c.units = 2;
  Appointment d = appointment(4, resizeOn(15), resizeOn(15, 30));
  d.units = 1;
  rx.appointments = {target, b, c, d};  // 5 units on the others
  // The target's own 2 units are not counted as used. The 90 minutes are passed in, as the target
  // itself still holds its old hour.
  EXPECT_EQ(unitsForResizedLength(target, 90, nullptr, &rx, nullptr), 1);
  PrescriptionWithDetails roomy = rx;
  roomy.prescription.edit().numberOfAppointments = 20;
  // Same appointments, larger budget: 20 - 5 = 15 units are left, so the budget no longer holds
  // the result down to 1.
  EXPECT_EQ(unitsForResizedLength(target, 90, nullptr, &roomy, nullptr), 2);
  EXPECT_EQ(unitsForResizedLength(target, 30, nullptr, &roomy, nullptr), 1);
  // A fully booked prescription still allows its units per appointment.
  PrescriptionWithDetails full = rx;
  full.prescription.edit().numberOfAppointments = 5;
  EXPECT_EQ(unitsForResizedLength(target, 60, nullptr, &full, nullptr), 2);
  // Without a prescription the result is 1, and a length of 0 below also gives 1, never 0.
  EXPECT_EQ(unitsForResizedLength(target, 60, nullptr, nullptr, nullptr), 1);
  EXPECT_EQ(unitsForResizedLength(target, 0, nullptr, &roomy, nullptr), 1);
}

}  // namespace
}  // namespace tolvane
