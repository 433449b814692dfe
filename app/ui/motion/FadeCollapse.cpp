/*
 * Fades a child widget out, then shrinks the room it takes to nothing and hides itself. dismiss
 * notes the start time and starts the frame timer; each tick turns the time passed into a frame
 * through fadeCollapseAt, and apply puts that frame on the opacity effect, the maximum height and
 * the size hints. The running timer is itself the sign that a leave is under way.
 */
#include "ui/motion/FadeCollapse.h"

#include "ui/theme/Motion.h"

#include <QDateTime>
#include <QGraphicsOpacityEffect>
#include <QVBoxLayout>

#include <algorithm>

namespace tolvane::ui {

namespace {
// The CSS ease-out and ease-in-out curves.
const QEasingCurve& easeOut() {
  static const QEasingCurve c = cubicCurve(0.0, 0.0, 0.58, 1.0);
  return c;
}
const QEasingCurve& easeInOut() {
  static const QEasingCurve c = cubicCurve(0.42, 0.0, 0.58, 1.0);
  return c;
}
}  // namespace

// Each bound belongs to the later phase: 499 ms still fades, 500 ms is the collapse at full
// height, 900 ms is done. A clock that steps back counts as 0 ms.
FadeCollapseFrame fadeCollapseAt(qint64 elapsedMs) {
  const qint64 t = std::max<qint64>(0, elapsedMs);
  if (t < FadeCollapse::kFadeMs) return {1.0 - easeOut().valueForProgress(double(t) / FadeCollapse::kFadeMs), 1.0, false};
  const qint64 c = t - FadeCollapse::kFadeMs;
  if (c < FadeCollapse::kCollapseMs)
    return {0.0, 1.0 - easeInOut().valueForProgress(double(c) / FadeCollapse::kCollapseMs), false};
  return {0.0, 0.0, true};
}

FadeCollapse::FadeCollapse(QWidget* child, QWidget* parent)
    : QWidget(parent), child_(child), opacity_(new QGraphicsOpacityEffect(this)) {
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(child_);
  opacity_->setOpacity(1.0);
  child_->setGraphicsEffect(opacity_);
  frames_.setObjectName(QStringLiteral("fadeCollapseFrames"));
  frames_.setInterval(16);
  connect(&frames_, &QTimer::timeout, this, &FadeCollapse::tick);
}

qint64 FadeCollapse::now() const {
  return nowMs_ ? nowMs_() : QDateTime::currentMSecsSinceEpoch();
}

void FadeCollapse::dismiss() {
  if (leaving() || collapsed_) return;
  fullHeight_ = std::max(height(), child_->sizeHint().height());
  if (reduceMotion()) {
    apply({0.0, 0.0, true});
    return;
  }
  startMs_ = now();
  frames_.start();
  // tick does nothing unless the timer runs, so this must follow the start.
  tick();
}

void FadeCollapse::restore() {
  frames_.stop();
  collapsed_ = false;
  apply({1.0, 1.0, false});
  // apply leaves the maximum height alone at factor 1, so the limit is lifted here.
  setMaximumHeight(QWIDGETSIZE_MAX);
  show();
}

void FadeCollapse::tick() {
  if (!leaving()) return;
  apply(fadeCollapseAt(now() - startMs_));
}

void FadeCollapse::apply(const FadeCollapseFrame& f) {
  frame_ = f;
  opacity_->setOpacity(f.opacity);
  // With a full height of 120, 700 ms gives factor 0.5 and a limit of 60.
  if (f.heightFactor < 1.0) setMaximumHeight(int(fullHeight_ * f.heightFactor));
  if (f.done) {
    frames_.stop();
    collapsed_ = true;
    hide();
    Q_EMIT collapsedNow();
  }
}

QSize FadeCollapse::sizeHint() const {
  QSize s = child_->sizeHint();
  if (frame_.heightFactor < 1.0) s.setHeight(int(s.height() * frame_.heightFactor));
  return s;
}

QSize FadeCollapse::minimumSizeHint() const {
  QSize s = child_->minimumSizeHint();
  if (frame_.heightFactor < 1.0) s.setHeight(int(s.height() * frame_.heightFactor));
  return s;
}

}  // namespace tolvane::ui
