#pragma once
// Breaking a short text into at most a given number of lines of a width,
// the last kept line ending in an ellipsis when text is left over. Used
// where a model carries texts already cut to their place.

#include "ui/text/TextLine.h"

#include <QFont>
#include <QString>
#include <QStringList>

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

// The font with every property a measure depends on set on it. A property
// a font leaves unset is taken from the painter's device when it draws (the
// application's font, with its letter spacing) but not by QFontMetricsF:
// a text measured with the one and drawn with the other comes out wider
// than its box and is cut at its end.
QFont measuredAsDrawn(QFont font);

// The kept text lines and the caches' lock live with the kit's texts.
using ui::drawTextLine;
using ui::keptTextLines;
using ui::TextCacheGuard;

}  // namespace tolvane
