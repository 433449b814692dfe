#pragma once
// Tolerant search over short German texts (names of insurers, places,
// codes): one normal form for query and candidates, then every query word
// must occur somewhere. Pure functions; any thread.
#include <QString>
#include <QStringList>

namespace tolvane::ui {

// Lower case; ä ö ü ß spelled ae oe ue ss; "&" as " und "; a "u." at the
// start or after a character other than a-z and 0-9 as " und " (that
// character kept); every run of other characters one space; trimmed. The
// steps run in this order.
QString searchNormalize(const QString& text);

// Candidate texts made ready once for many queries: the normal form of the
// texts joined with spaces, and the same without any letter "s".
struct SearchHaystack {
  QString text;
  QString withoutS;
};
SearchHaystack prepareSearchHaystack(const QStringList& candidates);

// A query made ready once for many haystacks: its words after
// normalisation, and each word without "s" when it is long enough for the
// tolerant rule.
struct SearchTokens {
  QStringList words;
  QStringList withoutS;  // empty entry: the word must occur as it is
};
SearchTokens searchTokens(const QString& query);
bool matchesAllTokens(const SearchTokens& tokens, const SearchHaystack& haystack);

// No words: true. Otherwise every word occurs in the haystack, or, for a
// word of 5 or more characters, occurs once every "s" is removed from word
// and haystack (the joining "s" of German compounds).
bool matchesAllTokens(const QString& query, const QStringList& candidates);

}  // namespace tolvane::ui
