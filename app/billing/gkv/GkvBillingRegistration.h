#pragma once
// The statutory billing services in the service registration: the billing
// data (`GkvBillingService`) and the insurers' deductions
// (`GkvDeductionService`), both over the shared payer catalogue and the
// practice's data. The screens make their own `GkvPaperAddressService` and
// `GkvAcceptanceOfficeCache`.

namespace tolvane {

class ServiceLocator;

void installGkvBillingRegistrations();
void registerGkvBillingServices(ServiceLocator& locator);

}  // namespace tolvane
