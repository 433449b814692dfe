// The operations tab's figures over small fixtures, with "now" fixed
// (Europe/Berlin, so that the clock change of 29 March 2026 is in play).

#include "statistics/OperationsStatistics.h"

#include "model/Patient.h"

#include <gtest/gtest.h>

namespace tolvane::statistics {
namespace {

// A Sunday and the 31st of its month. Both matter below: weeks start on the Monday before, and
// counting months back can reach a month without a 31st.
const DateTime kNow = DateTime::local(2026, 5, 31, 15, 30);

// By default a planned appointment of patient 1 with therapist 1, without prescription or units.
// The patient record carries nothing but its id.
Shared<AppointmentWithDetails> appt(qint64 id, const DateTime& start, const DateTime& end, const char* status = "planned",
                                    qint64 patientId = 1, std::optional<qint64> prescriptionId = std::nullopt,
                                    std::optional<qint64> units = std::nullopt, qint64 therapistId = 1) {
  auto a = std::make_shared<AppointmentWithDetails>();
  a->appointment.edit().id = id;
  a->appointment.edit().start = start;
  a->appointment.edit().end = end;
  a->appointment.edit().status = QString::fromLatin1(status);
  a->appointment.edit().patientId = patientId;
  a->appointment.edit().prescriptionId = prescriptionId;
  a->appointment.edit().units = units;
  a->appointment.edit().therapistId = therapistId;
  auto p = std::make_shared<Patient>();
  p->id = patientId;
  a->patient = p;
  return a;
}

// Monday 2026-05-18.
DateTime mon(int hour, int minute = 0) { return DateTime::local(2026, 5, 18, hour, minute); }

// The first index is the weekday, with Monday as 0, and the second is the hour less startHour.
// With a start at 7, columns 2 and 3 are the hours 9 and 10, and the assertion on startHour guards
// that reading. An appointment that ends exactly at 10:00 does not touch hour 10, and one that
// leaves less than a whole minute there is not counted in it either.
TEST(PeakHours, AnAppointmentCountsOnceInEveryHourItTouches) {
  struct Case {
    DateTime start;
    DateTime end;
    QList<int> minutesAt9to10;  // hours 9 and 10 of Monday
    QList<int> countsAt9to10;
  } cases[] = {
      {mon(9, 30), mon(10, 15), {30, 15}, {1, 1}},
      {mon(9, 0), mon(10, 0), {60, 0}, {1, 0}},
      {mon(9, 59), mon(10).addSeconds(59), {1, 0}, {1, 0}},  // 59 s in hour 10 are cut
  };
  for (const Case& c : cases) {
    const PeakHoursData data = peakHoursData({appt(1, c.start, c.end)}, std::nullopt);
    ASSERT_EQ(data.startHour, 7);
    EXPECT_EQ((QList<int>{data.minutes[0][2], data.minutes[0][3]}), c.minutesAt9to10);
    EXPECT_EQ((QList<int>{data.appointmentCounts[0][2], data.appointmentCounts[0][3]}), c.countsAt9to10);
  }
}

// The grid never shrinks below 7 to 20 o'clock and Monday to Friday; appointments outside only
// widen it. An appointment from 8 to 16 fills each hour it covers, so the largest slot holds 60
// minutes.
TEST(PeakHours, HoursAndDayColumnsGrowWithTheAppointments) {
  const PeakHoursData weekdays = peakHoursData({appt(1, mon(8), mon(16))}, std::nullopt);
  EXPECT_EQ(weekdays.startHour, 7);
  EXPECT_EQ(weekdays.endHour, 20);
  EXPECT_EQ(weekdays.dayCount, 5);
  EXPECT_EQ(weekdays.maxMinutes, 60);

  const DateTime sunday = DateTime::local(2026, 5, 24, 6);
  // The Sunday appointment from 6 to 7 pulls the start to 6 and opens the weekend columns, and the
  // Monday one from 21 to 22 moves the end to 22. Column numbers shift along with the start, so
  // hour 6 is now column 0.
  const PeakHoursData withSunday =
      peakHoursData({appt(1, mon(8), mon(9)), appt(2, sunday, sunday.addSeconds(3600)),
                     appt(3, mon(21), mon(22)), appt(4, DateTime::local(2025, 1, 1, 9), DateTime::local(2025, 1, 1, 10))},
                    DateTime::local(2026, 1, 1));
  EXPECT_EQ(withSunday.startHour, 6);
  EXPECT_EQ(withSunday.endHour, 22);
  EXPECT_EQ(withSunday.dayCount, 7);
  EXPECT_EQ(withSunday.minutes[6][0], 60);
  // The appointment before the range start counts nowhere (a Thursday at 9).
  EXPECT_EQ(withSunday.minutes[3][9 - 6], 0);
}

TEST(PeakHours, AcrossTheSpringClockChangeTheSlotsAreWallClockHours) {
  // 29 March 2026: 02:00 becomes 03:00. 01:30 to 03:30 is one real hour.
  const DateTime start = DateTime::local(2026, 3, 29, 1, 30);
  // 01:30 is still UTC+1 and 03:30 already UTC+2, which makes 00:30 to 01:30 in UTC. Subtracting
  // the wall-clock times would give two hours.
  const DateTime end = DateTime::local(2026, 3, 29, 3, 30);
  const PeakHoursData data = peakHoursData({appt(1, start, end)}, std::nullopt);
  ASSERT_EQ(data.startHour, 1);
  ASSERT_EQ(data.dayCount, 7);
  EXPECT_EQ(data.minutes[6][0], 30);  // hour 1
  EXPECT_EQ(data.minutes[6][2], 30);  // hour 3
  // The sum over the whole Sunday shows that no minutes land in the hour 2 that does not exist: 30
  // before the change and 30 after it are everything.
  int total = 0;
  for (int m : data.minutes[6]) total += m;
  EXPECT_EQ(total, 60);
}

// A prescription is classed by its booked units against the number prescribed. One that is not
// used up but had a recent appointment is still running and enters no class, so its 80 % must not
// show in the average either.
TEST(PrescriptionUse, RunningOnesWaitAndFinishedOnesAreClassed) {
  const DateTime longAgo = DateTime::local(2026, 1, 10, 9);
  const DateTime recent = DateTime::local(2026, 5, 20, 9);
  auto prescription = [](qint64 id, std::optional<qint64> n, const DateTime& date, const char* type = nullptr) {
    Prescription p;
    p.id = id;
    p.numberOfAppointments = n;
    p.date = date;
    if (type) p.type = QString::fromLatin1(type);
    return p;
  };
  // Two lists are needed: the active appointments give the units used, while the full list also
  // holds cancelled ones. Only the full list can tell a prescription whose appointments were all
  // cancelled from one that never had an appointment.
  AppointmentRefs active;
  // 1: ten units, four completed appointments of two units, the last one recent: still running.
  for (int i = 0; i < 4; ++i) active << appt(10 + i, recent.addDays(i), recent.addDays(i).addSeconds(1800), "completed", 1, 1, 2);
  // 2: the same long ago: partly used, 80 %.
  for (int i = 0; i < 4; ++i) active << appt(20 + i, longAgo.addDays(i), longAgo.addDays(i).addSeconds(1800), "completed", 1, 2, 2);
  // 3: six units asked, one appointment of units 6 → 4 booked, one with no units → 1: 5 of 5, fully used.
  active << appt(30, longAgo, longAgo.addSeconds(1800), "completed", 1, 3, 6)
         << appt(31, longAgo.addDays(1), longAgo.addDays(1).addSeconds(1800), "planned", 1, 3);
  AppointmentRefs all = active;
  // 4: only cancelled appointments, long ago: not used.
  all << appt(40, longAgo, longAgo.addSeconds(1800), "canceledByPatient", 1, 4);
  // Prescriptions 5 to 8 all lack appointments, yet only 5 may count as such. Number 6 prescribes
  // zero units, 7 is left out for its type despite the spaces around the word, and 8 is dated
  // before the range. Any of them let through would raise withoutAppointments above 1.
  const QList<Prescription> prescriptions = {
      prescription(1, 10, longAgo), prescription(2, 10, longAgo), prescription(3, 5, longAgo),
      prescription(4, 3, longAgo),  prescription(5, 3, longAgo),  // 5: no appointments at all
      prescription(6, 0, longAgo),  prescription(7, 3, longAgo, " Orphan "),
      prescription(8, 3, DateTime::local(2025, 1, 1))};  // before the range
  const PrescriptionUtilizationSummary s =
      prescriptionUtilization(active, all, prescriptions, DateTime::local(2025, 6, 1), kNow);
  EXPECT_EQ(s.fullyUsed, 1);
  EXPECT_EQ(s.partlyUsed, 1);
  EXPECT_EQ(s.notUsed, 1);
  EXPECT_EQ(s.withoutAppointments, 1);
  // The average runs over the three classed prescriptions, numbers 3, 2 and 4, and gives 60. The
  // unused one pulls it down as 0 %, while the one without appointments is not part of the
  // divisor.
  EXPECT_DOUBLE_EQ(s.averagePercent, (100.0 + 80.0 + 0.0) / 3);
}

// The summary holds the number waiting, those among them with high urgency, and the average days
// waited so far. An entry of one day made at 8:00 still waits that afternoon and is gone a day
// later. With nobody waiting the average is absent, not 0.
TEST(Waitlist, WaitingUntilTheLastDayAndDaysCut) {
  auto entry = [](const DateTime& created, qint64 days, const char* urgency = "normal") {
    WaitlistEntry e;
    e.createdAt = created;
    e.durationDays = days;
    e.urgency = QString::fromLatin1(urgency);
    return e;
  };
  const DateTime today = DateTime::local(2026, 5, 31, 8);
  EXPECT_EQ(waitlistStatistics({entry(today, 1)}, kNow), (WaitlistSummary{1, 0, 0}));
  EXPECT_EQ(waitlistStatistics({entry(today, 1)}, kNow.addDays(1)), (WaitlistSummary{0, 0, std::nullopt}));
  // 10 days 7.5 h and 3 days: (10 + 3) / 2 = 6.5 → 7.
  EXPECT_EQ(waitlistStatistics({entry(DateTime::local(2026, 5, 21, 8), 30, "high"), entry(DateTime::local(2026, 5, 28, 9), 14),
                                entry(DateTime::local(2026, 1, 1), 14, "high")},
                               kNow),
            (WaitlistSummary{2, 1, 7}));
}

TEST(NewPatients, CountedByTheirFirstActiveAppointment) {
  const AppointmentRefs active = {
      appt(1, DateTime::local(2026, 5, 10, 9), DateTime::local(2026, 5, 10, 10), "planned", 1),
      appt(2, DateTime::local(2025, 3, 10, 9), DateTime::local(2025, 3, 10, 10), "planned", 1),  // patient 1 is old
      appt(3, DateTime::local(2026, 5, 20, 9), DateTime::local(2026, 5, 20, 10), "planned", 2),
      appt(4, DateTime::local(2026, 6, 20, 9), DateTime::local(2026, 6, 20, 10), "planned", 3),  // in the future
      appt(5, DateTime::local(2025, 6, 2, 9), DateTime::local(2025, 6, 2, 10), "planned", 4)};
  // The map keeps the earliest start per patient, whatever the order of the list: patient 1
  // appears with May 2026 first, but March 2025 wins. Both figures below read this map, so they
  // agree on who is new.
  const auto first = firstAppointmentByPatientId(active);
  EXPECT_EQ(first.value(1), DateTime::local(2025, 3, 10, 9));
  // Only patient 2 counts. Patient 1 began in 2025, patient 3 starts after now, and patient 4
  // began almost a year ago.
  EXPECT_EQ(newPatientsLast30Days(first, kNow), 1);
  // Twelve calendar months including the current one, oldest first, so from May 2026 the list
  // starts at June 2025. Patient 4 falls into that first month; patient 1 began before it and
  // appears nowhere, not even in May 2026 with the later appointment.
  const QList<MonthCount> months = newPatientsPerMonth(first, kNow);
  ASSERT_EQ(months.size(), 12);
  EXPECT_EQ(months.first(), (MonthCount{1, "06/25"}));
  EXPECT_EQ(months.last(), (MonthCount{1, "05/26"}));
}

TEST(AppointmentStatuses, PlannedAndEndedReadsCompleted) {
  // Appointment 1 is stored as planned but ended on 18 May, so it joins number 6 as completed.
  // Number 2 runs from 15:20 to 15:40 around now and therefore still reads planned. Number 7 lies
  // before the range start.
  const AppointmentRefs all = {appt(1, mon(9), mon(10), "planned"), appt(2, kNow.addSeconds(-600), kNow.addSeconds(600)),
                               appt(3, mon(9), mon(10), "didNotShowUp"), appt(4, mon(9), mon(10), "canceledLate"),
                               appt(5, mon(9), mon(10), "requested"), appt(6, mon(9), mon(10), "completed"),
                               appt(7, DateTime::local(2024, 1, 1), DateTime::local(2024, 1, 1, 1), "completed")};
  QList<int> counts;
  for (const StatusCount& c : appointmentStatusCounts(all, DateTime::local(2026, 1, 1), kNow)) counts << c.count;
  EXPECT_EQ(counts, (QList<int>{2, 1, 0, 0, 1}));
}

// Without a status argument the record keeps its default, which the cases below treat as blocking
// time.
TherapistAbsence absence(const DateTime& start, const DateTime& end, const char* status = nullptr) {
  TherapistAbsence a;
  a.startDate = start;
  a.endDate = end;
  if (status) a.status = QString::fromLatin1(status);
  return a;
}

// The window is Monday 8:00 to 12:00. Absences from 9 to 11 and from 10 to 12 give 9 to 12, or 180
// minutes; adding them up separately would count the shared hour twice and give 240. An absence
// whose start and end are the same midnight means that whole day, so it fills all 240 minutes of
// the window instead of none.
TEST(Absences, MergedClippedAndCutToWholeMinutes) {
  struct Case {
    const char* name;
    QList<TherapistAbsence> absences;
    qint64 minutes;
  } cases[] = {
      {"overlapping ones merge", {absence(mon(9), mon(11)), absence(mon(10), mon(12))}, 180},
      {"clipped to the window", {absence(mon(6), mon(9, 30))}, 90},
      {"touching ones merge", {absence(mon(9), mon(10)), absence(mon(10), mon(10, 30))}, 90},
      {"a whole day to 00:00", {absence(DateTime::local(2026, 5, 18), DateTime::local(2026, 5, 18))}, 240},
      {"requested ones do not block", {absence(mon(9), mon(12), "requested")}, 0},
      {"seconds are cut", {absence(mon(9), mon(9, 1).addSeconds(59))}, 1},
  };
  for (const Case& c : cases) EXPECT_EQ(absenceMinutesWithin(c.absences, mon(8), mon(12)), c.minutes) << c.name;
}

// Each tuple is weekday (Monday is 0), week index within the rotation, first hour and last hour.
// Without a rotation the tests use week index 0. The anchor marks a week with index 0, so in a
// two-week rotation the weeks of 4 May and 18 May have index 0 and the week of 11 May has index 1.
TherapistWithDetails therapist(qint64 id, QList<std::tuple<int, int, int, int>> hours, std::optional<qint64> rotation = {}) {
  TherapistWithDetails t;
  t.therapist.id = id;
  t.therapist.firstName = QStringLiteral("T%1").arg(id);
  t.therapist.rotationWeeks = rotation;
  t.therapist.rotationAnchorDate = DateTime::local(2026, 5, 4);  // a Monday
  for (const auto& [weekday, week, from, to] : hours) {
    TherapistWorkingHours h;
    h.therapistId = id;
    h.weekday = weekday;
    h.weekIndex = week;
    h.startTime = TimeOfDay{from, 0};
    h.endTime = TimeOfDay{to, 0};
    t.workingHours << h;
  }
  return t;
}

TEST(TherapistUtilisation, WorkingWindowsLessHolidaysAndAbsences) {
  // The week of Monday 18 May 2026 up to Friday 22 May 17:00; the range
  // start lies in it, so the twelve months never cut.
  const DateTime now = DateTime::local(2026, 5, 22, 17);
  const DateTime from = DateTime::local(2026, 5, 18);
  // 1: Monday to Friday 8–12 and 13–17; Wednesday a holiday; an absence on
  // Tuesday 11:00–14:00 takes 1 h off each window.
  TherapistWithDetails one = therapist(1, {});
  // Borrows the helper only for its working hours and appends them, which gives five days of two
  // four-hour windows, 480 minutes a day.
  for (int weekday = 0; weekday < 5; ++weekday)
    one.workingHours << therapist(1, {{weekday, 0, 8, 12}, {weekday, 0, 13, 17}}).workingHours;
  // The absence spans the lunch break, but only time inside a working window may be taken off: 11
  // to 12 and 13 to 14, so 120 minutes and not 180.
  one.absences << absence(DateTime::local(2026, 5, 19, 11), DateTime::local(2026, 5, 19, 14));
  // 2: Mondays only in week 1 of a two-week rotation anchored on 4 May: the
  // week of 18 May is week 0, so no time at all.
  const TherapistWithDetails two = therapist(2, {{0, 1, 8, 16}}, 2);
  // 3: Mondays in week 0: 8 h.
  const TherapistWithDetails three = therapist(3, {{0, 0, 8, 16}}, 2);
  // The first books 90 minutes for therapist 1, the second 240 for therapist 3. The third lies
  // before the range start and must not add its hour to therapist 1.
  const AppointmentRefs active = {appt(1, DateTime::local(2026, 5, 18, 9), DateTime::local(2026, 5, 18, 10, 30)),
                                  appt(2, DateTime::local(2026, 5, 18, 9), DateTime::local(2026, 5, 18, 13), "planned", 1,
                                       std::nullopt, std::nullopt, 3),
                                  appt(3, DateTime::local(2026, 5, 10, 9), DateTime::local(2026, 5, 10, 10))};
  const QList<TherapistUtilization> rows = therapistUtilizations(
      {one, two, three}, active, {QDate(2026, 5, 20)}, SchedulingMode::fixed, from, now);
  // Therapist 2 has no available time in the range and gets no row, so no share is ever worked out
  // against zero. Therapist 3 leads with 240 of 480 minutes, 50 %, ahead of therapist 1 with 90 of
  // 1800, 5 %, although passed in last.
  ASSERT_EQ(rows.size(), 2);
  EXPECT_EQ(rows[0].therapist.id, 3);
  EXPECT_EQ(rows[0].availableMinutes, 480);
  EXPECT_EQ(rows[0].bookedMinutes, 240);
  EXPECT_EQ(rows[1].therapist.id, 1);
  EXPECT_EQ(rows[1].availableMinutes, 4 * 480 - 120);
  EXPECT_EQ(rows[1].bookedMinutes, 90);
}

TEST(TherapistUtilisation, TheWholeRangeCoversOnlyTwelveMonths) {
  // Twelve months back from 31 May 2026 15:30 is 31 May 2025 00:00: the
  // Mondays from 2 June 2025 to 25 May 2026 are 52.
  const TherapistWithDetails mondays = therapist(1, {{0, 0, 8, 16}});
  const auto rows = therapistUtilizations({mondays}, {}, {}, SchedulingMode::fixed, std::nullopt, kNow);
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].availableMinutes, 52 * 480);
  // A start in 2020 gives the same 52 Mondays as no start at all: the twelve-month limit applies
  // to a given start too.
  const auto longRange =
      therapistUtilizations({mondays}, {}, {}, SchedulingMode::fixed, DateTime::local(2020, 1, 1), kNow);
  EXPECT_EQ(longRange[0].availableMinutes, 52 * 480);
  // A range that starts at its own end holds no working time, so the therapist drops out and the
  // list is empty.
  EXPECT_TRUE(therapistUtilizations({mondays}, {}, {}, SchedulingMode::fixed, kNow, kNow).isEmpty());
}

