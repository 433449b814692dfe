/*
 * Keeps an ordered list of the popovers on screen. A PopoverWatch, a child of its popover, turns
 * the popover's show and hide events into join and leave, and its destructor covers a popover
 * destroyed while open.
 */
#include "ui/feedback/Popovers.h"

#include <QEvent>
#include <QObject>
#include <QPointer>

namespace tolvane::ui {

namespace {

QList<QPointer<QWidget>>& registry() {
  static QList<QPointer<QWidget>> open;
  return open;
}

void leave(QWidget* popover) {
  registry().removeIf([popover](const QPointer<QWidget>& p) { return !p || p == popover; });
}

void join(QWidget* popover) {
  // Leaving first prevents duplicates and moves a popover shown again to the end, which keeps the
  // list oldest first.
  leave(popover);
  registry().append(popover);
}

// Follows one popover's visibility.
class PopoverWatch : public QObject {
 public:
  static constexpr const char* kName = "PopoverRegistryWatch";
  explicit PopoverWatch(QWidget* popover) : QObject(popover) {
    setObjectName(QString::fromLatin1(kName));
    popover->installEventFilter(this);
  }
  ~PopoverWatch() override { leave(static_cast<QWidget*>(parent())); }

  bool eventFilter(QObject* watched, QEvent* event) override {
    auto* popover = static_cast<QWidget*>(watched);
    if (event->type() == QEvent::Show) join(popover);
    else if (event->type() == QEvent::Hide) leave(popover);
    return false;
  }
};

}  // namespace

void joinPopoverRegistryWhileShown(QWidget* popover) {
  if (!popover ||
      popover->findChild<QObject*>(QString::fromLatin1(PopoverWatch::kName), Qt::FindDirectChildrenOnly))
    return;
  new PopoverWatch(popover);
  // The show event of a visible popover has already passed, so the watch alone would miss it.
  if (popover->isVisible()) join(popover);
}

QList<QWidget*> openPopovers() {
  QList<QWidget*> out;
  for (const QPointer<QWidget>& p : registry())
    if (p) out.append(p);
  return out;
}

void hideOpenPopovers() {
  const QList<QPointer<QWidget>> open = registry();
  // Each hide below makes the watch edit the registry, so the loop needs the copy.
  registry().clear();
  for (const QPointer<QWidget>& p : open)
    if (p) p->hide();
}

}  // namespace tolvane::ui
