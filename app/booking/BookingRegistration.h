#pragma once
// The booking area's entry in the service registration: the application's
// guarded booking (`AppointmentBookingGuard`), which the calendar's paste
// and the patient paths look up.

namespace tolvane {

void installBookingRegistrations();

}  // namespace tolvane
