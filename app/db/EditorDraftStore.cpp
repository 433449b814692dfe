/*
 * Stores unsaved editor text as rows of a table in the local database. Loading, keeping and
 * dropping first make sure the table exists, then run one statement, and log a std::exception
 * instead of passing it on. The database is held weakly: once it is gone, reads find nothing and
 * writes do nothing, without a log line.
 */
#include "db/EditorDraftStore.h"

#include "core/DateTime.h"
#include "core/Log.h"
#include "db/AppDatabase.h"

#include <exception>

namespace tolvane::db {

EditorDraftStore::EditorDraftStore(std::weak_ptr<AppDatabase> database, QString table, QString editorName)
    : database_(std::move(database)), table_(std::move(table)), editorName_(std::move(editorName)) {}

void EditorDraftStore::logFailure(const char* what, const std::exception& e) const {
  // The three-argument arg fills the places in one pass, so a %1 inside the exception text stays
  // as it is.
  log(QStringLiteral("⚠️ %1: ungespeicherte Änderungen nicht %2: %3")
          .arg(editorName_, QString::fromUtf8(what), QString::fromUtf8(e.what())));
}

bool EditorDraftStore::ensureTable() {
  auto database = database_.lock();
  if (!database) return false;
  if (!created_)
    database->database().exec(QStringLiteral("CREATE TABLE IF NOT EXISTS `%1` (`editor_key` TEXT NOT NULL PRIMARY KEY, "
                                             "`edits` TEXT NOT NULL, `updated_at` INTEGER)")
                                  .arg(table_));
  // Not reached when the statement throws, so a failed creation is tried again on the next call.
  created_ = true;
  return true;
}

std::optional<QString> EditorDraftStore::load(const QString& key) {
  try {
    if (!ensureTable()) return std::nullopt;
    for (const auto& row : database_.lock()->database().query(
             QStringLiteral("SELECT `edits` FROM `%1` WHERE `editor_key` = ?1").arg(table_), {key})) {
      if (const auto* text = std::get_if<QString>(&row.value(QStringLiteral("edits")))) return *text;
    }
  } catch (const std::exception& e) {
    logFailure("gelesen", e);
  }
  return std::nullopt;
}

void EditorDraftStore::keep(const QString& key, const QString& text) {
  try {
    if (!ensureTable()) return;
    // The table name is spliced in because SQLite can't bind identifiers; key and text are bound.
    // The primary key makes a second keep replace the first.
    database_.lock()->database().execute(
        QStringLiteral("INSERT OR REPLACE INTO `%1` (`editor_key`, `edits`, `updated_at`) VALUES (?1, ?2, ?3)").arg(table_),
        {key, text, DateTime::now().millisecondsSinceEpoch()});
  } catch (const std::exception& e) {
    logFailure("gesichert", e);
  }
}

void EditorDraftStore::drop(const QString& key) {
  try {
    if (!ensureTable()) return;
    database_.lock()->database().execute(QStringLiteral("DELETE FROM `%1` WHERE `editor_key` = ?1").arg(table_), {key});
  } catch (const std::exception& e) {
    logFailure("entfernt", e);
  }
}

void EditorDraftStore::dropAll() {
  try {
    if (!ensureTable()) return;
    database_.lock()->database().exec(QStringLiteral("DELETE FROM `%1`").arg(table_));
  } catch (const std::exception& e) {
    logFailure("entfernt", e);
  }
}

}  // namespace tolvane::db
