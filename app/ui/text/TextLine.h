#pragma once
// One line of text drawn from a layout kept for the thread, and the lock of
// the process-wide text caches that are emptied when fonts come or go.

#include <QMutex>
#include <QPointer>

class QCoreApplication;
class QPainter;
class QRectF;
class QString;

namespace tolvane::ui {

// Draws one line of text as `p.drawText(rect, flags, text)` draws it, pixel
// for pixel, from a layout kept for the thread under the text and the
// painter's font: the same names, times, labels and icons come back in tile
// after tile, in every view and selection, and laying them out again is
// most of what drawing them costs. `flags` are alignment flags; a text with
// line breaks, tabs or spaces at its ends, and other flags, are drawn by
// QPainter itself.
void drawTextLine(QPainter& p, const QRectF& rect, int flags, const QString& text);
// Layouts kept for the calling thread now (for tests).
int keptTextLines();

// The lock of a process-wide cache of text measures, used from any thread
// that builds tiles. The UI thread starts the cache, and it is emptied
// (`forget`, which the guard calls under the lock) when fonts are added or
// removed.
class TextCacheGuard {
 public:
  explicit TextCacheGuard(void (*forget)()) : forget_(forget) {}
  QMutex& mutex() { return mutex_; }
  // Under the lock: whether the cache may be used now (not on another
  // thread before the UI thread has started it).
  bool ready();

 private:
  QMutex mutex_;
  QPointer<QCoreApplication> watched_;
  void (*forget_)();
};

}  // namespace tolvane::ui
