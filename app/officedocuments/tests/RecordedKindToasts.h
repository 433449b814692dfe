#pragma once
// The toasts an office-documents test sees, each as "kind: text" in the
// order shown.

#include "ui/tests/support/RecordingToasts.h"

namespace tolvane::officedocs {

using RecordedKindToasts = testing::KindTextToasts;

}  // namespace tolvane::officedocs
