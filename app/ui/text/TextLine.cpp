#include "ui/text/TextLine.h"

#include <QCache>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QHash>
#include <QPaintDevice>
#include <QPainter>
#include <QTextLayout>
#include <QThread>
#include <QThreadStorage>

#include <atomic>

namespace tolvane::ui {

namespace {

// A line laid out as QPainter::drawText lays out a text that it does not
// wrap: a line of unbounded width at the layout's top, the text's natural
// width and the line's unrounded height beside it.
struct KeptLine {
  QTextLayout layout;
  double naturalWidth = 0;
  double height = 0;
  KeptLine(const QString& text, const QFont& font, Qt::LayoutDirection direction) : layout(text, font) {
    QTextOption option = layout.textOption();
    option.setTextDirection(direction);
    option.setAlignment(Qt::AlignLeft);
    layout.setTextOption(option);
    layout.setCacheEnabled(true);
    layout.beginLayout();
    QTextLine line = layout.createLine();
    if (line.isValid()) {
      line.setLineWidth(0x01000000);
      line.setPosition(QPointF(0, 0));
      height = line.ascent() + line.descent();
      naturalWidth = line.naturalTextWidth();
    }
    layout.endLayout();
  }
};

struct LineKey {
  QString text;
  QFont font;
  int dpi = 0;
  Qt::LayoutDirection direction = Qt::LeftToRight;
  bool operator==(const LineKey& o) const {
    return dpi == o.dpi && direction == o.direction && text == o.text && font == o.font;
  }
};

size_t qHash(const LineKey& k, size_t seed = 0) { return qHashMulti(seed, k.text, k.font, k.dpi, int(k.direction)); }

constexpr int kMaxKeptLines = 3000;

// A layout holds the font engines of the thread that made it, so every
// thread keeps its own; all of them are emptied when fonts come or go.
std::atomic<int> fontGeneration{0};

struct ThreadLines {
  int generation = -1;
  QCache<LineKey, KeptLine> lines{kMaxKeptLines};
};

ThreadLines& threadLines() {
  // Thread storage ends a thread's layouts before the thread's font cache.
  static QThreadStorage<ThreadLines*> storage;
  if (!storage.hasLocalData()) storage.setLocalData(new ThreadLines);
  return *storage.localData();
}

bool fontsReady() {
  static TextCacheGuard guard([] { fontGeneration.fetch_add(1); });
  const QMutexLocker locked(&guard.mutex());
  return guard.ready();
}

// What QPainter::drawText does with the text itself: line breaks, tabs and
// the length variants' separator become other characters, and spaces at
// the ends move an aligned line.
bool drawnAsGiven(const QString& text) {
  if (text.front().isSpace() || text.back().isSpace()) return false;
  for (const QChar c : text)
    if (c == QLatin1Char('\n') || c == QLatin1Char('\r') || c == QLatin1Char('\t') || c == QChar(ushort(0x9c)) ||
        c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
      return false;
  return true;
}

}  // namespace

void drawTextLine(QPainter& p, const QRectF& rect, int flags, const QString& text) {
  if (text.isEmpty() || p.pen().style() == Qt::NoPen) return;
  const QFont& font = p.font();
  const QPaintDevice* device = p.device();
  if ((flags & ~int(Qt::AlignHorizontal_Mask | Qt::AlignVertical_Mask)) != 0 || (flags & Qt::AlignJustify) ||
      !drawnAsGiven(text) || font.underline() || font.overline() || font.strikeOut() || !device || !fontsReady()) {
    p.drawText(rect, flags, text);
    return;
  }
  ThreadLines& kept = threadLines();
  const int generation = fontGeneration.load();
  if (kept.generation != generation) {
    kept.lines.clear();
    kept.generation = generation;
  }
  LineKey key{text, font, device->logicalDpiY(), p.layoutDirection()};
  KeptLine* line = kept.lines.object(key);
  if (!line) {
    line = new KeptLine(text, font, key.direction);
    kept.lines.insert(key, line);
  }
  // Placed in the rectangle as QPainter::drawText places a line, and cut
  // to it where it reaches out.
  double y = 0;
  if (flags & Qt::AlignBottom) y = rect.height() - line->height;
  else if (flags & Qt::AlignVCenter) y = (rect.height() - line->height) / 2;
  double x = 0;
  if (flags & Qt::AlignRight) x = rect.width() - line->naturalWidth;
  else if (flags & Qt::AlignHCenter) x = (rect.width() - line->naturalWidth) / 2;
  const bool clip = !rect.contains(QRectF(rect.x() + x, rect.y() + y, line->naturalWidth, line->height));
  const QTextLine laid = line->layout.lineAt(0);
  const double advance = laid.horizontalAdvance();
  if (flags & Qt::AlignRight) x = rect.width() - advance;
  else if (flags & Qt::AlignHCenter) x = (rect.width() - advance) / 2;
  else x = 0;
  if (clip) {
    p.save();
    p.setClipRect(rect, Qt::IntersectClip);
  }
  laid.draw(&p, QPointF(rect.x() + x, rect.y() + y));
  if (clip) p.restore();
}

int keptTextLines() { return threadLines().lines.count(); }

bool TextCacheGuard::ready() {
  QCoreApplication* app = QCoreApplication::instance();
  if (!app) return false;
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

}  // namespace tolvane::ui
