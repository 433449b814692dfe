#pragma once
// The Escape key of a page, shared by ViewModelPage and the kit's
// Escape-closable pages: the page's own handler answers first; when it
// declines, the page is left through the kit's route interface (the nearest
// route container up the widget tree), whose pop asks the page's pop check
// and may be refused. Only key-down counts; every Escape press is handled;
// other keys are not looked at. UI thread only.

#include <functional>

class QKeyEvent;
class QWidget;

namespace tolvane::ui {

// True when `event` is an Escape press (then handled), false otherwise.
bool routeEscapeKey(const QKeyEvent& event, const std::function<bool()>& handleEscape, const QWidget* page);

}  // namespace tolvane::ui
