#pragma once
// The Escape key of a page, shared by ViewModelPage and the kit's
// Escape-closable pages: the page's own handler answers first; when it
// declines, the page is left through the router, whose pop asks the page's
// pop check. Every Escape press counts as handled; other keys are not
// looked at. UI thread only.

#include <functional>

class QKeyEvent;

namespace tolvane::ui {

class ScreenRouter;

// True when `event` is an Escape press (then handled), false otherwise.
// Without a router only the page's handler runs.
bool routeEscapeKey(const QKeyEvent& event, const std::function<bool()>& handleEscape, ScreenRouter* router);

}  // namespace tolvane::ui
