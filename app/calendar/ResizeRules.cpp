/*
 * Turns the drag of a tile edge into a new length and judges that length. The first step snaps the
 * pointer movement to minutes, the second applies them to the start or the end. The block reason
 * and the units are then worked out from the resulting times. The functions share no state and get
 * their facts as arguments.
 */
#include "calendar/ResizeRules.h"

#include "appointments/AppointmentLength.h"
#include "appointments/TherapistSchedule.h"
#include "slotgrid/Availability.h"

#include <algorithm>
#include <cmath>

namespace tolvane {

namespace {

int wholeMinutes(const DateTime& from, const DateTime& to) {
  return int((to.microsecondsSinceEpoch() - from.microsecondsSinceEpoch()) / 60000000);
}

}  // namespace

int snappedResizeDelta(const ResizeEdge& e, double dragDistance, double pixelsPerMinute) {
  // Written as a negation so that NaN is caught along with zero and negative scales.
  if (!(pixelsPerMinute > 0)) return 0;
  const int step = std::max(1, e.stepMinutes);
  // At 2 pixels a minute and a step of 15, a drag of 40 pixels is 20 minutes, or 1.33 steps, and
  // snaps to 15. The clamp below comes later, so a limit off the step grid wins over the snapping.
  const int snapped = step * int(std::round(dragDistance / pixelsPerMinute / step));
  const int duration = wholeMinutes(e.start, e.end);
  int lower = 0;
  int upper = 0;
  // Both branches keep one step of length: with 60 minutes and a step of 15, the top edge moves
  // down by at most 45 and the bottom edge up by at most 45.
  if (e.top) {
    lower = std::min(0, e.earliestStart ? wholeMinutes(e.start, *e.earliestStart) : -1440);
    upper = duration - step;
  } else {
    lower = step - duration;
    upper = std::max(0, e.latestEnd ? wholeMinutes(e.end, *e.latestEnd) : 1440);
  }
  // std::clamp is undefined when its lower bound exceeds the upper one.
  if (upper < lower) return 0;
  return std::clamp(snapped, lower, upper);
}

std::optional<std::pair<DateTime, DateTime>> resizedTimes(const ResizeEdge& e, int delta) {
  const DateTime start = e.top ? e.start.addSeconds(qint64(delta) * 60) : e.start;
  const DateTime end = e.top ? e.end : e.end.addSeconds(qint64(delta) * 60);
  if (!end.isAfter(start)) return std::nullopt;
  return std::make_pair(start, end);
}

std::optional<QString> resizeBlockReason(const QList<TherapistWithDetails>& schedules, const Appointment& appointment,
                                         const DateTime& start, const DateTime& end, SchedulingMode mode) {
  const TherapistWithDetails* schedule = scheduleOf(schedules, appointment.therapistId);
  if (!schedule) return std::nullopt;
  if (isAbsentDuring(*schedule, start, end)) return QStringLiteral("Urlaub");
  const int from = minuteOfDay(start);
  const int to = endMinuteFrom(start, end);
  for (const MinuteRange& m : meetingWindowsOn(*schedule, start))
    if (m.start < to && from < m.end) return QStringLiteral("Meeting");
  const QList<MinuteRange> windows = workingWindowsOn(*schedule, start, mode);
  if (!windows.isEmpty() && !windowsContainRange(start, end, windows)) return QStringLiteral("Keine Arbeitszeit");
  return std::nullopt;
}

int unitsForResizedLength(const Appointment& appointment, int minutes, const Office* office,
                          const PrescriptionWithDetails* prescription, const Therapist* therapist) {
  const int perAppointment =
      std::clamp(unitsPerAppointment(prescription ? prescription->prescription.get() : nullptr, office, therapist), 1, 4);
  int remaining = 0;
  if (prescription) {
    QList<Appointment> others;
    // The appointment's own units must not count as used up, or it would shrink its own allowance.
    // With 6 prescribed and 5 taken by others, 1 remains.
    for (const Appointment& a : countedAppointmentsOf(*prescription))
      if (a.id != appointment.id) others.append(a);
    const qint64 prescribed = prescription->prescription->numberOfAppointments.value_or(0);
    remaining = int(std::max<qint64>(0, prescribed - sumAppointmentUnits(others)));
  }
  const int maximum = effectiveUnits(remaining, perAppointment);
  const int length = defaultAppointmentMinutes(office);
  if (length > 0 && minutes > 0) {
    // With a default length of 20, 50 minutes give 2.5 and round to 3, still capped by the
    // maximum. 9 minutes round to 0 and fall through to 1.
    const int byLength = int(std::lround(double(minutes) / length));
    if (byLength > 0) return std::min(maximum, byLength);
  }
  return 1;
}

}  // namespace tolvane
