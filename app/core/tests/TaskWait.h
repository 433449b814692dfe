#pragma once
// Runs a task to its end in a test. QCoro 0.8's waitFor never returns when
// the awaited task throws, so the task is wrapped and its error rethrown here.

#include <QCoro/QCoroTask>

#include <exception>
#include <optional>
#include <type_traits>

namespace tolvane::testing {

template <class T>
T await(QCoro::Task<T> task) {
  std::exception_ptr error;
  if constexpr (std::is_void_v<T>) {
    QCoro::waitFor([](QCoro::Task<T> t, std::exception_ptr* err) -> QCoro::Task<void> {
      try {
        co_await std::move(t);
      } catch (...) {
        *err = std::current_exception();
      }
    }(std::move(task), &error));
    if (error) std::rethrow_exception(error);
  } else {
    std::optional<T> value;
    QCoro::waitFor([](QCoro::Task<T> t, std::exception_ptr* err, std::optional<T>* out) -> QCoro::Task<void> {
      try {
        out->emplace(co_await std::move(t));
      } catch (...) {
        *err = std::current_exception();
      }
    }(std::move(task), &error, &value));
    if (error) std::rethrow_exception(error);
    return std::move(*value);
  }
}

}  // namespace tolvane::testing
