/*
 * Trims a name and adds "s" or an apostrophe by its last letter, ignoring case: "MAX" becomes
 * "MAX'", "Anna" becomes "Annas".
 */
#include "model/GermanGenitive.h"

namespace tolvane {

QString germanGenitive(const QString& name) {
  const QString trimmed = name.trimmed();
  if (trimmed.isEmpty()) return trimmed;
  const QChar last = trimmed.back().toLower();
  if (last == QLatin1Char('s') || last == QChar(0x00DF) || last == QLatin1Char('x') || last == QLatin1Char('z'))
    return trimmed + QLatin1Char('\'');
  return trimmed + QLatin1Char('s');
}

}  // namespace tolvane
