/*
 * Finds the route container by walking up the parent widgets and passes close and polite-pop
 * requests to it. A page's pop check lives in a child object of the page, and the modal overlays
 * in one process-wide list. That list holds guarded pointers, so an overlay deleted without being
 * removed turns null and is skipped or dropped by the functions that use the list.
 */
#include "ui/routes/Routes.h"

#include <QApplication>
#include <QList>

namespace tolvane::ui {

int closeBackTo(std::optional<int> remembered, const PageStackAccess& stack) {
  if (!stack.depth || !stack.maybePop) return 0;
  // Read once, before the first pop. With 1 remembered and a depth of 4, a refusal at the second
  // pop leaves 3 pages and answers 1.
  const int keep = remembered.value_or(stack.depth());
  int popped = 0;
  while (stack.depth() > keep) {
    if (!stack.maybePop()) break;
    ++popped;
  }
  return popped;
}

RouteContainer* nearestRouteContainer(const QWidget* context) {
  for (const QWidget* w = context; w; w = w->parentWidget()) {
    // RouteContainer is not a QObject type, so only dynamic_cast can cross over to it from
    // QWidget.
    if (auto* c = dynamic_cast<RouteContainer*>(const_cast<QWidget*>(w))) return c;
  }
  return nullptr;
}

bool closeCurrentRoute(const QWidget* context) {
  RouteContainer* c = nearestRouteContainer(context);
  if (!c) return false;
  c->closeTopRoute();
  return true;
}

void closeEditorPage(const QWidget* page, const std::function<void()>& onClose) {
  if (onClose) {
    onClose();
    return;
  }
  closeCurrentRoute(page);
}

bool maybePopCurrentRoute(const QWidget* context) {
  RouteContainer* c = nearestRouteContainer(context);
  return c && c->maybePopTopRoute();
}

namespace {
// A child of its page, so the check is destroyed with it.
class PopCheckHolder : public QObject {
 public:
  PopCheckHolder(QObject* parent, PopCheck c) : QObject(parent), check(std::move(c)) {}
  PopCheck check;
};
PopCheckHolder* holderOf(QWidget* page) {
  if (!page) return nullptr;
  for (QObject* child : page->children()) {
    if (auto* h = dynamic_cast<PopCheckHolder*>(child)) return h;
  }
  return nullptr;
}

QList<QPointer<QWidget>>& overlays() {
  static QList<QPointer<QWidget>> list;
  return list;
}
}  // namespace

void setPopCheck(QWidget* page, PopCheck check) {
  if (!page) return;
  // Replacing the check in place keeps one holder per page, which holderOf relies on when it
  // returns the first it finds.
  if (PopCheckHolder* h = holderOf(page)) {
    h->check = std::move(check);
    return;
  }
  new PopCheckHolder(page, std::move(check));
}

void clearPopCheck(QWidget* page) { delete holderOf(page); }

bool askPopCheck(QWidget* page) {
  PopCheckHolder* h = holderOf(page);
  return !h || !h->check || h->check();
}

void runAfterFrame(QWidget* widget, std::function<void()> work) {
  if (!widget || !work) return;
  // The widget as context: a widget deleted before the call drops it.
  QMetaObject::invokeMethod(widget, std::move(work), Qt::QueuedConnection);
}

void pushModalOverlay(QWidget* overlay) {
  // An overlay pushed again moves to the top instead of being listed twice.
  removeModalOverlay(overlay);
  overlays().append(overlay);
}

void removeModalOverlay(QWidget* overlay) {
  overlays().removeIf([overlay](const QPointer<QWidget>& p) { return !p || p == overlay; });
}

QList<QWidget*> modalOverlays() {
  QList<QWidget*> out;
  for (const QPointer<QWidget>& p : overlays())
    if (p) out.append(p);
  return out;
}

QWidget* topModalWidget() {
  auto& list = overlays();
  while (!list.isEmpty() && !list.last()) list.removeLast();
  // Deleted overlays at the end are gone by now, so the last entry is a live widget.
  if (!list.isEmpty()) return list.last();
  return QApplication::activeModalWidget();
}

}  // namespace tolvane::ui
