#pragma once
// What an editor has changed and not yet saved, kept on this device while
// it is edited: one row per editor (by what it was opened for) in a table of
// the local encrypted file that is never synchronised. A crash or a closed
// window then loses nothing: the editor opened again for the same thing
// takes the text back. The editor's own area decides what the text holds
// and when it goes (saving, discarding, sign-out).
// UI thread only; a file that cannot be read or written is logged and the
// editor goes on without the kept edits.

#include <QString>

#include <exception>
#include <memory>
#include <optional>

namespace tolvane::db {

class AppDatabase;

class EditorDraftStore {
 public:
  // `table`: the editor's own table (a name of the program, never input);
  // `editorName`: how the log names the editor.
  EditorDraftStore(std::weak_ptr<AppDatabase> database, QString table, QString editorName);

  std::optional<QString> load(const QString& key);
  void keep(const QString& key, const QString& text);
  void drop(const QString& key);
  // Every edit of this editor on this device (sign-out).
  void dropAll();

 private:
  bool ensureTable();
  void logFailure(const char* what, const std::exception& e) const;

  std::weak_ptr<AppDatabase> database_;
  QString table_;
  QString editorName_;
  bool created_ = false;
};

}  // namespace tolvane::db
