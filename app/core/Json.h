#pragma once
// JSON values of backend rows and messages. Key order is kept as written,
// so that a map's text form follows its fields' declaration order.

#include <QByteArray>
#include <QString>
#include <nlohmann/json.hpp>

#include <optional>
#include <string>

namespace tolvane {

using Json = nlohmann::ordered_json;

inline std::string toStd(const QString& s) { return s.toStdString(); }
inline QString fromStd(const std::string& s) { return QString::fromStdString(s); }

// Json value of optional scalars: null when empty.
inline Json jsonOrNull(const std::optional<QString>& v) { return v ? Json(v->toStdString()) : Json(nullptr); }
inline Json jsonOrNull(const std::optional<qint64>& v) { return v ? Json(*v) : Json(nullptr); }
inline Json jsonOrNull(const std::optional<bool>& v) { return v ? Json(*v) : Json(nullptr); }
inline Json jsonOrNull(const std::optional<double>& v) { return v ? Json(*v) : Json(nullptr); }
inline Json toJsonValue(const QString& v) { return Json(v.toStdString()); }

// The text form a value has when it is turned into text: texts as they are,
// integers in decimal, decimals always with a fraction or exponent ("3.0",
// "1e+21"), booleans "true"/"false", null "null", lists "[1, 2]" and maps
// "{a: 1}".
QString jsonValueText(const Json& v);

// Compact JSON text of a value (no spaces), as sent and stored.
QString jsonText(const Json& v);
// The deepest nesting of lists and maps accepted when JSON is read. Far
// beyond any document of the system, and well below what the recursive
// walks over a value (copy, compare, dump, SQLite's JSON functions) can take.
inline constexpr int kMaxJsonDepth = 256;

// Parses JSON text; nothing when the text is not valid JSON or nests lists
// and maps deeper than `maxDepth`.
std::optional<Json> parseJsonText(const QString& text, int maxDepth = kMaxJsonDepth);
// The same for UTF-8 bytes as received: bytes that are not valid UTF-8 are
// no JSON (nothing is replaced).
std::optional<Json> parseJsonBytes(const QByteArray& utf8, int maxDepth = kMaxJsonDepth);
// Whether two values are the same to the kind of every number and the sign
// of every zero (== takes 1, 1u and 1.0 for equal, and 0.0 for -0.0), the
// order of every map's keys included.
bool identicalJson(const Json& a, const Json& b);
// parseJsonBytes / parseJsonText as one value: a discarded value
// (is_discarded()) when the input is refused.
Json parseJsonOrDiscarded(const QByteArray& utf8);
Json parseJsonOrDiscarded(const QString& text);

}  // namespace tolvane
