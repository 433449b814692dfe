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
#include "shell/ServiceRegistration.h"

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

void installPatientsRegistrations() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  ServiceLocator& locator = ServiceLocator::instance();
  using K = shell::RegistrationKind;
  shell::addAreaRegistrationSteps(
      {shell::registrationStepFor<ui::FirstNameSource>(
           57, K::LazySingleton, [](ServiceLocator& l, const shell::RegistrationContext&) { registerFirstNames(l); }),
       shell::registrationStepFor<PatientNameOrderService>(
           57, K::Singleton, [](ServiceLocator& l, const shell::RegistrationContext&) { registerNameOrder(l); })});
  registerPatientWizardPage(locator);
  registerPatientWizardStepPages();
  registerPatientsPage(locator);
  registerPatientSelectionPage(locator);
  registerPatientDetailPage(locator);
}

}  // namespace tolvane::patients
