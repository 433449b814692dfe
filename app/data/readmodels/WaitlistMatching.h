#pragma once
// Which waitlist entries have a fitting free appointment slot within the
// next 14 days (today included). The calendar's "Warteliste" entry shows
// how many there are, and the waitlist screen marks them.
//
// The walk is pure: it works on the given rows and the given current time.
// What it needs of the planning, calendar, staff and appointment rules (the
// availability parser, holidays, gender preference, working windows,
// absences, slot grid, open prescriptions) is handed in through
// `WaitlistMatchRules`, since those areas sit above the data layer.
//
// Minute ranges count minutes from midnight of one day, 0 to 1440.

#include "core/DateTime.h"
#include "model/Appointment.h"
#include "model/Patient.h"
#include "model/Staff.h"
#include "model/StoredEnums.h"
#include "model/Waitlist.h"

#include <QList>
#include <QSet>
#include <functional>
#include <optional>

namespace tolvane {

struct MinuteRange {
  int start = 0;
  int end = 0;
  int length() const { return end - start; }
  bool operator==(const MinuteRange&) const = default;
};

// Every non-empty overlap of a range of `a` with a range of `b`, in the
// order of `a`, then `b`.
QList<MinuteRange> intersectRanges(const QList<MinuteRange>& a, const QList<MinuteRange>& b);

// Cuts each blocked range in turn out of every free range it overlaps,
// keeping the part before it and the part after it where they are not
// empty. Ranges touching a blocked range only at an end are not cut, and an
// empty blocked range blocks nothing.
QList<MinuteRange> subtractRanges(const QList<MinuteRange>& free, const QList<MinuteRange>& blocked);

// The minute of the day `day` (a local midnight) at which `time` falls: 0
// before that day, 1440 from the next day on.
int minuteOfDayClamped(const DateTime& time, const DateTime& day);

// The start of the earliest free range at least `neededMinutes` long.
std::optional<int> firstFittingStart(const QList<MinuteRange>& free, int neededMinutes);

// ---- Entries

// The entry's last valid day: the local calendar day of its creation moved
// by `duration_days` − 1 days.
DateTime waitlistEntryLastDay(const WaitlistEntry& entry);
// The last valid day lies before `today` (a local midnight).
bool isWaitlistEntryExpired(const WaitlistEntry& entry, const DateTime& today);

// ---- The patient's availability

// A time window on every week's weekday (0 = Monday .. 6 = Sunday).
struct WeeklyAvailabilityWindow {
  int weekday = 0;
  TimeOfDay start;
  TimeOfDay end;
};

// A time window on one date (local midnight).
struct DatedAvailabilityWindow {
  DateTime date;
  TimeOfDay start;
  TimeOfDay end;
};

// When the patient can come, as the availability parser reads the entry's
// free text.
struct PatientAvailability {
  QList<WeeklyAvailabilityWindow> weekly;
  QList<DatedAvailabilityWindow> dated;
};

// Weekly windows, or a dated window on or after `today`.
bool hasUpcomingAvailability(const PatientAvailability& availability, const DateTime& today);
// The patient's windows on `day`: the weekday's windows, then the date's,
// as minute ranges.
QList<MinuteRange> availabilityRangesOn(const PatientAvailability& availability, const DateTime& day);

// ---- Appointment length

// The share of the patient's open prescription that decides the length of
// the next appointment.
struct OpenPrescriptionShare {
  qint64 remainingCount = 0;       // prescribed minus booked units, not below 0
  qint64 unitsPerAppointment = 1;  // as the prescription and practice set it
};

// Default length × units, the units clamped to 1..4 and, when appointments
// remain, capped at their number. Without a prescription one unit.
int neededAppointmentMinutes(int defaultAppointmentMinutes, const std::optional<OpenPrescriptionShare>& prescription);

// ---- One therapist's day

// A stretch of time an appointment keeps the therapist busy (travel and the
// slot grid already added).
struct OccupiedTime {
  DateTime start;
  DateTime end;
};

// What blocks one therapist on one day, as minute ranges.
struct TherapistDay {
  QList<MinuteRange> working;
  QList<MinuteRange> absences;
  QList<MinuteRange> meetings;
  QList<MinuteRange> occupied;
};

// The non-deleted weekly meetings of the weekday (0 = Monday .. 6).
QList<MinuteRange> meetingRangesOn(const QList<TherapistMeeting>& meetings, int weekday);

// The therapist's appointments that take time on `day` (a local midnight):
// not deleted, not cancelled, and overlapping the day. Planned, completed,
// no-show and requested appointments and blockers all take time.
QList<Appointment> blockingAppointmentsOn(const QList<Appointment>& appointments, qint64 therapistId,
                                          const DateTime& day);

// Occupied times cut to the day as minute ranges.
QList<MinuteRange> occupiedRangesOn(const QList<OccupiedTime>& occupied, const DateTime& day);

// The earliest start on the day at which the therapist is free for
// `neededMinutes` inside the patient's windows: working windows meet the
// patient's windows, then absences, everything before `earliestStart`
// (today's current minute; 0 on other days), meetings and occupied times
// are cut out. None without working windows or without a long-enough gap.
std::optional<int> firstFreeStart(const TherapistDay& day, const QList<MinuteRange>& patientRanges,
                                  int neededMinutes, int earliestStart);

// ---- The match

// The rules of other areas the match relies on. Every one must be set.
struct WaitlistMatchRules {
  // The availability the entry's free text describes, read relative to the
  // entry's creation time.
  std::function<PatientAvailability(const WaitlistEntry&)> availabilityOf;
  // Whether the patient's preferred therapist gender admits the therapist.
  std::function<bool(const Patient&, const Therapist&)> acceptsTherapist;
  // The patient's first open prescription, of the given therapy type or of
  // any when none is given; none when there is none.
  std::function<std::optional<OpenPrescriptionShare>(qint64 patientId, std::optional<AppointmentType>)>
      openPrescriptionOf;
  // A public holiday of the practice's federal state.
  std::function<bool(const DateTime& day)> isPublicHoliday;
  // The therapist's working windows on the day (roster shifts or weekly
  // hours, as the practice schedules).
  std::function<QList<MinuteRange>(const Therapist&, const DateTime& day)> workingRangesOn;
  // The therapist's absences on the day that are not merely requested.
  std::function<QList<MinuteRange>(const Therapist&, const DateTime& day)> absenceRangesOn;
  // The weekly meetings that apply to the therapist.
  std::function<QList<TherapistMeeting>(const Therapist&)> meetingsOf;
  // The times the given appointments (of one therapist on one day) occupy,
  // with home-visit travel and the slot grid.
  std::function<QList<OccupiedTime>(const QList<Appointment>&)> occupiedTimesOf;
  // The practice's default appointment length in minutes.
  int defaultAppointmentMinutes = 30;
};

// The fitting therapists for an entry, in list order: active ones only;
// only the preferred therapist when the entry names one; when the patient
// is known, only those the patient's gender preference admits. The
// pointers point into `therapists`.
QList<const Therapist*> fittingTherapists(const WaitlistEntry& entry, const QList<Therapist>& therapists,
                                          const Patient* patient, const WaitlistMatchRules& rules);

// The earliest free slot of one entry: per day from today (at most 14 days,
// not past the entry's last valid day, holidays skipped) the earliest start
// among the fitting therapists, the earlier therapist in the list on equal
// starts. None for an entry without id, deleted, expired, without upcoming
// availability or fitting therapist. Throws std::logic_error when a rule is
// missing.
struct WaitlistSlot {
  qint64 therapistId = 0;
  DateTime start;
  bool operator==(const WaitlistSlot&) const = default;
};
std::optional<WaitlistSlot> nextWaitlistSlot(const WaitlistEntry& entry, const QList<Therapist>& therapists,
                                             const QList<Patient>& patients, const QList<Appointment>& appointments,
                                             const DateTime& now, const WaitlistMatchRules& rules);

// The ids of the entries with a fitting free slot between now and the end
// of the 13th day after today. Entries without id, deleted, expired, without upcoming
// availability or without a fitting therapist are skipped before any day is
// looked at; each entry stops at its first slot. Throws std::logic_error
// when a rule is missing.
QSet<qint64> matchWaitlist(const QList<WaitlistEntry>& entries, const QList<Therapist>& therapists,
                           const QList<Patient>& patients, const QList<Appointment>& appointments,
                           const DateTime& now, const WaitlistMatchRules& rules);

}  // namespace tolvane
