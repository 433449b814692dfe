#pragma once
// Breaking a short text into at most a given number of lines of a width,
// the last kept line ending in an ellipsis when text is left over. Used
// where a model carries texts already cut to their place.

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

}  // namespace tolvane
