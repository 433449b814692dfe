/*
 * Breaks a text into lines that fit a width, shortens what is left over and keeps the results in
 * one table shared by all threads. fitTextLines looks a request up under the guard's mutex, lays
 * the text out with fitUncached on a miss and then stores the result. TextCacheGuard::ready
 * decides under that same mutex whether the table may be used yet, and has it emptied for a new
 * application object or a change of the installed fonts.
 */
#include "calendar/TextLines.h"

#include <QFontMetricsF>
#include <QGuiApplication>
#include <QPointer>
#include <QThread>
#include <QHash>
#include <QMutex>
#include <QTextLayout>

#include <algorithm>
#include <cstring>

namespace tolvane {

namespace {

// What a fitting depends on. The same names, times and rooms come back in
// tile after tile and rebuild after rebuild, and laying them out is most of
// the cost of building a day's tiles.
struct FitKey {
  QString text;
  QString font;
  quint64 width = 0;  // the bits of the double
  int maxLines = 1;
  bool wrap = true;
  bool operator==(const FitKey& o) const {
    return width == o.width && maxLines == o.maxLines && wrap == o.wrap && text == o.text && font == o.font;
  }
};

size_t qHash(const FitKey& k, size_t seed = 0) {
  return qHashMulti(seed, k.text, k.font, k.width, k.maxLines, k.wrap);
}

constexpr qsizetype kMaxKeptFittings = 20000;

FittedLines fitUncached(const QString& text, const QFont& font, double width, int maxLines, bool wrap) {
  FittedLines out;
  const QFontMetricsF metrics(font);
  QStringList lines;
  for (const QString& paragraph : text.split(QLatin1Char('\n'))) {
    if (!wrap || paragraph.isEmpty()) {
      lines.append(paragraph);
      continue;
    }
    QTextLayout layout(paragraph, font);
    layout.beginLayout();
    while (true) {
      QTextLine line = layout.createLine();
      if (!line.isValid()) break;
      line.setLineWidth(std::max(1.0, width));
      lines.append(paragraph.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
  }
  if (lines.size() > maxLines) {
    out.cut = true;
    const QString rest = lines.mid(maxLines - 1).join(QLatin1Char(' '));
    lines = lines.mid(0, maxLines);
    lines.last() = rest;
  }
  for (QString& line : lines) {
    const QString elided = metrics.elidedText(line, Qt::ElideRight, width);
    if (elided != line) out.cut = true;
    line = elided;
  }
  out.lines = lines;
  return out;
}

}  // namespace

FittedLines fitTextLines(const QString& text, const QFont& font, double width, int maxLines, bool wrap) {
  if (text.isEmpty()) return {};
  maxLines = std::max(1, maxLines);
  // Kept for every thread that builds tiles (TextCacheGuard).
  static QHash<FitKey, FittedLines> kept;
  static TextCacheGuard guard([] { kept.clear(); });
  FitKey key{text, font.key(), 0, maxLines, wrap};
  // Equality and hash both work on the bits, so widths that differ only in the last digit get
  // separate entries.
  std::memcpy(&key.width, &width, sizeof width);
  {
    const QMutexLocker locked(&guard.mutex());
    if (!guard.ready()) return fitUncached(text, font, width, maxLines, wrap);
    const auto it = kept.constFind(key);
    if (it != kept.constEnd()) return *it;
  }
  // Laid out without the lock, so other threads are not held up; two threads may compute the same
  // fitting, and the later insert replaces an equal value.
  const FittedLines fitted = fitUncached(text, font, width, maxLines, wrap);
  const QMutexLocker locked(&guard.mutex());
  if (kept.size() >= kMaxKeptFittings) kept.clear();
  kept.insert(key, fitted);
  return fitted;
}

bool TextCacheGuard::ready() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return false;
  // watched_ is a QPointer and turns null when the application object is destroyed, so a later one
  // starts the cache afresh.
  if (watched_ == app) return true;
  if (QThread::currentThread() != app->thread()) return false;
  watched_ = app;
  forget_();
  if (auto* gui = qobject_cast<QGuiApplication*>(app))
    QObject::connect(gui, &QGuiApplication::fontDatabaseChanged, gui, [this] {
      const QMutexLocker locked(&mutex_);
      forget_();
    });
  return true;
}

}  // namespace tolvane
