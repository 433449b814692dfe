#pragma once
// A coroutine lambda reads its captures through the closure object, not
// through a copy in its frame: when the std::function that holds the closure
// is destroyed or replaced while the coroutine waits (its page closed, its
// hooks reset), the coroutine resumes on freed captures. `ownedCoroutine`
// wraps such a lambda so that every call runs on a copy of the closure kept
// in the frame of the call:
//
//   sources.save = ownedCoroutine([weak](Plan plan) -> QCoro::Task<bool> {
//     ...co_await...
//   });
//
// The wrapper's parameters are the lambda's own (values stay values,
// references stay references), so it fits the same std::function.

#include <QCoro/QCoroTask>

#include <type_traits>
#include <utility>

namespace tolvane {

namespace detail {

// The frame of this coroutine owns `f` until the call through it has ended.
template <typename R, typename F, typename... Args>
R runOwnedCoroutine(F f, Args... args) {
  co_return co_await f(std::forward<Args>(args)...);
}

template <typename F, typename Member>
struct OwnedCoroutineCall;

template <typename F, typename R, typename C, typename... Args>
struct OwnedCoroutineCall<F, R (C::*)(Args...) const> {
  static auto wrap(F f) {
    return [f = std::move(f)](Args... args) -> R {
      return runOwnedCoroutine<R, F, Args...>(f, std::forward<Args>(args)...);
    };
  }
};

template <typename F, typename R, typename C, typename... Args>
struct OwnedCoroutineCall<F, R (C::*)(Args...)> {
  static auto wrap(F f) {
    return [f = std::move(f)](Args... args) mutable -> R {
      return runOwnedCoroutine<R, F, Args...>(f, std::forward<Args>(args)...);
    };
  }
};

}  // namespace detail

template <typename F>
auto ownedCoroutine(F f) {
  return detail::OwnedCoroutineCall<F, decltype(&F::operator())>::wrap(std::move(f));
}

}  // namespace tolvane