TEST(TherapistUtilisation, WindowsAreWallClockTimesAcrossTheClockChange) {
  // 00:00–06:00 every day; on 29 March 2026 that span is five real hours.
  TherapistWithDetails daily = therapist(1, {});
  for (int weekday = 0; weekday < 7; ++weekday) daily.workingHours << therapist(1, {{weekday, 0, 0, 6}}).workingHours;
  // The range ends at midnight before Monday 30 March, so it holds just two windows. Saturday has
  // its full 360 minutes; Sunday loses the hour from 2 to 3 and has 300.
  const auto rows = therapistUtilizations({daily}, {}, {}, SchedulingMode::fixed, DateTime::local(2026, 3, 28),
                                          DateTime::local(2026, 3, 30));
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].availableMinutes, 360 + 300);
}

// The start is moved back to a Monday so that the first week is whole, while the end is left where
// it falls. The span also reaches into the future: 30 days ahead for the 30-day range, three
// months ahead for the whole one.
TEST(WeeklyUtilisation, TheSpanFollowsTheRange) {
  // 31 May 2026 (a Sunday): 30 days back is 1 May, a Friday of the week of
  // 27 April; twelve months back is 31 May 2025, a Saturday of the week of
  // 26 May 2025.
  const auto thirty = weeklyUtilizationSpan(StatisticsTimeRange::last30Days, kNow);
  EXPECT_EQ(thirty.first, DateTime::local(2026, 4, 27));
  EXPECT_EQ(thirty.second, DateTime::local(2026, 6, 30));
  const auto all = weeklyUtilizationSpan(std::nullopt, kNow);
  EXPECT_EQ(all.first, DateTime::local(2025, 5, 26));
  EXPECT_EQ(all.second, DateTime::local(2026, 8, 31));
  // February has no 31st, so three months back is 28 February 2026, a Saturday, and its week
  // starts on the 23rd. Running over into March would give 2 March instead.
  EXPECT_EQ(weeklyUtilizationSpan(StatisticsTimeRange::last3Months, kNow).first, DateTime::local(2026, 2, 23));
}

