#pragma once
// Breaking a short text into at most a given number of lines of a width,
// the last kept line ending in an ellipsis when text is left over. Used
// where a model carries texts already cut to their place.

#include <QFont>
#include <QMutex>
#include <QRectF>
#include <QPointer>
#include <QString>
#include <QStringList>

class QCoreApplication;
class QPainter;

namespace tolvane {

struct FittedLines {
  QStringList lines;
  bool cut = false;  // some text did not fit
};

// Word wraps each paragraph (split at '\n') to `width`; `maxLines` below 1
// counts as 1. Without `wrap` every paragraph stays one line.
FittedLines fitTextLines(const QString& text, const QFont& font, double width, int maxLines, bool wrap = true);

// The advance of a text (0 for none) and the height of a font's lines, as
// QFontMetricsF measures them, kept for every thread that builds tiles:
// laying a text out to measure it costs more than the rest of a small
// tile's body, and the same names, initials, times and digits come back in
// tile after tile.
double keptTextAdvance(const QFont& font, const QString& text);
double keptLineHeight(const QFont& font);

// Draws one line of text as `p.drawText(rect, flags, text)` draws it, pixel
// for pixel, from a layout kept for the thread under the text and the
// painter's font: the same names, times and labels come back in tile after
// tile, in every view and selection, and laying them out again is most of
// what drawing them costs. `flags` are alignment flags; a text with line
// breaks, tabs or spaces at its ends, and other flags, are drawn by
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

}  // namespace tolvane
