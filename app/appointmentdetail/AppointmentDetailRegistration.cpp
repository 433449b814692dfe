#include "appointmentdetail/AppointmentDetailRegistration.h"

#include "appointmentdetail/AppointmentDetailPage.h"
#include "shell/AreaRegistration.h"

namespace tolvane {

shell::AreaRegistration appointmentDetailArea() {
  return {QStringLiteral("appointmentdetail"),
          {shell::offer(shell::OfferKind::Page, "appointment detail",
                        [] { appointmentdetail::registerAppointmentDetailPage(ServiceLocator::instance()); })}};
}

}  // namespace tolvane
