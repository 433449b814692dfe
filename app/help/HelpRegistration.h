#pragma once
// The help area's start-up: the hint service and the assistant controller
// go into the service registration (and the kit's services), and the guide
// joins the main scaffold. Called once by the program before the
// registration runs.
namespace tolvane::help {

void installHelpRegistrations();

}  // namespace tolvane::help
