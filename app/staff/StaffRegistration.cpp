#include "staff/StaffRegistration.h"

#include "calendar/CalendarRegistration.h"
#include "staff/TherapistDetailPage.h"

namespace tolvane {

void installStaffRegistrations() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  // The staff screens build on the calendar's absence service (step 24).
  installCalendarRegistrations();
  staff::registerTherapistPages();
}

}  // namespace tolvane
