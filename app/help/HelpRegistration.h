#pragma once
// The help area's start-up: the hint service and the assistant controller
// go into the service registration (and the kit's services), and the guide
// joins the main scaffold. Installed by the program before the
// registration runs.
#include "shell/AreaRegistration.h"

namespace tolvane::help {

shell::AreaRegistration helpArea();

}  // namespace tolvane::help
