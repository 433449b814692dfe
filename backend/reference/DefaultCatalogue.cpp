/*
 * Brings the default_treatment table in line with a JSON file. The loader checks each row against
 * one map of allowed columns and kinds and throws at the first misfit, so the install has a full
 * set of checked rows before it touches the table. It then compares the stored rows with the
 * file's and, only if they differ, deletes the stored ones and inserts the file's rows one by one.
 */
#include "reference/DefaultCatalogue.h"

#include "base/BackendError.h"
#include "core/Log.h"
#include "engines/Sql.h"
#include "rest/Engine.h"

#include <QFile>
#include <QSet>

namespace tolvane::backend {

namespace {

enum class DefaultColumnKind { text, number, flag };

// Used twice: the loader refuses keys that are not in this map, and the comparison ignores them. A
// column added here is thus both accepted from the file and watched for changes.
const QHash<QString, DefaultColumnKind>& defaultTreatmentColumns() {
  static const QHash<QString, DefaultColumnKind> kinds = {
      {QStringLiteral("name"), DefaultColumnKind::text},
      {QStringLiteral("short_name"), DefaultColumnKind::text},
      {QStringLiteral("position_number"), DefaultColumnKind::text},
      {QStringLiteral("bg_position_number"), DefaultColumnKind::text},
      {QStringLiteral("duration"), DefaultColumnKind::number},
      {QStringLiteral("duration_private"), DefaultColumnKind::number},
      {QStringLiteral("price_cents"), DefaultColumnKind::number},
      {QStringLiteral("gkv_co_payment_cents"), DefaultColumnKind::number},
      {QStringLiteral("without_therapist"), DefaultColumnKind::flag},
      {QStringLiteral("patient_bookable"), DefaultColumnKind::flag},
      {QStringLiteral("deleted"), DefaultColumnKind::flag},
  };
  return kinds;
}

// Null fits each kind and stands for a column left empty; the loader's own check on the name is
// stricter and refuses null there.
bool fitsDefaultColumn(const Json& value, DefaultColumnKind kind) {
  if (value.is_null()) return true;
  switch (kind) {
    case DefaultColumnKind::text: return value.is_string();
    case DefaultColumnKind::number: return value.is_number();
    case DefaultColumnKind::flag: return value.is_boolean();
  }
  return false;
}

// A row as far as the catalogue file speaks of it: its own columns, nulls
// left out (the table adds ids, stamps and empty columns of its own).
Json catalogueColumnsOf(const Json& row) {
  Json columns = Json::object();
  for (auto it = row.begin(); it != row.end(); ++it) {
    if (it->is_null() || !defaultTreatmentColumns().contains(fromStd(it.key()))) continue;
    columns[it.key()] = *it;
  }
  return columns;
}

// Compares position by position, so the same rows in another order count as a change. Nulls are
// dropped on both sides first: a duration of null in the file matches a stored row without a
// duration.
bool holdsTheCatalogue(const Json& stored, const Json& rows) {
  if (stored.size() != rows.size()) return false;
  for (size_t i = 0; i < rows.size(); ++i)
    if (catalogueColumnsOf(stored[i]) != catalogueColumnsOf(rows[i])) return false;
  return true;
}

}  // namespace

Json loadDefaultTreatments(const QString& path) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) throw BackendError(("cannot read " + path).toStdString());
  const std::optional<Json> parsed = parseJsonBytes(file.readAll());
  if (!parsed || !parsed->is_object() || !parsed->contains("rows") || !(*parsed)["rows"].is_array())
    throw BackendError(("not an object with a \"rows\" array: " + path).toStdString());
  Json rows = Json::array();
  // Counts from 0, so an error in the first row is reported as row 0.
  int index = 0;
  for (const Json& row : (*parsed)["rows"]) {
    const auto bad = [&](const QString& why) {
      return BackendError(QStringLiteral("%1: row %2: %3").arg(path).arg(index).arg(why).toStdString());
    };
    if (!row.is_object()) throw bad(QStringLiteral("not an object"));
    if (!row.contains("name") || !row["name"].is_string()) throw bad(QStringLiteral("no text \"name\""));
    for (auto it = row.begin(); it != row.end(); ++it) {
      const QString key = fromStd(it.key());
      const auto kind = defaultTreatmentColumns().constFind(key);
      if (kind == defaultTreatmentColumns().constEnd()) throw bad(QStringLiteral("unknown column \"%1\"").arg(key));
      if (!fitsDefaultColumn(*it, *kind)) throw bad(QStringLiteral("wrong kind of value for \"%1\"").arg(key));
    }
    Json stored = row;
    // Filled in before the comparison and the insert, so both see false where the file leaves the
    // column out.
    if (!stored.contains("deleted") || stored["deleted"].is_null()) stored["deleted"] = false;
    rows.push_back(std::move(stored));
    ++index;
  }
  return rows;
}

void installDefaultTreatments(Engine& engine, const QString& path) {
  if (path.isEmpty()) return;
  Json rows;
  try {
    rows = loadDefaultTreatments(path);
  } catch (const std::exception& e) {
    logf(QStringLiteral("⚠️ local backend: default treatments not loaded: %1"), e.what());
    return;
  }
  const QString table = QStringLiteral("default_treatment");
  // Most starts find the rows of the same file: rewriting them would only
  // give them new ids and add a deletion and an insertion per row to the
  // change history at every start.
  const Json stored = engine.serviceRows(table);
  if (holdsTheCatalogue(stored, rows)) return;
  // One difference replaces the whole table: a single changed price deletes and inserts each row
  // again. An empty "rows" array is a valid file and clears the table.
  for (const Json& old : stored) engine.serviceDelete(table, old.at("id").get<qint64>(), Actor{});
  for (const Json& row : rows) engine.serviceInsert(table, row, Actor{});
}

}  // namespace tolvane::backend
