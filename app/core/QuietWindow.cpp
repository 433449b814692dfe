#include "core/QuietWindow.h"
#include "core/HeldValue.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace tolvane::detail {

namespace {

using Clock = std::chrono::steady_clock;

class QuietState : public HeldValueState {
 public:
  QuietState(AnySink out, std::function<std::chrono::milliseconds()> window, QuietStart start)
      : HeldValueState(std::move(out), std::move(window)) {
    if (start == QuietStart::afterWindow) lastValue_ = Clock::now();
  }

  void onData(const AnyValue& v) override {
    if (!active_) return;
    const Clock::time_point now = Clock::now();
    const std::chrono::milliseconds window = std::max(window_(), std::chrono::milliseconds(0));
    const bool quiet = !lastValue_ || now - *lastValue_ >= window;
    lastValue_ = now;
    pending_ = v;
    if (leading_) return;  // the next turn's delivery takes the newest value
    if (quiet && !scheduled()) {
      leading_ = true;
      schedule(std::chrono::milliseconds(0));
      return;
    }
    if (!heldSince_) heldSince_ = now;
    const Clock::time_point due = std::min(now + window, *heldSince_ + kQuietBurstHold * window);
    stop();
    schedule(std::chrono::ceil<std::chrono::milliseconds>(due - now));
  }

 private:
  void fired() override {
    leading_ = false;
    heldSince_.reset();
  }

  std::optional<Clock::time_point> lastValue_;
  std::optional<Clock::time_point> heldSince_;  // the first value a burst holds
  bool leading_ = false;  // a value after quiet waits for the next turn
};

}  // namespace

Subscription listenQuiet(AnySink out, std::function<std::chrono::milliseconds()> window, QuietStart start,
                         const AnySource& upstream) {
  return listenHeld(std::make_shared<QuietState>(std::move(out), std::move(window), start), upstream);
}

}  // namespace tolvane::detail
