#pragma once
// With TOLVANE_VIEW_LOG naming a file (benchmarks, window tests), the first
// paint of each named view is written there as one line,
// {"object":"<name>","painted":true}, once the frame is done: the start-up
// benchmark times the calendar's first frame with it. Without the variable
// nothing is watched.

#include <QStringList>

namespace tolvane::host {

// Call once the application object exists.
void logFirstPaintOf(const QStringList& objectNames);

}  // namespace tolvane::host
