#pragma once
// Waiting for one task, but not longer than another: the start-up races the
// error-reporting client's start against 3 s and waits at most 3 s for each
// start-up report. The limit is itself a task, so tests hand in one they
// finish by hand instead of waiting for a clock. UI thread only.

#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>

namespace tolvane::shell {

using DelayTask = std::function<QCoro::Task<void>()>;

// A delay on the event loop's timer.
DelayTask timerDelay(std::chrono::milliseconds limit);

// Completes when `task` has finished or `limit` has, whichever comes first;
// true when the task came first. A failure of the task counts as finished
// and is dropped. The loser runs on unobserved.
QCoro::Task<bool> finishesWithin(QCoro::Task<void> task, DelayTask limit);

}  // namespace tolvane::shell
