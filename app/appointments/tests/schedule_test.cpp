/*
 * Checks the free functions that work on a therapist and on a TherapistWithDetails: week
 * arithmetic, working windows, absences, meetings and roles. Rows come from the testrows helpers,
 * and each test builds its own schedule, so no state passes between tests. Windows are minutes of
 * the day, so 08:00 to 12:00 is 480 to 720, and weekdays count from Monday as 0 to Sunday as 6.
 * Where a rule has many edges, a table of cases is run through one assertion, which prints the
 * case on failure.
 */
#include "appointments/TherapistSchedule.h"
#include "appointments/TimeFormats.h"
#include "appointments/tests/TestRows.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using namespace testrows;

TEST(TherapistSchedule, FullNameTrimsTheJoinedNames) {
  // Both the outer spaces and the separator have to go: a null first name must not leave a blank
  // in front of "Berg".
  EXPECT_EQ(fullName(therapist(1, QStringLiteral(" Anna"), QStringLiteral("Berg "))), QStringLiteral("Anna Berg"));
  EXPECT_EQ(fullName(therapist(1, QString(), QStringLiteral("Berg"))), QStringLiteral("Berg"));
}

TEST(TherapistSchedule, FormatsTimesAndDatesWithTwoDigits) {
  EXPECT_EQ(formatTime(at(2025, 3, 3, 9, 5)), QStringLiteral("09:05"));
  EXPECT_EQ(formatTime(at(2025, 3, 3, 23, 59)), QStringLiteral("23:59"));
  EXPECT_EQ(formatDate(at(2025, 3, 1)), QStringLiteral("01.03.2025"));
}

TEST(TherapistSchedule, StartOfWeekIsTheMondayAtUtcMidnightAcrossClockChanges) {
  struct Case {
    DateTime date;
    DateTime monday;
  };
  // The calendar day of the input decides. 00:30 on Monday 31 March must give 31 March, although
  // in a zone ahead of UTC that instant is still Sunday by UTC. The result is UTC midnight, so two
  // week starts always lie a whole multiple of seven days apart.
  const Case cases[] = {
      {at(2025, 3, 30), DateTime::utc(2025, 3, 24)},           // Sunday the clocks go forward
      {at(2025, 3, 31, 0, 30), DateTime::utc(2025, 3, 31)},    // the Monday after
      {at(2025, 10, 26, 23, 0), DateTime::utc(2025, 10, 20)},  // Sunday the clocks go back
      {at(2026, 1, 7), DateTime::utc(2026, 1, 5)},
  };
  for (const Case& c : cases) EXPECT_EQ(startOfWeek(c.date), c.monday) << c.date.toString().toStdString();
}

TEST(TherapistSchedule, RotationWeekIndexCountsWeeksFromTheAnchorBothWays) {
  struct Case {
    DateTime date;
    std::optional<DateTime> anchor;
    std::optional<qint64> weeks;
    int index;
  };
  // 5 January 2026 is a Monday. The index is the number of whole weeks from the anchor's week to
  // the date's week, modulo the cycle length.
  const DateTime anchor = at(2026, 1, 5);
  // Dates before the anchor must still give an index from 0 up: 29 December is week -1, which is 1
  // in a cycle of two and 2 in a cycle of three, while a plain C++ remainder would be -1. A cycle
  // of one or none gives 0. In the last row the Mondays are 24 March and 20 October, 30 weeks
  // apart; between local midnights an hour is missing there, and rounding down would count 29.
  const Case cases[] = {
      {at(2026, 1, 12), anchor, 2, 1},
      {at(2026, 1, 14, 15, 0), anchor, 2, 1},
      {at(2025, 12, 29), anchor, 2, 1},
      {at(2025, 12, 22), anchor, 2, 0},
      {at(2026, 1, 19), anchor, 3, 2},
      {at(2025, 12, 29), anchor, 3, 2},  // one week back in a cycle of three
      {at(2026, 1, 12), anchor, 1, 0},
      {at(2026, 1, 12), anchor, std::nullopt, 0},
      // Without an anchor the cycle starts in the week of 1 January 2024.
      {at(2024, 1, 8), std::nullopt, 2, 1},
      {at(2024, 1, 3), std::nullopt, 2, 0},
      // 31 weeks from the week before the spring change to the week after the autumn one.
      {at(2025, 10, 27), at(2025, 3, 24), 2, 1},
      {at(2025, 10, 26), at(2025, 3, 30), 2, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rotationWeekIndex(c.date, c.anchor, c.weeks), c.index) << c.date.toString().toStdString();
  }
}

