#include "ui/text/TextLines.h"

#include <QFontMetricsF>
#include <QHash>
#include <QMutex>
#include <QTextLayout>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace tolvane {

namespace {

// What a fitting depends on. The same names, times and rooms come back in
// tile after tile and rebuild after rebuild, and laying them out is most of
// the cost of building a day's tiles.
struct FitKey {
  QString text;
  QFont font;  // compared whole (its key text costs more to make than a fitting found)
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

struct MeasureKey {
  QFont font;
  QString text;  // empty: the font's height
  bool operator==(const MeasureKey& o) const { return text == o.text && font == o.font; }
};
size_t qHash(const MeasureKey& k, size_t seed = 0) { return qHashMulti(seed, k.font, k.text); }
constexpr qsizetype kMaxKeptMeasures = 20000;

double measured(const QFont& font, const QString& text) {
  const QFontMetricsF metrics(font);
  return text.isEmpty() ? metrics.height() : metrics.horizontalAdvance(text);
}

struct KeptMeasures {
  QHash<MeasureKey, double> values;
  TextCacheGuard guard{[] { keptMeasures().values.clear(); }};
  static KeptMeasures& keptMeasures() {
    static KeptMeasures kept;
    return kept;
  }
  void keep(const MeasureKey& key, double value) {
    const QMutexLocker locked(&guard.mutex());
    if (!guard.ready()) return;
    if (values.size() >= kMaxKeptMeasures) values.clear();
    values.insert(key, value);
  }
};

double measure(const QFont& font, const QString& text) {
  KeptMeasures& kept = KeptMeasures::keptMeasures();
  MeasureKey key{font, text};
  {
    const QMutexLocker locked(&kept.guard.mutex());
    if (!kept.guard.ready()) return measured(font, text);
    const auto it = kept.values.constFind(key);
    if (it != kept.values.constEnd()) return *it;
  }
  const double value = measured(font, text);
  kept.keep(key, value);
  return value;
}

// A line that fits its width as it is: its advance, measured once, answers
// both whether QFontMetricsF::elidedText would leave it whole (it does when
// the advance is within the width) and the measure the tile asks for next.
bool fitsWhole(const QFontMetricsF& metrics, const QFont& font, const QString& line, double width) {
  if (line.isEmpty() || width <= 0 || line.contains(QChar(ushort(0x9c)))) return false;
  const double advance = metrics.horizontalAdvance(line);
  if (advance > width) return false;
  KeptMeasures::keptMeasures().keep(MeasureKey{font, line}, advance);
  return true;
}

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
    if (fitsWhole(metrics, font, line, width)) continue;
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
  FitKey key{text, font, 0, maxLines, wrap};
  std::memcpy(&key.width, &width, sizeof width);
  {
    const QMutexLocker locked(&guard.mutex());
    if (!guard.ready()) return fitUncached(text, font, width, maxLines, wrap);
    const auto it = kept.constFind(key);
    if (it != kept.constEnd()) return *it;
  }
  const FittedLines fitted = fitUncached(text, font, width, maxLines, wrap);
  const QMutexLocker locked(&guard.mutex());
  if (kept.size() >= kMaxKeptFittings) kept.clear();
  kept.insert(key, fitted);
  return fitted;
}

QFont measuredAsDrawn(QFont font) {
  font.setLetterSpacing(font.letterSpacingType(), font.letterSpacing());
  font.setWordSpacing(font.wordSpacing());
  font.setStretch(font.stretch());
  font.setKerning(font.kerning());
  font.setCapitalization(font.capitalization());
  font.setHintingPreference(font.hintingPreference());
  font.setStyleStrategy(font.styleStrategy());
  return font;
}

double keptTextAdvance(const QFont& font, const QString& text) { return text.isEmpty() ? 0 : measure(font, text); }
double keptLineHeight(const QFont& font) { return measure(font, QString()); }

}  // namespace tolvane
