/*
 * Runs a single-shot timer from press on and reports a hold unless a move past the slop, a release
 * or a cancel ends the press first. A set downAt_ means a press is under way, and held_ that its
 * hold time has passed.
 */
#include "ui/drag/HoldRecognizer.h"

#include <QLineF>

namespace tolvane::ui {

HoldRecognizer::HoldRecognizer(std::function<void(QPointF)> onHeld, std::chrono::milliseconds holdTime,
                               QObject* parent)
    : QObject(parent), onHeld_(std::move(onHeld)) {
  timer_.setSingleShot(true);
  timer_.setInterval(holdTime);
  connect(&timer_, &QTimer::timeout, this, [this] {
    if (!downAt_ || held_) return;
    held_ = true;
    // Copied first, since the callback may call release or cancel, which empty downAt_.
    const QPointF at = *downAt_;
    if (onHeld_) onHeld_(at);
  });
}

HoldRecognizer::~HoldRecognizer() { timer_.stop(); }

void HoldRecognizer::press(QPointF pos) {
  downAt_ = pos;
  held_ = false;
  timer_.start();
}

bool HoldRecognizer::move(QPointF pos) {
  if (!downAt_ || held_) return false;
  if (QLineF(*downAt_, pos).length() > kTouchMoveSlop) {
    // Moved before the hold ended: a swipe or a scroll.
    cancel();
    return false;
  }
  return true;
}

bool HoldRecognizer::release() {
  const bool wasHeld = held_;
  cancel();
  return wasHeld;
}

void HoldRecognizer::cancel() {
  timer_.stop();
  downAt_.reset();
  held_ = false;
}

}  // namespace tolvane::ui
