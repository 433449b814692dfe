#pragma once
// Whether the practice offers home visits, as the screens that show
// home-visit choices read it from the settings they hold. Pure.

#include "model/Office.h"

#include <optional>

namespace tolvane {

struct HomeVisitSettings {
  // The practice's switch; off while it is not set or no settings are held.
  static bool enabled(const Office& office) { return office.homeVisitsEnabled.value_or(false); }
  static bool enabled(const std::optional<Office>& office) { return office && enabled(*office); }
};

}  // namespace tolvane
