#pragma once
// A diagnostic aid for tests of the running program: with TOLVANE_VIEW_LOG
// naming a file, every root view and every page of a main area put on
// screen appends one JSON line with
// its object name and geometry in window coordinates, once it is shown.
// Nothing else (no texts, no data) is written. UI thread only.

class QWidget;

namespace tolvane::shell {

void noteRootView(QWidget* view);

}  // namespace tolvane::shell
