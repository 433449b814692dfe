#include "appointmentdetail/AppointmentDetailRegistration.h"

#include "appointmentdetail/AppointmentDetailPage.h"

namespace tolvane {

void installAppointmentDetailRegistrations() {
  appointmentdetail::registerAppointmentDetailPage(ServiceLocator::instance());
}

}  // namespace tolvane
