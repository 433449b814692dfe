#pragma once
// Runs what the code under test has posted (queued calls and deliveries,
// zero-delay timers, layout passes, continuations of finished tasks) until it
// has settled: the tests call it after each step instead of waiting on wall
// time. Objects handed to deleteLater() stay until the test's end unless the
// caller asks for the deletions too (a closed dialog, a replaced widget).
// Header only, for the tests of every area.

#include <QCoreApplication>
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

// Runs the events until `done` holds (a guard against a hanging test, not
// a measurement); false after `limitMs`.
inline bool processEventsUntil(const std::function<bool()>& done, int limitMs) {
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.elapsed() > limitMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    if (!done()) QThread::msleep(1);
  }
  return true;
}

}  // namespace tolvane::testing
