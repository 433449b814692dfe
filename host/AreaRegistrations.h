#pragma once
// What every area above the shell puts into the registration table (its
// services, routes and pages), the first-start wizard over the routed
// content and the session frame: once per process, before the start-up
// runs. The program and its journey tests install the same set.

namespace tolvane::host {

void installAreaRegistrations();

}  // namespace tolvane::host
