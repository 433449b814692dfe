#include "patients/PatientsRegistration.h"

#include "core/ServiceLocator.h"
#include "data/repositories/CurrentPracticeService.h"
#include "patients/FirstNameDirectory.h"
#include "patients/list/PatientSelectionPage.h"
#include "patients/list/PatientsPage.h"
#include "patients/detail/PatientDetailPage.h"
#include "patients/wizard/PatientWizardPage.h"
#include "patients/wizard/WizardStepPages.h"
#include "shell/ProcessState.h"
#include "shell/AreaRegistration.h"

namespace tolvane::patients {

namespace {

void registerFirstNames(ServiceLocator& locator) {
  locator.registerLazySingleton<ui::FirstNameSource>(
      [] { return std::static_pointer_cast<ui::FirstNameSource>(std::make_shared<FirstNameDirectory>()); });
}

void registerNameOrder(ServiceLocator& locator) {
  if (!locator.isRegistered<OfficeService>()) return;
  locator.registerSingleton<PatientNameOrderService>(
      std::make_shared<PatientNameOrderService>(*locator.get<OfficeService>()));
}

}  // namespace

PatientNameOrderService::PatientNameOrderService(const OfficeService& offices) {
  office_ = offices.watchOffice().listen(
      [](const std::optional<Office>& office) {
        shell::lastNameFirst().emit(office && office->listNamesLastFirst.value_or(false));
      },
      [](std::exception_ptr) {});
}

void registerPatientsServices(ServiceLocator& locator) {
  registerFirstNames(locator);
  registerNameOrder(locator);
}

shell::AreaRegistration patientsArea() {
  using K = shell::RegistrationKind;
  using shell::OfferKind;
  ServiceLocator& locator = ServiceLocator::instance();
  return {QStringLiteral("patients"),
          {shell::serviceOffer<ui::FirstNameSource>(57, K::LazySingleton, &registerFirstNames),
           shell::serviceOffer<PatientNameOrderService>(57, K::Singleton, &registerNameOrder),
           shell::offer(OfferKind::Page, "patient wizard", [&locator] { registerPatientWizardPage(locator); }),
           shell::offer(OfferKind::Page, "patient wizard steps", &registerPatientWizardStepPages),
           shell::offer(OfferKind::Page, "patients", [&locator] { registerPatientsPage(locator); }),
           shell::offer(OfferKind::Page, "patient selection", [&locator] { registerPatientSelectionPage(locator); }),
           shell::offer(OfferKind::Page, "patient detail", [&locator] { registerPatientDetailPage(locator); })}};
}

}  // namespace tolvane::patients
