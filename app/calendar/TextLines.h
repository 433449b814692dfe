#pragma once
// Breaking a short text into at most a given number of lines of a width,
// the last kept line ending in an ellipsis when text is left over. Used
// where a model carries texts already cut to their place.

#include <QFont>
#include <QMutex>
#include <QPointer>
#include <QString>
#include <QStringList>

class QCoreApplication;

namespace tolvane {

struct FittedLines {
  QStringList lines;
  bool cut = false;  // some text did not fit
};

// Word wraps each paragraph (split at '\n') to `width`; `maxLines` below 1
// counts as 1. Without `wrap` every paragraph stays one line.
FittedLines fitTextLines(const QString& text, const QFont& font, double width, int maxLines, bool wrap = true);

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

}  // namespace tolvane
