#include "appointmentdetail/AppointmentDetailRegistration.h"

#include "appointmentdetail/AppointmentDetailPage.h"

namespace tolvane {

void installAppointmentDetailRegistrations() { appointmentdetail::registerAppointmentDetailPage(); }

}  // namespace tolvane
