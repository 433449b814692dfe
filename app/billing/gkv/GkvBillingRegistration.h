#pragma once
// The statutory billing services in the service registration: the billing
// data (`GkvBillingService`) and the insurers' deductions
// (`GkvDeductionService`), both over the shared payer catalogue and the
// practice's data. The screens make their own `GkvPaperAddressService` and
// `GkvAcceptanceOfficeCache`.

#include "shell/AreaRegistration.h"

namespace tolvane {

shell::AreaRegistration gkvBillingArea();

}  // namespace tolvane
