#pragma once
// What the appointment rules give the start-up: the completeness check of
// prescriptions that the appointment read model marks appointments with.

#include "shell/AreaRegistration.h"

namespace tolvane {

// The entry that installs `prescriptionFieldCheck`
// (appointments/PrescriptionCompleteness.h) as the appointment read model's
// check, before the service registration runs.
shell::AreaRegistration appointmentsArea();

}  // namespace tolvane
