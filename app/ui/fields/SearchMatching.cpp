/*
 * Brings query and candidates into the same normal form and then looks for each query word as a
 * substring, so a word may match inside a longer one. Words contain no space, so none can match
 * across the border of two candidates.
 */
#include "ui/fields/SearchMatching.h"

#include <QRegularExpression>

namespace tolvane::ui {

namespace {
QString withoutLetterS(const QString& text) {
  QString out = text;
  out.remove(QLatin1Char('s'));
  return out;
}
}  // namespace

QString searchNormalize(const QString& text) {
  // "Müller & Co. u. Söhne" becomes "mueller und co und soehne".
  QString s = text.toLower();
  s.replace(QStringLiteral("ä"), QStringLiteral("ae"));
  s.replace(QStringLiteral("ö"), QStringLiteral("oe"));
  s.replace(QStringLiteral("ü"), QStringLiteral("ue"));
  s.replace(QStringLiteral("ß"), QStringLiteral("ss"));
  s.replace(QStringLiteral("&"), QStringLiteral(" und "));
  static const QRegularExpression shortAnd(QStringLiteral("(^|[^a-z0-9])u\\."));
  s.replace(shortAnd, QStringLiteral("\\1 und "));
  static const QRegularExpression other(QStringLiteral("[^a-z0-9]+"));
  s.replace(other, QStringLiteral(" "));
  return s.trimmed();
}

SearchHaystack prepareSearchHaystack(const QStringList& candidates) {
  SearchHaystack h;
  h.text = searchNormalize(candidates.join(QLatin1Char(' ')));
  h.withoutS = withoutLetterS(h.text);
  return h;
}

SearchTokens searchTokens(const QString& query) {
  SearchTokens t;
  t.words = searchNormalize(query).split(QLatin1Char(' '), Qt::SkipEmptyParts);
  // Both lists stay parallel by index. Length counts after normalisation, so "Köln" is "koeln" and
  // has the 5 characters needed.
  for (const QString& w : t.words) t.withoutS.append(w.size() >= 5 ? withoutLetterS(w) : QString());
  return t;
}

bool matchesAllTokens(const SearchTokens& tokens, const SearchHaystack& haystack) {
  for (qsizetype i = 0; i < tokens.words.size(); ++i) {
    if (haystack.text.contains(tokens.words[i])) continue;
    // The length check must come first: the placeholder of a short word is empty and would be
    // contained in every haystack.
    if (tokens.words[i].size() >= 5 && haystack.withoutS.contains(tokens.withoutS[i])) continue;
    return false;
  }
  return true;
}

bool matchesAllTokens(const QString& query, const QStringList& candidates) {
  const SearchTokens tokens = searchTokens(query);
  if (tokens.words.isEmpty()) return true;
  return matchesAllTokens(tokens, prepareSearchHaystack(candidates));
}

}  // namespace tolvane::ui
