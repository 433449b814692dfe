/*
 * Derives a document's version id by escaping its text and base version, joining them with a bar
 * and hashing the result.
 */
#include "model/DocumentVersion.h"

namespace tolvane {

QString escapeVersionField(const QString& text) {
  QString out;
  out.reserve(text.size());
  for (const QChar c : text) {
    if (c == QLatin1Char('\\') || c == QLatin1Char('=') || c == QLatin1Char(',') || c == QLatin1Char(':') ||
        c == QLatin1Char('|'))
      out += QLatin1Char('\\');
    out += c;
  }
  return out;
}

quint32 fnv1a32(const QString& text) {
  quint32 hash = 0x811c9dc5u;
  for (const QChar c : text) {
    hash ^= c.unicode();
    hash *= 16777619u;
  }
  return hash;
}

QString documentVersionId(const QString& baseVersion, const QString& documentType, const QString& text) {
  // Escaping keeps the join unambiguous: text "a|b" with base "c" gives "a\|b|c", while "a" with
  // "b|c" gives "a|b\|c".
  const QString joined = escapeVersionField(text) + QLatin1Char('|') + escapeVersionField(baseVersion);
  const QString prefix = documentType == QLatin1String("datenschutz") ? QStringLiteral("ds") : QStringLiteral("ew");
  return prefix + QLatin1Char('-') + QStringLiteral("%1").arg(fnv1a32(joined), 8, 16, QLatin1Char('0'));
}

}  // namespace tolvane
