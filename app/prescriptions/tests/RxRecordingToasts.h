#pragma once
// The toast service of the prescription editor tests: keeps what it was
// asked to show.
#include "ui/tests/support/RecordingToasts.h"

namespace tolvane::rxtesting {

using ShownToast = ::tolvane::testing::Shown;
using RxRecordingToasts = ::tolvane::testing::InfoForwardingToasts;

}  // namespace tolvane::rxtesting
