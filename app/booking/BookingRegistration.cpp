#include "booking/BookingRegistration.h"

#include "access/Logout.h"
#include "mails/AppointmentMails.h"
#include "booking/BookSlot.h"
#include "booking/CalendarBooking.h"
#include "core/ServiceLocator.h"
#include "shell/ServiceRegistration.h"

namespace tolvane {

void installBookingRegistrations() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  shell::addAreaRegistrationSteps({shell::registrationStepFor<AppointmentBookingGuard>(
      78, shell::RegistrationKind::Singleton, [](ServiceLocator& l, const shell::RegistrationContext&) {
        registerAppointmentBookingGuard(l);
      })});
  // The attention belongs to the signed-in practice.
  access::addCleanupStepBody(QStringLiteral("Kalender-Zwischenablage"),
                             [](ServiceLocator&) { mailApprovalAttention().emit(false); });
}

}  // namespace tolvane