TEST(WeeklyUtilisation, WeeksOfWorkingTimeLessHolidaysAgainstBookedMinutes) {
  // Mondays and Tuesdays 8–12; Tuesday 26 May is a holiday. A future
  // appointment counts as booked; a week beyond the working time reads
  // above 100 %.
  const TherapistWithDetails t = therapist(1, {{0, 0, 8, 12}, {1, 0, 8, 12}});
  const AppointmentRefs active = {
      appt(1, DateTime::local(2026, 5, 18, 9), DateTime::local(2026, 5, 18, 11)),
      appt(2, DateTime::local(2026, 5, 25, 8), DateTime::local(2026, 5, 25, 13)),
      appt(3, DateTime::local(2026, 6, 2, 8), DateTime::local(2026, 6, 2, 9)),
  };
  const auto points = weeklyUtilizationPoints({t}, active, {QDate(2026, 5, 26)}, SchedulingMode::fixed,
                                              StatisticsTimeRange::last30Days, kNow);
  ASSERT_GE(points.size(), 6);
  // Looks a week up by its Monday, so the checks do not depend on where the span starts. A missing
  // week is reported with its date, and the empty point returned lets the remaining checks run.
  const auto week = [&points](const QDate& monday) {
    for (const WeeklyUtilizationPoint& p : points)
      if (p.weekStart == DateTime::local(monday.year(), monday.month(), monday.day())) return p;
    ADD_FAILURE() << monday.toString(Qt::ISODate).toStdString();
    return WeeklyUtilizationPoint{};
  };
  EXPECT_EQ(week(QDate(2026, 5, 18)).availableMinutes, 480);
  EXPECT_EQ(week(QDate(2026, 5, 18)).bookedMinutes, 120);
  EXPECT_DOUBLE_EQ(week(QDate(2026, 5, 18)).percent, 25);
  EXPECT_EQ(week(QDate(2026, 5, 25)).availableMinutes, 240);
  // The holiday leaves only Monday's 240 minutes, and the booking from 8 to 13 counts with all its
  // 300, including the hour after working time: 300 / 240 is 125 %. The percentage is not capped,
  // so a chart of it needs room above 100.
  EXPECT_DOUBLE_EQ(week(QDate(2026, 5, 25)).percent, 125);
  EXPECT_EQ(week(QDate(2026, 6, 1)).bookedMinutes, 60);
  // The last week ends at the span's end, 30 June 00:00: its Monday 29 June
  // still counts, its Tuesday 30 June not.
  EXPECT_EQ(points.last().weekStart, DateTime::local(2026, 6, 29));
  EXPECT_EQ(points.last().availableMinutes, 240);
}

// For the whole range the weeks before the first booking are dropped, so a practice that started
// recently does not begin with a year of empty weeks.
TEST(WeeklyUtilisation, TheWholeRangeStartsAtTheFirstBookedWeek) {
  const TherapistWithDetails t = therapist(1, {{0, 0, 8, 12}});
  const AppointmentRefs active = {appt(1, DateTime::local(2026, 5, 18, 9), DateTime::local(2026, 5, 18, 10))};
  const auto points = weeklyUtilizationPoints({t}, active, {}, SchedulingMode::fixed, std::nullopt, kNow);
  ASSERT_FALSE(points.isEmpty());
  EXPECT_EQ(points.first().weekStart, DateTime::local(2026, 5, 18));
  // The span ends on Monday 31 August at 00:00, and the week that begins at that very moment still
  // gets a point.
  EXPECT_EQ(points.last().weekStart, DateTime::local(2026, 8, 31));
  // Without a booking every week stays.
  EXPECT_EQ(weeklyUtilizationPoints({t}, {}, {}, SchedulingMode::fixed, std::nullopt, kNow).first().weekStart,
            DateTime::local(2025, 5, 26));
}

}  // namespace
}  // namespace tolvane::statistics