TEST(TherapistSchedule, WorkingWindowsComeFromTheRotationWeekOrTheShiftsOfTheDay) {
  TherapistWithDetails schedule;
  schedule.therapist = therapist(1);
  schedule.therapist.rotationWeeks = 2;
  schedule.therapist.rotationAnchorDate = at(2026, 1, 5);
  // The last argument is the rotation week the hours belong to, so the two Monday rows alternate
  // and the Sunday row applies in week 1 only.
  schedule.workingHours = {weekly(0, hm(8), hm(12), 0), weekly(0, hm(13), hm(18), 1), weekly(6, hm(10), hm(14), 1)};
  schedule.shifts = {shift(at(2026, 1, 12), hm(7), hm(11)), shift(at(2026, 1, 13), hm(9), hm(15))};

  // The same schedule gives different windows by mode. 5 January is in rotation week 0 and 12
  // January in week 1; in roster mode 12 January ignores the weekly hours and takes its shift,
  // 07:00 to 11:00 or 420 to 660.
  EXPECT_EQ(workingWindowsOn(schedule, at(2026, 1, 5), SchedulingMode::fixed), (QList<MinuteRange>{{480, 720}}));
  EXPECT_EQ(workingWindowsOn(schedule, at(2026, 1, 12), SchedulingMode::fixed), (QList<MinuteRange>{{780, 1080}}));
  EXPECT_EQ(workingWindowsOn(schedule, at(2026, 1, 12), SchedulingMode::roster), (QList<MinuteRange>{{420, 660}}));
  EXPECT_TRUE(workingWindowsOn(schedule, at(2026, 1, 14), SchedulingMode::roster).isEmpty());
  // The Sunday hours of a week, asked for on another day of it.
  ASSERT_EQ(weeklyHoursOn(schedule, at(2026, 1, 14), 6).size(), 1);
  // 7 January lies in rotation week 0, and the Sunday row belongs to week 1.
  EXPECT_TRUE(weeklyHoursOn(schedule, at(2026, 1, 7), 6).isEmpty());

  EXPECT_FALSE(hasNoWorkingTime(schedule, SchedulingMode::fixed));
  // The weekly hours stay in place, so the result below shows that roster mode looks at shifts
  // alone.
  schedule.shifts.clear();
  EXPECT_TRUE(hasNoWorkingTime(schedule, SchedulingMode::roster));
}

TEST(TherapistSchedule, AbsencesBlockUntilTheirEffectiveEnd) {
  struct Case {
    const char* what;
    TherapistAbsence absence;
    DateTime start;
    int minutes;
    bool absent;
  };
  const TherapistAbsence toMidnight = absence(at(2026, 2, 27), at(2026, 3, 2, 0, 0));
  const TherapistAbsence toNoon = absence(at(2026, 2, 27), at(2026, 3, 2, 12, 0));
  // Touching is not overlapping: the slot from 23:30 ends exactly when the absence starts and is
  // free, as is one that starts at noon when the absence ends. The slot from 11:45 runs to 12:15
  // and is blocked by its first 15 minutes.
  const Case cases[] = {
      {"an end at 00:00 blocks that whole day", toMidnight, at(2026, 3, 2, 18, 0), 30, true},
      {"... but not the next", toMidnight, at(2026, 3, 3, 0, 0), 30, false},
      {"an end at noon blocks the morning", toNoon, at(2026, 3, 2, 11, 45), 30, true},
      {"... not from noon on", toNoon, at(2026, 3, 2, 12, 0), 30, false},
      {"a slot ending at the start is free", toNoon, at(2026, 2, 26, 23, 30), 30, false},
      {"a request never blocks", absence(at(2026, 3, 2), at(2026, 3, 3), QStringLiteral("requested")),
       at(2026, 3, 2, 9, 0), 30, false},
      {"a deleted absence never blocks", absence(at(2026, 3, 2), at(2026, 3, 3), std::nullopt, true),
       at(2026, 3, 2, 9, 0), 30, false},
  };
  for (const Case& c : cases) {
    TherapistWithDetails schedule = weekdaySchedule(1);
    schedule.absences = {c.absence};
    EXPECT_EQ(isAbsentDuring(schedule, c.start, c.start.addSeconds(c.minutes * 60)), c.absent) << c.what;
  }
  // An end at 00:00 stands for the whole of that day and moves to its last second; an end with a
  // time of day stays as it is.
  EXPECT_EQ(absenceEffectiveEnd(toMidnight), at(2026, 3, 2, 23, 59, 59));
  EXPECT_EQ(absenceEffectiveEnd(toNoon), at(2026, 3, 2, 12, 0));
}

