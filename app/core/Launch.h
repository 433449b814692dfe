#pragma once
// launch(task, guard): the one way a page, a dialog, a view model or a
// service starts a QCoro task and goes on without awaiting it.
//
//   launch(model().saveNote(day, text), this);
//   launch(model().createUser(first, last), this, [this](Result<void> r) {
//     if (!r) showRefusal(r.error().text);   // runs only while `this` lives
//   });
//
// - The task runs at once (QCoro tasks are eager); launch keeps it alive
//   until it ends, the caller drops nothing.
// - Nothing of launch's continues once `guard` is gone: `onDone` runs only
//   while the guard lives. The task's own body still re-checks its widget
//   through a QPointer after each co_await (the guard cannot stop a
//   coroutine midway: what it awaits would resume a freed frame).
// - An exception that escapes the task is never lost: it is logged through
//   core/Stream.h's uncaught-error handler and handed to the escaped-task
//   sink (`setEscapedTaskSink`; the UI kit points it at the process's error
//   reporter), also when the guard is gone. An error the person must see is
//   the task's to show (a toast, or a Result it returns); launch shows
//   nothing.
// The data layer's services start their background work (a poll, a resync
// after a reconnect) through it as well, with the service as the guard.
// Thread of the guard only.

#include <QObject>
#include <QPointer>

#include <qcoro/qcorotask.h>

#include <exception>
#include <functional>
#include <type_traits>
#include <utility>

namespace tolvane {

// Where an exception that escaped a launched task goes besides the log (the
// UI kit installs the error reporter here). An empty function uninstalls.
using EscapedTaskSink = std::function<void(std::exception_ptr)>;
void setEscapedTaskSink(EscapedTaskSink sink);

namespace launch_detail {
// Logs the error and hands it to the sink; never throws.
void reportEscapedTaskError(std::exception_ptr error) noexcept;
// Keeps `task` running to its end and reports what escapes it.
void startReported(QCoro::Task<void> task);

template <class T, class F>
QCoro::Task<void> continueWhileAlive(QCoro::Task<T> task, QPointer<QObject> guard, F onDone) {
  if constexpr (std::is_void_v<T>) {
    co_await task;
    if (guard) onDone();
  } else {
    T value = co_await task;
    if (guard) onDone(std::move(value));
  }
}

template <class T>
QCoro::Task<void> awaitDropping(QCoro::Task<T> task) {
  co_await task;
}
}  // namespace launch_detail

template <class T>
void launch(QCoro::Task<T> task, QObject* guard) {
  (void)guard;  // the task holds its own QPointer; named for the reader and for the overload below
  if constexpr (std::is_void_v<T>)
    launch_detail::startReported(std::move(task));
  else
    launch_detail::startReported(launch_detail::awaitDropping(std::move(task)));
}

// `onDone` takes the task's value (nothing for Task<void>); it runs only
// while `guard` lives.
template <class T, class F>
void launch(QCoro::Task<T> task, QObject* guard, F onDone) {
  launch_detail::startReported(launch_detail::continueWhileAlive(std::move(task), QPointer<QObject>(guard), std::move(onDone)));
}

}  // namespace tolvane
