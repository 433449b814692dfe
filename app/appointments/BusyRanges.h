#pragma once
// The time existing appointments keep a therapist busy, as the free-slot
// searches see it: widened by the travel time of home visits and snapped
// outwards to the practice's slot grid.

#include "appointments/SpacingRules.h"

#include <QList>

namespace tolvane {

// One range per appointment, in the given order. Live appointments that
// are neither blockers nor cancelled are widened and snapped when the grid
// or the travel minutes are above 0; every other one keeps its own times.
QList<TimeRange> busyPeriodsOfAppointments(const QList<Appointment>& appointments, const SlotSettings& settings);

// Starts floored and ends ceiled to the grid of `slotMinutes`, counted from
// midnight of each time's own day (an end at 24:00 is 00:00 of the next
// day); a copy of the list for a grid below 1.
QList<TimeRange> snapPeriodsToGrid(const QList<TimeRange>& ranges, int slotMinutes);

// The same year, month and day of month, each time read in its own zone.
bool isSameDay(const DateTime& a, const DateTime& b);

}  // namespace tolvane
