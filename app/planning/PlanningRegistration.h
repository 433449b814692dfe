#pragma once
// The planning area's part of the start-up: the finder's services (the slot
// engine, the request-text parser, the wish resolution and the input log)
// and the finder's pages. Installed by the host before the shell starts.

#include "shell/AreaRegistration.h"

namespace tolvane {

class ServiceLocator;

// The entry: the finder's services (step 80), the matched waitlist entries
// over the repositories (step 81, after the services) and the pages.
shell::AreaRegistration planningArea();

}  // namespace tolvane
