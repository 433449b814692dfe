#pragma once
// The state of a stream that lets its values through later than they came:
// the newest value waits on a timer of the listener's thread, the end
// passes a waiting value first, and cancelling drops it. The debounce and
// the quiet window differ only in when a value is let through.

#include "core/Stream.h"

#include <chrono>
#include <functional>
#include <memory>

namespace tolvane::detail {

class HeldValueState : public std::enable_shared_from_this<HeldValueState> {
 public:
  virtual ~HeldValueState() = default;
  virtual void onData(const AnyValue& v) = 0;
  void onError(std::exception_ptr e);
  void onDone();
  void cancel();

 protected:
  HeldValueState(AnySink out, std::function<std::chrono::milliseconds()> window);
  // Lets the waiting value through after `delay` (0: the next turn).
  void schedule(std::chrono::milliseconds delay);
  // Lets `v` through now, in the caller's turn; no value waits then.
  void passNow(const AnyValue& v);
  void stop();
  bool scheduled() const { return timer_ != 0; }
  // Called as the timer fires, before the waiting value goes on.
  virtual void fired() {}

  std::function<std::chrono::milliseconds()> window_;
  AnyValue pending_;
  bool active_ = true;

 private:
  void fire();

  AnySink out_;
  ContextPtr context_;
  int timer_ = 0;
};

// Listens to `upstream` through `state`; cancelling the answer cancels both.
Subscription listenHeld(std::shared_ptr<HeldValueState> state, const AnySource& upstream);

}  // namespace tolvane::detail
