#pragma once
// What the communication area joins to the start-up: the opener of a sent
// message for the other areas' message lists, its pages and the mail hooks.

#include "shell/AreaRegistration.h"

namespace tolvane::communication {

shell::AreaRegistration communicationArea();

}  // namespace tolvane::communication
