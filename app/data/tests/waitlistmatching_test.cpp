/*
 * Checks how waitlist entries are matched to free therapist time, from arithmetic on minute ranges
 * up to the search over whole days. Times within a day are minutes since local midnight, and a
 * range's end is not part of it. The lower tests cover the range, expiry, duration and blocking
 * helpers on their own. The match tests start from a Practice in which entry 1 just fits, change
 * it, and pass its rules as callbacks to matchWaitlist or nextWaitlistSlot. All of them use one
 * fixed current time, so the results do not depend on the day they run.
 */
#include "data/readmodels/WaitlistMatching.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <vector>

namespace tolvane {
namespace {

// Monday 16 March 2026, 10:00; the walk reaches Sunday 29 March (the day
// the clocks go forward).
const DateTime kNow = DateTime::local(2026, 3, 16, 10, 0);
// Midnight of a day counted from that Monday: 0 is today, 1 is Tuesday 17 March, 13 is Sunday 29
// March and -1 is yesterday.
DateTime matchDay(int offset) { return DateTime::local(2026, 3, 16).addDays(offset); }

TimeOfDay matchAt(int hour, int minute = 0) { return TimeOfDay{hour, minute}; }

// Each block is applied to what the earlier ones left. From 480-600 and 660-900, the block 550-700
// leaves 480-550 and 700-900; the block 800-820 then splits the second into 700-800 and 820-900.
// Blocks that only touch an end remove nothing, and no empty ranges are left behind.
TEST(WaitlistRanges, IntersectAndSubtract) {
  struct Case {
    const char* name;
    QList<MinuteRange> free;
    QList<MinuteRange> blocked;
    QList<MinuteRange> expected;
  };
  const std::vector<Case> cases = {
      {"a block inside splits the range", {{480, 720}}, {{540, 600}}, {{480, 540}, {600, 720}}},
      {"blocks touching the ends cut nothing", {{480, 720}}, {{420, 480}, {720, 780}}, {{480, 720}}},
      {"a block over the start keeps the rest", {{480, 720}}, {{0, 500}}, {{500, 720}}},
      {"a covering block removes the range", {{480, 720}}, {{480, 720}}, {}},
      {"each block in turn, over every range", {{480, 600}, {660, 900}}, {{550, 700}, {800, 820}},
       {{480, 550}, {700, 800}, {820, 900}}},
      {"an empty block blocks nothing", {{480, 720}}, {{600, 600}}, {{480, 720}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(subtractRanges(c.free, c.blocked), c.expected);
  }

  // Every range is cut with every other: 840-1080 overlaps both 600-900 and 1000-1200 and so
  // yields two pieces, 840-900 and 1000-1080.
  EXPECT_EQ(intersectRanges({{480, 720}, {840, 1080}}, {{600, 900}, {1000, 1200}}),
            (QList<MinuteRange>{{600, 720}, {840, 900}, {1000, 1080}}));
  // Ranges that merely meet at 600 share no minute, and a range whose end lies before its start
  // yields nothing.
  EXPECT_EQ(intersectRanges({{480, 600}}, {{600, 700}, {700, 500}}), QList<MinuteRange>{});
}

// Times outside the day are pulled to its edges, 0 or 1440. The following midnight has to give
// 1440 and not 0, or a range ending there would lose its length. Seconds are dropped: 9:45:30 is 9
// * 60 + 45 = 585.
TEST(WaitlistRanges, MinuteOfDayClamped) {
  struct Case {
    DateTime time;
    int expected;
  };
  const std::vector<Case> cases = {
      {DateTime::local(2026, 3, 16, 23, 50), 0},  // the day before
      {DateTime::local(2026, 3, 17, 0, 0), 0},
      {DateTime::local(2026, 3, 17, 9, 45, 30), 585},
      {DateTime::utc(2026, 3, 17, 8, 45), 585},  // read in local time
      {DateTime::local(2026, 3, 17, 23, 59), 1439},
      {DateTime::local(2026, 3, 18, 0, 0), 1440},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.time.toIso8601String().toStdString());
    // The reference day is Tuesday 17 March, so 23:50 on the 16th lies before it and gives 0.
    EXPECT_EQ(minuteOfDayClamped(c.time, matchDay(1)), c.expected);
  }
}

TEST(WaitlistRanges, FirstFreeStart) {
  struct Case {
    const char* name;
    // Four lists: the first holds the working windows, and the other three hold times taken out of
    // them.
    TherapistDay day;
    QList<MinuteRange> patient;
    int needed;
    // The first minute a slot may start at; 0 sets no limit.
    int earliest;
    std::optional<int> expected;
  };
  const std::vector<Case> cases = {
      {"no working windows", {}, {{0, 1440}}, 30, 0, std::nullopt},
      {"working windows outside the patient's", {{{480, 720}}, {}, {}, {}}, {{780, 900}}, 30, 0, std::nullopt},
      {"exactly the needed length", {{{480, 720}}, {}, {}, {}}, {{600, 630}}, 30, 0, 600},
      {"one minute short", {{{480, 720}}, {}, {}, {}}, {{600, 629}}, 30, 0, std::nullopt},
      {"earliest gap that fits, not the first gap",
       {{{480, 720}}, {{500, 520}}, {{540, 560}}, {{600, 660}}},
       {{480, 720}}, 45, 0, 660},
      {"nothing before the current minute", {{{480, 720}}, {}, {}, {}}, {{480, 600}}, 30, 600, std::nullopt},
      {"a slot starting after the current minute", {{{480, 720}}, {}, {}, {}}, {{480, 660}}, 30, 600, 600},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // In the gap case the working time 480-720 leaves 480-500, 520-540, 560-600 and 660-720. The
    // first three last at most 40 minutes, so 45 needed minutes fit only from 660. With 600 as the
    // earliest minute, a window up to 660 gives a start at exactly 600, while one that ends at 600
    // gives none.
    EXPECT_EQ(firstFreeStart(c.day, c.patient, c.needed, c.earliest), c.expected);
  }
}

TEST(WaitlistEntries, ExpiryAndAvailability) {
  struct Case {
    const char* name;
    DateTime createdAt;
    // The day of creation counts as the first day. Created on 1 March, 15 days end on 15 March and
    // 16 days on 16 March, which is today.
    qint64 durationDays;
    DateTime lastDay;
    bool expired;
  };
  const std::vector<Case> cases = {
      {"created today for one day", kNow, 1, matchDay(0), false},
      {"last day was yesterday", DateTime::local(2026, 3, 1, 10, 0), 15, matchDay(-1), true},
      {"last day is today", DateTime::local(2026, 3, 1, 10, 0), 16, matchDay(0), false},
      {"creation counts by the local day", DateTime::utc(2026, 3, 15, 23, 30), 1, matchDay(0), false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    WaitlistEntry e;
    e.createdAt = c.createdAt;
    e.durationDays = c.durationDays;
    EXPECT_EQ(waitlistEntryLastDay(e), c.lastDay);
    // An entry stays valid through its last day and expires only on the day after.
    EXPECT_EQ(isWaitlistEntryExpired(e, matchDay(0)), c.expired);
  }

  PatientAvailability availability;
  EXPECT_FALSE(hasUpcomingAvailability(availability, matchDay(0)));
  // A dated window counts only from today on, so yesterday's alone is not upcoming.
  availability.dated = {{matchDay(-1), matchAt(8), matchAt(12)}};
  EXPECT_FALSE(hasUpcomingAvailability(availability, matchDay(0)));
  availability.dated.append({matchDay(0), matchAt(14), matchAt(16)});
  EXPECT_TRUE(hasUpcomingAvailability(availability, matchDay(0)));
  // Weekdays count from 0 for Monday, so these windows are Monday 8:00 to 9:30 and Tuesday 10:00
  // to 11:00.
  availability.weekly = {{0, matchAt(8), matchAt(9, 30)}, {1, matchAt(10), matchAt(11)}};
  // The dated windows are left out here, so the answer can only come from the weekly ones, which
  // keep recurring.
  EXPECT_TRUE(hasUpcomingAvailability(PatientAvailability{availability.weekly, {}}, matchDay(0)));
  // Monday: the weekday's windows, then the date's.
  EXPECT_EQ(availabilityRangesOn(availability, matchDay(0)), (QList<MinuteRange>{{480, 570}, {840, 960}}));
  // A week later it is Monday again: the weekly window 480-570 returns, but the dated one belonged
  // to 16 March alone.
  EXPECT_EQ(availabilityRangesOn(availability, matchDay(7)), (QList<MinuteRange>{{480, 570}}));
}

// The units per appointment are limited by the remaining appointments and then kept between 1 and
// 4, times 30 minutes. One remaining appointment with three units gives 30. With 0 remaining that
// limit does not apply, so six units become four and give 120.
TEST(WaitlistEntries, NeededAppointmentMinutes) {
  struct Case {
    const char* name;
    std::optional<OpenPrescriptionShare> prescription;
    int expected;
  };
  const std::vector<Case> cases = {
      {"no prescription: one unit", std::nullopt, 30},
      {"two units per appointment", OpenPrescriptionShare{10, 2}, 60},
      {"capped by the appointments that remain", OpenPrescriptionShare{1, 3}, 30},
      {"at most four units", OpenPrescriptionShare{0, 6}, 120},
      {"at least one unit", OpenPrescriptionShare{5, 0}, 30},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(neededAppointmentMinutes(30, c.prescription), c.expected);
  }
}

TEST(WaitlistEntries, BlockingAppointmentsAndMeetings) {
  // Every appointment gets a number, because the loop below reads the id without checking that it
  // is there.
  auto booked = [](qint64 id, qint64 therapistId, const DateTime& start, int minutes, const char* status) {
    Appointment a;
    a.id = id;
    a.therapistId = therapistId;
    a.start = start;
    a.end = start.addSeconds(minutes * 60);
    a.status = QString::fromLatin1(status);
    return a;
  };
  QList<Appointment> appointments = {
      booked(1, 1, DateTime::local(2026, 3, 17, 8, 0), 30, "planned"),
      booked(2, 1, DateTime::local(2026, 3, 17, 9, 0), 30, "requested"),
      booked(3, 1, DateTime::local(2026, 3, 17, 10, 0), 30, "didNotShowUp"),
      booked(4, 1, DateTime::local(2026, 3, 17, 11, 0), 30, "canceledByOffice"),
      booked(5, 1, DateTime::local(2026, 3, 17, 11, 0), 30, "canceledByPatient"),
      booked(6, 1, DateTime::local(2026, 3, 17, 11, 0), 30, "canceledLate"),
      booked(7, 2, DateTime::local(2026, 3, 17, 8, 0), 30, "planned"),
      booked(8, 1, DateTime::local(2026, 3, 16, 23, 30), 60, "planned"),  // runs into the day
      booked(9, 1, DateTime::local(2026, 3, 18, 0, 0), 30, "planned"),
      booked(10, 1, DateTime::local(2026, 3, 17, 12, 0), 30, "planned"),
  };
  // Index 9 is appointment 10; its planned status would block if it were not deleted.
  appointments[9].deleted = true;
  QList<qint64> ids;
  for (const Appointment& a : blockingAppointmentsOn(appointments, 1, matchDay(1))) ids.append(*a.id);
  // Requested appointments and no-shows hold their time, while the three cancelled statuses
  // release it. Number 8 starts the evening before but runs until 0:30, so it counts; number 9
  // starts at the next midnight and does not. The order of the input is kept.
  EXPECT_EQ(ids, (QList<qint64>{1, 2, 3, 8}));

  // Times crossing midnight are cut to the day: 23:30 to 0:30 leaves 0-30, and 23:45 to 0:15
  // leaves 1425-1440.
  EXPECT_EQ(occupiedRangesOn({{DateTime::local(2026, 3, 16, 23, 30), DateTime::local(2026, 3, 17, 0, 30)},
                              {DateTime::local(2026, 3, 17, 23, 45), DateTime::local(2026, 3, 18, 0, 15)}},
                             matchDay(1)),
            (QList<MinuteRange>{{0, 30}, {1425, 1440}}));

  TherapistMeeting weekly;
  // Weekday 1 is Tuesday, as in the availability windows.
  weekly.weekday = 1;
  weekly.startTime = matchAt(8);
  weekly.endTime = matchAt(8, 45);
  TherapistMeeting removed = weekly;
  removed.deleted = true;
  TherapistMeeting otherDay = weekly;
  otherDay.weekday = 2;
  EXPECT_EQ(meetingRangesOn({weekly, removed, otherDay}, 1), (QList<MinuteRange>{{480, 525}}));
}

// A practice as the match sees it, with plain answers for the other areas' rules.
struct Practice {
  // The defaults leave exactly one slot, Tuesday 8:00 to 8:30, precisely as long as the 30 minutes
  // needed. Taking away a single minute or asking for a second unit therefore turns the result, so
  // each case tests just what it changes.
  QList<WaitlistEntry> entries;
  QList<Therapist> therapists;
  QList<Patient> patients;
  QList<Appointment> appointments;
  PatientAvailability availability;
  QList<DateTime> holidays;
  // Working time is 8:00 to 18:00 on every day, Sundays included, so the last day of the walk is
  // not lost to a day off.
  std::function<QList<MinuteRange>(const Therapist&, const DateTime&)> working =
      [](const Therapist&, const DateTime&) { return QList<MinuteRange>{{480, 1080}}; };
  std::function<QList<MinuteRange>(const Therapist&, const DateTime&)> absences =
      [](const Therapist&, const DateTime&) { return QList<MinuteRange>{}; };
  QList<TherapistMeeting> meetings;
  std::optional<OpenPrescriptionShare> physiotherapy;
  std::optional<OpenPrescriptionShare> anyTherapy;

  Practice() {
    WaitlistEntry entry;
    entry.id = 1;
    entry.createdAt = kNow;
    entry.patientId = 7;
    entry.durationDays = 14;
    entries = {entry};
    Therapist t;
    t.id = 1;
    t.gender = QStringLiteral("female");
    therapists = {t};
    Patient p;
    p.id = 7;
    patients = {p};
    // Only tomorrow (Tuesday) from 08:00 to 08:30, unless a case says otherwise.
    availability.dated = {{matchDay(1), matchAt(8), matchAt(8, 30)}};
  }

  // Most callbacks read this object when they are called, so it must outlive the returned rules
  // and stay in place. working and absences are copied instead: replacing them after this call has
  // no effect on rules already built.
  WaitlistMatchRules rules() const {
    WaitlistMatchRules r;
    r.availabilityOf = [this](const WaitlistEntry&) { return availability; };
    // A patient without a preference accepts everyone. With one, a therapist whose gender is not
    // set is turned down.
    r.acceptsTherapist = [](const Patient& p, const Therapist& t) {
      return !p.preferredTherapistGender || p.preferredTherapistGender == t.gender;
    };
    // A given type asks for physiotherapy and none asks for any therapy, which lets a case set the
    // two answers separately.
    r.openPrescriptionOf = [this](qint64, std::optional<AppointmentType> type) {
      return type ? physiotherapy : anyTherapy;
    };
    // Holidays are compared as exact points in time, so they must be entered as local midnight,
    // the way matchDay gives them.
    r.isPublicHoliday = [this](const DateTime& d) { return holidays.contains(d); };
    r.workingRangesOn = working;
    r.absenceRangesOn = absences;
    r.meetingsOf = [this](const Therapist&) { return meetings; };
    // Appointments occupy just their start to end here, with no extra time around them.
    r.occupiedTimesOf = [](const QList<Appointment>& list) {
      QList<OccupiedTime> out;
      for (const Appointment& a : list) out.append({a.start, a.end});
      return out;
    };
    r.defaultAppointmentMinutes = 30;
    return r;
  }

  // Books half an hour for patient 9, not for the waiting patient 7, so a refusal comes from the
  // therapist's time and not from the patient's own appointments.
  void book(const DateTime& start, const char* status, qint64 therapistId = 1) {
    Appointment a;
    a.id = 100 + appointments.size();
    a.therapistId = therapistId;
    a.patientId = 9;
    a.start = start;
    a.end = start.addSeconds(30 * 60);
    a.status = QString::fromLatin1(status);
    appointments.append(a);
  }
};

TEST(WaitlistMatch, SlotsWithinTheNextFourteenDays) {
  struct Case {
    const char* name;
    // Changes the default practice in the one respect that the case's name describes.
    std::function<void(Practice&)> adjust;
    bool matched;
  };
  const DateTime tomorrow8 = DateTime::local(2026, 3, 17, 8, 0);
  const std::vector<Case> cases = {
      {"a free half hour tomorrow", [](Practice&) {}, true},
      {"deleted entry", [](Practice& p) { p.entries[0].deleted = true; }, false},
      {"entry not yet numbered", [](Practice& p) { p.entries[0].id = std::nullopt; }, false},
      {"last day was yesterday",
       [](Practice& p) {
         // The last day becomes 15 March. The weekly Monday window would still offer time today
         // after 10:00, so only the expiry can reject this entry.
         p.entries[0].createdAt = DateTime::local(2026, 3, 1, 10, 0);
         p.entries[0].durationDays = 15;
         p.availability.weekly = {{0, matchAt(8), matchAt(18)}};
       },
       false},
      {"created today for one day: tomorrow is not looked at", [](Practice& p) { p.entries[0].durationDays = 1; },
       false},
      {"created today for two days", [](Practice& p) { p.entries[0].durationDays = 2; }, true},
      {"30 days valid, but the walk stops after 14 days",
       [](Practice& p) {
         // The entry is valid far beyond the walk, but day 14 is 30 March, and the walk covers
         // offsets 0 to 13.
         p.entries[0].durationDays = 30;
         p.availability.dated = {{matchDay(14), matchAt(8), matchAt(12)}};
       },
       false},
      {"the 14th day (the clock change) is still looked at",
       [](Practice& p) {
         // Day 13 is the last one in the walk; a search that stopped one day early would miss it.
         p.entries[0].durationDays = 30;
         p.availability.dated = {{matchDay(13), matchAt(8), matchAt(12)}};
       },
       true},
      {"no windows read from the text", [](Practice& p) { p.availability = {}; }, false},
      {"only a window in the past", [](Practice& p) { p.availability.dated = {{matchDay(-2), matchAt(8), matchAt(18)}}; }, false},
      {"a holiday is skipped even with a dated window", [](Practice& p) { p.holidays = {matchDay(1)}; }, false},
      {"today: a window entirely before the current minute",
       [](Practice& p) { p.availability.dated = {{matchDay(0), matchAt(8), matchAt(10)}}; }, false},
      {"today: a window that starts later",
       [](Practice& p) { p.availability.dated = {{matchDay(0), matchAt(9, 30), matchAt(10, 30)}}; }, true},
      {"working time one minute shorter than needed",
       [](Practice& p) {
         // 480 to 509 is 29 minutes.
         p.working = [](const Therapist&, const DateTime&) { return QList<MinuteRange>{{480, 509}}; };
       },
       false},
      {"an absence covers the window",
       [](Practice& p) {
         // The absence lasts until 8:20, which leaves only 500-510 of the window, ten minutes.
         p.absences = [](const Therapist&, const DateTime& d) {
           return d == matchDay(1) ? QList<MinuteRange>{{0, 500}} : QList<MinuteRange>{};
         };
       },
       false},
      {"a weekly meeting on Tuesdays", [](Practice& p) {
         TherapistMeeting m;
         // Taking out 8:15 to 8:45 leaves a quarter of an hour from 8:00.
         m.weekday = 1;
         m.startTime = matchAt(8, 15);
         m.endTime = matchAt(8, 45);
         p.meetings = {m};
       },
       false},
      {"a deleted meeting blocks nothing", [](Practice& p) {
         TherapistMeeting m;
         m.weekday = 1;
         m.startTime = matchAt(8);
         m.endTime = matchAt(9);
         // Without this flag the meeting would cover the whole window, so the match depends on it
         // alone.
         m.deleted = true;
         p.meetings = {m};
       },
       true},
      {"a planned appointment blocks", [=](Practice& p) { p.book(tomorrow8, "planned"); }, false},
      {"a requested appointment blocks", [=](Practice& p) { p.book(tomorrow8, "requested"); }, false},
      {"a no-show blocks", [=](Practice& p) { p.book(tomorrow8, "didNotShowUp"); }, false},
      {"cancelled appointments do not block",
       [=](Practice& p) {
         p.book(tomorrow8, "canceledByOffice");
         p.book(tomorrow8, "canceledByPatient");
         p.book(tomorrow8, "canceledLate");
       },
       true},
      {"another therapist's appointment does not block", [=](Practice& p) { p.book(tomorrow8, "planned", 2); }, true},
      {"preferred therapist inactive",
       [](Practice& p) {
         // Therapist 1 is active and free but is not used in place of the inactive preferred one.
         Therapist inactive;
         inactive.id = 2;
         inactive.active = false;
         p.therapists.append(inactive);
         p.entries[0].preferredTherapistId = 2;
       },
       false},
      {"preferred therapist booked, another one free",
       [=](Practice& p) {
         Therapist other;
         other.id = 2;
         p.therapists.append(other);
         // A preferred therapist is binding: therapist 2 is free at 8:00 and still not offered.
         // The next case books the same time without a preference, and there therapist 2 is found.
         p.entries[0].preferredTherapistId = 1;
         p.book(tomorrow8, "planned", 1);
       },
       false},
      {"the next fitting therapist is free",
       [=](Practice& p) {
         Therapist other;
         other.id = 2;
         p.therapists.append(other);
         p.book(tomorrow8, "planned", 1);
       },
       true},
      {"the patient's gender preference admits no therapist",
       [](Practice& p) { p.patients[0].preferredTherapistGender = QStringLiteral("male"); }, false},
      {"unknown patient: every therapist fits",
       [](Practice& p) {
         // The entry still names patient 7, who is now absent from the list. The preference for a
         // male therapist belongs to patient 8 and must not be applied.
         p.patients[0].id = 8;
         p.patients[0].preferredTherapistGender = QStringLiteral("male");
       },
       true},
      {"a double-unit physiotherapy prescription needs an hour",
       [](Practice& p) { p.physiotherapy = OpenPrescriptionShare{10, 2}; }, false},
      {"without physiotherapy the other open prescription decides",
       [](Practice& p) { p.anyTherapy = OpenPrescriptionShare{10, 2}; }, false},
      {"one remaining appointment caps the units",
       [](Practice& p) { p.physiotherapy = OpenPrescriptionShare{1, 2}; }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Practice practice;
    // Has to run before rules(), which copies the working and absence functions.
    c.adjust(practice);
    const QSet<qint64> got =
        matchWaitlist(practice.entries, practice.therapists, practice.patients, practice.appointments, kNow,
                      practice.rules());
    // The practice holds one entry, so the result is either its id or empty.
    EXPECT_EQ(got, c.matched ? QSet<qint64>{1} : QSet<qint64>{});
  }
}

TEST(WaitlistMatch, EachEntryOnItsOwnAndEveryRuleRequired) {
  Practice practice;
  WaitlistEntry second = practice.entries[0];
  second.id = 2;
  // A preference for a therapist who does not exist leaves the entry unmatched, with no fallback
  // to therapist 1.
  second.preferredTherapistId = 5;  // not in the practice
  WaitlistEntry third = practice.entries[0];
  third.id = 3;
  practice.entries = {practice.entries[0], second, third};
  // Entries 1 and 3 both match on the same single half hour: a match reserves nothing, so entries
  // do not compete with each other.
  EXPECT_EQ(matchWaitlist(practice.entries, practice.therapists, practice.patients, practice.appointments, kNow,
                          practice.rules()),
            (QSet<qint64>{1, 3}));

  WaitlistMatchRules incomplete = practice.rules();
  // One missing callback is enough for a std::logic_error instead of a match that passes over the
  // rule.
  incomplete.occupiedTimesOf = nullptr;
  EXPECT_THROW(matchWaitlist(practice.entries, practice.therapists, practice.patients, practice.appointments, kNow,
                             incomplete),
               std::logic_error);
}


TEST(WaitlistMatch, TheNextSlotIsTheEarliestStartOfTheFirstDayWithOne) {
  Practice practice;
  Therapist second;
  second.id = 2;
  practice.therapists.append(second);
  // Today's window has passed at 10:00; tomorrow both are free from 8:00.
  practice.availability.dated = {{matchDay(0), matchAt(8), matchAt(9)}, {matchDay(1), matchAt(8), matchAt(12)}};
  // Captures the practice by reference and builds fresh rules on each call, so bookings and
  // changes made between the calls are seen.
  const auto slotOf = [&] {
    return nextWaitlistSlot(practice.entries[0], practice.therapists, practice.patients, practice.appointments, kNow,
                            practice.rules());
  };
  // Both therapists are free at 8:00 tomorrow, and the tie goes to therapist 1.
  EXPECT_EQ(slotOf(), (WaitlistSlot{1, DateTime::local(2026, 3, 17, 8, 0)}));
  // The first therapist busy until 9:00: the second one starts earlier.
  practice.book(DateTime::local(2026, 3, 17, 8, 0), "planned", 1);
  // Together with the booking before it this fills 8:00 to 9:00, so therapist 1 could start at
  // 9:00 at the earliest. The start time decides before the order of the therapists.
  practice.book(DateTime::local(2026, 3, 17, 8, 30), "planned", 1);
  EXPECT_EQ(slotOf(), (WaitlistSlot{2, DateTime::local(2026, 3, 17, 8, 0)}));
  // Valid for one day only: nothing after today.
  practice.entries[0].durationDays = 1;
  // With one day the entry ends today, and today's window closed at 9:00, an hour before the
  // current time.
  EXPECT_FALSE(slotOf());
}

}  // namespace
}  // namespace tolvane
