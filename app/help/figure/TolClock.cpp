/*
 * Maps elapsed milliseconds of one time source to a value from 0 to 1, computed from the start of
 * the run instead of adding up steps, so late or irregular advances cause no drift.
 */
#include "help/figure/TolClock.h"

#include <QElapsedTimer>
#include <QRandomGenerator>

#include <cmath>

namespace tolvane::help {

TolTimeSource TolTimeSource::system() {
  static const QElapsedTimer started = [] {
    QElapsedTimer t;
    t.start();
    return t;
  }();
  return {[] { return started.elapsed(); }, [](int bound) { return int(QRandomGenerator::global()->bounded(bound)); }};
}

void TolClock::run(qint64 now, bool forward) { runFrom(now, value_, forward); }

void TolClock::runFrom(qint64 now, double from, bool forward) {
  running_ = true;
  direction_ = forward ? 1 : -1;
  from_ = value_ = from;
  startMs_ = now;
}

void TolClock::stop(qint64 now) {
  advance(now);
  running_ = false;
}

bool TolClock::advance(qint64 now) {
  if (!running_) return false;
  const double span = direction_ > 0 ? forwardMs_ : backwardMs_;
  // Speed is constant, so a partial run takes its share of the span: backwards from 0.4 over 150
  // ms reaches 0 after 60 ms.
  double v = from_ + direction_ * double(now - startMs_) / span;
  if (repeating_) {
    value_ = v - std::floor(v);
    return false;
  }
  if (direction_ > 0 && v >= 1) {
    value_ = 1;
    running_ = false;
    return true;
  }
  if (direction_ < 0 && v <= 0) {
    value_ = 0;
    running_ = false;
    return true;
  }
  value_ = v;
  return false;
}

}  // namespace tolvane::help
