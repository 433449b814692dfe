#pragma once
// The appointment page's entries of the start-up: its route page goes into
// the route table's page registry.

#include "shell/AreaRegistration.h"

namespace tolvane {

shell::AreaRegistration appointmentDetailArea();

}  // namespace tolvane
