#pragma once
// Runs a task to its end in a test. QCoro 0.8's waitFor never returns when
// the awaited task throws, so the task is wrapped and its error rethrown here.
// Also waits, with the event loop turning, until a condition holds.

#include <QCoro/QCoroTask>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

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

// Turns the event loop until `done()` holds; false after `limitMs`.
template <class F>
bool waitUntil(F done, int limitMs) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > limitMs) return false;
    QEventLoop loop;
    QTimer::singleShot(5, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

}  // namespace tolvane::testing
