#pragma once
// JSON values of backend rows and messages. Key order is kept as written,
// so that a map's text form follows its fields' declaration order.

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
// Parses JSON text; nothing when the text is not valid JSON.
std::optional<Json> parseJsonText(const QString& text);

}  // namespace tolvane
