/*
 * Reduces mouse and touch events under a widget to down, move, up and cancel, and builds two
 * gesture wrappers on that. SubtreePointerWatch filters the application's events, keeps those of
 * its owner's subtree, drops repeats and passes on the phase with the position in owner
 * coordinates. TouchDragFeedback and HoldToDrag each have one watch and one single-shot hold
 * timer, and keep the gesture's state in flags that the next down resets.
 */
#include "ui/drag/TouchDragFeedback.h"

#include "ui/drag/Haptics.h"

#include <QApplication>
#include <QLineF>
#include <QMouseEvent>
#include <QPointingDevice>
#include <QTouchEvent>
#include <QVBoxLayout>

namespace tolvane::ui {

bool isTouchPointer(const QPointerEvent& event) {
  const QPointingDevice* device = event.pointingDevice();
  return device && device->type() == QInputDevice::DeviceType::TouchScreen;
}

namespace {

void fill(QWidget* wrapper, QWidget* child) {
  auto* layout = new QVBoxLayout(wrapper);
  layout->setContentsMargins(0, 0, 0, 0);
  if (child) layout->addWidget(child);
}

}  // namespace

// ---------------------------------------------------------------- watch

SubtreePointerWatch::SubtreePointerWatch(QWidget* owner, Handler handler)
    : QObject(owner), owner_(owner), handler_(std::move(handler)) {
  qApp->installEventFilter(this);
}

SubtreePointerWatch::~SubtreePointerWatch() { qApp->removeEventFilter(this); }

bool SubtreePointerWatch::eventFilter(QObject* watched, QEvent* event) {
  std::optional<Phase> phase;
  bool touchEvent = false;
  switch (event->type()) {
    case QEvent::MouseButtonPress: phase = Phase::down; break;
    case QEvent::MouseMove: phase = Phase::move; break;
    case QEvent::MouseButtonRelease: phase = Phase::up; break;
    case QEvent::TouchBegin: phase = Phase::down; touchEvent = true; break;
    case QEvent::TouchUpdate: phase = Phase::move; touchEvent = true; break;
    case QEvent::TouchEnd: phase = Phase::up; touchEvent = true; break;
    case QEvent::TouchCancel: phase = Phase::cancel; touchEvent = true; break;
    default: return false;
  }
  auto* widget = qobject_cast<QWidget*>(watched);
  if (!widget || (widget != owner_ && !owner_->isAncestorOf(widget))) return false;
  // The switch let only mouse and touch types through, and both classes derive from QPointerEvent,
  // so the cast holds.
  const auto* pointer = static_cast<const QPointerEvent*>(event);
  if (pointer->pointCount() == 0) return false;
  const QPointF global = pointer->points().constFirst().globalPosition();
  const Seen seen{int(event->type()), pointer->timestamp(), global};
  if (lastSeen_ == seen) return false;
  lastSeen_ = seen;
  if (touchEvent) {
    // Stays true from the start of a touch until its end or cancel. In that span a mouse event
    // made from the touch is dropped, or one finger would reach the handler twice.
    touchSequence_ = *phase == Phase::down || *phase == Phase::move;
  } else if (touchSequence_ && static_cast<const QMouseEvent*>(event)->source() != Qt::MouseEventNotSynthesized) {
    return false;  // the same touch again, as a mouse event made from it
  }
  handler_(*phase, *pointer, owner_->mapFromGlobal(global));
  return false;
}

// ---------------------------------------------------------------- feedback

TouchDragFeedback::TouchDragFeedback(Builder builder, std::chrono::milliseconds holdTime, QWidget* parent)
    : QWidget(parent) {
  hold_.setSingleShot(true);
  hold_.setInterval(holdTime);
  connect(&hold_, &QTimer::timeout, this, &TouchDragFeedback::holdElapsed);
  // The child may keep the callback longer than the wrapper lives; the guarded pointer is null by
  // then and the call does nothing.
  QPointer<TouchDragFeedback> self(this);
  child_ = builder ? builder(this, [self] {
    if (self) self->dragStarted();
  })
                   : nullptr;
  fill(this, child_);
  watch_ = new SubtreePointerWatch(this, [this](auto phase, const QPointerEvent& e, QPointF pos) { handle(phase, e, pos); });
}

TouchDragFeedback::~TouchDragFeedback() { hold_.stop(); }

void TouchDragFeedback::handle(SubtreePointerWatch::Phase phase, const QPointerEvent& event, QPointF pos) {
  using Phase = SubtreePointerWatch::Phase;
  switch (phase) {
    case Phase::down:
      hold_.stop();
      touch_ = isTouchPointer(event);
      longPress_ = dragStarted_ = pulsed_ = moved_ = false;
      if (touch_) {
        downAt_ = pos;
        hold_.start();
      } else {
        // With downAt_ empty, the moves of a mouse are ignored and no hold timer runs.
        downAt_.reset();
      }
      break;
    case Phase::move:
      if (!downAt_ || moved_) break;
      if (QLineF(*downAt_, pos).length() > kTouchMoveSlop) {
        // Set once per gesture: a finger that comes back within the slop still counts as moved.
        moved_ = true;
        hold_.stop();
        check();
      }
      break;
    case Phase::up:
    case Phase::cancel:
      hold_.stop();
      downAt_.reset();
      break;
  }
}

void TouchDragFeedback::holdElapsed() {
  longPress_ = true;
  haptics().pulse(kLongPressPulse);
}

void TouchDragFeedback::dragStarted() {
  dragStarted_ = true;
  check();
}

// Runs when the drag reports its start and when the touch passes the slop, in whichever order they
// come; the pulse falls on the later of the two.
void TouchDragFeedback::check() {
  if (touch_ && dragStarted_ && moved_ && !longPress_ && !pulsed_) {
    pulsed_ = true;
    haptics().pulse(kDragStartPulse);
  }
}

// ---------------------------------------------------------------- hold to drag

HoldToDrag::HoldToDrag(Builder builder, std::function<void()> onDragStarted, std::chrono::milliseconds holdTime,
                       QWidget* parent)
    : QWidget(parent), onDragStarted_(std::move(onDragStarted)) {
  hold_.setSingleShot(true);
  hold_.setInterval(holdTime);
  connect(&hold_, &QTimer::timeout, this, [this] {
    // A touch drag starts at the latest position, which can lie up to the slop away from the
    // press.
    if (downAt_) begin(lastPos_);
  });
  child_ = builder ? builder(this) : nullptr;
  fill(this, child_);
  watch_ = new SubtreePointerWatch(this, [this](auto phase, const QPointerEvent& e, QPointF pos) { handle(phase, e, pos); });
}

HoldToDrag::~HoldToDrag() { hold_.stop(); }

void HoldToDrag::begin(QPointF pos) {
  hold_.stop();
  // Set before the callback and the signal, so isDragging is already true for both.
  dragging_ = true;
  if (onDragStarted_) onDragStarted_();
  Q_EMIT dragStarted(pos);
}

void HoldToDrag::handle(SubtreePointerWatch::Phase phase, const QPointerEvent& event, QPointF pos) {
  using Phase = SubtreePointerWatch::Phase;
  switch (phase) {
    case Phase::down:
      hold_.stop();
      // A down during a drag means that its up or cancel did not arrive here. The old drag is
      // cancelled first, so receivers see it end before another one starts.
      if (dragging_) {
        dragging_ = false;
        Q_EMIT dragCancelled();
      }
      touch_ = isTouchPointer(event);
      downAt_ = pos;
      lastPos_ = pos;
      if (touch_) hold_.start();
      break;
    case Phase::move:
      if (!downAt_) break;
      lastPos_ = pos;
      if (dragging_) {
        Q_EMIT dragMoved(pos);
      } else if (touch_) {
        // Moved before the hold ended: a swipe or a scroll, not a drag.
        if (QLineF(*downAt_, pos).length() > kTouchMoveSlop) {
          hold_.stop();
          // Without downAt_ the later moves of this touch do nothing, so it cannot become a drag
          // before the next down.
          downAt_.reset();
        }
      } else if (QLineF(*downAt_, pos).length() > kMouseDragSlop) {
        // The drag starts where the button went down, and the current position follows as its
        // first move. A press at (10, 10) moved to (13, 10) is 3 away, more than 2: dragStarted
        // gets (10, 10), then dragMoved (13, 10).
        begin(*downAt_);
        Q_EMIT dragMoved(pos);
      }
      break;
    case Phase::up:
      hold_.stop();
      downAt_.reset();
      if (dragging_) {
        // Cleared before the signal, so a handler that asks isDragging gets false.
        dragging_ = false;
        Q_EMIT dragEnded(pos);
      }
      break;
    case Phase::cancel:
      hold_.stop();
      downAt_.reset();
      if (dragging_) {
        dragging_ = false;
        Q_EMIT dragCancelled();
      }
      break;
  }
}

}  // namespace tolvane::ui
