#pragma once
// The kit's name for the one task launcher, which lives in the core
// (core/Launch.h) so that the data layer starts its work the same way.
#include "core/Launch.h"

namespace tolvane::ui {
using tolvane::launch;
}  // namespace tolvane::ui
