#pragma once
// StateHolder<State>: the state of a screen's logic (or a service's) as one
// current immutable value, which only `emit` replaces (unless the next value
// equals it), and a stream of the changes that views listen to; the views
// draw the state and call the logic's methods.
// `changes()` does not replay: a new listener reads `state()` and then hears
// the changes that follow (delivered from the event loop, like every stream).

#include "core/Stream.h"

#include <concepts>
#include <utility>

#ifdef emit
#error "StateHolder.h needs QT_NO_KEYWORDS: Qt's emit macro would swallow StateHolder::emit"
#endif

namespace tolvane {

template <class State>
  requires std::equality_comparable<State>
class StateHolder {
 public:
  explicit StateHolder(State initial) : state_(std::move(initial)) {}
  StateHolder(const StateHolder&) = delete;
  StateHolder& operator=(const StateHolder&) = delete;
  virtual ~StateHolder() = default;

  const State& state() const { return state_; }

  // Takes `next` unless it equals the current state (current on the left of
  // ==); a taken state goes out on `changes()`. Returns whether it was taken.
  // After `close()` the holder still takes the value but sends nothing.
  bool emit(State next) {
    if (state_ == next) return false;
    state_ = std::move(next);
    changes_.add(state_);
    return true;
  }

  Stream<State> changes() const { return changes_.stream(); }

  // Ends `changes()` (listeners get onDone); idempotent.
  void close() { changes_.close(); }
  bool isClosed() const { return changes_.isClosed(); }

 private:
  State state_;
  StreamController<State> changes_;
};

}  // namespace tolvane
