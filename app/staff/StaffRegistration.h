#pragma once
// The staff area's entries of the start-up: its pages go into the route
// table's page registry as they are built; the shared absence services
// come first.

#include "shell/AreaRegistration.h"

namespace tolvane {

shell::AreaRegistration staffArea();

}  // namespace tolvane
