#pragma once
// Runs what the screen's widgets posted (deferred layout passes, the
// after-the-frame decisions, deletions) until it has settled; the widget
// tests call it after each step instead of waiting.

#include <QCoreApplication>

namespace tolvane::testrows {

inline void drainScreenEvents() {
  for (int i = 0; i < 10; ++i) {
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
  }
}

}  // namespace tolvane::testrows
