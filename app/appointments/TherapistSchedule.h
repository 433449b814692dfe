#pragma once
// When a therapist works: weekly working hours (rotating over several
// weeks) or dated roster shifts, absences, and the weekly meetings. Every
// slot rule of the calendar and the free-time test of the absence handover
// build on these. Pure functions over the therapist's rows; the dates are
// passed in, nothing reads the clock.
//
// Times of day are compared as minutes of the day (hour × 60 + minute,
// seconds ignored); working windows and meetings are MinuteRanges of one
// day, the end exclusive.

#include "core/DateTime.h"
#include "data/readmodels/PatientReadModels.h"
#include "data/readmodels/WaitlistMatching.h"
#include "model/StoredEnums.h"

#include <QList>
#include <QString>
#include <optional>

namespace tolvane {

// First name, a blank and last name, outer blanks removed.
QString fullName(const Therapist& therapist);

// therapistRolesOf and isOnlySportTherapist: model/StoredEnums.h.
bool isSportTherapist(const Therapist& therapist);

// Hour × 60 + minute of the value's own zone.
int minuteOfDay(const DateTime& time);
// The minute at which `end` falls counted from the midnight of `start`'s
// day: an end on a later day counts on past 1440.
int endMinuteFrom(const DateTime& start, const DateTime& end);

// The Monday of the date's week as a calendar date at 00:00 UTC. Counting
// weeks between such values in UTC keeps clock changes out of the count.
DateTime startOfWeek(const DateTime& date);

// The week of a rotation of `rotationWeeks` weeks (none counts as 1) that
// `date` falls in, counted from the week of `anchor` (1 January 2024 when
// none); dates before the anchor count backwards through the cycle. 0 when
// the hours do not rotate.
int rotationWeekIndex(const DateTime& date, const std::optional<DateTime>& anchor,
                      std::optional<qint64> rotationWeeks);

// The working-hours rows of `weekday` (0 = Monday … 6 = Sunday) in the
// rotation week of `date`. The weekday is separate from the date so that a
// holiday can ask for the Sunday hours of its week.
QList<TherapistWorkingHours> weeklyHoursOn(const TherapistWithDetails& schedule, const DateTime& date, int weekday);

// The working windows of the date: in roster mode the shifts of that
// calendar day, otherwise the weekly hours of its weekday. Holidays are not
// looked at here.
QList<MinuteRange> workingWindowsOn(const TherapistWithDetails& schedule, const DateTime& date, SchedulingMode mode);

// Roster mode: no shift at all; fixed mode: no weekly hours at all.
bool hasNoWorkingTime(const TherapistWithDetails& schedule, SchedulingMode mode);

// The end of an absence as it blocks: an end at 00:00 means the whole of
// that day, up to 23:59:59.
DateTime absenceEffectiveEnd(const TherapistAbsence& absence);
// An absence that is neither deleted nor merely requested overlaps
// [start, end).
bool isAbsentDuring(const TherapistWithDetails& schedule, const DateTime& start, const DateTime& end);

// The non-deleted meetings of the date's weekday, whenever they were
// created.
QList<MinuteRange> meetingWindowsOn(const TherapistWithDetails& schedule, const DateTime& date);

// One window holds the whole range [start, end) (the end counted from the
// start's day).
bool windowsContainRange(const DateTime& start, const DateTime& end, const QList<MinuteRange>& windows);

}  // namespace tolvane
