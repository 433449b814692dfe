/*
 * Tests a requested time span against one therapist's schedule and returns the first obstacle
 * found, or nothing when the span is free. Times are reduced to minutes of the day, so shifts,
 * weekly hours and meetings are compared as plain integer ranges, while absences are tested on
 * full date-times. The resulting reason carries its kind and display text, and blockReasonMessage
 * later turns it into a sentence by switching on the kind.
 */
#include "slotgrid/Availability.h"

#include "appointments/TherapistSchedule.h"

#include <QDate>

namespace tolvane {

namespace {

// The span has to fit inside a single window, both ends included: with 480–720 and 780–1020, 690
// to 720 fits but 700 to 790 does not, as windows are not joined.
bool anyContains(const QList<MinuteRange>& windows, int a, int b) {
  return std::any_of(windows.begin(), windows.end(),
                     [&](const MinuteRange& w) { return w.start <= a && b <= w.end; });
}

QList<MinuteRange> windowsOf(const QList<TherapistWorkingHours>& hours) {
  QList<MinuteRange> out;
  for (const TherapistWorkingHours& h : hours) out.append({h.startTime.minutesOfDay(), h.endTime.minutesOfDay()});
  return out;
}

QDate calendarDateOf(const DateTime& value) { return QDate(value.year(), value.month(), value.day()); }

}  // namespace

// There is no default branch; a value outside the enumeration falls through to the empty text at
// the end.
BlockReason BlockReason::of(BlockReasonKind kind) {
  switch (kind) {
    case BlockReasonKind::noWorkingHours: return {kind, QStringLiteral("Noch keine Arbeitszeiten")};
    case BlockReasonKind::absence: return {kind, QStringLiteral("Urlaub")};
    case BlockReasonKind::outsideWorkingTime: return {kind, QStringLiteral("Keine Arbeitszeit")};
    case BlockReasonKind::noShift: return {kind, QStringLiteral("Keine Schicht")};
    case BlockReasonKind::holiday: return {kind, QStringLiteral("Feiertag")};
    case BlockReasonKind::meeting: return {kind, QStringLiteral("Meeting")};
    case BlockReasonKind::occupied: return {kind, QStringLiteral("Belegt")};
    case BlockReasonKind::breakTime: return {kind, QStringLiteral("Pause")};
    case BlockReasonKind::travel: return {kind, QStringLiteral("Fahrzeit")};
  }
  return {kind, QString()};
}

BlockReason BlockReason::meeting(const QString& title) {
  const QString trimmed = title.trimmed();
  return {BlockReasonKind::meeting, trimmed.isEmpty() ? QStringLiteral("Meeting") : trimmed};
}

// The first hit wins, so an absence hides a meeting at the same time.
std::optional<BlockReason> blockReasonFor(const SlotDay& day, const TherapistWithDetails* schedule,
                                          const DateTime& start, int minutes) {
  if (!schedule) return BlockReason::of(BlockReasonKind::outsideWorkingTime);
  if (hasNoWorkingTime(*schedule, day.mode)) return BlockReason::of(BlockReasonKind::noWorkingHours);
  if (isAbsentDuring(*schedule, start, start.addSeconds(qint64(minutes) * 60))) {
    return BlockReason::of(BlockReasonKind::absence);
  }
  const int a = minuteOfDay(start);
  const int b = a + minutes;
  // In roster mode a shift on a holiday still counts. The holiday is given as the reason only when
  // the day has no shift at all; a span that misses existing shifts gets noShift.
  if (day.mode == SchedulingMode::roster) {
    const QList<MinuteRange> shifts = workingWindowsOn(*schedule, day.date, SchedulingMode::roster);
    if (!anyContains(shifts, a, b)) {
      return BlockReason::of(day.isHoliday && shifts.isEmpty() ? BlockReasonKind::holiday : BlockReasonKind::noShift);
    }
  } else if (!day.isHoliday) {
    // weekday() counts from 1 while the weekly hours are indexed from 0, hence the minus one;
    // index 6 below is Sunday.
    if (!anyContains(windowsOf(weeklyHoursOn(*schedule, day.date, day.date.weekday() - 1)), a, b)) {
      return BlockReason::of(BlockReasonKind::outsideWorkingTime);
    }
  } else if (!anyContains(windowsOf(weeklyHoursOn(*schedule, day.date, 6)), a, b)) {
    return BlockReason::of(BlockReasonKind::holiday);
  }
  const QDate date = calendarDateOf(day.date);
  for (const TherapistMeeting& meeting : schedule->meetings) {
    // The stored meeting weekday is zero-based, so 0 matches a date whose weekday() is 1.
    if (meeting.deleted || meeting.weekday + 1 != day.date.weekday()) continue;
    // A meeting applies from the day it was created.
    if (calendarDateOf(meeting.createdAt.toLocal()) > date) continue;
    // Touching ends do not collide: a meeting from 600 to 630 leaves a start at 630 free.
    if (meeting.startTime.minutesOfDay() < b && a < meeting.endTime.minutesOfDay()) {
      return BlockReason::meeting(meeting.title);
    }
  }
  return std::nullopt;
}

QString blockReasonMessage(const BlockReason& reason, const QString& name, const QString& timeText) {
  switch (reason.kind) {
    case BlockReasonKind::noWorkingHours:
      return QStringLiteral("Für ") + name + QStringLiteral(" sind noch keine Arbeitszeiten hinterlegt.");
    case BlockReasonKind::absence: return name + QStringLiteral(" ist um ") + timeText + QStringLiteral(" abwesend.");
    case BlockReasonKind::outsideWorkingTime:
      return QStringLiteral("Außerhalb der Arbeitszeit von ") + name + QLatin1Char('.');
    case BlockReasonKind::noShift:
      return name + QStringLiteral(" hat um ") + timeText + QStringLiteral(" keine Schicht.");
    case BlockReasonKind::holiday:
      return QStringLiteral("Feiertag — außerhalb der Arbeitszeit von ") + name + QLatin1Char('.');
    case BlockReasonKind::meeting:
      return QStringLiteral("Um ") + timeText + QStringLiteral(" ist das Meeting „") + reason.text +
             QStringLiteral("\".");
    case BlockReasonKind::occupied:
    case BlockReasonKind::breakTime:
    case BlockReasonKind::travel: return reason.text;
  }
  return reason.text;
}

}  // namespace tolvane
