#pragma once
// The prescriptions area's entries of the start-up: the statutory payer
// catalogue (`GkvPayerCatalogService`, created on first use), the
// prescription page and the appointment page's "Rezept" tab.

#include "shell/AreaRegistration.h"

namespace tolvane {

class ServiceLocator;

// The area's entry of the start-up.
shell::AreaRegistration prescriptionsArea();

}  // namespace tolvane
