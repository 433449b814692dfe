/*
 * Builds the booking area's two entries: the singleton guarded booking, set up through
 * registerAppointmentBookingGuard, and a cleanup step that emits false on the held-mail attention,
 * so the next person to sign in starts without it.
 */
#include "booking/BookingRegistration.h"

#include "access/Logout.h"
#include "mails/AppointmentMails.h"
#include "booking/BookSlot.h"
#include "booking/CalendarBooking.h"
#include "core/ServiceLocator.h"
#include "shell/AreaRegistration.h"

namespace tolvane {

shell::AreaRegistration bookingArea() {
  return {QStringLiteral("booking"),
          {shell::serviceOffer<AppointmentBookingGuard>(78, shell::RegistrationKind::Singleton,
                                                        &registerAppointmentBookingGuard),
           // The attention belongs to the signed-in practice.
           access::cleanupOffer("Kalender-Zwischenablage", [](ServiceLocator&) { mailApprovalAttention().emit(false); })}};
}

}  // namespace tolvane
