#pragma once
// What the communication area joins to the start-up: the opener of a sent
// message for the other areas' message lists. Once per run.

namespace tolvane::communication {

void installCommunicationRegistrations();

}  // namespace tolvane::communication
