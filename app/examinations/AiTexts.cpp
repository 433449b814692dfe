/*
 * Rewrites text on both sides of an AI call and returns the result as a new string; the inputs
 * stay untouched. Outgoing text has name parts swapped for a neutral word, returned reports are
 * filtered line by line. The two functions do not call each other, so each caller applies the one
 * it needs.
 */
#include "examinations/AiTexts.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

#include <algorithm>

namespace tolvane::examinations {

QString cleanReportText(const QString& text) {
  QString t = text;
  // The tagged fences go before the bare one: removing "```" first would leave the word "text" or
  // "markdown" in the report.
  t.remove(QStringLiteral("```markdown"));
  t.remove(QStringLiteral("```text"));
  t.remove(QStringLiteral("```"));
  const QStringList lines = t.trimmed().split(QLatin1Char('\n'));
  QStringList kept;
  for (const QString& line : lines) {
    const QString probe = line.trimmed().toLower();
    if (probe.isEmpty()) {
      kept << line;
      continue;
    }
    const bool title = probe == QLatin1String("**physiotherapiebericht**") ||
                       probe == QLatin1String("physiotherapiebericht") ||
                       probe.startsWith(QLatin1String("# physiotherapiebericht"));
    if (title || probe.contains(QLatin1String("freiraum"))) continue;
    kept << line;
  }
  return kept.join(QLatin1Char('\n')).trimmed();
}

QString redactPatientNames(const QString& text, const QList<std::optional<QString>>& names) {
  static const QRegularExpression separators(QStringLiteral("[\\s\\-]+"));
  QStringList parts;
  QSet<QString> seen;
  for (const std::optional<QString>& name : names) {
    if (!name) continue;
    for (const QString& raw : name->split(separators, Qt::SkipEmptyParts)) {
      const QString part = raw.trimmed();
      // "Anna-Lena de Vries" yields Anna, Lena and Vries; "de" is too short and stays in the text.
      if (part.size() < 3 || seen.contains(part)) continue;
      seen.insert(part);
      parts << part;
    }
  }
  std::stable_sort(parts.begin(), parts.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
  QString out = text;
  for (const QString& part : parts) {
    // No letter may touch the match on either side, so "Jan" leaves "Januar" alone but takes
    // "Jans" through the optional genitive.
    const QRegularExpression pattern(QStringLiteral("(?<!\\p{L})") + QRegularExpression::escape(part) +
                                         QStringLiteral("(?:s|'s|\u2019s)?(?!\\p{L})"),
                                     QRegularExpression::CaseInsensitiveOption |
                                         QRegularExpression::UseUnicodePropertiesOption);
    out.replace(pattern, QStringLiteral("Patient"));
  }
  return out;
}

}  // namespace tolvane::examinations
