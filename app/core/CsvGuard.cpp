/*
 * Scans past leading guarded characters and returns the rest, so "=-5" gives "5".
 */
#include "core/CsvGuard.h"

namespace tolvane {

QString stripFormulaPrefix(const QString& text) {
  if (text == QLatin1String("-")) return text;
  static const QString guarded = QStringLiteral("=+-@\t\r\n ");
  qsizetype i = 0;
  while (i < text.size() && guarded.contains(text[i])) ++i;
  // Text of guarded characters alone, such as "--", comes back empty.
  return text.mid(i);
}

}  // namespace tolvane
