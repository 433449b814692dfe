#pragma once
// With TOLVANE_VIEW_LOG naming a file (benchmarks, window tests), the first
// frame of each named view is written there as one line,
// {"object":"<name>","painted":true}, once the frame is done: the start-up
// benchmark times the calendar's first frame with it. Without the variable
// nothing is watched. With TOLVANE_FIRST_FRAME_PNG naming a file as well,
// the window as it stands after the first counted frame is saved there
// (to compare the first frames of two builds); with TOLVANE_FIRST_FRAME_WIDGETS
// naming a file, the window's widgets are listed there, one JSON line each
// (their Qt class, place, font and text), for a window of Qt's widgets alone
// built to the same shape.

#include <QStringList>

#include <functional>

namespace tolvane::host {

// Call once the application object exists. A view counts as painted at the
// first frame with a paint of it or of a widget inside it after which
// `ready` (when given, asked once that frame is done) answers true: the
// calendar's frame counts once its canvas has painted appointments.
void logFirstPaintOf(const QStringList& objectNames, std::function<bool(const QString& name)> ready = {});

}  // namespace tolvane::host
