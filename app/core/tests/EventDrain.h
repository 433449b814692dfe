#pragma once
// Runs what the code under test has posted (queued calls and deliveries,
// zero-delay timers, layout passes, continuations of finished tasks) until it
// has settled: the tests call it after each step instead of waiting on wall
// time. Objects handed to deleteLater() stay until the test's end unless the
// caller asks for the deletions too (a closed dialog, a replaced widget).
// Header only, for the tests of every area.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QThread>

#include <functional>

namespace tolvane::testing {

enum class Deletions { kept, run };

inline void drainPostedEvents(Deletions deletions = Deletions::kept) {
  // Each round may post the next step (a queued call that starts a timer of
  // zero, a layout pass that posts another); thirty rounds settle every
  // chain the tests build.
  for (int i = 0; i < 30; ++i) {
    if (deletions == Deletions::run) QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
}

// Runs the event loop until `done` holds or `limitMs` have passed (a guard
// against a hanging test, not a measurement); answers whether it held.
inline bool runEventsUntil(const std::function<bool()>& done, int limitMs) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!done()) QThread::msleep(1);
  }
  return true;
}

// Runs the event loop for `ms` milliseconds, then what it posted.
inline void runEventsFor(int ms) {
  QDeadlineTimer deadline(ms);
  while (!deadline.hasExpired()) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    QThread::msleep(1);
  }
  drainPostedEvents();
}

}  // namespace tolvane::testing
