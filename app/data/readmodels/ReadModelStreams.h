#pragma once
// Three small stream operators the read models need beyond core/Stream.h.

#include "core/Stream.h"

#include <functional>
#include <memory>

namespace tolvane {

// A stream that follows the latest inner stream: each value of `outer` is
// turned into a stream by `inner`, and the previous inner stream is
// cancelled. Errors of both pass on; the end of an inner stream is not the
// end of the result.
template <class T, class U, class F>
Stream<U> switchToLatest(Stream<T> outer, F inner) {
  struct State {
    Subscription outer;
    Subscription inner;
    bool active = true;
  };
  auto fn = std::make_shared<F>(std::move(inner));
  return Stream<U>::create([outer = std::move(outer), fn](StreamSink<U> sink) {
    auto state = std::make_shared<State>();
    std::weak_ptr<State> weak = state;
    state->outer = outer.listen(
        [weak, fn, sink](const T& value) {
          auto s = weak.lock();
          if (!s || !s->active) return;
          s->inner.cancel();
          s->inner = (*fn)(value).listen([sink](const U& v) { sink.add(v); },
                                         [sink](std::exception_ptr e) { sink.addError(std::move(e)); });
        },
        [sink](std::exception_ptr e) { sink.addError(std::move(e)); });
    return Subscription([state] {
      state->active = false;
      state->outer.cancel();
      state->inner.cancel();
    });
  });
}

// The listeners of `source` held back until `gate` gives true (at once when
// it already has): a pipeline whose first read has to wait. Errors of the
// gate pass on.
template <class T>
Stream<T> heldUntil(Stream<bool> gate, Stream<T> source) {
  return switchToLatest<bool, T>(gate.distinct(), [source = std::move(source)](const bool& open) {
    return open ? source : Stream<T>();
  });
}

// A stream whose pipeline is built when a listener arrives, one per
// listener. Table watches and shared streams end for good with their last
// listener; building them per listener lets one handle be listened to again.
template <class T>
Stream<T> perListener(std::function<Stream<T>()> build) {
  return Stream<T>::create([build = std::move(build)](StreamSink<T> sink) {
    return build().listen([sink](const T& v) { sink.add(v); },
                          [sink](std::exception_ptr e) { sink.addError(std::move(e)); }, [sink] { sink.close(); });
  });
}

}  // namespace tolvane
