#pragma once
// callStored(callback, args...): the one way an object calls a callback it
// keeps (a std::function member, or one in a parameter set it holds) when
// the call may replace what holds it.
//
//   callStored(params_.printAppointments);
//   callStored(params_.changeStatus, params_.appointment);
//
// A callback that emits state can have its holder replaced before it
// returns (the view takes its new parameters, a setter stores a new
// callback): the std::function it runs in, and a member handed to it as an
// argument, are then freed under it. callStored runs a copy of the callback
// on copies of its arguments, which live until the call has returned, and
// answers what it answers; an empty callback is not called (its answer is
// the value-initialised one). It does not keep the caller alive: code
// after it that reads the object still checks it (a QPointer) first.
// scripts/check-liveness flags a kept callback called in place.

#include <functional>
#include <type_traits>
#include <utility>

namespace tolvane {

template <class R, class... Params, class... Args>
R callStored(const std::function<R(Params...)>& callback, Args&&... args) {
  if (!callback) return R();
  const std::function<R(Params...)> copy = callback;
  return copy(std::decay_t<Args>(std::forward<Args>(args))...);
}

}  // namespace tolvane
