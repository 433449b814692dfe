#pragma once
// The booking area's entry in the service registration: the application's
// guarded booking (`AppointmentBookingGuard`), which the calendar's paste
// and the patient paths look up; the mark of the main navigation's
// communication entry while an appointment e-mail waits for release, and
// its reset at sign-out.

namespace tolvane {

void installBookingRegistrations();

// The communication entry's mark follows mailApprovalAttention (a dot
// while it is set). Idempotent.
void installMailApprovalMark();

}  // namespace tolvane
