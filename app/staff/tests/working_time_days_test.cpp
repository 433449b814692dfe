// The hour computation of a day and of a month: appointments and their
// span, the break rule, the first unlock, holidays, absences, meetings,
// and entries made by hand.

#include "staff/worktime/WorkingTimeDays.h"

#include <gtest/gtest.h>

namespace tolvane::staff {
namespace {

// One id is shared by the plan rows, appointments, absences and meetings below, so everything a
// case combines belongs to the same therapist.
constexpr qint64 kTherapist = 7;
const QDate kMonday(2025, 3, 10);
// A Wednesday, so kMonday is a past day, kToday itself is still provisional, and 13 March serves
// as the future day.
const QDate kToday(2025, 3, 12);

// Weekday 0 is Monday, and no other weekday gets a row. A case dated on another day therefore runs
// without a plan, and an empty window list gives a therapist with no plan at all.
TherapistWithDetails plannedOnMonday(QList<std::pair<TimeOfDay, TimeOfDay>> windows) {
  TherapistWithDetails t;
  t.therapist.id = kTherapist;
  for (const auto& [from, to] : windows) {
    TherapistWorkingHours h;
    h.therapistId = kTherapist;
    h.weekday = 0;
    h.startTime = from;
    h.endTime = to;
    t.workingHours << h;
  }
  return t;
}

Appointment dayAppointment(QDate day, int sh, int sm, int eh, int em, const char* status = "planned") {
  Appointment a;
  a.therapistId = kTherapist;
  a.start = DateTime::local(day.year(), day.month(), day.day(), sh, sm);
  a.end = DateTime::local(day.year(), day.month(), day.day(), eh, em);
  a.status = QString::fromUtf8(status);
  return a;
}

WorkingTimeInputs inputs() {
  WorkingTimeInputs in;
  in.today = kToday;
  // Added on both sides of a home visit: 10:00 to 11:00 becomes 09:45 to 11:15, minutes 585 to
  // 675, so 90 minutes worked.
  in.slots.travelMinutes = 15;
  return in;
}

// Covers the day from midnight to 23:59. Without a status the absence counts as approved, which
// the vacation case relies on; the status "requested" credits nothing.
TherapistAbsence absentAllDay(QDate day, const char* reason, std::optional<QString> status = std::nullopt) {
  TherapistAbsence a;
  a.therapistId = kTherapist;
  a.startDate = DateTime::local(day.year(), day.month(), day.day());
  a.endDate = DateTime::local(day.year(), day.month(), day.day(), 23, 59);
  a.reason = QString::fromUtf8(reason);
  a.status = status;
  return a;
}

TEST(WorkingTimeDaysTest, TheComputationOfADay) {
  const TherapistWithDetails split = plannedOnMonday({{{8, 0}, {12, 0}}, {{13, 0}, {17, 0}}});
  const TherapistWithDetails full = plannedOnMonday({{{8, 0}, {17, 0}}});
  TherapistWithDetails vacation = full;
  vacation.absences << absentAllDay(kMonday, "Urlaub");
  TherapistWithDetails requested = full;
  requested.absences << absentAllDay(kMonday, "Urlaub", QStringLiteral("requested"));
  TherapistWithDetails unpaid = full;
  unpaid.absences << absentAllDay(kMonday, "Fortbildung unbezahlt");
  TherapistWithDetails meetings = full;
  // The first element spells out the pair type because the loop deduces its list type from it; the
  // second can then be a bare brace. With an appointment from 9:00 to 16:00, the 18:00 meeting
  // moves the end to 1140, while the one at 12:00 lies inside the span. That makes 600 minutes,
  // less a 45 minute break, so 555.
  for (const auto& [from, to] : {std::pair<TimeOfDay, TimeOfDay>{{18, 0}, {19, 0}}, {{12, 0}, {13, 0}}}) {
    TherapistMeeting m;
    m.therapistId = kTherapist;
    m.weekday = 0;
    m.startTime = from;
    m.endTime = to;
    meetings.meetings << m;
  }
  Appointment homeVisit = dayAppointment(kMonday, 10, 0, 11, 0);
  homeVisit.homeVisit = true;
  // Placed right before the 10:00 appointment of its case: if blockers counted, that day would
  // start at 540 instead of 600.
  Appointment blocker = dayAppointment(kMonday, 9, 0, 10, 0);
  blocker.blocker = true;
  // 07:40 is minute 460. It pulls the start of a day whose first appointment is at 8:00 forward,
  // giving 720 - 460 = 260 minutes. The 08:30 unlock comes after that appointment and leaves the
  // start at 480.
  const DateTime unlock0740 = DateTime::local(2025, 3, 10, 7, 40);
  const DateTime unlock0830 = DateTime::local(2025, 3, 10, 8, 30);

  // The rows below fill this struct by position, so a field inserted in the middle shifts the
  // values after it. New fields belong at the end with a default, which keeps the shorter rows
  // valid.
  struct Case {
    const char* what;
    TherapistWithDetails therapist;
    QList<Appointment> appointments;
    std::optional<DateTime> unlock = std::nullopt;
    bool holiday = false;
    QDate date = kMonday;
    // expected
    std::optional<int> start, end;
    int breakMinutes = 0, worked = 0;
    WorkingTimeSource source = WorkingTimeSource::appointments;
    // Expected only where the unlock really set the start; a later unlock, or one on a day without
    // appointments, leaves it empty.
    std::optional<int> unlockMinute = std::nullopt;
  };
  // The break depends on the length of the span: 360 minutes need none, 540 need 30, and 570 need
  // 45. A gap in the plan inside the span is the break itself: 480 to 900 is 420 minutes, less the
  // hour from 12:00 to 13:00 gives 360, with nothing further deducted. Credited holidays and
  // vacations skip the rule, so the plan from 8:00 to 17:00 counts its full 540.
  const QList<Case> cases = {
      {"a planned gap of 60 inside the span", split, {dayAppointment(kMonday, 8, 0, 9, 0), dayAppointment(kMonday, 14, 0, 15, 0)}, {}, false,
       kMonday, 480, 900, 60, 360},
      {"570 minutes without gap", full, {dayAppointment(kMonday, 8, 0, 17, 30)}, {}, false, kMonday, 480, 1050, 45, 525},
      {"exactly 360 minutes", full, {dayAppointment(kMonday, 8, 0, 14, 0)}, {}, false, kMonday, 480, 840, 0, 360},
      {"exactly 540 minutes", full, {dayAppointment(kMonday, 8, 0, 17, 0)}, {}, false, kMonday, 480, 1020, 30, 510},
      {"unlock before the first appointment", full, {dayAppointment(kMonday, 8, 0, 12, 0)}, unlock0740, false, kMonday, 460, 720, 0,
       260, WorkingTimeSource::appointments, 460},
      {"unlock after the first appointment", full, {dayAppointment(kMonday, 8, 0, 12, 0)}, unlock0830, false, kMonday, 480, 720, 0,
       240},
      {"unlock without appointments", full, {}, unlock0740, false, kMonday, std::nullopt, std::nullopt, 0, 0,
       WorkingTimeSource::none},
      {"cancelled, requested, blocker and deleted add nothing; late cancellation and no-show count", full,
       {dayAppointment(kMonday, 7, 0, 8, 0, "canceledByPatient"), dayAppointment(kMonday, 7, 0, 8, 0, "canceledByOffice"),
        dayAppointment(kMonday, 7, 0, 8, 0, "requested"), blocker, dayAppointment(kMonday, 10, 0, 11, 0, "canceledLate"),
        dayAppointment(kMonday, 11, 0, 12, 0, "didNotShowUp")},
       {}, false, kMonday, 600, 720, 0, 120},
      {"a home visit with its travel time", full, {homeVisit}, {}, false, kMonday, 585, 675, 0, 90},
      {"a holiday on a planned day", full, {}, {}, true, kMonday, 480, 1020, 0, 540, WorkingTimeSource::holiday},
      {"a holiday without plan", plannedOnMonday({}), {}, {}, true, kMonday, std::nullopt, std::nullopt, 0, 0,
       WorkingTimeSource::none},
      {"an approved vacation", vacation, {}, {}, false, kMonday, 480, 1020, 0, 540, WorkingTimeSource::vacation},
      {"a requested vacation", requested, {}, {}, false, kMonday, std::nullopt, std::nullopt, 0, 0,
       WorkingTimeSource::none},
      {"unpaid training", unpaid, {}, {}, false, kMonday, std::nullopt, std::nullopt, 0, 0, WorkingTimeSource::none},
      {"a meeting after the plan extends the span, one inside adds nothing", meetings, {dayAppointment(kMonday, 9, 0, 16, 0)}, {},
       false, kMonday, 540, 1140, 45, 555},
      {"tomorrow shows the plan only", full, {dayAppointment(QDate(2025, 3, 13), 8, 0, 9, 0)}, {}, false, QDate(2025, 3, 13),
       std::nullopt, std::nullopt, 0, 0, WorkingTimeSource::none},
  };
  for (const Case& c : cases) {
    const WorkingTimeDay d = computeWorkingTimeDay(c.appointments, c.date, c.therapist, c.unlock, c.holiday, inputs());
    // The case text is the only hint to the failing row, since all rows share these lines. EXPECT
    // keeps the loop going, so one run reports every mismatch.
    EXPECT_EQ(d.startMinute, c.start) << c.what;
    EXPECT_EQ(d.endMinute, c.end) << c.what;
    EXPECT_EQ(d.breakMinutes, c.breakMinutes) << c.what;
    EXPECT_EQ(d.workedMinutes, c.worked) << c.what;
    EXPECT_EQ(d.source, c.source) << c.what;
    EXPECT_EQ(d.unlockMinute, c.unlockMinute) << c.what;
    EXPECT_FALSE(d.isManual) << c.what;
  }
  // Thursday 13 March has no plan: no planned minutes there; today is provisional.
  EXPECT_TRUE(computeWorkingTimeDay({}, kToday, full, std::nullopt, false, inputs()).isProvisional);
}

// A public holiday is one whenever the therapist was entered in the
// program: a practice that starts on 2 January credits New Year's Day's
// plan to its staff and marks the day, and the month's list says the same.
TEST(WorkingTimeDaysTest, AHolidayCreditsThePlanWhenEverTheTherapistWasCreated) {
  // Two times after the holiday, one on its evening, one from the week before, and none: the
  // credit must not depend on which side of the day the creation falls.
  const QList<std::optional<DateTime>> created = {DateTime::local(2025, 3, 14, 9, 0), DateTime::local(2025, 3, 11, 0, 5),
                                                  DateTime::local(2025, 3, 10, 20, 0), DateTime::local(2025, 3, 3, 8, 0),
                                                  std::nullopt};
  for (const std::optional<DateTime>& at : created) {
    const std::string what = at ? at->toString().toStdString() : std::string("no creation time known");
    TherapistWithDetails t = plannedOnMonday({{{8, 0}, {17, 0}}});
    t.therapist.createdAt = at;
    const WorkingTimeDay d = computeWorkingTimeDay({}, kMonday, t, std::nullopt, true, inputs());
    EXPECT_EQ(d.source, WorkingTimeSource::holiday) << what;
    EXPECT_EQ(d.workedMinutes, 540) << what;
    EXPECT_TRUE(d.isHoliday) << what;
    // Any date of the month selects it. The list starts at the 1st, so a day sits at index day -
    // 1, here 9.
    const QList<WorkingTimeDay> month = buildMonthDays(kMonday, t, {}, {}, {}, {kMonday}, inputs());
    EXPECT_EQ(month[kMonday.day() - 1].source, WorkingTimeSource::holiday) << what;
    EXPECT_TRUE(month[kMonday.day() - 1].isHoliday) << what;
  }
}

TEST(WorkingTimeDaysTest, EntriesMadeByHandReplaceTheComputedDay) {
  const TherapistWithDetails full = plannedOnMonday({{{8, 0}, {16, 0}}});
  const auto entry = [](const char* kind, std::optional<TimeOfDay> from, std::optional<TimeOfDay> to, int pause = 0) {
    WorkingTimeEntry e;
    e.kind = QString::fromUtf8(kind);
    e.startTime = from;
    e.endTime = to;
    e.breakMinutes = pause;
    return e;
  };
  // Every month built here also holds an appointment from 8:00 to 12:00, which would compute to
  // 240 minutes. A result that ignores the entry therefore shows up. No therapist stands for a
  // receptionist.
  const auto dayOf = [&](const std::optional<TherapistWithDetails>& who, const WorkingTimeEntry& e) {
    const QList<WorkingTimeDay> month = buildMonthDays(kMonday, who, {dayAppointment(kMonday, 8, 0, 12, 0)},
                                                       {{kMonday, e}}, {}, {}, inputs());
    return month.at(kMonday.day() - 1);
  };
  const WorkingTimeDay work = dayOf(full, entry("work", TimeOfDay{9, 0}, TimeOfDay{17, 0}, 30));
  // 9:00 to 17:00 is 480 minutes, less the 30 entered by hand.
  EXPECT_EQ(work.workedMinutes, 450);
  EXPECT_EQ(work.source, WorkingTimeSource::manual);
  EXPECT_TRUE(work.isManual);
  EXPECT_EQ(formatMinutesAsHours(work.workedMinutes), QStringLiteral("7:30"));
  // An end before the start gives zero, neither a negative value nor a shift running past
  // midnight.
  EXPECT_EQ(dayOf(full, entry("work", TimeOfDay{17, 0}, TimeOfDay{9, 0})).workedMinutes, 0);
  const WorkingTimeDay off = dayOf(full, entry("off", std::nullopt, std::nullopt));
  EXPECT_EQ(off.workedMinutes, 0);
  EXPECT_EQ(off.source, WorkingTimeSource::manual);
  // A therapist's sickness without times counts the plan it covers (and the appointment held anyway).
  const WorkingTimeDay sick = dayOf(full, entry("sickness", std::nullopt, std::nullopt));
  // The plan from 8:00 to 16:00 gives 480. The appointment lies inside it and is not counted a
  // second time.
  EXPECT_EQ(sick.workedMinutes, 480);
  // The source names the kind of absence, so only isManual tells that the day was entered by hand.
  EXPECT_EQ(sick.source, WorkingTimeSource::sickness);
  EXPECT_TRUE(sick.isManual);
  // A receptionist's vacation: nothing planned, or the times given.
  EXPECT_EQ(dayOf(std::nullopt, entry("vacation", std::nullopt, std::nullopt)).workedMinutes, 0);
  EXPECT_EQ(dayOf(std::nullopt, entry("vacation", TimeOfDay{8, 0}, TimeOfDay{12, 0})).workedMinutes, 240);
  EXPECT_EQ(buildMonthDays(kMonday, std::nullopt, {}, {}, {}, {}, inputs()).size(), 31);
}

TEST(WorkingTimeDaysTest, RangesHoursTextsAndTheUnlockLine) {
  // The input is unsorted on purpose: 480 to 600 touches 600 to 700 and joins it, 650 to 720
  // overlaps and extends the end, and the empty range at 900 disappears.
  EXPECT_EQ(mergeRanges({{600, 700}, {480, 600}, {900, 900}, {650, 720}}), (QList<MinuteRange>{{480, 720}}));
  EXPECT_EQ(plannedGaps({{780, 1020}, {480, 720}}), (QList<MinuteRange>{MinuteRange{720, 780}}));
  // Overlapping time counts once: the lengths 240 and 180 add up to 420, but together they cover
  // only 480 to 780.
  EXPECT_EQ(totalMinutes({{480, 720}, {600, 780}}), 300);
  // The sign is the typographic minus U+2212, not a hyphen, and hours and minutes come from the
  // absolute value: 65 is 1:05.
  EXPECT_EQ(formatMinutesAsHours(-65), QString::fromUtf8("\u22121:05"));
  EXPECT_EQ(formatMinutesAsHours(1350), QStringLiteral("22:30"));
  WorkingTimeDay d;
  d.unlockMinute = 460;
  d.appointmentSpanStart = 480;
  EXPECT_EQ(unlockDescription(d), QStringLiteral("Beginn ab PIN-Anmeldung 07:40, erster Termin 08:00"));
  // Both minutes are still set, so the manual flag alone suppresses the line: the start of such a
  // day does not come from the unlock.
  d.isManual = true;
  EXPECT_FALSE(unlockDescription(d).has_value());
}

}  // namespace
}  // namespace tolvane::staff
