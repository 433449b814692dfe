#pragma once
// Puts the session area into the application's frame: the synchronisation
// card as ShellApp's card layer, and the frame hooks of the session
// handling and of the logout over the root navigator. UI thread only.

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::access {

// Before the start-up runs (the layer must be set before ShellApp is built).
void installSessionFrame();

// The last step of the start-up, once the application view is on screen.
void startSessionHandling(ServiceLocator& locator);

}  // namespace tolvane::access
