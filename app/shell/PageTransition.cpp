/*
 * Turns elapsed milliseconds into the zoom and fade of an incoming page and plays the frames
 * through a callback. The arithmetic keeps no state; the class only feeds it a running number. An
 * empty callback is tolerated at each call.
 */
#include "shell/PageTransition.h"

#include "ui/theme/Motion.h"

#include <QEasingCurve>

#include <algorithm>

namespace tolvane::shell {

PageTransitionFrame pageTransitionFrame(std::chrono::milliseconds elapsed, bool reduceMotion,
                                        std::chrono::milliseconds duration) {
  // A duration of zero or less ends here too, so the division below never divides by zero.
  if (reduceMotion || duration.count() <= 0 || elapsed >= duration) return {};
  const double t = std::clamp(double(elapsed.count()) / double(duration.count()), 0.0, 1.0);
  // Decelerating, as a page that arrives; the fade is done in the first
  // 60 % so the page is solid while it settles.
  const double eased = ui::curves::easeOutCubic().valueForProgress(t);
  PageTransitionFrame frame;
  frame.scale = kPageTransitionStartScale + (1.0 - kPageTransitionStartScale) * eased;
  // 90 ms of 300 give t = 0.3 and opacity 0.5; from 180 ms on the minimum holds it at 1.
  frame.opacity = std::min(1.0, t / 0.6);
  frame.finished = false;
  return frame;
}

PageTransition::PageTransition(Apply apply, QObject* parent)
    : PageTransition(std::move(apply), ui::reduceMotion(), parent) {}

PageTransition::PageTransition(Apply apply, bool reduceMotion, QObject* parent)
    : QObject(parent), apply_(std::move(apply)), reduceMotion_(reduceMotion) {
  // Value range and duration are equal and the default easing is linear, so the value reads as
  // elapsed milliseconds.
  animation_.setStartValue(0);
  animation_.setEndValue(int(kPageTransitionDuration.count()));
  animation_.setDuration(int(kPageTransitionDuration.count()));
  connect(&animation_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
    if (apply_) apply_(pageTransitionFrame(std::chrono::milliseconds(v.toInt()), reduceMotion_));
  });
  connect(&animation_, &QVariantAnimation::finished, this, [this] {
    if (apply_) apply_(PageTransitionFrame{});
  });
}

void PageTransition::start() {
  if (reduceMotion_) {
    if (apply_) apply_(PageTransitionFrame{});
    return;
  }
  // Applied before the timer runs, so the page does not wait for the first tick to take its start
  // state.
  if (apply_) apply_(pageTransitionFrame(std::chrono::milliseconds(0), false));
  animation_.start();
}

}  // namespace tolvane::shell
