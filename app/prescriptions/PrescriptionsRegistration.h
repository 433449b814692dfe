#pragma once
// The prescriptions area's entries of the start-up: the statutory payer
// catalogue (`GkvPayerCatalogService`, created on first use), the
// prescription page and the appointment page's "Rezept" tab.

namespace tolvane {

class ServiceLocator;

// GkvPayerCatalogService over the registered BackendClient, lazily.
void registerGkvPayerCatalog(ServiceLocator& locator);

// Puts the area's entries into the registration table; once per run.
void installPrescriptionsRegistrations();

}  // namespace tolvane
