/*
 * Asks programModuleInterface for the chart interface on the first call of chartModule() and
 * returns that same pointer from then on, so a null result is kept too.
 */
#include "statistics/ChartModule.h"

#include "core/ProgramModule.h"

#include "ChartModuleLocation.h"

namespace tolvane::statistics {

namespace {

const ChartModule* loadChartModule() {
  return programModuleInterface<ChartModule>(TOLVANE_CHART_MODULE_FILE, TOLVANE_CHART_MODULE_BUILD_PATH,
                                             "tolvane_chart_module", kChartModuleInterface);
}

}  // namespace

const ChartModule* chartModule() {
  static const ChartModule* const module = loadChartModule();
  return module;
}

}  // namespace tolvane::statistics
