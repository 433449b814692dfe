#pragma once
// Nobody clocks in: a person's working time of a day is derived from the
// day's appointments, the planned working windows, approved absences,
// public holidays, meetings outside the plan and the first PIN unlock of
// the day, unless an entry made by hand replaces it. Pure functions on
// minutes of the day (0 … 1440, local wall-clock time); today is passed in.

#include "appointments/SpacingRules.h"
#include "data/readmodels/PatientReadModels.h"
#include "data/readmodels/WaitlistMatching.h"
#include "model/FeatureEnums.h"
#include "model/StoredEnums.h"
#include "model/WorkingTime.h"

#include <QDate>
#include <QMap>
#include <QSet>

#include <optional>

namespace tolvane::staff {

struct WorkingTimeDay {
  QDate date;
  std::optional<int> startMinute;
  std::optional<int> endMinute;
  int breakMinutes = 0;
  int workedMinutes = 0;
  WorkingTimeSource source = WorkingTimeSource::none;
  bool isProvisional = false;  // today: more appointments may still come
  int plannedMinutes = 0;
  std::optional<int> plannedStartMinute;
  std::optional<int> plannedEndMinute;
  std::optional<int> appointmentSpanStart;
  std::optional<int> appointmentSpanEnd;
  bool isManual = false;
  std::optional<int> unlockMinute;  // the first unlock when it became the day's start
  bool beforeTherapist = false;      // before the day the therapist was created: no day of theirs
  bool isHoliday = false;            // a public holiday at the practice: never a day left open
  bool operator==(const WorkingTimeDay&) const = default;
};

// ---- ranges of minutes
// Empty ranges dropped, sorted, touching and overlapping ones joined.
QList<MinuteRange> mergeRanges(QList<MinuteRange> ranges);
QList<MinuteRange> intersectMerged(const QList<MinuteRange>& a, const QList<MinuteRange>& b);
int totalMinutes(const QList<MinuteRange>& ranges);
// The gaps between consecutive ranges.
QList<MinuteRange> plannedGaps(QList<MinuteRange> ranges);

// "7:30", "−1:05" (U+2212).
QString formatMinutesAsHours(int minutes);
// "Beginn ab PIN-Anmeldung 07:40, erster Termin 08:00", or none.
std::optional<QString> unlockDescription(const WorkingTimeDay& day);

struct WorkingTimeInputs {
  SchedulingMode mode = SchedulingMode::fixed;
  SlotSettings slots;
  QDate today;
};

// One day of a therapist from the day's appointments (others are ignored).
WorkingTimeDay computeWorkingTimeDay(const QList<Appointment>& appointments, const QDate& date,
                                     const TherapistWithDetails& therapist, const std::optional<DateTime>& firstUnlock,
                                     bool holiday, const WorkingTimeInputs& inputs);
// A day of a person without appointments or plan (a receptionist).
WorkingTimeDay emptyWorkingTimeDay(const QDate& date, const QDate& today);
// The entry's values in place of the computed ones.
WorkingTimeDay applyManualEntry(const WorkingTimeDay& computed, const WorkingTimeEntry& entry);
// A therapist's day recomputed with the entry's vacation or sickness, marked as made by hand.
WorkingTimeDay asAbsenceEntryDay(const WorkingTimeDay& computed, WorkingTimeKind kind);

// Every day of the month of `month`: a therapist's (with `therapist`) or a
// receptionist's (without); entries replace the computed days.
QList<WorkingTimeDay> buildMonthDays(const QDate& month, const std::optional<TherapistWithDetails>& therapist,
                                     const QList<Appointment>& appointments,
                                     const QMap<QDate, WorkingTimeEntry>& entriesByDay,
                                     const QMap<QDate, DateTime>& unlocksByDay, const QSet<QDate>& holidays,
                                     const WorkingTimeInputs& inputs);

}  // namespace tolvane::staff
