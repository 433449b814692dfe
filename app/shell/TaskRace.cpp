#include "shell/TaskRace.h"

#include "core/OwnedCoroutine.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>

#include <coroutine>
#include <memory>

namespace tolvane::shell {

namespace {

struct Gate {
  bool open = false;
  bool taskFirst = false;
  std::coroutine_handle<> waiter;

  void fire(bool byTask) {
    if (open) return;
    open = true;
    taskFirst = byTask;
    if (auto h = std::exchange(waiter, {})) {
      // Resumed from the event loop, never inside the finishing coroutine.
      QMetaObject::invokeMethod(QCoreApplication::instance(), [h] { h.resume(); }, Qt::QueuedConnection);
    }
  }
};

struct GateAwaiter {
  std::shared_ptr<Gate> gate;
  bool await_ready() const noexcept { return gate->open; }
  void await_suspend(std::coroutine_handle<> h) const noexcept { gate->waiter = h; }
  bool await_resume() const noexcept { return gate->taskFirst; }
};

QCoro::Task<void> watchTask(QCoro::Task<void> task, std::shared_ptr<Gate> gate) {
  try {
    co_await std::move(task);
  } catch (...) {
    // Nothing is lost: the raced tasks are the error reporter's start and its start-up reports, whose failure has
    // nobody to tell; it counts as finished (see the header).
  }
  gate->fire(true);
}

QCoro::Task<void> watchLimit(DelayTask limit, std::shared_ptr<Gate> gate) {
  try {
    auto delay = limit();
    co_await std::move(delay);
  } catch (...) {
    // Nothing is lost: a failing delay counts as the limit reached.
  }
  gate->fire(false);
}

}  // namespace

DelayTask timerDelay(std::chrono::milliseconds limit) {
  return ownedCoroutine([limit]() -> QCoro::Task<void> {
    auto sleep = QCoro::sleepFor(limit);  // named: GCC 12 frees co_await temporaries twice
    co_await std::move(sleep);
  });
}

QCoro::Task<bool> finishesWithin(QCoro::Task<void> task, DelayTask limit) {
  auto gate = std::make_shared<Gate>();
  // Both watchers are detached: whichever ends first opens the gate.
  auto first = watchTask(std::move(task), gate);
  auto second = watchLimit(std::move(limit), gate);
  Q_UNUSED(first);
  Q_UNUSED(second);
  GateAwaiter awaiter{gate};
  const bool taskFirst = co_await awaiter;
  co_return taskFirst;
}

}  // namespace tolvane::shell
