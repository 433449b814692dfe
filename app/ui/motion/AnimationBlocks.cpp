/*
 * Moves a child widget along an arc to its place and back, and steps a line of captions on by
 * elapsed time. In HopIn the first show queues a measurement, which either docks the child at once
 * or starts a run; a frame timer then recomputes progress from the clock until the run ends.
 * During a run the child belongs to the window, so parentage tells the other methods whether it is
 * docked. BusyCaptions likewise derives its state from the clock on each tick, and its caption
 * line reads that state when painting.
 */
#include "ui/motion/AnimationBlocks.h"

#include "ui/theme/Motion.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace tolvane::ui {

QPointF hopInOffset(const QPointF& startOffset, double t) {
  static const QEasingCurve curve = curves::easeInOutCubic();
  const double e = curve.valueForProgress(std::clamp(t, 0.0, 1.0));
  // The straight part shrinks with e while the sine lifts the child and returns to zero at both
  // ends. From a start of (200, 300), e = 0.5 gives (100, 150 - 48) = (100, 102).
  return startOffset * (1 - e) + QPointF(0, -HopIn::kHopHeight * std::sin(e * M_PI));
}

HopIn::HopIn(QWidget* child, std::function<std::optional<QPoint>()> originOf, QWidget* parent)
    : QWidget(parent), child_(child), originOf_(std::move(originOf)) {
  elapsed_.start();
  frames_.setInterval(16);
  connect(&frames_, &QTimer::timeout, this, &HopIn::tick);
  if (child_) {
    child_->setParent(this);
    // Invisible until measured, so nothing flashes at the final place.
    child_->hide();
  }
}

HopIn::~HopIn() {
  // While flying the child rides on the window; it is still ours.
  if (child_ && child_->parent() != this) delete child_.data();
}

void HopIn::setClock(MotionClock clock) { clock_ = std::move(clock); }
qint64 HopIn::now() const { return clock_ ? clock_() : elapsed_.elapsed(); }

// The hints come from the child even while it is hidden or on the window, so the box keeps its
// place in the layout during a flight.
QSize HopIn::sizeHint() const { return child_ ? child_->sizeHint() : QSize(); }
QSize HopIn::minimumSizeHint() const { return child_ ? child_->minimumSizeHint() : QSize(); }

void HopIn::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  if (measured_ || measureQueued_) return;
  // Measured after the first frame, when the box has its place.
  measureQueued_ = true;
  QTimer::singleShot(0, this, &HopIn::measure);
}

void HopIn::hideEvent(QHideEvent* e) {
  // Hidden in mid-flight, the child is taken back from the window, where it would otherwise stay
  // visible. A forward run counts as landed, but neither signal is emitted.
  if (frames_.isActive()) {
    frames_.stop();
    if (forward_) progress_ = 1;
    dock();
  }
  QWidget::hideEvent(e);
}

void HopIn::resizeEvent(QResizeEvent* e) {
  QWidget::resizeEvent(e);
  // Only a docked child follows the box here; in flight, place() reads the box's size on each
  // frame.
  if (child_ && child_->parent() == this) child_->setGeometry(rect());
}

void HopIn::measure() {
  measureQueued_ = false;
  // If the box was hidden before the queued call ran, measured_ stays false and the next show
  // queues another measurement.
  if (measured_ || !isVisible()) return;
  measured_ = true;
  const std::optional<QPoint> start = originOf_ ? originOf_() : std::nullopt;
  if (!start || reduceMotion()) {
    startOffset_ = QPointF();
    progress_ = 1;
    dock();
    Q_EMIT arrived();
    return;
  }
  // Both points are global, so the difference is the start as seen from the box: a start of (300,
  // 500) with the box at (100, 200) gives (200, 300).
  startOffset_ = QPointF(*start - mapToGlobal(QPoint(0, 0)));
  progress_ = 0;
  run(true);
}

void HopIn::flyBack() {
  // A null offset covers a missing start point as well as one that coincides with the box; either
  // way there is no path to fly.
  if (!measured_ || !isVisible() || startOffset_.isNull() || reduceMotion()) return;
  run(false);
}

void HopIn::run(bool forward) {
  forward_ = forward;
  // Starting from the current progress lets flyBack() reverse a running flight without a jump.
  runFrom_ = progress_;
  runStart_ = now();
  frames_.start();
  place();
}

void HopIn::tick() {
  if (!frames_.isActive()) return;
  const double share = double(now() - runStart_) / kDurationMs;
  // Progress follows the clock and not the number of ticks, so late frames don't lengthen the
  // flight. Flying back from 0.6, 325 ms later the share is 0.5 and progress 0.1.
  progress_ = forward_ ? std::min(1.0, runFrom_ + share) : std::max(0.0, runFrom_ - share);
  const bool done = forward_ ? progress_ >= 1 : progress_ <= 0;
  if (!done) {
    place();
    return;
  }
  frames_.stop();
  if (forward_) {
    dock();
    Q_EMIT arrived();
  } else {
    // After flying back the child stays on the window at the start point; only a forward landing
    // docks it.
    place();
    Q_EMIT flownBack();
  }
}

void HopIn::place() {
  if (!child_) return;
  // The arc leaves the component's box: the child flies on the window, above
  // everything, and docks again when it lands.
  QWidget* host = window();
  const QPoint shift = offset().toPoint();
  if (host == this) {
    child_->setGeometry(QRect(shift, size()));
  } else {
    if (child_->parent() != host) child_->setParent(host);
    // The box's position is mapped anew for each frame, so the flight still ends at the right
    // place if the layout moves meanwhile.
    child_->setGeometry(QRect(mapTo(host, QPoint(0, 0)) + shift, size()));
    child_->raise();
  }
  // setParent() hides a widget, so it has to be shown again after a change of parent.
  child_->show();
}

