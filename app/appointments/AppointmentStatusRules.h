#pragma once
// Small status predicates that the calendar's marks and actions share.

#include "core/DateTime.h"
#include "model/Appointment.h"

namespace tolvane {

// Still planned although its end lies before `now`: nobody entered whether
// it took place.
bool isPastPlannedAppointment(const Appointment& appointment, const DateTime& now);

}  // namespace tolvane
