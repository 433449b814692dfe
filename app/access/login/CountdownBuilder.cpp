/*
 * Turns an end time into repeated build calls: setEnd stores the end and ticks, and tick measures
 * what is left, keeps the timer running or stops it, then calls build_.
 */
#include "access/login/CountdownBuilder.h"

namespace tolvane::access {

CountdownBuilder::CountdownBuilder(std::function<DateTime()> now, Build build, QWidget* parent)
    : QWidget(parent), now_(std::move(now)), build_(std::move(build)) {
  timer_.setInterval(1000);
  connect(&timer_, &QTimer::timeout, this, &CountdownBuilder::tick);
}

std::chrono::milliseconds CountdownBuilder::left() const {
  if (!end_) return std::chrono::milliseconds(0);
  const DateTime now = now_ ? now_() : DateTime::now();
  return std::chrono::milliseconds(std::max<qint64>(0, end_->millisecondsSinceEpoch() - now.millisecondsSinceEpoch()));
}

void CountdownBuilder::setEnd(std::optional<DateTime> end) {
  // Without endGiven_ a first call with no end would compare equal to the empty end_ and never
  // build.
  if (endGiven_ && end == end_) return;
  endGiven_ = true;
  end_ = end;
  timer_.stop();
  tick();
}

void CountdownBuilder::tick() {
  const std::chrono::milliseconds remaining = left();
  if (remaining.count() > 0) {
    if (!timer_.isActive()) timer_.start();
  } else {
    timer_.stop();
  }
  if (build_) build_(remaining);
}

}  // namespace tolvane::access
