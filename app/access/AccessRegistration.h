#pragma once
// The access area's entries of the service registration: the access
// session (step 9), the permission service (step 77) and the session
// area's entries (session/SessionRegistration.h); and the pages of the
// sign-in area (login/SignInPages.h). UI thread only.

namespace tolvane::access {

// Adds both entries to the shell's registration table (once); the
// application calls it before the registration runs.
void installAccessRegistrations();

}  // namespace tolvane::access
