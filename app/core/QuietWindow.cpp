#include "core/QuietWindow.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace tolvane::detail {

namespace {

using Clock = std::chrono::steady_clock;

class QuietState : public std::enable_shared_from_this<QuietState> {
 public:
  QuietState(AnySink out, std::function<std::chrono::milliseconds()> window, QuietStart start)
      : out_(std::move(out)), window_(std::move(window)), context_(currentThreadContext()) {
    if (start == QuietStart::afterWindow) lastValue_ = Clock::now();
  }

  void onData(const AnyValue& v) {
    if (!active_) return;
    const Clock::time_point now = Clock::now();
    const std::chrono::milliseconds window = std::max(window_(), std::chrono::milliseconds(0));
    const bool quiet = !lastValue_ || now - *lastValue_ >= window;
    lastValue_ = now;
    pending_ = v;
    if (leading_) return;  // the next turn's delivery takes the newest value
    if (quiet && !timer_) {
      leading_ = true;
      schedule(std::chrono::milliseconds(0));
      return;
    }
    if (!heldSince_) heldSince_ = now;
    const Clock::time_point due = std::min(now + window, *heldSince_ + kQuietBurstHold * window);
    stop();
    schedule(std::chrono::ceil<std::chrono::milliseconds>(due - now));
  }
  void onError(std::exception_ptr e) {
    if (active_) out_.error(std::move(e));
  }
  void onDone() {
    if (!active_) return;
    stop();
    if (pending_) {
      AnyValue v = std::move(pending_);
      pending_.reset();
      out_.data(v);
    }
    if (active_) {
      active_ = false;
      out_.done();
    }
  }
  void cancel() {
    active_ = false;
    stop();
    pending_.reset();
  }

 private:
  void schedule(std::chrono::milliseconds delay) {
    timer_ = startTimer(context_, delay, [weak = weak_from_this()] {
      if (auto self = weak.lock()) self->fire();
    });
  }
  void stop() {
    if (timer_) stopTimer(context_, std::exchange(timer_, 0));
  }
  void fire() {
    timer_ = 0;
    leading_ = false;
    heldSince_.reset();
    if (!active_ || !pending_) return;
    auto keep = shared_from_this();
    AnyValue v = std::move(pending_);
    pending_.reset();
    out_.data(v);
  }

  AnySink out_;
  std::function<std::chrono::milliseconds()> window_;
  ContextPtr context_;
  AnyValue pending_;
  std::optional<Clock::time_point> lastValue_;
  std::optional<Clock::time_point> heldSince_;  // the first value a burst holds
  int timer_ = 0;
  bool leading_ = false;  // a value after quiet waits for the next turn
  bool active_ = true;
};

}  // namespace

Subscription listenQuiet(AnySink out, std::function<std::chrono::milliseconds()> window, QuietStart start,
                         const AnySource& upstream) {
  auto state = std::make_shared<QuietState>(std::move(out), std::move(window), start);
  std::weak_ptr<QuietState> weak = state;
  auto up = std::make_shared<Subscription>(upstream(AnySink{
      [weak](const AnyValue& v) {
        if (auto s = weak.lock()) s->onData(v);
      },
      [weak](std::exception_ptr e) {
        if (auto s = weak.lock()) s->onError(std::move(e));
      },
      [weak] {
        if (auto s = weak.lock()) s->onDone();
      }}));
  return Subscription([state, up] {
    state->cancel();
    up->cancel();
  });
}

}  // namespace tolvane::detail
