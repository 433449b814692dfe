#include "records/RecordsRegistration.h"

#include "records/PatientImageViewerPage.h"
#include "records/PatientMediaService.h"
#include "records/PatientMediaTab.h"
#include "shell/ServiceRegistration.h"

namespace tolvane::records {

void installRecordsRegistrations() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  registerPatientImageViewerPage();
  shell::addAreaRegistrationSteps({shell::registrationStepFor<PatientMediaService>(
      78, shell::RegistrationKind::Singleton,
      [](ServiceLocator& l, const shell::RegistrationContext&) { registerRecordsServices(l); })});
}

}  // namespace tolvane::records
