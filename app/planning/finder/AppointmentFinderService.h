#pragma once
// The finder's slot engine: for one therapist and one search window, the
// time the therapist cannot take the patient, the patient's free time with
// the therapist, the patient's appointments and the proposed appointments,
// as calendar entries cut at midnight.
//
// Pure apart from the holiday cache: the present moment is an argument.
// Dates are local calendar days (a day ends at 23:59:59.999; day steps keep
// the wall clock across clock changes); week distances are counted between
// the Mondays of the weeks as UTC dates. Ranges are half-open: touching
// ranges do not overlap, but they merge.

#include "appointments/SpacingRules.h"
#include "model/Appointment.h"
#include "model/FeatureEnums.h"
#include "model/Staff.h"
#include "model/StoredEnums.h"

#include <QList>
#include <QString>
#include <optional>

namespace tolvane {

class HolidayService;

// "CalendarEntryType." and the value's name.
QString toString(CalendarEntryType type);
// "TimeRange(start: …, end: …)" with both times in ISO form.
QString toString(const TimeRange& range);

struct CalendarEntry {
  CalendarEntryType type = CalendarEntryType::therapistBlocked;
  TimeRange range;
  std::optional<qint64> therapist;
  // The prescription id of the plan the entry belongs to; not in the text form.
  std::optional<qint64> planKey;
  bool operator==(const CalendarEntry&) const = default;
  QString toString() const;
};

// A slot already confirmed for the plan, with its therapist's id.
struct ConfirmedRange {
  TimeRange range;
  std::optional<qint64> therapistId;
  bool operator==(const ConfirmedRange&) const = default;
};

// One search of the finder for one plan and one therapist.
struct FinderSearch {
  std::optional<int> wantedCount;   // none counts as 0
  std::optional<int> perWeekCount;  // none: no weekly distribution
  std::optional<int> durationMinutes;  // none: no candidates
  TimeRange window;                 // start inclusive, end exclusive
  QList<Appointment> patientAppointments;
  QList<TimeRange> availability;  // empty: no free windows
  QList<ConfirmedRange> confirmed;
  QList<TimeRange> otherBusy;  // the therapist's busy time and other plans' slots
  QList<TherapistAbsence> absences;
  QList<TherapistWorkingHours> workingHours;
  std::optional<QString> practiceZip;
  bool includeWeekends = false;
  std::optional<DateTime> rotationAnchor;
  int rotationWeeks = 1;
  SchedulingMode schedulingMode = SchedulingMode::fixed;
  int slotLength = 20;
  QList<TherapistMeeting> meetings;
  QList<TherapistShift> shifts;
  int weekInterval = 1;
};

class AppointmentFinderService {
 public:
  explicit AppointmentFinderService(HolidayService& holidays) : holidays_(&holidays) {}

  // The entries of one search, split at day ends, in the order: the
  // patient's appointments, the free time, the blocked time, the
  // suggestions, the confirmed slots.
  QList<CalendarEntry> computeEntries(const FinderSearch& search, const DateTime& now) const;

  // The next line of the slot grid at or after `now`, counted within the
  // hour (a length that does not divide 60 can land off the next hour's
  // grid: 45 at 10:50 gives 11:30, which the offered lengths never do).
  static DateTime nextGridTime(const DateTime& now, int slotLength);
  // At most one start per day: that of the day's earliest free window long
  // enough for the duration; none on a day with a patient appointment or a
  // confirmed slot.
  static QList<DateTime> candidateStartsPerDay(std::optional<int> durationMinutes, const QList<TimeRange>& confirmed,
                                               const QList<Appointment>& patientAppointments,
                                               const QList<TimeRange>& freeWindows, const TimeRange& window);
  static QList<TimeRange> pickWeeklySuggestions(int remaining, const QList<TimeRange>& confirmed,
                                                const QList<TimeRange>& patientRanges,
                                                const QList<TimeRange>& candidates, std::optional<int> perWeekCount,
                                                int weekInterval);
  // Greedy: each pass takes the candidate that spreads the week best; a
  // later candidate wins only with a strictly higher score.
  static QList<TimeRange> pickSpreadSlots(const QList<TimeRange>& weekRanges, const QList<TimeRange>& candidates,
                                          int k);
  static double spreadScore(const QList<TimeRange>& ranges);
  static QList<TimeRange> mergeRanges(const QList<TimeRange>& ranges);
  static QList<TimeRange> subtractRanges(const QList<TimeRange>& minuend, const QList<TimeRange>& subtrahend);

  // The blocked intervals of one cause within the window.
  static QList<TimeRange> absenceBlocks(const TimeRange& window, const QList<TherapistAbsence>& absences);
  static QList<TimeRange> outsideHoursBlocks(const TimeRange& window, const QList<TherapistWorkingHours>& hours,
                                             const std::optional<DateTime>& rotationAnchor, int rotationWeeks);
  static QList<TimeRange> outsideShiftBlocks(const TimeRange& window, const QList<TherapistShift>& shifts);
  QList<TimeRange> holidayBlocks(const TimeRange& window, const std::optional<QString>& zip) const;
  static QList<TimeRange> weekendBlocks(const TimeRange& window);
  static QList<TimeRange> meetingBlocks(const TimeRange& window, const QList<TherapistMeeting>& meetings);

  // Each entry cut into its pieces per calendar day (the first ending at
  // 23:59:59.999); an entry that does not start before its end gives none.
  static QList<CalendarEntry> splitAtMidnight(const QList<CalendarEntry>& entries);

 private:
  HolidayService* holidays_;
};

}  // namespace tolvane
