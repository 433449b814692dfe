#pragma once
// What the report tests share: the toasts in the order they were shown.

#include "ui/feedback/Toast.h"
#include "ui/tests/support/RecordingToasts.h"

#include <QStringList>

namespace tolvane::examinations::testing {

using ShownToasts = ::tolvane::testing::TextToasts;

}  // namespace tolvane::examinations::testing
