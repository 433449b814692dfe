/*
 * Answers when a therapist works, is absent or has meetings on a given day. Windows are minutes
 * from 00:00 of that day, taken from the dated shifts in roster mode and otherwise from the weekly
 * hours of the matching rotation week. Callers get the windows first and then test a time range
 * against them with windowsContainRange.
 */
#include "appointments/TherapistSchedule.h"

#include <QDate>
#include <algorithm>

namespace tolvane {

namespace {

constexpr qint64 kUsPerDay = qint64(86400) * 1000 * 1000;

QDate calendarDay(const DateTime& value) { return QDate(value.year(), value.month(), value.day()); }

bool sameCalendarDay(const DateTime& a, const DateTime& b) { return calendarDay(a) == calendarDay(b); }

MinuteRange windowOf(const TimeOfDay& start, const TimeOfDay& end) {
  return MinuteRange{start.minutesOfDay(), end.minutesOfDay()};
}

}  // namespace

QString fullName(const Therapist& therapist) {
  return (therapist.firstName + QLatin1Char(' ') + therapist.lastName).trimmed();
}

bool isSportTherapist(const Therapist& therapist) {
  return therapistRolesOf(therapist).contains(TherapistRole::sportTherapist);
}

int minuteOfDay(const DateTime& time) { return time.hour() * 60 + time.minute(); }

// Counts on past midnight instead of wrapping: 23:00 to 00:30 gives 1 × 1440 + 30 = 1470. The end
// is first brought into the start's zone, or the two calendar days could not be compared.
int endMinuteFrom(const DateTime& start, const DateTime& end) {
  const DateTime endInStartZone = start.isUtc() ? end.toUtc() : end.toLocal();
  return int(calendarDay(start).daysTo(calendarDay(endInStartZone))) * 1440 + minuteOfDay(endInStartZone);
}

// The Monday of the date's own calendar day, written as UTC midnight so that no change of daylight
// saving time shortens or lengthens a week.
DateTime startOfWeek(const DateTime& date) {
  const QDate day = calendarDay(date);
  return DateTime::utc(day.year(), day.month(), day.day()).addDays(-(day.dayOfWeek() - 1));
}

int rotationWeekIndex(const DateTime& date, const std::optional<DateTime>& anchor,
                      std::optional<qint64> rotationWeeks) {
  const qint64 n = rotationWeeks.value_or(1);
  if (n <= 1) return 0;
  // The fallback anchor, 1 January 2024, is itself a Monday.
  const DateTime from = startOfWeek(anchor.value_or(DateTime::local(2024, 1, 1)));
  const DateTime to = startOfWeek(date);
  // Both are UTC midnights, so the difference is a whole number of days.
  const qint64 days = (to.microsecondsSinceEpoch() - from.microsecondsSinceEpoch()) / kUsPerDay;
  const qint64 weeks = days / 7;  // truncated toward zero
  // Adding n keeps dates before the anchor in range: one week earlier with n = 3 gives ((-1 % 3) +
  // 3) % 3 = 2, the last week of the rotation.
  return int(((weeks % n) + n) % n);
}

QList<TherapistWorkingHours> weeklyHoursOn(const TherapistWithDetails& schedule, const DateTime& date, int weekday) {
  const int week =
      rotationWeekIndex(date, schedule.therapist.rotationAnchorDate, schedule.therapist.rotationWeeks);
  QList<TherapistWorkingHours> out;
  for (const TherapistWorkingHours& hours : schedule.workingHours) {
    if (hours.weekday == weekday && hours.weekIndex == week) out.append(hours);
  }
  return out;
}

QList<MinuteRange> workingWindowsOn(const TherapistWithDetails& schedule, const DateTime& date, SchedulingMode mode) {
  QList<MinuteRange> out;
  if (mode == SchedulingMode::roster) {
    for (const TherapistShift& shift : schedule.shifts) {
      if (sameCalendarDay(shift.date, date)) out.append(windowOf(shift.startTime, shift.endTime));
    }
    return out;
  }
  // Stored weekdays count from one less than DateTime's; meetingWindowsOn shifts them the same
  // way.
  for (const TherapistWorkingHours& hours : weeklyHoursOn(schedule, date, date.weekday() - 1)) {
    out.append(windowOf(hours.startTime, hours.endTime));
  }
  return out;
}

bool hasNoWorkingTime(const TherapistWithDetails& schedule, SchedulingMode mode) {
  return mode == SchedulingMode::roster ? schedule.shifts.isEmpty() : schedule.workingHours.isEmpty();
}

DateTime absenceEffectiveEnd(const TherapistAbsence& absence) {
  const DateTime& end = absence.endDate;
  // An end at 00:00 stands for the whole of that day: an absence ending on 5 March at 00:00 lasts
  // until 23:59:59 on 5 March.
  if (end.hour() != 0 || end.minute() != 0) return end;
  return end.isUtc() ? DateTime::utc(end.year(), end.month(), end.day(), 23, 59, 59)
                     : DateTime::local(end.year(), end.month(), end.day(), 23, 59, 59);
}

bool isAbsentDuring(const TherapistWithDetails& schedule, const DateTime& start, const DateTime& end) {
  for (const TherapistAbsence& absence : schedule.absences) {
    // A request does not block time yet; any other status does, and so does a missing one.
    if (absence.deleted || absence.status == QStringLiteral("requested")) continue;
    if (start.isBefore(absenceEffectiveEnd(absence)) && end.isAfter(absence.startDate)) return true;
  }
  return false;
}

QList<MinuteRange> meetingWindowsOn(const TherapistWithDetails& schedule, const DateTime& date) {
  QList<MinuteRange> out;
  const int weekday = date.weekday() - 1;
  for (const TherapistMeeting& meeting : schedule.meetings) {
    if (!meeting.deleted && meeting.weekday == weekday) out.append(windowOf(meeting.startTime, meeting.endTime));
  }
  return out;
}

// A single window has to hold the whole range, as neighbours are not joined: 11:30 to 12:30 does
// not fit 08:00 to 12:00 plus 12:00 to 16:00. Without windows the answer is false.
bool windowsContainRange(const DateTime& start, const DateTime& end, const QList<MinuteRange>& windows) {
  const int a = minuteOfDay(start);
  const int b = endMinuteFrom(start, end);
  for (const MinuteRange& window : windows) {
    if (window.start <= a && window.end >= b) return true;
  }
  return false;
}

}  // namespace tolvane
