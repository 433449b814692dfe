#include "prescriptions/PrescriptionsRegistration.h"

#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "prescriptions/AppointmentPrescriptionTab.h"
#include "prescriptions/GkvPayerCatalogService.h"
#include "prescriptions/PrescriptionPage.h"
#include "prescriptions/form/page/BackSideDocumentation.h"
#include "shell/ServiceRegistration.h"

namespace tolvane {

void registerGkvPayerCatalog(ServiceLocator& locator) {
  locator.registerLazySingleton<GkvPayerCatalogService>(
      [&locator] { return std::make_shared<GkvPayerCatalogService>(*locator.get<BackendClient>()); });
  // The same catalogue for the areas that route statutory billing.
  locator.registerLazySingleton<GkvPayerCatalog>(
      [&locator]() -> std::shared_ptr<GkvPayerCatalog> { return locator.get<GkvPayerCatalogService>(); });
}

void installPrescriptionsRegistrations() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  ServiceLocator& locator = ServiceLocator::instance();
  registerPrescriptionPage(locator);
  // The appointment page's "Rezept" tab.
  registerAppointmentPrescriptionTab();
  shell::addAreaRegistrationSteps({shell::registrationStepFor<GkvPayerCatalogService>(
      63, shell::RegistrationKind::LazySingleton,
      [](ServiceLocator& l, const shell::RegistrationContext&) { registerGkvPayerCatalog(l); })});
  // The back side's document, once for every page that prints it.
  shell::addAreaRegistrationSteps({shell::registrationStepFor<PrescriptionBackPagePdfService>(
      63, shell::RegistrationKind::LazySingleton, [](ServiceLocator& l, const shell::RegistrationContext&) {
        l.registerLazySingleton<PrescriptionBackPagePdfService>(
            [] { return std::make_shared<PrescriptionBackPagePdfService>(); });
      })});
}

}  // namespace tolvane
