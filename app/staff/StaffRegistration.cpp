#include "staff/StaffRegistration.h"

#include "core/ServiceLocator.h"
#include "absences/AbsencesRegistration.h"
#include "shell/ServiceRegistration.h"
#include "staff/TherapistDetailPage.h"
#include "staff/worktime/OwnWorkingTimePage.h"
#include "staff/worktime/TimesheetPdfService.h"

namespace tolvane {

void installStaffRegistrations() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  ServiceLocator& locator = ServiceLocator::instance();
  // The staff screens build on the shared absence service (step 24).
  installSchedulingRegistrations();
  staff::registerTherapistPages(locator);
  staff::registerOwnWorkingTimePage(locator);
  shell::addAreaRegistrationSteps({shell::registrationStepFor<staff::TimesheetPdfService>(
          85, shell::RegistrationKind::LazySingleton, [](ServiceLocator& l, const shell::RegistrationContext&) {
            ServiceLocator* locator = &l;
            l.registerLazySingleton<staff::TimesheetPdfService>([locator] {
              return std::make_shared<staff::TimesheetPdfService>(staff::TimesheetPdfService::sourcesFrom(*locator));
            });
          })});
}

}  // namespace tolvane
