#pragma once
// The booking area's entry in the service registration: the application's
// guarded booking (`AppointmentBookingGuard`), which the calendar's paste
// and the patient paths look up, and the reset of the held-mail attention
// at sign-out. The communication entry's badge counts the messages waiting
// for release itself (records' PendingItemsCounter, the badges' one owner).

#include "shell/AreaRegistration.h"

namespace tolvane {

shell::AreaRegistration bookingArea();

}  // namespace tolvane
