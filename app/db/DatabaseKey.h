#pragma once
// The keys of the local database file and the preparation that brings an
// existing file (plain, or under the older per-device key) to the app key
// before the database is opened.
//
// Keys are 64 hex digits (a 32-byte raw key); they are never logged and
// never appear in an error message.

#include <QString>

#include <optional>

namespace tolvane::db {

// Exactly 64 characters, each 0-9, a-f or A-F; nothing is trimmed.
bool isHexDatabaseKey(const QString& text);

// PRAGMA key = "x'<hex>'";  and  PRAGMA rekey = "x'<hex>'";
// Throw std::invalid_argument for a text that is not a hex key, so that a
// key can never change what the statement does.
QString keyPragma(const QString& hexKey);
QString rekeyPragma(const QString& hexKey);

// Whether the file opens under the key (a first read of its schema works).
// Never fails and logs nothing.
bool probeDatabaseKey(const QString& path, const QString& hexKey);

// The same test for a file that may not be ours: opened read-only and as
// immutable, so that nothing of it (not even a stale journal) is changed.
// An empty file holds no database of anyone's and answers false.
bool probeDatabaseKeyReadOnly(const QString& path, const QString& hexKey);

// Writes the file's content, encrypted under `newKey`, to a temporary file
// beside it and swaps it in atomically; `oldKey` opens the current file (none
// for a plain file). Until the swap the original stays untouched, so a crash
// leaves either the old or the complete new file. Logs `successMessage` on
// success, "⚠️ Umschluesseln der bestehenden Datenbank fehlgeschlagen: …" on
// failure.
bool rekeyDatabaseFile(const QString& path, const QString& successMessage, const std::optional<QString>& oldKey,
                       const QString& newKey);

// True when there is no file at the path or it now opens under the app key;
// false when no known key opens it and it must be given up. Never deletes
// or renames the database file itself.
bool prepareDatabaseKey(const QString& path, const QString& appKey, const std::optional<QString>& oldKey);

}  // namespace tolvane::db
