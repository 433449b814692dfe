#include "calendar/TextLines.h"

#include <QFontMetricsF>
#include <QTextLayout>

#include <algorithm>

namespace tolvane {

FittedLines fitTextLines(const QString& text, const QFont& font, double width, int maxLines, bool wrap) {
  FittedLines out;
  if (text.isEmpty()) return out;
  maxLines = std::max(1, maxLines);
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

}  // namespace tolvane
