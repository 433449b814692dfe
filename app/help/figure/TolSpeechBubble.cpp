/*
 * Moves the bubble between hidden and shown by reacting to two signals: a new utterance starts the
 * clock upwards, a closing request runs it back down, and a timer steps it until it rests. Clock
 * and timer are created on first need, so a bubble without an utterance has neither. The utterance
 * is ended through the signals object after the way down has finished, or directly when motion is
 * reduced or nothing is visible.
 */
#include "help/figure/TolSpeechBubble.h"

#include "ui/theme/Motion.h"

namespace tolvane::help {
namespace {
constexpr int kShowMs = 260;
constexpr int kHideMs = 560;
constexpr int kFrameMs = 16;
}  // namespace

TolSpeechBubble::TolSpeechBubble(TolFigureSignals* inputs, QObject* parent, TolTimeSource time)
    : QObject(parent), signals_(inputs), time_(std::move(time)) {
  // Without signals nothing is counted or connected; counted_ then stays false, which keeps mount
  // and unmount calls paired in the destructor.
  if (!signals_) return;
  signals_->bubbleMounted();
  counted_ = true;
  connect(signals_, &TolFigureSignals::utteranceChanged, this, &TolSpeechBubble::onUtterance);
  connect(signals_, &TolFigureSignals::closingChanged, this, &TolSpeechBubble::onClosing);
}

TolSpeechBubble::~TolSpeechBubble() {
  if (signals_) {
    disconnect(signals_, nullptr, this, nullptr);
    if (counted_) signals_->bubbleUnmounted();
  }
}

TolClock& TolSpeechBubble::clock() {
  if (!clock_) clock_ = std::make_unique<TolClock>(kShowMs, false, kHideMs);
  return *clock_;
}

void TolSpeechBubble::setIgnoresPointer(bool ignore) {
  if (ignoresPointer_ == ignore) return;
  ignoresPointer_ = ignore;
  Q_EMIT ignoresPointerChanged();
}

void TolSpeechBubble::onUtterance() {
  if (ui::reduceMotion()) {
    // Starting at 1 and stopping at once shows the bubble without animation, so the pointer is
    // accepted right away instead of in tick().
    clock().runFrom(time_.nowMs(), 1);
    clock().stop(time_.nowMs());
    setIgnoresPointer(false);
  } else {
    setIgnoresPointer(true);
    clock().runFrom(time_.nowMs(), 0);
  }
  Q_EMIT progressChanged();
  reschedule();
}

void TolSpeechBubble::onClosing() {
  if (!signals_ || !signals_->closing()) return;
  // After the present frame: the bubble may be rebuilt hidden in between.
  const QPointer<TolSpeechBubble> self(this);
  QTimer::singleShot(0, this, [self] {
    if (self) self->closeAfterFrame();
  });
}

void TolSpeechBubble::closeAfterFrame() {
  if (!signals_ || !signals_->closing()) return;
  // Brings progress() up to the present before it is tested, as the last tick may lie a frame
  // back.
  if (clock_) clock_->advance(time_.nowMs());
  if (!ui::reduceMotion() && progress() != 0) {
    setIgnoresPointer(true);
    clock().run(time_.nowMs(), false);
    reschedule();
    return;
  }
  signals_->stopUtterance(true);
}

void TolSpeechBubble::tick() {
  if (!clock_) return;
  const bool ended = clock_->advance(time_.nowMs());
  Q_EMIT progressChanged();
  if (ended) {
    if (clock_->forward()) {
      if (ignoresPointer_) setIgnoresPointer(false);
    } else if (signals_ && signals_->closing()) {
      signals_->stopUtterance(true);
    }
  }
  reschedule();
}

void TolSpeechBubble::reschedule() {
  const bool running = clock_ && clock_->running();
  if (!running) {
    if (ticker_) ticker_->stop();
    return;
  }
  if (!ticker_) {
    ticker_ = new QTimer(this);
    // Each tick arms the next one through reschedule(), so the frames end by themselves once the
    // clock rests.
    ticker_->setSingleShot(true);
    connect(ticker_, &QTimer::timeout, this, &TolSpeechBubble::tick);
  }
  ticker_->start(kFrameMs);
}

}  // namespace tolvane::help
