#include "staff/StaffRegistration.h"

#include "core/ServiceLocator.h"
#include "absences/AbsencesRegistration.h"
#include "shell/AreaRegistration.h"
#include "staff/TherapistDetailPage.h"
#include "staff/worktime/OwnWorkingTimePage.h"
#include "staff/worktime/TimesheetPdfService.h"

namespace tolvane {

shell::AreaRegistration staffArea() {
  using shell::OfferKind;
  return {QStringLiteral("staff"),
          {// The staff screens build on the shared absence service (step 24).
           shell::areaOffer(absencesArea()),
           shell::offer(OfferKind::Page, "therapists", [] { staff::registerTherapistPages(ServiceLocator::instance()); }),
           shell::offer(OfferKind::Page, "own working time",
                        [] { staff::registerOwnWorkingTimePage(ServiceLocator::instance()); }),
           shell::serviceOffer<staff::TimesheetPdfService>(
               85, shell::RegistrationKind::LazySingleton, [](ServiceLocator& l, const shell::RegistrationContext&) {
                 ServiceLocator* locator = &l;
                 l.registerLazySingleton<staff::TimesheetPdfService>([locator] {
                   return std::make_shared<staff::TimesheetPdfService>(staff::TimesheetPdfService::sourcesFrom(*locator));
                 });
               })}};
}

}  // namespace tolvane
