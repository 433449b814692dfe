#pragma once
// A diagnostic aid for tests of the running program: with TOLVANE_VIEW_LOG
// naming a file, every root view and every page of a main area put on
// screen appends one JSON line with
// its object name and geometry in window coordinates, once it is shown;
// so does every showing of an output menu's button, panel and entries.
// Nothing else (no texts, no data) is written. UI thread only.

class QWidget;

namespace tolvane::shell {

void noteRootView(QWidget* view);

// As noteRootView, and once more after every later move or resize (one line
// per turn of the event loop): for a view a test finds by its place, which a
// page laid out anew as its data arrives can move after the first show.
void followViewPlace(QWidget* view);

}  // namespace tolvane::shell
