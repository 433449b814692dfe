/*
 * Makes the gkv_payer table hold the rows of a JSON file. Loading and checking come first and
 * throw on the first bad row, so nothing is deleted for a file that is refused. The checked rows
 * are then compared with the stored ones on the columns a file may carry; equal contents end the
 * install, and a difference swaps the whole table through single deletions and one joint insert.
 */
#include "reference/GkvPayerData.h"

#include "base/BackendError.h"
#include "core/Log.h"
#include "engines/Sql.h"
#include "rest/Engine.h"

#include <QFile>
#include <QHash>

namespace tolvane::backend {

namespace {

enum class PayerColumnKind { text, list, flag };

// The names decide which keys the loader takes and also which stored columns the comparison looks
// at, so ids and other columns the table adds do not make the two sides differ.
const QHash<QString, PayerColumnKind>& payerColumns() {
  static const QHash<QString, PayerColumnKind> kinds = {
      {QStringLiteral("ik"), PayerColumnKind::text},
      {QStringLiteral("short_name"), PayerColumnKind::text},
      {QStringLiteral("name"), PayerColumnKind::text},
      {QStringLiteral("payer_type"), PayerColumnKind::text},
      {QStringLiteral("links"), PayerColumnKind::list},
      {QStringLiteral("addresses"), PayerColumnKind::list},
      {QStringLiteral("valid_from"), PayerColumnKind::text},
      {QStringLiteral("valid_to"), PayerColumnKind::text},
      {QStringLiteral("active"), PayerColumnKind::flag},
  };
  return kinds;
}

bool fitsPayerColumn(const Json& value, PayerColumnKind kind) {
  if (value.is_null()) return true;
  switch (kind) {
    case PayerColumnKind::text: return value.is_string();
    case PayerColumnKind::flag: return value.is_boolean();
    case PayerColumnKind::list:
      // An empty array passes, while a single text among the objects refuses the whole list; what
      // the objects hold is not looked at.
      if (!value.is_array()) return false;
      for (const Json& element : value)
        if (!element.is_object()) return false;
      return true;
  }
  return false;
}

// A stored row as far as the file speaks of it (ids and stamps left out).
Json fileColumnsOf(const Json& row) {
  Json columns = Json::object();
  for (auto it = row.begin(); it != row.end(); ++it) {
    if (it->is_null() || !payerColumns().contains(fromStd(it.key()))) continue;
    columns[it.key()] = *it;
  }
  return columns;
}

// Order matters: file rows A, B against stored rows B, A count as different and lead to a
// replacement. The size test also keeps stored[i] within range.
bool holdsTheFile(const Json& stored, const Json& rows) {
  if (stored.size() != rows.size()) return false;
  for (size_t i = 0; i < rows.size(); ++i)
    if (fileColumnsOf(stored[i]) != fileColumnsOf(rows[i])) return false;
  return true;
}

}  // namespace

Json loadGkvPayerData(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw BackendError(("cannot read " + path).toStdString());
  const std::optional<Json> parsed = parseJsonBytes(file.readAll());
  if (!parsed || !parsed->is_object() || !parsed->contains("rows") || !(*parsed)["rows"].is_array())
    throw BackendError(("not an object with a \"rows\" array: " + path).toStdString());
  Json rows = Json::array();
  int index = 0;
  for (const Json& row : (*parsed)["rows"]) {
    const auto bad = [&](const QString& why) {
      return BackendError(QStringLiteral("%1: row %2: %3").arg(path).arg(index).arg(why).toStdString());
    };
    if (!row.is_object()) throw bad(QStringLiteral("not an object"));
    // The ik must be there and be a text; a null, which fitsPayerColumn would let through, is
    // refused here.
    if (!row.contains("ik") || !row["ik"].is_string()) throw bad(QStringLiteral("no text \"ik\""));
    for (auto it = row.begin(); it != row.end(); ++it) {
      const QString key = fromStd(it.key());
      const auto kind = payerColumns().constFind(key);
      if (kind == payerColumns().constEnd()) throw bad(QStringLiteral("unknown column \"%1\"").arg(key));
      if (!fitsPayerColumn(*it, *kind)) throw bad(QStringLiteral("wrong kind of value for \"%1\"").arg(key));
    }
    Json stored = row;
    // Filled in before the comparison, so a file row that leaves active out compares equal to a
    // stored true.
    if (!stored.contains("active") || stored["active"].is_null()) stored["active"] = true;
    rows.push_back(std::move(stored));
    ++index;
  }
  return rows;
}

void installGkvPayerData(Engine& engine, const QString& path) {
  if (path.isEmpty()) return;
  Json rows;
  try {
    rows = loadGkvPayerData(path);
  } catch (const std::exception& e) {
    logf(QStringLiteral("⚠️ local backend: payer catalogue not loaded: %1"), e.what());
    return;
  }
  const QString table = QStringLiteral("gkv_payer");
  // Most starts find the rows of the same file: leave them as they are.
  const Json stored = engine.serviceRows(table);
  if (holdsTheFile(stored, rows)) return;
  for (const Json& old : stored) engine.serviceDelete(table, old.at("id").get<qint64>(), Actor{});
  // An empty "rows" array is a valid file: the stored rows go and nothing is inserted.
  if (!rows.empty()) engine.serviceInsertAll(table, rows, Actor{});
}

}  // namespace tolvane::backend
