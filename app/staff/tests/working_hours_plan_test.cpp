// The week plan rules: building the plan from stored rows, the overlap of
// windows, the change signature, the hour texts, the anchor a save stores,
// the rows it writes and the booked appointments a new plan leaves out.

#include "staff/WorkingHoursPlan.h"

#include "appointments/TherapistSchedule.h"

#include <gtest/gtest.h>

namespace tolvane::staff {
namespace {

// A stored row for therapist 7. Week and weekday count from 0, with Monday as weekday 0.
TherapistWorkingHours planRow(qint64 week, qint64 weekday, TimeOfDay start, TimeOfDay end) {
  TherapistWorkingHours r;
  r.therapistId = 7;
  r.weekIndex = week;
  r.weekday = weekday;
  r.startTime = start;
  r.endTime = end;
  return r;
}

// Short form for a window: start hour and minute, then end hour and minute.
TimeWindow win(int h1, int m1, int h2, int m2) { return TimeWindow{{h1, m1}, {h2, m2}}; }

TEST(WorkingHoursPlanTest, RowsLandInTheirWeekAndDaySortedAndWeeksAboveTheThirdAreSkipped) {
  // The afternoon row comes before the morning row on purpose, so the order in the plan has to
  // come from sorting. Week index 3 would be a fourth week, for which the plan has no place.
  const WorkingHoursPlan plan = planFromRows({planRow(0, 0, {13, 0}, {18, 0}), planRow(0, 0, {9, 0}, {12, 0}),
                                              planRow(2, 6, {8, 0}, {10, 0}), planRow(3, 1, {8, 0}, {10, 0})});
  EXPECT_EQ(plan[0][0], (PlanDay{win(9, 0, 12, 0), win(13, 0, 18, 0)}));
  EXPECT_EQ(plan[2][6], PlanDay{win(8, 0, 10, 0)});
  // The skipped row was for weekday 1. Looking at that day in each week shows it was not moved
  // into another week either.
  for (const PlanWeek& week : plan) EXPECT_TRUE(week[1].isEmpty());
}

TEST(WorkingHoursPlanTest, TouchingWindowsAreAcceptedOverlappingOnesRefused) {
  struct Case {
    TimeWindow added;
    bool accepted;
  };
  // Against 9:00 to 12:00, touching at either end is fine, while cutting in or enclosing is not.
  // The last two are refused for their own shape: one has no length, the other ends before it
  // starts.
  const Case cases[] = {{win(12, 0, 13, 0), true}, {win(7, 0, 9, 0), true},  {win(11, 0, 13, 0), false},
                        {win(8, 0, 18, 0), false}, {win(10, 0, 10, 0), false}, {win(11, 0, 10, 0), false}};
  for (const Case& c : cases) {
    // A fresh day for each case, since an accepted window stays in the day and would affect the
    // next one.
    PlanDay day{win(9, 0, 12, 0)};
    EXPECT_EQ(addWindow(day, c.added), c.accepted) << windowText(c.added).toStdString();
    EXPECT_EQ(day.size(), c.accepted ? 2 : 1);
    if (c.accepted) {
      // The window from 7:00 to 9:00 has to land in front of the existing one, so adding keeps the
      // day sorted by start.
      EXPECT_LT(day[0].start.minutesOfDay(), day[1].start.minutesOfDay());
    }
  }
}

TEST(WorkingHoursPlanTest, TheSignatureWritesNumbersWithoutLeadingZerosOverAllThreeWeeks) {
  WorkingHoursPlan plan;
  plan[0][0] = {win(8, 0, 12, 30)};
  plan[2][4] = {win(9, 5, 10, 0)};
  // The week count stands before the bar, then week:day:start-end for each window. 9:05 is written
  // as 9:5, and the third week appears although the count is 2, so edits there change the
  // signature too.
  EXPECT_EQ(planSignature(plan, 2), QStringLiteral("2|0:0:8:0-12:30;2:4:9:5-10:0;"));
  // The count is part of the text, so changing only the rotation already gives a different
  // signature.
  EXPECT_NE(planSignature(plan, 2), planSignature(plan, 3));
  EXPECT_EQ(planSignature(WorkingHoursPlan{}, 1), QStringLiteral("1|"));
}

TEST(WorkingHoursPlanTest, HourTextsAndSummaries) {
  // 450 / 60 is 7.5 and keeps its decimal, 2400 / 60 is a plain 40, and 500 / 60 = 8.33 is rounded
  // to one decimal.
  EXPECT_EQ(formatWorkHours(450), QStringLiteral("7,5 Std"));
  EXPECT_EQ(formatWorkHours(2400), QStringLiteral("40 Std"));
  EXPECT_EQ(formatWorkHours(500), QStringLiteral("8,3 Std"));
  EXPECT_EQ(formatWorkHours(0), QStringLiteral("0 Std"));

  WorkingHoursPlan plan;
  for (int d = 0; d < 5; ++d) plan[0][size_t(d)] = {win(8, 0, 16, 0)};             // 40 h
  for (int d = 0; d < 5; ++d) plan[1][size_t(d)] = {win(8, 0, 12, 0), win(13, 0, 16, 0)};  // 35 h
  plan[2][0] = {win(8, 0, 9, 0)};
  EXPECT_EQ(weekHoursText(plan[0]), QStringLiteral("40 Std · 5 Tage"));
  EXPECT_EQ(weekHoursText(plan[2]), QStringLiteral("1 Std · 1 Tag"));
  // The average covers the two weeks of the count: (40 + 35) / 2 = 37.5. The one hour in the third
  // week is left out.
  EXPECT_EQ(planSummaryLines(plan, 2),
            (QStringList{"Woche 1 40 Std · Woche 2 35 Std", "Ø 37,5 Std / Woche · 2-Wochen-Rotation"}));
  // With one week there is nothing to average, so the second line is dropped.
  EXPECT_EQ(planSummaryLines(plan, 1), QStringList{"Woche 1 40 Std"});

  EXPECT_EQ(weekPlanSubtitle(std::nullopt), QStringLiteral("Wochenplan"));
  EXPECT_EQ(weekPlanSubtitle(1), QStringLiteral("Wochenplan"));
  EXPECT_EQ(weekPlanSubtitle(2), QStringLiteral("Wochenplan · 2-Wochen-Rotation"));
  // A count of 4 is shown as 3, the largest number of weeks a plan holds.
  EXPECT_EQ(weekPlanSubtitle(4), QStringLiteral("Wochenplan · 3-Wochen-Rotation"));
  // The second argument is the index of the running week; the heading is marked only when both
  // match.
  EXPECT_EQ(cardWeekHeading(1, 1), QStringLiteral("Woche 2 · läuft"));
  EXPECT_EQ(cardWeekHeading(0, 1), QStringLiteral("Woche 1"));
  // The weekend appears if the flag asks for it or if the week has times there. This week has
  // Monday to Friday only, until the Sunday window is added below.
  EXPECT_FALSE(weekShowsWeekend(plan[0], false));
  EXPECT_TRUE(weekShowsWeekend(plan[0], true));
  plan[0][6] = {win(10, 0, 11, 0)};
  EXPECT_TRUE(weekShowsWeekend(plan[0], false));
}

TEST(WorkingHoursPlanTest, TheAnchorIsNoneForOneWeekTheStoredOneOrThisWeeksMonday) {
  const DateTime thursday = DateTime::local(2026, 3, 12, 15, 30);
  // One week needs no anchor, so a stored one is not carried on.
  EXPECT_EQ(rotationAnchorForSave(1, DateTime::utc(2024, 1, 1), thursday), std::nullopt);
  // A stored anchor is kept, because a new one could shift which week of the rotation is running.
  EXPECT_EQ(rotationAnchorForSave(2, DateTime::utc(2024, 1, 1), thursday), DateTime::utc(2024, 1, 1));
  const std::optional<DateTime> fresh = rotationAnchorForSave(3, std::nullopt, thursday);
  ASSERT_TRUE(fresh);
  // 12 March 2026 is a Thursday, and the Monday of its week is 9 March.
  EXPECT_EQ(formatIsoDate(*fresh), QStringLiteral("2026-03-09"));
  // The week of the new anchor is the rotation's first week.
  EXPECT_EQ(rotationWeekIndex(thursday, fresh, 3), 0);
  // Seven days later the rotation has moved on by one week, from index 0 to index 1.
  EXPECT_EQ(rotationWeekIndex(thursday.addDays(7), fresh, 3), 1);
}

TEST(WorkingHoursPlanTest, RowsAreWrittenOnlyForTheWeeksOfTheCountInOrder) {
  WorkingHoursPlan plan;
  plan[0][2] = {win(8, 0, 12, 0), win(13, 0, 17, 0)};
  plan[1][0] = {win(9, 0, 10, 0)};
  plan[2][0] = {win(9, 0, 10, 0)};
  const DateTime now = DateTime::local(2026, 3, 12, 9, 0);
  // Count 2, therapist 7, office 3. Each window gives one row: two for Wednesday of the first week
  // and one for Monday of the second, while the third week lies beyond the count.
  const QList<TherapistWorkingHours> rows = rowsOfPlan(plan, 2, 7, 3, now);
  ASSERT_EQ(rows.size(), 3);
  EXPECT_EQ(rows[0].weekday, 2);
  EXPECT_EQ(rows[1].startTime, (TimeOfDay{13, 0}));
  EXPECT_EQ(rows[2].weekIndex, 1);
  for (const TherapistWorkingHours& r : rows) {
    // The rows carry no id, since they describe windows that are yet to be stored.
    EXPECT_FALSE(r.id);
    EXPECT_EQ(r.therapistId, 7);
    EXPECT_EQ(r.officeId, 3);
    EXPECT_EQ(r.createdAt, now);
  }
  EXPECT_TRUE(rowsOfPlan(WorkingHoursPlan{}, 1, 7, 3, now).isEmpty());
}

// Builds a booking for therapist 7 unless told otherwise. The result is a pointer to const, so a
// test that needs another field casts the const away; the object itself was created mutable, which
// makes that write valid.
Shared<AppointmentWithDetails> planBooked(qint64 id, DateTime start, DateTime end, qint64 therapist = 7) {
  auto a = std::make_shared<AppointmentWithDetails>();
  a->appointment.edit().id = id;
  a->appointment.edit().therapistId = therapist;
  a->appointment.edit().start = start;
  a->appointment.edit().end = end;
  return a;
}

TEST(WorkingHoursPlanTest, AppointmentsOutsideThePlanAreThoseNoWindowHoldsFromStartToEnd) {
  WorkingHoursPlan plan;
  plan[0][1] = {win(9, 0, 12, 0)};  // week 1, Tuesday
  plan[1][1] = {win(14, 0, 18, 0)};  // week 2, Tuesday
  // 1 January 2024 is a Monday, so whole weeks counted from it decide the rotation: an even number
  // is the first week, an odd one the second.
  const std::optional<DateTime> anchor = DateTime::local(2024, 1, 1);
  const DateTime now = DateTime::local(2024, 1, 1, 8, 0);
  // 2024-06-04 (summer time) and 2024-02-27 (winter time) are Tuesdays of the rotation's first week.
  auto early = planBooked(1, DateTime::local(2024, 6, 4, 8, 30), DateTime::local(2024, 6, 4, 9, 30));
  // Fills the window from 9:00 to 12:00 exactly, so both bounds belong to it. The booking above
  // starts at 8:30, and overlapping the window in part is not enough.
  auto inside = planBooked(2, DateTime::local(2024, 6, 4, 9, 0), DateTime::local(2024, 6, 4, 12, 0));
  auto winter = planBooked(3, DateTime::local(2024, 2, 27, 9, 0), DateTime::local(2024, 2, 27, 10, 0));
  // 11 June is 23 whole weeks after the anchor and so in the second week, whose Tuesday window is
  // 14:00 to 18:00. The booking at 9:00 falls outside it.
  auto secondWeek = planBooked(4, DateTime::local(2024, 6, 11, 9, 0), DateTime::local(2024, 6, 11, 10, 0));
  // This booking, the blocker and the colleague's one lie on a Wednesday, for which the plan has
  // no times. They would be reported if they were not left out for their status, kind or
  // therapist.
  auto cancelled = planBooked(5, DateTime::local(2024, 6, 5, 9, 0), DateTime::local(2024, 6, 5, 10, 0));
  std::const_pointer_cast<AppointmentWithDetails>(cancelled)->appointment.edit().status = QStringLiteral("canceledByPatient");
  auto blocker = planBooked(6, DateTime::local(2024, 6, 5, 9, 0), DateTime::local(2024, 6, 5, 10, 0));
  std::const_pointer_cast<AppointmentWithDetails>(blocker)->appointment.edit().blocker = true;
  auto past = planBooked(7, DateTime::local(2023, 12, 5, 9, 0), DateTime::local(2023, 12, 5, 10, 0));
  auto colleague = planBooked(8, DateTime::local(2024, 6, 5, 9, 0), DateTime::local(2024, 6, 5, 10, 0), 9);
  const AppointmentItems items{early, inside, winter, secondWeek, cancelled, blocker, past, colleague};

  QList<qint64> ids;
  for (const auto& a : appointmentsOutsidePlan(items, 7, plan, anchor, 2, now)) ids << *a.appointment->id;
  EXPECT_EQ(ids, (QList<qint64>{1, 4}));
  // Without a rotation every week is the first.
  ids.clear();
  // Now the booking on 11 June is measured against the first week's 9:00 to 12:00 and fits, so
  // just the one that starts too early remains.
  for (const auto& a : appointmentsOutsidePlan(items, 7, plan, std::nullopt, 1, now)) ids << *a.appointment->id;
  EXPECT_EQ(ids, (QList<qint64>{1}));
}

}  // namespace
}  // namespace tolvane::staff
