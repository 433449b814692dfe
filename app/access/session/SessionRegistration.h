#pragma once
// The session area's entries of the service registration: the start-up of
// the synchronisation's watchers right after `SyncManager` (step 80) and
// the data-window watcher (step 82). UI thread only.

#include "shell/AreaRegistration.h"

namespace tolvane::access {

// The session area's entry: both steps (installed by the access area's entry).
shell::AreaRegistration sessionArea();

}  // namespace tolvane::access
