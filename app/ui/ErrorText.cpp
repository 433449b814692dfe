/*
 * Masks the variable parts of an error text by running a fixed chain of pattern replacements, each
 * working on the result of the one before. Double-quoted values take a separate pass,
 * `maskQuoted`, because the word in front decides whether they stay. Truncation is independent of
 * the masking.
 */
#include "ui/ErrorText.h"

#include <QRegularExpression>
#include <QSet>

namespace tolvane::ui {
namespace {

using RX = QRegularExpression;

QString replaceAll(QString text, const RX& rx, const QString& with) {
  return text.replace(rx, with);
}

// Step 6: a double-quoted value, maybe preceded by a word. Database object
// names after a known keyword stay as they are.
QString maskQuoted(const QString& text) {
  static const RX quoted(QStringLiteral(R"re((\b\w+\s+)?"([^"]*)")re"));
  static const RX identifier(QStringLiteral("^[A-Za-z_][A-Za-z0-9_.]*$"));
  static const QSet<QString> objectWords{
      QStringLiteral("column"),   QStringLiteral("relation"),  QStringLiteral("constraint"),
      QStringLiteral("table"),    QStringLiteral("index"),     QStringLiteral("type"),
      QStringLiteral("function"), QStringLiteral("schema"),    QStringLiteral("sequence"),
      QStringLiteral("view"),     QStringLiteral("trigger"),   QStringLiteral("policy"),
      QStringLiteral("role"),     QStringLiteral("database"),  QStringLiteral("extension"),
      QStringLiteral("record"),   QStringLiteral("field")};
  QString out;
  qsizetype last = 0;
  auto it = quoted.globalMatch(text);
  while (it.hasNext()) {
    const auto m = it.next();
    out += text.mid(last, m.capturedStart() - last);
    const QString word = m.captured(1);
    const QString value = m.captured(2);
    // `column "user_id"` stays, while `value "abc"` becomes `value "…"`. The content must also
    // look like an identifier, so `column "a b"` is masked despite its keyword.
    if (!word.isEmpty() && objectWords.contains(word.trimmed().toLower()) && identifier.match(value).hasMatch()) {
      out += m.captured(0);
    } else {
      out += word + QStringLiteral("\"…\"");
    }
    last = m.capturedEnd();
  }
  // Copies the tail after the last match, or the whole text when nothing was quoted.
  out += text.mid(last);
  return out;
}

}  // namespace

QString sanitizeErrorForAssistant(const QString& text) {
  // Plain ASCII classes on purpose: \w and \d without Unicode properties, as
  // the masking rules were written for.
  static const RX contains(QStringLiteral(R"(contains \([^\n]*)"), RX::CaseInsensitiveOption);
  static const RX args(QStringLiteral(R"(\bargs \[[^\n]*)"));
  static const RX braces(QStringLiteral(R"(\{[^{}]*\})"));
  static const RX inParens(QStringLiteral(R"(=\([^)]*\))"));
  static const RX single(QStringLiteral(R"('[^']*')"));
  static const RX email(QStringLiteral(R"([\w.+-]+@[\w-]+(\.[\w-]+)+)"));
  static const RX query(QStringLiteral(R"(\?\w+=[^\s]*)"));
  static const RX date(QStringLiteral(R"(\b\d{1,4}[-./]\d{1,2}[-./]\d{1,4}\b)"));
  // Needs at least five characters, digits at both ends: `12345` and `12 34` match, `1234` does
  // not.
  static const RX digits(QStringLiteral(R"(\d[\d ]{3,}\d)"));

  QString s = replaceAll(text, contains, QStringLiteral("contains (…)"));
  s = replaceAll(s, args, QStringLiteral("args […]"));
  s = replaceAll(s, braces, QStringLiteral("{…}"));
  // Only the group after the equals sign goes: `(id)=(42)` becomes `(id)=(…)`, so the column name
  // stays readable.
  s = replaceAll(s, inParens, QStringLiteral("=(…)"));
  s = replaceAll(s, single, QStringLiteral("'…'"));
  s = maskQuoted(s);
  s = replaceAll(s, email, QStringLiteral("<email>"));
  s = replaceAll(s, query, QStringLiteral("?…"));
  // Dates go before digit runs: in `2024-01-31 12:30` the digit rule would otherwise take `31 12`
  // and break the date apart.
  s = replaceAll(s, date, QStringLiteral("<datum>"));
  s = replaceAll(s, digits, QStringLiteral("<zahl>"));
  return s;
}

QString truncateWithEllipsis(const QString& text, int n) {
  if (text.size() <= n) return text;
  // Without this, n = 0 would call `left(-1)`, which returns the whole string.
  if (n <= 0) return QString();
  return text.left(n - 1) + QStringLiteral("…");
}

}  // namespace tolvane::ui
