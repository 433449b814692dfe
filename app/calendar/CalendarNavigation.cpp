/*
 * Turns a selected date and a view mode into the days the calendar steps to and shows, and into
 * the hours its time grid spans. Most functions first reduce their input to local time through
 * calendarDay() or toLocal(), so weekday checks and day arithmetic follow the local calendar.
 * stepDate() and visibleRange() share the same week lengths and have to change together.
 * fitVisibleHours() starts from the therapists' schedules and then lets the appointments in the
 * event store widen the result. Nothing is kept between calls.
 */
#include "calendar/CalendarNavigation.h"

#include <algorithm>

namespace tolvane {

DateTime calendarDay(const DateTime& value) { return value.toLocal().dateOnly(); }

bool isWeekend(const DateTime& value) { return value.toLocal().weekday() >= 6; }

DateTime dateSixMonthsAgo(const DateTime& now) {
  const DateTime local = now.toLocal();
  // The fields normalise: month 0 is December of the year before, day 31 of
  // a 30-day month the first of the next.
  return DateTime::local(local.year(), local.month() - 6, local.day());
}

DateTime todayOrNextWeekday(const DateTime& now, bool weekendsVisible) {
  const DateTime local = now.toLocal();
  const DateTime minute = DateTime::local(local.year(), local.month(), local.day(), local.hour(), local.minute());
  if (weekendsVisible) return minute;
  if (local.weekday() == 6) return minute.addDays(2);
  if (local.weekday() == 7) return minute.addDays(1);
  return minute;
}

DateTime nextWeekdayOf(const DateTime& value) {
  const int weekday = value.toLocal().weekday();
  if (weekday == 6) return calendarDay(value).addDays(2);
  if (weekday == 7) return calendarDay(value).addDays(1);
  return value;
}

DateTime stepDate(const DateTime& selected, CalendarViewMode mode, int direction, bool weekendsVisible) {
  const DateTime day = calendarDay(selected);
  switch (mode) {
    case CalendarViewMode::day: {
      int days = 1;
      // Friday the 7th plus three days is Monday the 10th, and Monday back by three is Friday
      // again. Only these two edges jump; a step from a Saturday or Sunday that is selected anyway
      // is one day.
      if (!weekendsVisible && direction > 0 && day.weekday() == 5) days = 3;
      if (!weekendsVisible && direction < 0 && day.weekday() == 1) days = 3;
      return day.addDays(direction * days);
    }
    case CalendarViewMode::week: return day.addDays(direction * 7);
    // 63 days is the nine-week span of visibleRange(), so successive steps neither overlap nor
    // leave a week out.
    case CalendarViewMode::weeks: return day.addDays(direction * 63);
  }
  return day;
}

std::pair<DateTime, DateTime> visibleRange(const DateTime& selected, CalendarViewMode mode, bool weekendsVisible) {
  const DateTime day = calendarDay(selected);
  if (mode == CalendarViewMode::day) return {day, day};
  // Weekdays count from Monday = 1 to Sunday = 7: a Wednesday adds 1 - 3 = -2 days, a Sunday 1 - 7
  // = -6.
  const DateTime monday = day.addDays(1 - day.weekday());
  const int lastOfWeek = weekendsVisible ? 6 : 4;
  if (mode == CalendarViewMode::week) return {monday, monday.addDays(lastOfWeek)};
  // Day 56 is the Monday of the ninth week; the last shown day is then day 60 (Friday) or day 62
  // (Sunday).
  return {monday, monday.addDays(56 + lastOfWeek)};
}

QString dayNoteKey(const DateTime& value) {
  const DateTime local = value.toLocal();
  return QString::number(local.year()) + QLatin1Char('-') + QStringLiteral("%1").arg(local.month(), 2, 10, QLatin1Char('0')) +
         QLatin1Char('-') + QStringLiteral("%1").arg(local.day(), 2, 10, QLatin1Char('0'));
}

std::optional<QString> composeDayLabel(const std::optional<QString>& holiday, const std::optional<QString>& note) {
  const QString trimmed = note ? note->trimmed() : QString();
  if (holiday && !trimmed.isEmpty()) return *holiday + QStringLiteral(" • ") + trimmed;
  if (!trimmed.isEmpty()) return trimmed;
  return holiday;
}

std::optional<VisibleHours> fitVisibleHours(const SharedList<TherapistWithDetails>& schedules,
                                            const QList<qint64>& selectedIds, const AppointmentEventStore& events,
                                            const DateTime& selected, CalendarViewMode mode) {
  if (schedules.isEmpty() || selectedIds.isEmpty()) return std::nullopt;
  std::optional<TimeOfDay> earliest;
  std::optional<TimeOfDay> latest;
  const auto widen = [&](const TimeOfDay& start, const TimeOfDay& end) {
    if (!earliest || start < *earliest) earliest = start;
    if (!latest || end > *latest) latest = end;
  };
  bool anySelected = false;
  for (const Shared<TherapistWithDetails>& schedule : schedules) {
    if (!schedule || !schedule->therapist.id || !selectedIds.contains(*schedule->therapist.id)) continue;
    anySelected = true;
    for (const TherapistWorkingHours& hours : schedule->workingHours) widen(hours.startTime, hours.endTime);
    for (const TherapistShift& shift : schedule->shifts) widen(shift.startTime, shift.endTime);
  }
  // Appointments only widen hours that a schedule has given. Without any working hours or shifts
  // the fit ends here, before the event store is read.
  if (!anySelected || !earliest) return std::nullopt;

  const DateTime day = calendarDay(selected);
  DateTime rangeStart = day;
  DateTime rangeEnd = day.addDays(1);
  if (mode != CalendarViewMode::day) {
    rangeStart = day.addDays(1 - day.weekday());
    rangeEnd = rangeStart.addDays(mode == CalendarViewMode::week ? 7 : 63);
  }
  // From the day before the range: an appointment late the evening before
  // counts as well.
  const DateTime from = rangeStart.addDays(-1);
  for (DateTime d = from; d.isBefore(rangeEnd); d = d.addDays(1)) {
    for (const AppointmentEvent& event : events.eventsOnDay(d, false)) {
      if (!event.payload || !*event.payload) continue;
      if (!selectedIds.contains((*event.payload)->appointment->therapistId)) continue;
      // The start must lie strictly after `from` and before `rangeEnd`, so midnight at the end of
      // the range belongs to the next one.
      if (!event.start.isAfter(from) || !event.start.isBefore(rangeEnd)) continue;
      const DateTime s = event.start.toLocal();
      const DateTime e = event.end.toLocal();
      widen(TimeOfDay{s.hour(), s.minute()}, TimeOfDay{e.hour(), e.minute()});
    }
  }
  // The grid has whole hours: the opening rounds down and the closing rounds up. 07:45 to 17:30
  // gives 7 and 18, while an end of exactly 17:00 stays 17.
  const int opening = earliest->hour;
  const int closing = latest->hour + (latest->minute > 0 ? 1 : 0);
  if (opening >= closing) return std::nullopt;
  return VisibleHours{opening, closing};
}

}  // namespace tolvane
