/*
 * Times the figure's hop from a target point. A queued measure fixes the start offset and starts
 * the clock; tick then advances it, emits changed and re-arms the timer while the clock runs.
 */
#include "help/figure/TolHopIn.h"

#include "ui/theme/Motion.h"

namespace tolvane::help {
namespace {
constexpr int kHopMs = 650;
constexpr int kFrameMs = 16;
}  // namespace

TolHopIn::TolHopIn(QWidget* figure, std::function<std::optional<QPointF>()> target, QObject* parent, TolTimeSource time)
    : QObject(parent), figure_(figure), target_(std::move(target)), time_(std::move(time)) {}

TolHopIn::~TolHopIn() {
  if (ticker_) ticker_->stop();
}

TolClock& TolHopIn::clock() {
  if (!clock_) clock_ = std::make_unique<TolClock>(kHopMs, false);
  return *clock_;
}

void TolHopIn::startAfterFrame() {
  const QPointer<TolHopIn> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self) self->measure();
  });
}

void TolHopIn::measure() {
  // An unset target function counts as having no point.
  const std::optional<QPointF> point = target_ ? target_() : std::nullopt;
  QWidget* window = figure_ ? figure_->window() : nullptr;
  const bool laidOut = figure_ && window && figure_->width() > 0 && figure_->height() > 0;
  if (ui::reduceMotion() || !laidOut || !point) {
    // With reduced motion, no layout or no target, the clock starts from 1 and stops at once, so
    // no hop plays.
    clock().runFrom(time_.nowMs(), 1);
    clock().stop(time_.nowMs());
  } else {
    // For a target at (300, 200) and a figure at (40, 120) this is (260, 80).
    startOffset_ = *point - QPointF(figure_->mapTo(window, QPoint(0, 0)));
    clock().runFrom(time_.nowMs(), 0);
  }
  // Set before the signal, so listeners already see it.
  measured_ = true;
  Q_EMIT changed();
  reschedule();
}

void TolHopIn::tick() {
  if (!clock_) return;
  clock_->advance(time_.nowMs());
  Q_EMIT changed();
  reschedule();
}

void TolHopIn::reschedule() {
  if (!clock_ || !clock_->running()) {
    if (ticker_) ticker_->stop();
    return;
  }
  if (!ticker_) {
    ticker_ = new QTimer(this);
    ticker_->setSingleShot(true);
    connect(ticker_, &QTimer::timeout, this, &TolHopIn::tick);
  }
  ticker_->start(kFrameMs);
}

}  // namespace tolvane::help