TEST(TherapistSchedule, WindowsContainOnlyWholeRanges) {
  const QList<MinuteRange> windows{{570, 1020}};  // 09:30–17:00
  struct Case {
    DateTime start;
    DateTime end;
    bool contained;
  };
  // Both edges of a window belong to it: 16:30 to 17:00 is 990 to 1020 and fits, while 16:45 to
  // 17:15 ends at 1035 and does not. Were midnight read as minute 0, the last range would pass the
  // end check, as 0 is below 1020.
  const Case cases[] = {
      {at(2026, 3, 2, 9, 0), at(2026, 3, 2, 9, 30), false},
      {at(2026, 3, 2, 9, 30), at(2026, 3, 2, 10, 0), true},
      {at(2026, 3, 2, 16, 30), at(2026, 3, 2, 17, 0), true},
      {at(2026, 3, 2, 16, 45), at(2026, 3, 2, 17, 15), false},
      // An end at midnight lies after every window of the day, not at minute 0.
      {at(2026, 3, 2, 23, 30), at(2026, 3, 3, 0, 0), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(windowsContainRange(c.start, c.end, windows), c.contained) << c.start.toString().toStdString();
  }
  // Here the end counts as minute 1440, so 1410 to 1440 fits a window that reaches the end of the
  // day.
  EXPECT_TRUE(windowsContainRange(at(2026, 3, 2, 23, 30), at(2026, 3, 3, 0, 0), {{1380, 1440}}));
}

TEST(TherapistSchedule, MeetingWindowsAreTheLiveMeetingsOfTheWeekdayWheneverCreated) {
  TherapistWithDetails schedule = weekdaySchedule(1);
  // The first meeting was created in 2030 and still counts in March 2026, so the creation time
  // must not be taken as a start date. The second shares its weekday but is deleted, and must not
  // show up in the Wednesday result.
  schedule.meetings = {meeting(QStringLiteral("Team"), 2, hm(12), hm(12, 30), at(2030, 1, 1)),
                       meeting(QStringLiteral("Alt"), 2, hm(8), hm(9), at(2020, 1, 1), true),
                       meeting(QStringLiteral("Montag"), 0, hm(8), hm(9))};
  EXPECT_EQ(meetingWindowsOn(schedule, at(2026, 3, 4)), (QList<MinuteRange>{{720, 750}}));  // a Wednesday
  EXPECT_EQ(meetingWindowsOn(schedule, at(2026, 3, 2)), (QList<MinuteRange>{{480, 540}}));
}

TEST(TherapistSchedule, RolesDecideTheSportTherapistRules) {
  EXPECT_TRUE(isOnlySportTherapist(therapist(1, {}, {}, QStringLiteral("sport_therapist"))));
  // Roles are a comma-separated list; the blank after the comma and the repeated role must not
  // make this look like a second, different role.
  EXPECT_TRUE(isOnlySportTherapist(therapist(1, {}, {}, QStringLiteral("sport_therapist, sport_therapist"))));
  const Therapist both = therapist(1, {}, {}, QStringLiteral("physiotherapist,sport_therapist"));
  EXPECT_TRUE(isSportTherapist(both));
  EXPECT_FALSE(isOnlySportTherapist(both));
  EXPECT_FALSE(isSportTherapist(therapist(1)));
}

}  // namespace
}  // namespace tolvane
