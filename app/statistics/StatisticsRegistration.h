#pragma once
// The statistics area's entry in the start-up: the page of StatisticsRoute.

#include "shell/AreaRegistration.h"

namespace tolvane {

shell::AreaRegistration statisticsArea();

}  // namespace tolvane
