#pragma once
// What the kit needs of the navigator above it: the nearest route container
// up the widget tree (a navigator page or a kit dialog) that can close its
// top route, and pop it when the page allows it; and the stack of the kit's
// modal overlays (dialogs drawn inside the application window). The shell's
// navigator and the kit's dialogs implement RouteContainer. UI thread only.
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

namespace tolvane::ui {

class RouteContainer {
 public:
  virtual ~RouteContainer() = default;
  // Closes the top route without a result, whatever its pop check says.
  virtual void closeTopRoute() = 0;
  // Pops the top route when its page allows it (its pop check may refuse);
  // returns whether it was popped.
  virtual bool maybePopTopRoute() = 0;
};

// The router's page stack as a dialog's close-back sees it: how many pages
// it holds, and a polite pop that the top page may refuse.
struct PageStackAccess {
  std::function<int()> depth;
  std::function<bool()> maybePop;
};
// Pops politely while the stack holds more pages than `remembered` (none:
// the current depth, so nothing is popped), stopping at the first refusal.
// Answers how many pages were popped.
int closeBackTo(std::optional<int> remembered, const PageStackAccess& stack);

// The nearest RouteContainer on `context` or above it, or null.
RouteContainer* nearestRouteContainer(const QWidget* context);

// Closes the top route of the nearest route container; false without one.
bool closeCurrentRoute(const QWidget* context);
// How an editor page leaves when it is done: through `onClose` where its
// host set one (a dialog around the page, a test), else as the top route.
void closeEditorPage(const QWidget* page, const std::function<void()>& onClose);
// Pops it when allowed; false without a container or when refused.
bool maybePopCurrentRoute(const QWidget* context);

// A page's pop check: answers whether the page may be popped now. Pages that
// guard unsaved edits install one (UnsavedChangesGuard); route containers ask
// it before popping.
using PopCheck = std::function<bool()>;
void setPopCheck(QWidget* page, PopCheck check);
void clearPopCheck(QWidget* page);
// True without a check.
bool askPopCheck(QWidget* page);

// Work "after the frame": a queued call that runs only while the widget
// still exists.
void runAfterFrame(QWidget* widget, std::function<void()> work);

// The kit's modal overlays, topmost last.
void pushModalOverlay(QWidget* overlay);
void removeModalOverlay(QWidget* overlay);
// The kit's open modal overlays, topmost last.
QList<QWidget*> modalOverlays();
// The topmost open modal: the kit's last overlay, else Qt's active modal
// widget, else null.
QWidget* topModalWidget();

}  // namespace tolvane::ui
