#pragma once
// What the appointment rules give the start-up: the completeness check of
// prescriptions that the appointment read model marks appointments with.

namespace tolvane {

// Installs `prescriptionFieldCheck` (appointments/PrescriptionCompleteness.h)
// as the appointment read model's check; once per run, before the service
// registration runs.
void installAppointmentRegistrations();

}  // namespace tolvane
