#pragma once
// The planning area's part of the start-up: the finder's services (the slot
// engine, the request-text parser, the wish resolution and the input log)
// and the finder's page. Called once by the host before the shell starts.

namespace tolvane {

class ServiceLocator;

void registerPlanningServices(ServiceLocator& locator);
// The matched waitlist entries over the repositories (after the services).
void registerPatientAttention(ServiceLocator& locator);
void installPlanningRegistrations();

}  // namespace tolvane
