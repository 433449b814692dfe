#include "prescriptions/PrescriptionsRegistration.h"

#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "hooks/BillingRunReading.h"
#include "prescriptions/AppointmentPrescriptionTab.h"
#include "prescriptions/GkvPayerCatalogService.h"
#include "prescriptions/PrescriptionPage.h"
#include "prescriptions/form/page/BackSideDocumentation.h"
#include "shell/AreaRegistration.h"

namespace tolvane {

namespace {

void registerGkvPayerCatalog(ServiceLocator& locator) {
  locator.registerLazySingleton<GkvPayerCatalogService>(
      [&locator] { return std::make_shared<GkvPayerCatalogService>(*locator.get<BackendClient>()); });
  // The same catalogue for the areas that route statutory billing.
  locator.registerLazySingleton<GkvPayerCatalog>(
      [&locator]() -> std::shared_ptr<GkvPayerCatalog> { return locator.get<GkvPayerCatalogService>(); });
}

}  // namespace

shell::AreaRegistration prescriptionsArea() {
  using K = shell::RegistrationKind;
  using shell::OfferKind;
  return {QStringLiteral("prescriptions"),
          {shell::offer(OfferKind::Page, "prescription", [] { registerPrescriptionPage(ServiceLocator::instance()); }),
           // The appointment page's "Rezept" tab.
           shell::offer(OfferKind::Tab, "appointment Rezept", &registerAppointmentPrescriptionTab),
           shell::serviceOffer<GkvPayerCatalogService>(63, K::LazySingleton, &registerGkvPayerCatalog),
           // The back side's document, once for every page that prints it.
           shell::serviceOffer<PrescriptionBackPagePdfService>(
               63, K::LazySingleton, [](ServiceLocator& l, const shell::RegistrationContext&) {
                 // The billing reference is read from the runs' interchange
                 // through the reader the statutory billing registers.
                 l.registerLazySingleton<PrescriptionBackPagePdfService>([] {
                   return std::make_shared<PrescriptionBackPagePdfService>(&readBillingRunInvoices);
                 });
               })}};
}

}  // namespace tolvane
