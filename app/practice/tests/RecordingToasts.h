#pragma once
// The toast service of the practice tests: the kit's recording one.
#include "ui/tests/support/RecordingToasts.h"

namespace tolvane::practice::testing {

using tolvane::testing::RecordingToasts;
using tolvane::testing::Shown;

}  // namespace tolvane::practice::testing
