#pragma once
// Where the local database file lives, the one-time take-over of a file left
// by an earlier build below the working directory, and the deletion of the
// file set when a start attempt failed.

#include <QString>
#include <QStringList>

#include <functional>
#include <stdexcept>

namespace tolvane::db {

inline constexpr const char* kDatabaseFileName = "app_database.db";
// Folder below the per-user application data folder.
inline constexpr const char* kDatabaseFolderName = "databases";
// Folder below the working directory where earlier builds kept the file.
inline constexpr const char* kLegacyDatabaseFolder = "databases";

struct DatabaseLocation {
  // The per-user application data folder; empty: QStandardPaths::AppDataLocation.
  QString supportFolder;
  // The folder the legacy location is resolved against; empty: the process's
  // current working directory at the moment of the call.
  QString workingFolder;
  // Answers whether a legacy file that is not plain SQLite is an encrypted
  // database of ours (it opens under one of our keys). Only such a file, or
  // a plain SQLite file, is ever deleted at the legacy location; without a
  // check an encrypted legacy file is left alone.
  std::function<bool(const QString& path)> isOwnEncryptedFile;
};

class DatabaseLocationError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The absolute legacy path; no file-system access.
QString legacyDatabasePath(const DatabaseLocation& location = {});

// True when the file starts with the header of an unencrypted SQLite
// database ("SQLite format 3"). Never fails: every error gives false.
bool isPlainSqliteFile(const QString& path);
// The same test, logging a failed read as "⚠️ Datenbank-Header nicht lesbar: …".
bool isPlainSqliteFileLogged(const QString& path);

// The main file and its companions "-wal", "-shm", "-journal", in that order.
QStringList databaseFileSet(const QString& mainPath);

// Set by the start-up's reset before it deletes anything; never cleared
// during the run.
bool databaseWasReset();
void markDatabaseReset();
// Tests only: gives every test the state of a fresh process.
void clearDatabaseResetForTesting();

// The absolute path of the current database file. Creates the folder; when
// no current file exists and no reset happened, takes over a plain SQLite
// file from the legacy location once (every failure of that is logged and
// swallowed). Throws DatabaseLocationError when the data folder can't be
// found or created.
QString resolveDatabasePath(const DatabaseLocation& location = {});
// The path resolveDatabasePath gives where that file exists, else empty;
// makes no folder and takes over no legacy file.
QString existingDatabasePath(const DatabaseLocation& location = {});

// Deletes the existing files of the set, each on its own; a file that can't
// be deleted is logged and the others are still deleted.
void deleteDatabaseFileSet(const QString& mainPath);

// Flushes `from` to disk, renames it over `to` in one step and flushes the
// folder, so that `to` is either its old or its complete new content after a
// crash. Both must be in the same folder. Throws std::runtime_error.
void replaceFileDurably(const QString& from, const QString& to);

// The reset of a failed start attempt: marks the reset, then deletes the
// file set at the current location and — when the main file there is a
// database of ours — at the legacy location.
void resetLocalDatabaseFiles(const DatabaseLocation& location = {});

}  // namespace tolvane::db
