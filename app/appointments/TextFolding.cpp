/*
 * Folds a text for searching; lower-casing comes first, so the replacements need only the small
 * letters: "Ä" ends as "ae".
 */
#include "appointments/TextFolding.h"

namespace tolvane {

QString foldUmlauts(const QString& text) {
  QString folded = text.toLower();
  folded.replace(QStringLiteral("ä"), QStringLiteral("ae"));
  folded.replace(QStringLiteral("ö"), QStringLiteral("oe"));
  folded.replace(QStringLiteral("ü"), QStringLiteral("ue"));
  folded.replace(QStringLiteral("ß"), QStringLiteral("ss"));
  return folded;
}

}  // namespace tolvane
