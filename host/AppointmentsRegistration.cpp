/*
 * Builds the "appointments" area, whose one hook hands the shell the address of
 * prescriptionFieldCheck when the hook is run.
 */
#include "AppointmentsRegistration.h"

#include "appointments/PrescriptionCompleteness.h"
#include "shell/AreaRegistration.h"

namespace tolvane {

shell::AreaRegistration appointmentsArea() {
  return {QStringLiteral("appointments"), {shell::offer(shell::OfferKind::Hook, "prescription field check", [] {
            shell::setPrescriptionFieldCheck(&prescriptionFieldCheck);
          })}};
}

}  // namespace tolvane