void HopIn::dock() {
  if (!child_) return;
  if (child_->parent() != this) child_->setParent(this);
  child_->setGeometry(rect());
  if (measured_) child_->show();
}

// --- busy captions ----------------------------------------------------------

int busyCaptionIndex(double elapsedSeconds, double secondsPerCaption, int count) {
  if (count <= 0) return -1;
  // Written as a negation so that NaN lands here too, along with zero and negative periods.
  if (!(secondsPerCaption > 0)) return count - 1;
  // The small allowance keeps 9.6 / 3.2 at 3 despite binary fractions.
  const double steps = std::floor(elapsedSeconds / secondsPerCaption + 1e-9);
  // The captions don't loop: with 4 s each and three captions, 9 s gives index 2 and 20 s gives 5,
  // clamped to 2. Clamping before the cast keeps large values within int.
  return int(std::clamp(steps, 0.0, double(count - 1)));
}

// The caption line: the current caption, and during a change the previous
// one fading out while the new one fades in sliding up from 45 % of its
// height below.
class BusyCaptionLine : public QWidget {
 public:
  BusyCaptionLine(BusyCaptions* owner, TextStyle style) : QWidget(owner), owner_(owner), style_(std::move(style)) {
    font_ = style_.font();
    setFixedHeight(int(std::ceil(QFontMetricsF(font_).height())));
    // The width hint is ignored so a long caption can't widen the component; draw() elides it
    // instead.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    setAttribute(Qt::WA_TranslucentBackground);
  }

  // 0..1 through the cross-fade; 1 when none runs.
  double fade() const {
    const int duration = motionDuration(BusyCaptions::kCrossFadeMs);
    // The first caption has no predecessor and appears at full opacity without a fade.
    if (duration <= 0 || owner_->previousIndex_ < 0) return 1;
    return std::clamp(double(owner_->now() - owner_->changedAt_) / duration, 0.0, 1.0);
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    if (owner_->index_ < 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font_);
    p.setPen(owner_->options_.textColor);
    const double a = fade();
    const double slide = 0.45 * height();
    // Both captions move downwards from their own viewpoint of the fade: at a height of 20 and a =
    // 0.25 the old one is 2.25 down at 0.75 opacity, the new one 6.75 down at 0.25.
    if (a < 1) draw(p, owner_->previousIndex_, 1 - a, a * slide);
    draw(p, owner_->index_, a, (1 - a) * slide);
  }

 private:
  void draw(QPainter& p, int index, double opacity, double dy) {
    if (index < 0 || opacity <= 0) return;
    const QString text =
        QFontMetricsF(font_).elidedText(owner_->options_.captions[index], Qt::ElideRight, width());
    p.setOpacity(opacity);
    p.drawText(QRectF(0, dy, width(), height()), Qt::AlignCenter | Qt::TextSingleLine, text);
  }

  BusyCaptions* owner_;
  TextStyle style_;
  QFont font_;
};

BusyCaptions::BusyCaptions(BusyCaptionsOptions options, QWidget* parent)
    : QWidget(parent), options_(std::move(options)) {
  timer_.start();
  connect(&frames_, &QTimer::timeout, this, &BusyCaptions::tick);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  // The animate flag is read once, here; a later change of the reduce motion setting doesn't reach
  // the animation.
  if (options_.animation) animation_ = options_.animation(&elapsed_, !reduceMotion());
  if (animation_) {
    if (options_.size) {
      animation_->setFixedSize(*options_.size);
      column->addWidget(animation_, 0, Qt::AlignHCenter);
    } else {
      column->addWidget(animation_, 1);
    }
  }
  column->addSpacing(options_.gap);
  if (!options_.captions.isEmpty()) {
    const TextStyle base = options_.captionStyle ? *options_.captionStyle : titleMediumStyleOf(this);
    captionView_ = new BusyCaptionLine(this, base.withWeight(600).withColor(options_.textColor));
    column->addWidget(captionView_);
  }
  // With a fixed animation size nothing else takes up spare height, so the stretch keeps the
  // contents at the top.
  if (options_.size) column->addStretch(0);
}

void BusyCaptions::setClock(MotionClock clock) {
  clock_ = std::move(clock);
  // Readings of two clocks can't be compared, so the old origin is dropped. Until the next show
  // event sets a new one, tick() does nothing.
  origin_.reset();
}

qint64 BusyCaptions::now() const { return clock_ ? clock_() : timer_.elapsed(); }

void BusyCaptions::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Counted from the component's own appearance.
  if (!origin_) origin_ = now();
  // Under reduce motion only the captions move on: a slow tick will do.
  frames_.start(reduceMotion() ? 100 : 16);
  tick();
}

void BusyCaptions::hideEvent(QHideEvent* e) {
  frames_.stop();
  QWidget::hideEvent(e);
}

void BusyCaptions::tick() {
  if (!origin_) return;
  const qint64 at = now();
  const double seconds = double(at - *origin_) / 1000.0;
  elapsed_.setValue(seconds);
  const int next = busyCaptionIndex(seconds, options_.secondsPerCaption, int(options_.captions.size()));
  if (next != index_) {
    // After a long gap the index may skip captions; the fade then starts from the one last
    // current.
    previousIndex_ = index_;
    index_ = next;
    changedAt_ = at;
  }
  if (captionView_) captionView_->update();
}

}  // namespace tolvane::ui
