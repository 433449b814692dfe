#include "AreaRegistrations.h"

#include "access/AccessRegistration.h"
#include "access/session/SessionFrame.h"
#include "appointmentdetail/AppointmentDetailRegistration.h"
#include "appointments/AppointmentsRegistration.h"
#include "booking/BookingRegistration.h"
#include "calendar/CalendarRegistration.h"
#include "onboarding/OnboardingGate.h"
#include "patients/PatientsRegistration.h"
#include "planning/PlanningRegistration.h"
#include "practice/UsersPage.h"
#include "prescriptions/PrescriptionsRegistration.h"
#include "staff/StaffRegistration.h"

namespace tolvane::host {

void installAreaRegistrations() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  access::installAccessRegistrations();
  installAppointmentRegistrations();
  installBookingRegistrations();
  installCalendarRegistrations();
  patients::installPatientsRegistrations();
  installPlanningRegistrations();
  installPrescriptionsRegistrations();
  installAppointmentDetailRegistrations();
  installStaffRegistrations();
  practice::registerOfficePage();
  // The first-start wizard over the routed content.
  onboarding::installOnboardingGate();
  // The progress card layer, and the session handling and logout over the root navigator.
  access::installSessionFrame();
}

}  // namespace tolvane::host
