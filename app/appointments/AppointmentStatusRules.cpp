#include "appointments/AppointmentStatusRules.h"

#include "model/DomainRules.h"

namespace tolvane {

bool isPastPlannedAppointment(const Appointment& appointment, const DateTime& now) {
  return appointmentStatusFromName(appointment) == AppointmentStatus::planned && appointment.end.isBefore(now);
}

}  // namespace tolvane
