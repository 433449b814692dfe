/*
 * Turns the pointer's height inside the wrapper into a speed, and lets a repeating timer apply
 * that speed to the shared scroll offset. The application filter feeds pointerMoved, which sets
 * speed_ and starts the timer; tick then runs on its own, so scrolling goes on while the pointer
 * rests in an edge zone. A release, a cancelled touch, a drag flag that turns false or a tick
 * without bars ends it through stop.
 */
#include "ui/drag/DragAutoScroll.h"

#include <QApplication>
#include <QMouseEvent>
#include <QTouchEvent>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvane::ui {

// With height 400, y 372 leaves 28 of the 56 to the bottom: (1 - 28 / 56) * 14 = 7. With topInset
// 40, y 54 leaves 14 at the top and gives -10.5.
double dragAutoScrollSpeed(double y, double height, double topInset) {
  const double bottom = std::max(0.0, height - y);
  if (bottom < kAutoScrollZone) return (1 - bottom / kAutoScrollZone) * kAutoScrollMaxStep;
  const double top = std::max(0.0, y - topInset);
  if (top < kAutoScrollZone) return -(1 - top / kAutoScrollZone) * kAutoScrollMaxStep;
  return 0;
}

DragAutoScroll::DragAutoScroll(SharedScrollController& controller, const StateHolder<bool>& dragging,
                               double topInset, QWidget* child, QWidget* parent)
    : QWidget(parent), controller_(controller), dragging_(dragging), topInset_(topInset) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  if (child) layout->addWidget(child);
  timer_.setInterval(kAutoScrollTickMs);
  connect(&timer_, &QTimer::timeout, this, &DragAutoScroll::tick);
  draggingChanges_ = dragging_.changes().listen([this](bool on) {
    if (!on) stop();
  });
  // Moves of the subtree go to whichever descendant holds the pointer; an
  // application filter sees them all without taking them.
  qApp->installEventFilter(this);
}

DragAutoScroll::~DragAutoScroll() {
  qApp->removeEventFilter(this);
  timer_.stop();
}

void DragAutoScroll::stop() {
  timer_.stop();
  speed_ = 0;
}

void DragAutoScroll::pointerMoved(double y) {
  if (!dragging_.state()) return;
  const double speed = dragAutoScrollSpeed(y, height(), topInset_);
  if (speed == 0) {
    stop();
    return;
  }
  speed_ = speed;
  // Starting a running timer again would begin its interval anew, so moves that arrive faster than
  // the interval would hold off the tick.
  if (!timer_.isActive()) timer_.start();
}

void DragAutoScroll::tick() {
  if (!dragging_.state() || !controller_.hasPositions()) {
    stop();
    return;
  }
  const QScrollBar* first = controller_.positions().first();
  const double target = std::clamp(controller_.offset() + speed_, double(first->minimum()), double(first->maximum()));
  // At the end of the range the target equals the offset and no jump is made, though the timer
  // keeps running.
  if (target != controller_.offset()) controller_.jumpTo(target);
}

bool DragAutoScroll::eventFilter(QObject* watched, QEvent* event) {
  const QEvent::Type type = event->type();
  const bool move = type == QEvent::MouseMove || type == QEvent::TouchUpdate;
  const bool end = type == QEvent::MouseButtonRelease || type == QEvent::TouchEnd || type == QEvent::TouchCancel;
  if (!move && !end) return false;
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || (widget != this && !isAncestorOf(widget))) return false;
  if (end) {
    stop();
    return false;
  }
  const auto* pointer = static_cast<QPointerEvent*>(event);
  if (pointer->pointCount() == 0) return false;
  pointerMoved(mapFromGlobal(pointer->points().constFirst().globalPosition()).y());
  return false;
}

}  // namespace tolvane::ui
