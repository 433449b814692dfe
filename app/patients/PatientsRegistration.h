#pragma once
// The patients area's services.

#include "core/Stream.h"

#include "shell/AreaRegistration.h"

namespace tolvane {

class OfficeService;
class ServiceLocator;

namespace patients {

// Keeps the process-wide "last name first" setting (shell::lastNameFirst())
// equal to the practice row's `list_names_last_first` (missing: off) for
// as long as it lives. Sign-out puts the setting back to off with the other
// process state; the next practice row sets it again.
class PatientNameOrderService {
 public:
  explicit PatientNameOrderService(const OfficeService& offices);
  PatientNameOrderService(const PatientNameOrderService&) = delete;
  PatientNameOrderService& operator=(const PatientNameOrderService&) = delete;

 private:
  Subscription office_;
};

// The first-name directory as the UI kit's FirstNameSource (one directory
// for the run, made at its first use) and, over the registered
// OfficeService, the PatientNameOrderService.
void registerPatientsServices(ServiceLocator& locator);

// The area's entry of the start-up: both services and the patient pages.
shell::AreaRegistration patientsArea();

}  // namespace patients
}  // namespace tolvane
