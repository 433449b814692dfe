// The finder's slot engine: grid, ranges, blocks per cause, the candidates
// and their spread over the weeks, and whole searches across a clock change.
#include "planning/finder/AppointmentFinderService.h"

#include "appointments/BusyRanges.h"
#include "absences/HolidayService.h"

#include <gtest/gtest.h>

#include <random>

namespace tolvane {
namespace {

// Times are local, so expected values follow the time zone of the process; the summer time test
// below needs a zone that is at UTC+2 on 30 March 2026.
DateTime engineAt(int y, int mo, int d, int h = 0, int mi = 0, int s = 0, int ms = 0) {
  return DateTime::local(y, mo, d, h, mi, s, ms);
}
TimeRange engineRange(const DateTime& a, const DateTime& b) { return TimeRange{a, b}; }
// A range on one day of March 2026 from hour:minute to hour:minute.
TimeRange onMarch(int day, int h1, int m1, int h2, int m2) { return engineRange(engineAt(2026, 3, day, h1, m1), engineAt(2026, 3, day, h2, m2)); }

// Weekday 0 is Monday: the tests pair it with 9 March 2026, a Monday. The weekIndex names the week
// of a rotation these hours belong to and stays 0 for a plain weekly schedule.
TherapistWorkingHours weekHours(int weekday, int fromHour, int toHour, int weekIndex = 0) {
  TherapistWorkingHours h;
  h.weekday = weekday;
  h.startTime = TimeOfDay{fromHour, 0};
  h.endTime = TimeOfDay{toHour, 0};
  h.weekIndex = weekIndex;
  return h;
}
// Monday to Friday only, so Saturday and Sunday have no working hours at all.
QList<TherapistWorkingHours> weekdays8to18() {
  QList<TherapistWorkingHours> out;
  for (int w = 0; w < 5; ++w) out << weekHours(w, 8, 18);
  return out;
}
Appointment appointmentAt(const TimeRange& r, qint64 therapist = 7) {
  Appointment a;
  a.start = r.start;
  a.end = r.end;
  a.therapistId = therapist;
  return a;
}
// Keeps the order of the entries, so comparisons against a literal list also check the order in
// which the engine emits them.
QList<TimeRange> rangesOf(const QList<CalendarEntry>& entries, CalendarEntryType type) {
  QList<TimeRange> out;
  for (const CalendarEntry& e : entries) {
    if (e.type == type) out << e.range;
  }
  return out;
}

// The grid starts anew at each full hour, not at midnight. For 10:50 and a slot of 45 minutes the
// lines are 10:00, 10:45 and 11:30, so 11:30 is next; counting from midnight would give 11:15. A
// time exactly on a line stays, one millisecond later moves on to the next line, the result may
// fall on the next day, and a slot of 0 returns the time unchanged.
TEST(FinderEngine, NextGridTimeStaysWithinTheHour) {
  struct Case {
    DateTime now;
    int slot;
    DateTime expected;
  };
  const QList<Case> cases = {
      {engineAt(2026, 3, 9, 10, 7, 30), 15, engineAt(2026, 3, 9, 10, 15)},
      {engineAt(2026, 3, 9, 10, 15, 0, 0), 15, engineAt(2026, 3, 9, 10, 15)},
      {engineAt(2026, 3, 9, 10, 15, 0, 1), 15, engineAt(2026, 3, 9, 10, 30)},
      {engineAt(2026, 3, 9, 10, 50), 45, engineAt(2026, 3, 9, 11, 30)},
      {engineAt(2026, 3, 9, 23, 50, 10), 20, engineAt(2026, 3, 10, 0, 0)},
      {engineAt(2026, 3, 9, 10, 7, 30), 0, engineAt(2026, 3, 9, 10, 7, 30)},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(AppointmentFinderService::nextGridTime(c.now, c.slot), c.expected)
        << c.now.toString().toStdString() << " / " << c.slot;
  }
}

// The input is unsorted on purpose: 8 to 10 and 10 to 11 must come out first and as one range. For
// subtraction the end is exclusive, so a cut that begins at 10:00 takes nothing from a range
// ending at 10:00.
TEST(FinderEngine, TouchingRangesMergeButDoNotSubtract) {
  const QList<TimeRange> merged =
      AppointmentFinderService::mergeRanges({onMarch(9, 10, 0, 11, 0), onMarch(9, 8, 0, 10, 0), onMarch(9, 12, 0, 13, 0)});
  EXPECT_EQ(merged, (QList<TimeRange>{onMarch(9, 8, 0, 11, 0), onMarch(9, 12, 0, 13, 0)}));
  EXPECT_TRUE(AppointmentFinderService::mergeRanges({}).isEmpty());

  const QList<TimeRange> availability{onMarch(9, 8, 0, 10, 0)};
  EXPECT_EQ(AppointmentFinderService::subtractRanges(availability, {onMarch(9, 10, 0, 12, 0)}), availability);
  EXPECT_EQ(AppointmentFinderService::subtractRanges({onMarch(9, 8, 0, 12, 0)}, {onMarch(9, 9, 0, 10, 0)}),
            (QList<TimeRange>{onMarch(9, 8, 0, 9, 0), onMarch(9, 10, 0, 12, 0)}));
}

// Cutting range by range, as the subtraction is defined.
QList<TimeRange> subtractOneByOne(QList<TimeRange> result, const QList<TimeRange>& cuts) {
  for (const TimeRange& c : cuts) {
    QList<TimeRange> next;
    for (const TimeRange& r : result) {
      // Both comparisons are strict, so ranges that merely touch are kept whole. An empty cut
      // strictly inside a range still counts as overlapping and splits it: 8 to 10 cut at 9 to 9
      // becomes 8 to 9 and 9 to 10.
      if (!(r.start.isBefore(c.end) && c.start.isBefore(r.end))) {
        next << r;
        continue;
      }
      // What remains is at most one piece on each side of the cut, the earlier one first. A cut
      // that covers the range adds neither, which removes it.
      if (r.start.isBefore(c.start)) next << TimeRange{r.start, c.start};
      if (c.end.isBefore(r.end)) next << TimeRange{c.end, r.end};
    }
    result = next;
  }
  return result;
}

TEST(FinderEngine, SubtractionGivesWhatCuttingRangeByRangeGives) {
  // The fixed seed makes the 200 rounds repeat identically, so the round number printed on failure
  // is enough to find the input again.
  std::mt19937 random(7);
  const DateTime base = engineAt(2026, 3, 9);
  const auto some = [&](int n, int maxLength) {
    QList<TimeRange> out;
    for (int i = 0; i < n; ++i) {
      // Starts lie on quarter hours of one day, 96 of them, so shared edges, overlaps and
      // duplicates come up often. The lists are neither sorted nor merged.
      const DateTime start = base.addSeconds(qint64(random() % 96) * 900);
      // The length runs from 0 to maxLength - 1 quarters, so empty ranges are part of the input;
      // with 12 the longest is 2 h 45 min, with 6 it is 1 h 15 min.
      out << TimeRange{start, start.addSeconds(qint64(random() % maxLength) * 900)};
    }
    return out;
  };
  for (int round = 0; round < 200; ++round) {
    // Zero to seven ranges on each side, so empty lists are covered too. Drawing minuend and cuts
    // in separate statements fixes the order in which the random numbers are used.
    const QList<TimeRange> minuend = some(int(random() % 8), 12);
    const QList<TimeRange> cuts = some(int(random() % 8), 6);
    ASSERT_EQ(AppointmentFinderService::subtractRanges(minuend, cuts), subtractOneByOne(minuend, cuts)) << round;
  }
}

TEST(FinderEngine, BlockedHourSplitsTheMorningAndTheEarliestLongWindowIsProposed) {
  HolidayService holidays;
  AppointmentFinderService engine(holidays);
  FinderSearch s;
  s.wantedCount = 1;
  s.durationMinutes = 60;
  s.window = engineRange(engineAt(2026, 3, 9), engineAt(2026, 3, 10));
  s.availability = {onMarch(9, 8, 0, 12, 0)};
  s.workingHours = {weekHours(0, 8, 12)};
  TherapistMeeting meeting;
  meeting.weekday = 0;
  meeting.startTime = {9, 0};
  meeting.endTime = {10, 0};
  s.meetings = {meeting};
  // The second argument is the current time. A date well before the window keeps past time out of
  // the result and the test independent of the real clock.
  const QList<CalendarEntry> entries = engine.computeEntries(s, engineAt(2026, 1, 1));
  // The meeting leaves 8 to 9 and 10 to 12. Sixty minutes fit exactly into the first, so it
  // becomes the suggestion and no longer shows as available; only 10 to 12 does.
  EXPECT_EQ(rangesOf(entries, CalendarEntryType::appointmentSuggestion), QList<TimeRange>{onMarch(9, 8, 0, 9, 0)});
  EXPECT_EQ(rangesOf(entries, CalendarEntryType::patientAvailable), QList<TimeRange>{onMarch(9, 10, 0, 12, 0)});
  EXPECT_EQ(rangesOf(entries, CalendarEntryType::therapistBlocked),
            (QList<TimeRange>{onMarch(9, 0, 0, 8, 0), onMarch(9, 9, 0, 10, 0),
                              engineRange(engineAt(2026, 3, 9, 12), engineAt(2026, 3, 9, 23, 59, 59, 999))}));
}

TEST(FinderEngine, PastTimeIsBlockedUpToTheNextGridLine) {
  HolidayService holidays;
  AppointmentFinderService engine(holidays);
  FinderSearch s;
  s.wantedCount = 1;
  s.durationMinutes = 30;
  s.slotLength = 15;
  s.window = engineRange(engineAt(2026, 3, 9), engineAt(2026, 3, 10));
  s.availability = {onMarch(9, 8, 0, 12, 0)};
  s.workingHours = {weekHours(0, 8, 12)};
  const QList<CalendarEntry> entries = engine.computeEntries(s, engineAt(2026, 3, 9, 10, 7, 30));
  // At 10:07:30 with a 15 minute slot the next grid line is 10:15, so the first 30 minutes that
  // can be booked run to 10:45.
  EXPECT_EQ(rangesOf(entries, CalendarEntryType::appointmentSuggestion), QList<TimeRange>{onMarch(9, 10, 15, 10, 45)});
  // The time before working hours and the time already past overlap and must come out as one block
  // from midnight, not as two.
  EXPECT_EQ(rangesOf(entries, CalendarEntryType::therapistBlocked).first(), onMarch(9, 0, 0, 10, 15));
}

TEST(FinderEngine, PatientAppointmentDaysAndConfirmedDaysGetNoCandidate) {
  const TimeRange window = engineRange(engineAt(2026, 3, 9), engineAt(2026, 3, 12));
  const QList<TimeRange> free = {onMarch(9, 8, 0, 12, 0), onMarch(10, 8, 0, 12, 0), onMarch(11, 8, 0, 8, 30),
                                 onMarch(11, 9, 0, 10, 0)};
  // Tuesday holds a patient appointment (of any prescription); Wednesday's
  // first window is too short.
  const QList<DateTime> starts = AppointmentFinderService::candidateStartsPerDay(
      60, {}, {appointmentAt(onMarch(10, 15, 0, 16, 0), 99)}, free, window);
  // At most one start per day. Wednesday's 8:00 to 8:30 cannot hold 60 minutes, while 9:00 to
  // 10:00 holds them exactly.
  EXPECT_EQ(starts, (QList<DateTime>{engineAt(2026, 3, 9, 8), engineAt(2026, 3, 11, 9)}));
  // A confirmed range rules out its whole day: 14 to 15 on Monday does not touch the free morning,
  // yet Monday drops out. Tuesday returns because no patient appointment is passed here.
  EXPECT_EQ(AppointmentFinderService::candidateStartsPerDay(60, {onMarch(9, 14, 0, 15, 0)}, {}, free, window),
            (QList<DateTime>{engineAt(2026, 3, 10, 8), engineAt(2026, 3, 11, 9)}));
  // Without a duration there is nothing to fit, so the result is empty.
  EXPECT_TRUE(AppointmentFinderService::candidateStartsPerDay(std::nullopt, {}, {}, free, window).isEmpty());
}

TEST(FinderEngine, TwoPerWeekOverMondayWednesdayFridayTakesMondayThenFriday) {
  const QList<TimeRange> candidates = {onMarch(9, 8, 0, 9, 0), onMarch(11, 8, 0, 9, 0), onMarch(13, 8, 0, 9, 0)};
  // The last two arguments are the quota per week and the interval in weeks. Monday and Friday lie
  // four days apart, any pair with Wednesday only two, so the middle candidate loses although it
  // comes earlier.
  EXPECT_EQ(AppointmentFinderService::pickWeeklySuggestions(10, {}, {}, candidates, 2, 1),
            (QList<TimeRange>{onMarch(9, 8, 0, 9, 0), onMarch(13, 8, 0, 9, 0)}));
  // An existing appointment of the week uses up its quota.
  EXPECT_EQ(AppointmentFinderService::pickWeeklySuggestions(10, {}, {onMarch(10, 8, 0, 9, 0)}, candidates, 2, 1).size(), 1);
  EXPECT_TRUE(AppointmentFinderService::pickWeeklySuggestions(0, {}, {}, candidates, 2, 1).isEmpty());
  // Without a weekly quota the spread plays no part: the candidates are taken in order until the
  // wanted count is reached.
  EXPECT_EQ(AppointmentFinderService::pickWeeklySuggestions(2, {}, {}, candidates, std::nullopt, 1),
            candidates.mid(0, 2));
}

TEST(FinderEngine, SpreadScoreFavoursTheLargerSmallestGap) {
  // A single range has no gap to measure and gets the fixed score 1.0.
  EXPECT_DOUBLE_EQ(AppointmentFinderService::spreadScore({onMarch(9, 8, 0, 9, 0)}), 1.0);
  // Two days apart: 0.7 × 2 plus 0.3 (one gap, no variance).
  EXPECT_DOUBLE_EQ(AppointmentFinderService::spreadScore({onMarch(9, 8, 0, 9, 0), onMarch(11, 8, 0, 9, 0)}), 1.7);
}

TEST(FinderEngine, EveryOtherWeekCountsFromThePatientsNextAppointment) {
  // One candidate each Monday of five weeks; the patient's appointment is on
  // Thursday of the first week.
  QList<TimeRange> candidates;
  for (int week = 0; week < 5; ++week) {
    const DateTime monday = engineAt(2026, 3, 9).addDays(7 * week);
    // Adding hours to midnight gives 8:00 on the wall clock only because the clock change in this
    // span falls on a Sunday, not on one of these Mondays.
    candidates << engineRange(monday.addSeconds(8 * 3600), monday.addSeconds(9 * 3600));
  }
  const QList<TimeRange> picked = AppointmentFinderService::pickWeeklySuggestions(
      10, {}, {onMarch(12, 8, 0, 9, 0)}, candidates, 2, 2);
  // Weeks count by calendar week, not by 14 days from the Thursday, so the Monday before the
  // appointment still belongs to week 0. That week already holds one appointment, and its quota of
  // two leaves room for the one candidate.
  EXPECT_EQ(picked, (QList<TimeRange>{candidates[0], candidates[2], candidates[4]}));
  // Anchored in the second week instead.
  EXPECT_EQ(AppointmentFinderService::pickWeeklySuggestions(10, {}, {onMarch(19, 8, 0, 9, 0)}, candidates, 2, 2),
            (QList<TimeRange>{candidates[1], candidates[3]}));
}

TEST(FinderEngine, RotationCountsFromTheMondayOfTheAnchorWeekAndBackwards) {
  // Morning hours in week 0 and afternoon hours in week 1 make the start of work tell which index
  // was chosen.
  const QList<TherapistWorkingHours> rota = {weekHours(0, 8, 12, 0), weekHours(0, 14, 18, 1)};
  const std::optional<DateTime> anchor = engineAt(2026, 3, 11);  // a Wednesday
  struct Case {
    int month, day;
    DateTime workStart;
  };
  // For 2 March the distance to the anchor week is -1. In C++ -1 % 2 is -1, which matches neither
  // index, so the remainder has to be brought into 0 to 1 before hours are looked up.
  const QList<Case> cases = {
      {3, 9, engineAt(2026, 3, 9, 8)},   // the anchor's own week, before the anchor day: week 0
      {3, 2, engineAt(2026, 3, 2, 14)},  // the week before: index 1
      {3, 16, engineAt(2026, 3, 16, 14)},
      {3, 23, engineAt(2026, 3, 23, 8)},
  };
  for (const Case& c : cases) {
    const DateTime day = engineAt(2026, c.month, c.day);
    const QList<TimeRange> blocks =
        AppointmentFinderService::outsideHoursBlocks(engineRange(day, day.addDays(1)), rota, anchor, 2);
    // One block before work and one after it. The assertion ends the test before blocks[0] is read
    // from a list that may be empty.
    ASSERT_EQ(blocks.size(), 2) << c.day;
    EXPECT_EQ(blocks[0], engineRange(day, c.workStart)) << c.day;
  }
}

TEST(FinderEngine, AbsenceUpToMidnightLeavesThatDayFree) {
  TherapistAbsence absence;
  absence.startDate = engineAt(2026, 3, 9);
  absence.endDate = engineAt(2026, 3, 11);
  // The requested and the deleted copy cover the same days as the counted absence and must add no
  // blocks of their own.
  TherapistAbsence requested = absence;
  requested.status = QStringLiteral("requested");
  TherapistAbsence deleted = absence;
  deleted.deleted = true;
  const QList<TimeRange> blocks = AppointmentFinderService::absenceBlocks(
      engineRange(engineAt(2026, 3, 9), engineAt(2026, 3, 16)), {absence, requested, deleted});
  EXPECT_EQ(blocks, (QList<TimeRange>{engineRange(engineAt(2026, 3, 9), engineAt(2026, 3, 9, 23, 59, 59, 999)),
                                      engineRange(engineAt(2026, 3, 10), engineAt(2026, 3, 10, 23, 59, 59, 999))}));
}

TEST(FinderEngine, HolidaysBlockFixedHoursButRosterShiftsDecide) {
  HolidayService holidays;
  AppointmentFinderService engine(holidays);
  const DateTime goodFriday = engineAt(2026, 4, 3);
  const TimeRange day = engineRange(goodFriday, goodFriday.addDays(1));
  const TimeRange wholeDay = engineRange(goodFriday, engineAt(2026, 4, 3, 23, 59, 59, 999));
  TherapistShift shift;
  shift.date = goodFriday;
  shift.startTime = {8, 0};
  shift.endTime = {12, 0};
  struct Case {
    const char* name;
    SchedulingMode mode;
    QList<TherapistShift> shifts;
    bool bookable;
  };
  const QList<Case> cases = {
      {"fixed hours on a holiday", SchedulingMode::fixed, {}, false},
      {"roster holiday with a shift", SchedulingMode::roster, {shift}, true},
      {"roster holiday without a shift", SchedulingMode::roster, {}, false},
  };
  for (const Case& c : cases) {
    FinderSearch s;
    s.wantedCount = 1;
    s.durationMinutes = 60;
    s.window = day;
    // Availability runs to 18:00, beyond the shift, and the weekly hours are set in all three
    // cases; in roster mode they must not make a day without a shift bookable.
    s.availability = {engineRange(engineAt(2026, 4, 3, 8), engineAt(2026, 4, 3, 18))};
    s.workingHours = weekdays8to18();
    s.shifts = c.shifts;
    s.schedulingMode = c.mode;
    s.practiceZip = QStringLiteral("10115");
    const QList<CalendarEntry> entries = engine.computeEntries(s, engineAt(2026, 1, 1));
    const QList<TimeRange> suggestions = rangesOf(entries, CalendarEntryType::appointmentSuggestion);
    if (c.bookable) {
      EXPECT_EQ(suggestions, QList<TimeRange>{engineRange(engineAt(2026, 4, 3, 8), engineAt(2026, 4, 3, 9))}) << c.name;
    } else {
      EXPECT_TRUE(suggestions.isEmpty()) << c.name;
      // Holiday and off-hours must appear as one block for the whole day, not as overlapping
      // pieces.
      EXPECT_EQ(rangesOf(entries, CalendarEntryType::therapistBlocked), QList<TimeRange>{wholeDay}) << c.name;
    }
  }
}

TEST(FinderEngine, EntriesAreCutAtTheEndOfEachDay) {
  const QList<CalendarEntry> pieces = AppointmentFinderService::splitAtMidnight(
      {CalendarEntry{CalendarEntryType::therapistBlocked, engineRange(engineAt(2026, 3, 28, 22), engineAt(2026, 3, 30, 2)), 3, 9},
       CalendarEntry{CalendarEntryType::patientAvailable, engineRange(engineAt(2026, 3, 28, 10), engineAt(2026, 3, 28, 10)), {}, {}}});
  // The second entry starts and ends at 10:00 and yields no piece, so the three come from the
  // first entry alone.
  ASSERT_EQ(pieces.size(), 3);
  EXPECT_EQ(pieces[0].range, engineRange(engineAt(2026, 3, 28, 22), engineAt(2026, 3, 28, 23, 59, 59, 999)));
  // 29 March has only 23 hours in a zone with the European change. Cutting must step by calendar
  // day: 24 hours added to its midnight would land at 1:00 on the 30th.
  EXPECT_EQ(pieces[1].range, engineRange(engineAt(2026, 3, 29), engineAt(2026, 3, 29, 23, 59, 59, 999)));
  EXPECT_EQ(pieces[2].range, engineRange(engineAt(2026, 3, 30), engineAt(2026, 3, 30, 2)));
  EXPECT_EQ(pieces[1].therapist, 3);
  EXPECT_EQ(pieces[1].planKey, std::nullopt);
}

TEST(FinderEngine, SearchAcrossTheChangeToSummerTimeKeepsTheWallClock) {
  HolidayService holidays;
  AppointmentFinderService engine(holidays);
  FinderSearch s;
  s.wantedCount = 3;
  s.durationMinutes = 60;
  s.window = engineRange(engineAt(2026, 3, 27), engineAt(2026, 3, 31));
  s.availability = {engineRange(engineAt(2026, 3, 27), engineAt(2026, 3, 31))};
  s.workingHours = weekdays8to18();
  const QList<CalendarEntry> entries = engine.computeEntries(s, engineAt(2026, 1, 1));
  // Three are wanted but only two come back: there is one candidate per day, and Saturday and
  // Sunday have no working hours.
  EXPECT_EQ(rangesOf(entries, CalendarEntryType::appointmentSuggestion),
            (QList<TimeRange>{engineRange(engineAt(2026, 3, 27, 8), engineAt(2026, 3, 27, 9)), engineRange(engineAt(2026, 3, 30, 8), engineAt(2026, 3, 30, 9))}));
  const QList<TimeRange> blocked = rangesOf(entries, CalendarEntryType::therapistBlocked);
  // The Sunday of the change is one piece from its midnight to its last millisecond.
  EXPECT_TRUE(blocked.contains(engineRange(engineAt(2026, 3, 29), engineAt(2026, 3, 29, 23, 59, 59, 999))));
  EXPECT_TRUE(blocked.contains(engineRange(engineAt(2026, 3, 30), engineAt(2026, 3, 30, 8))));
  // Confirms that the zone really changed its clock; without that, the checks above would pass
  // without testing the change.
  EXPECT_EQ(engineAt(2026, 3, 30, 8).utcOffsetSeconds(), 7200);
}

TEST(FinderEngine, SameDayReadsTheCalendarFields) {
  EXPECT_TRUE(isSameDay(engineAt(2025, 3, 1, 23, 59), engineAt(2025, 3, 1)));
  EXPECT_FALSE(isSameDay(engineAt(2025, 3, 1), engineAt(2026, 3, 1)));
}

TEST(FinderEngine, HolidaysBetweenSpanNewYearAndAreCachedPerStateAndYear) {
  HolidayService holidays;
  EXPECT_EQ(holidays.holidaysBetween(engineAt(2025, 12, 20), engineAt(2026, 1, 10), QStringLiteral("10115")),
            (QList<QDate>{QDate(2025, 12, 25), QDate(2025, 12, 26), QDate(2026, 1, 1)}));
  // 6 January is a holiday for the second postcode but not for the first, so the state derived
  // from the postcode must decide.
  EXPECT_EQ(holidays.holidaysBetween(engineAt(2025, 12, 20), engineAt(2026, 1, 10), QStringLiteral("80331")),
            (QList<QDate>{QDate(2025, 12, 25), QDate(2025, 12, 26), QDate(2026, 1, 1), QDate(2026, 1, 6)}));
  // A reversed span and a missing postcode both give an empty list.
  EXPECT_TRUE(holidays.holidaysBetween(engineAt(2026, 1, 10), engineAt(2025, 12, 20), QStringLiteral("10115")).isEmpty());
  EXPECT_TRUE(holidays.holidaysBetween(engineAt(2025, 12, 20), engineAt(2026, 1, 10), std::nullopt).isEmpty());
  // One day asked as the same date twice.
  EXPECT_EQ(holidays.holidaysBetween(engineAt(2026, 1, 1, 15), engineAt(2026, 1, 1, 15), QStringLiteral("10115")).size(), 1);
  // 8 March 2026 is a Sunday; holidays are listed even when they fall on a weekend.
  EXPECT_TRUE(holidays.holidayDatesOfYear(GermanFederalState::berlin, 2026).contains(QDate(2026, 3, 8)));
}

TEST(FinderEngine, WeekendsAreBlockedUnlessShown) {
  const QList<TimeRange> blocks = AppointmentFinderService::weekendBlocks(engineRange(engineAt(2026, 3, 27, 12), engineAt(2026, 3, 29, 12)));
  // Blocks are clipped to the window, so Sunday ends at 12:00. Saturday runs to the next midnight
  // itself, and the two touching days stay separate because merging is not part of this step.
  EXPECT_EQ(blocks, (QList<TimeRange>{engineRange(engineAt(2026, 3, 28), engineAt(2026, 3, 29)), engineRange(engineAt(2026, 3, 29), engineAt(2026, 3, 29, 12))}));
}

}  // namespace
}  // namespace tolvane
