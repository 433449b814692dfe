#pragma once
// The toast service of the communication tests: the kit's recording one.
#include "ui/tests/support/RecordingToasts.h"

namespace tolvane::communication::toasts_support {

using tolvane::testing::RecordingToasts;
using tolvane::testing::Shown;

}  // namespace tolvane::communication::toasts_support
