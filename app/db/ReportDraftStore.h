#pragma once
// The unsaved text of an appointment's report while the therapist writes
// it: one row per appointment in a table of the local (encrypted) file that
// never leaves this device and is not synchronised. Emptied at sign-out.
// UI thread only; every call throws when the file cannot be read or written.

#include <QString>

#include <optional>

namespace tolvane::db {

class AppDatabase;

class ReportDraftStore {
 public:
  static const char* const kCreateStatement;

  explicit ReportDraftStore(AppDatabase& db);
  virtual ~ReportDraftStore() = default;

  // The stored text when it holds more than blanks.
  virtual std::optional<QString> loadReportDraft(qint64 appointmentId);
  // Keeps the text as given; a text of blanks removes the draft.
  virtual void saveReportDraft(qint64 appointmentId, const QString& text);
  virtual void clearReportDraft(qint64 appointmentId);
  // Every draft of this device.
  virtual void clearReportDrafts();

 private:
  void ensureTable();

  AppDatabase& db_;
  bool created_ = false;
};

}  // namespace tolvane::db
