#pragma once
// The statistics area's entry in the start-up: the page of StatisticsRoute.

namespace tolvane {

void installStatisticsRegistrations();

}  // namespace tolvane
