#pragma once
// The access area's entries of the service registration: the access
// session (step 9), the permission service (step 77) and the session
// area's entries (session/SessionRegistration.h); and the pages of the
// sign-in area (login/SignInPages.h). UI thread only.

#include "shell/AreaRegistration.h"

namespace tolvane::access {

// The area's entry of the start-up; the application installs it before the
// registration runs.
shell::AreaRegistration accessArea();

}  // namespace tolvane::access
