#pragma once
// The appointment page's entries of the start-up: its route page goes into
// the route table's page registry. Once per run.

namespace tolvane {

void installAppointmentDetailRegistrations();

}  // namespace tolvane
