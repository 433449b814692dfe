/*
 * Finds the accident insurers a practice's list still lacks. The loader takes the JSON file whole
 * or not at all: the first row that breaks the shape turns the result into an empty array. The
 * comparison walks the catalogue once against two sets built from the practice's live rows, one of
 * IKs and one of lower-cased names, and returns the missing entries in catalogue order.
 */
#include "reference/AccidentInsurerCatalogue.h"

#include "core/Log.h"

#include <QFile>
#include <QSet>

namespace tolvane::backend {

namespace {

QString textOf(const Json& row, const char* key) {
  const Json v = row.value(key, Json());
  return v.is_string() ? fromStd(v.get<std::string>()).trimmed() : QString();
}

}  // namespace

Json loadAccidentInsurerCatalogue(const QString& path) {
  if (path.isEmpty()) return Json::array();
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    logf(QStringLiteral("⚠️ accident insurer catalogue not readable: %1").arg(path));
    return Json::array();
  }
  // With exceptions switched off, broken JSON gives a discarded value, which is no object and so
  // ends in the branch for a file without rows.
  const Json doc = Json::parse(file.readAll().toStdString(), nullptr, false);
  const Json rows = doc.is_object() ? doc.value("rows", Json()) : Json();
  if (!rows.is_array()) {
    logf(QStringLiteral("⚠️ accident insurer catalogue without rows: %1").arg(path));
    return Json::array();
  }
  static const QSet<QString> optional{QStringLiteral("ik"),  QStringLiteral("street"), QStringLiteral("house_number"),
                                      QStringLiteral("zip"), QStringLiteral("city"),   QStringLiteral("email")};
  for (const Json& row : rows) {
    bool ok = row.is_object() && row.value("name", Json()).is_string() && !textOf(row, "name").isEmpty();
    // An unknown key refuses the row too, so a misspelt column is noticed; null passes for an
    // optional column but not for the name.
    if (ok)
      for (auto it = row.begin(); it != row.end(); ++it)
        if (it.key() != "name" && (!optional.contains(fromStd(it.key())) || !(it.value().is_string() || it.value().is_null())))
          ok = false;
    if (!ok) {
      logf(QStringLiteral("⚠️ accident insurer catalogue refused, a row is not an insurer: %1").arg(path));
      return Json::array();
    }
  }
  return rows;
}

Json missingAccidentInsurers(const Json& catalogue, const Json& practiceRows) {
  QSet<QString> iks;
  QSet<QString> names;
  for (const Json& row : practiceRows) {
    if (!row.is_object() || row.value("deleted", Json(false)) == Json(true)) continue;
    if (const QString ik = textOf(row, "ik"); !ik.isEmpty()) iks.insert(ik);
    names.insert(textOf(row, "name").toLower());
  }
  Json out = Json::array();
  for (const Json& entry : catalogue) {
    const QString ik = textOf(entry, "ik");
    // An entry with an IK is matched by it alone: if the practice has the same name under another
    // IK, the entry still counts as missing.
    const bool present = ik.isEmpty() ? names.contains(textOf(entry, "name").toLower()) : iks.contains(ik);
    if (present) continue;
    out.push_back(entry);
    // A catalogue naming one insurer twice adds it once.
    if (!ik.isEmpty()) iks.insert(ik);
    names.insert(textOf(entry, "name").toLower());
  }
  return out;
}

}  // namespace tolvane::backend
