#pragma once
// The planning tests' toast service: it keeps every text it is asked to show.
#include "ui/tests/support/RecordingToasts.h"

namespace tolvane::testing {

using PlanningToasts = TextToasts;

}  // namespace tolvane::testing
