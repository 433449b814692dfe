/*
 * Turns appointments into busy ranges by widening them with a travel buffer and then rounding them
 * outwards to the slot grid. Rounding works on local minutes since midnight, and a time already on
 * the grid is kept untouched. The output has one range per input, in the same order.
 */
#include "appointments/BusyRanges.h"

#include "model/DomainRules.h"

#include <cmath>

namespace tolvane {

namespace {

// Seconds and milliseconds stay as a fraction, so 09:07:30 gives 547.5 and still counts as off the
// grid.
double minutesSinceMidnight(const DateTime& t) {
  return t.hour() * 60.0 + t.minute() + (t.second() + t.millisecond() / 1000.0) / 60.0;
}

DateTime minutesAfterMidnight(const DateTime& t, double minutes) {
  const qint64 whole = qint64(std::llround(minutes));
  return DateTime::local(t.year(), t.month(), t.day(), int(whole / 60), int(whole % 60));
}

DateTime busyPlusMinutes(const DateTime& t, int minutes) { return t.addSeconds(qint64(minutes) * 60); }

}  // namespace

QList<TimeRange> snapPeriodsToGrid(const QList<TimeRange>& ranges, int slotMinutes) {
  if (slotMinutes < 1) return ranges;
  const double n = slotMinutes;
  QList<TimeRange> out;
  out.reserve(ranges.size());
  for (const TimeRange& r : ranges) {
    TimeRange snapped = r;
    const double start = minutesSinceMidnight(r.start.toLocal());
    // With a 20-minute grid, 10:50 is minute 650: a start goes down to 640 (10:40), an end up to
    // 660 (11:00).
    const double floored = n * std::floor(start / n);
    if (floored != start) snapped.start = minutesAfterMidnight(r.start.toLocal(), floored);
    const double end = minutesSinceMidnight(r.end.toLocal());
    const double ceiled = n * std::ceil(end / n);
    if (ceiled != end) snapped.end = minutesAfterMidnight(r.end.toLocal(), ceiled);
    out << snapped;
  }
  return out;
}

bool isSameDay(const DateTime& a, const DateTime& b) {
  return a.year() == b.year() && a.month() == b.month() && a.day() == b.day();
}

QList<TimeRange> busyPeriodsOfAppointments(const QList<Appointment>& appointments, const SlotSettings& settings) {
  QList<TimeRange> out;
  out.reserve(appointments.size());
  for (const Appointment& a : appointments) {
    const bool live = !a.deleted && !a.blocker && !isCanceledStatus(a);
    if (!live || (settings.breakGridMinutes <= 0 && settings.travelMinutes <= 0)) {
      out << TimeRange{a.start, a.end};
      continue;
    }
    const int buffer = travelBufferFor(a, settings);
    const TimeRange widened{busyPlusMinutes(a.start, -buffer), busyPlusMinutes(a.end, buffer)};
    // One range in gives one range out, so first() has an element. With travel minutes but a grid
    // below 1, the widened range comes back unsnapped.
    out << snapPeriodsToGrid({widened}, settings.breakGridMinutes).first();
  }
  return out;
}

}  // namespace tolvane
