#include "AppointmentsRegistration.h"

#include "appointments/PrescriptionCompleteness.h"
#include "shell/ServiceRegistration.h"

namespace tolvane {

void installAppointmentRegistrations() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  shell::setPrescriptionFieldCheck(&prescriptionFieldCheck);
}

}  // namespace tolvane
