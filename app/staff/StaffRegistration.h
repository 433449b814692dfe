#pragma once
// The staff area's entries of the start-up: its pages go into the route
// table's page registry as they are built. Once per run.

namespace tolvane {

void installStaffRegistrations();

}  // namespace tolvane
