#include "statistics/ChartModule.h"

#include "core/Log.h"
#include "core/ProgramModule.h"

#include "ChartModuleLocation.h"

namespace tolvane::statistics {

namespace {

const ChartModule* loadChartModule() {
  const auto entry = reinterpret_cast<ChartModuleEntry>(
      programModuleEntry(TOLVANE_CHART_MODULE_FILE, TOLVANE_CHART_MODULE_BUILD_PATH, "tolvane_chart_module"));
  if (!entry) return nullptr;
  const ChartModule* module = entry(kChartModuleInterface);
  if (!module) log(QStringLiteral("Modul " TOLVANE_CHART_MODULE_FILE " nicht geladen: anderer Stand"));
  return module;
}

}  // namespace

const ChartModule* chartModule() {
  static const ChartModule* const module = loadChartModule();
  return module;
}

}  // namespace tolvane::statistics
