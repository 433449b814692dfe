#include "core/QuietWindow.h"
#include "core/HeldValue.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

namespace tolvane::detail {

namespace {

using Clock = std::chrono::steady_clock;

class QuietState : public HeldValueState {
 public:
  QuietState(AnySink out, std::function<std::chrono::milliseconds()> window, QuietStart start)
      : HeldValueState(std::move(out), std::move(window)), firstAtOnce_(start == QuietStart::firstAtOnce) {
    if (start == QuietStart::afterWindow) lastValue_ = Clock::now();
  }

  void onData(const AnyValue& v) override {
    if (!active_) return;
    const Clock::time_point now = Clock::now();
    const std::chrono::milliseconds window = std::max(window_(), std::chrono::milliseconds(0));
    const bool quiet = !lastValue_ || now - *lastValue_ >= window;
    lastValue_ = now;
    if (std::exchange(firstAtOnce_, false)) {
      passNow(v);
      return;
    }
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
    due_ = due;
  }

  // The held value's time again, with the window now in force: sooner when
  // that is narrower than the one it was held by.
  void reconsider() {
    if (!active_ || leading_ || !due_ || !heldSince_ || !lastValue_ || !scheduled()) return;
    const std::chrono::milliseconds window = std::max(window_(), std::chrono::milliseconds(0));
    const Clock::time_point due = std::min(*lastValue_ + window, *heldSince_ + kQuietBurstHold * window);
    if (due >= *due_) return;
    const Clock::time_point now = Clock::now();
    stop();
    schedule(std::max(std::chrono::milliseconds(0), std::chrono::ceil<std::chrono::milliseconds>(due - now)));
    due_ = due;
  }

 private:
  void fired() override {
    leading_ = false;
    heldSince_.reset();
    due_.reset();
  }

  std::optional<Clock::time_point> due_;  // when the held value goes

  std::optional<Clock::time_point> lastValue_;
  std::optional<Clock::time_point> heldSince_;  // the first value a burst holds
  bool leading_ = false;  // a value after quiet waits for the next turn
  bool firstAtOnce_ = false;  // the first value has not come yet and goes at once
};

// This thread's quiet windows, for quietWindowsNarrowed; the ended ones are
// dropped as the list grows.
std::vector<std::weak_ptr<QuietState>>& liveQuietStates() {
  thread_local std::vector<std::weak_ptr<QuietState>> states;
  return states;
}

void noteLive(const std::shared_ptr<QuietState>& state) {
  std::vector<std::weak_ptr<QuietState>>& states = liveQuietStates();
  thread_local std::size_t keptAfterPruning = 0;
  if (states.size() >= 2 * keptAfterPruning + 64) {
    states.erase(std::remove_if(states.begin(), states.end(), [](const auto& s) { return s.expired(); }),
                 states.end());
    keptAfterPruning = states.size();
  }
  states.push_back(state);
}

}  // namespace

Subscription listenQuiet(AnySink out, std::function<std::chrono::milliseconds()> window, QuietStart start,
                         const AnySource& upstream) {
  auto state = std::make_shared<QuietState>(std::move(out), std::move(window), start);
  noteLive(state);
  return listenHeld(std::move(state), upstream);
}

}  // namespace tolvane::detail

namespace tolvane {

void quietWindowsNarrowed() {
  // Copied first: a value let through may start or end quiet windows.
  const std::vector<std::weak_ptr<detail::QuietState>> states = detail::liveQuietStates();
  for (const auto& weak : states)
    if (const std::shared_ptr<detail::QuietState> state = weak.lock()) state->reconsider();
}

}  // namespace tolvane
