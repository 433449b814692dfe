#pragma once
// The session area's entries of the service registration: the start-up of
// the synchronisation's watchers right after `SyncManager` (step 80) and
// the data-window watcher (step 82). UI thread only.

namespace tolvane::access {

// Adds both entries to the shell's registration table (called by
// installAccessRegistrations).
void installSessionRegistrations();

}  // namespace tolvane::access
