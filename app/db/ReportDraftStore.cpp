/*
 * Keeps one report text per appointment in a table that is created on first use, since each load,
 * save or clear goes through ensureTable before its own statement. Saving replaces the earlier
 * text, and saving only blanks deletes it, so loading gives a text with content or nothing.
 */
#include "db/ReportDraftStore.h"

#include "core/DateTime.h"
#include "db/AppDatabase.h"

namespace tolvane::db {

const char* const ReportDraftStore::kCreateStatement =
    "CREATE TABLE IF NOT EXISTS `report_draft` (`appointment_id` INTEGER NOT NULL PRIMARY KEY, `text` TEXT NOT "
    "NULL, `updated_at` INTEGER)";

ReportDraftStore::ReportDraftStore(AppDatabase& db) : db_(db) {}

void ReportDraftStore::ensureTable() {
  if (created_) return;
  db_.database().exec(QString::fromLatin1(kCreateStatement));
  // Set after the statement has succeeded, so that a throw leaves the next call to try again.
  created_ = true;
}

std::optional<QString> ReportDraftStore::loadReportDraft(qint64 appointmentId) {
  ensureTable();
  for (const auto& row : db_.database().query(
           QStringLiteral("SELECT `text` FROM `report_draft` WHERE `appointment_id` = ?1"), {appointmentId})) {
    const auto* text = std::get_if<QString>(&row.value(QStringLiteral("text")));
    if (text && !text->trimmed().isEmpty()) return *text;
  }
  return std::nullopt;
}

void ReportDraftStore::saveReportDraft(qint64 appointmentId, const QString& text) {
  if (text.trimmed().isEmpty()) {
    clearReportDraft(appointmentId);
    return;
  }
  ensureTable();
  // The appointment id is the primary key, so REPLACE leaves one row however often a text is
  // saved.
  db_.database().execute(
      QStringLiteral("INSERT OR REPLACE INTO `report_draft` (`appointment_id`, `text`, `updated_at`) VALUES (?1, ?2, ?3)"),
      {appointmentId, text, DateTime::now().millisecondsSinceEpoch()});
}

void ReportDraftStore::clearReportDraft(qint64 appointmentId) {
  ensureTable();
  db_.database().execute(QStringLiteral("DELETE FROM `report_draft` WHERE `appointment_id` = ?1"), {appointmentId});
}

void ReportDraftStore::clearReportDrafts() {
  ensureTable();
  db_.database().exec(QStringLiteral("DELETE FROM `report_draft`"));
}

}  // namespace tolvane::db
