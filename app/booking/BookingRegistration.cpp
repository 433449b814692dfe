#include "booking/BookingRegistration.h"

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
      78, shell::RegistrationKind::Singleton,
      [](ServiceLocator& l, const shell::RegistrationContext&) { registerAppointmentBookingGuard(l); })});
}

}  // namespace tolvane
