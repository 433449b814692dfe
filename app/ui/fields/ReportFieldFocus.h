#pragma once
// Puts the keyboard focus into a report text field shortly after its page
// opened, so the therapist can start typing without a click. UI thread only.

#include <QWidget>

#include <functional>

namespace tolvane::ui {

// Runs the callback once after `ms` milliseconds on the event loop; tests
// pass their own to run the waits by hand.
using SingleShotFn = std::function<void(int ms, std::function<void()> callback)>;

// After the next frame, a one-shot wait of 300 ms; then the field takes the
// focus from whichever control holds it, if the field still exists. The
// wait is not cancelled when the page closes: a field gone by then is
// simply not touched.
void scheduleReportFieldFocus(QWidget* field, SingleShotFn singleShot = {});

}  // namespace tolvane::ui
