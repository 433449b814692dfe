#pragma once
// What the server functions of accounts and practices share: their JSON
// answers and refusals, and reading their bodies and stored rows.

#include "rest/Functions.h"

#include <QList>
#include <QSet>

#include <optional>

namespace tolvane::backend::functionargs {

inline HttpReply ok(const Json& body) { return FunctionRegistry::jsonReply(200, body); }
inline HttpReply refused(int status, const char* code, const char* message) {
  return FunctionRegistry::errorReply(status, QString::fromLatin1(code), QString::fromUtf8(message));
}
inline HttpReply adminRequired() {
  return refused(403, "admin_required", "Das kann nur ein Administrator der Praxis.");
}

// A text field of a row or body; empty when absent or no text.
inline QString textOf(const Json& row, const char* key) {
  return row.is_object() && row.contains(key) && row[key].is_string() ? fromStd(row[key].get<std::string>()) : QString();
}

// An id given as a JSON integer or as its text.
inline std::optional<qint64> idOf(const Json& body, const char* key) {
  if (!body.is_object() || !body.contains(key)) return std::nullopt;
  const Json& v = body[key];
  if (v.is_number_integer()) return v.get<qint64>();
  if (v.is_string()) {
    // Digits only: "7\u0000junk" is no id.
    const QString text = fromStd(v.get<std::string>());
    if (text.isEmpty() || text.size() > 19) return std::nullopt;
    for (const QChar c : text)
      if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    bool okNumber = false;
    const qint64 id = text.toLongLong(&okNumber);
    if (okNumber) return id;
  }
  return std::nullopt;
}

// The most ids one call names: the application names one invoice at a
// time and its lists select at most a page; a longer list is refused (413)
// before any is looked at.
constexpr int kMaxIdsPerCall = 1000;

// The ids of a body's list (integers or their texts) in their order, each
// once; none when the key is absent or not a list, or an entry is no
// positive id. `tooLong` tells a list beyond kMaxIdsPerCall.
inline std::optional<QList<qint64>> idListOf(const Json& body, const char* key, bool& tooLong) {
  tooLong = false;
  if (!body.is_object() || !body.contains(key) || !body[key].is_array()) return std::nullopt;
  const Json& list = body[key];
  if (list.size() > size_t(kMaxIdsPerCall)) {
    tooLong = true;
    return std::nullopt;
  }
  QList<qint64> ids;
  QSet<qint64> seen;
  for (const Json& v : list) {
    const auto id = idOf(Json{{"id", v}}, "id");
    if (!id || *id <= 0) return std::nullopt;
    if (!seen.contains(*id)) {
      seen.insert(*id);
      ids.append(*id);
    }
  }
  return ids;
}

// The practice a stored row names.
inline std::optional<qint64> officeOf(const Json& row) {
  if (!row.is_object() || !row.contains("office_id") || !row["office_id"].is_number_integer()) return std::nullopt;
  return row["office_id"].get<qint64>();
}

}  // namespace tolvane::backend::functionargs
