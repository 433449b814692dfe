#include "db/DatabaseKey.h"

#include "core/ErrorText.h"
#include "core/KillPoint.h"
#include "core/Log.h"
#include "core/PageCipher.h"
#include "db/DatabaseFile.h"
#include "db/Sqlite.h"

#include <QFile>
#include <QFileInfo>
#include <QUrl>

#include <sqlite3.h>

#include <stdexcept>

namespace tolvane::db {
namespace {

const char* const kProbe = "SELECT count(*) FROM sqlite_master;";

// The raw-key literal SQLCipher expects: x'<64 hex digits>'.
QString rawKeyLiteral(const QString& hexKey) {
  if (!isHexDatabaseKey(hexKey)) throw std::invalid_argument("not a database key of 64 hexadecimal digits");
  return QStringLiteral("x'") + hexKey + QLatin1Char('\'');
}

QString pragma(const char* name, const QString& hexKey) {
  return QStringLiteral("PRAGMA ") + QLatin1String(name) + QStringLiteral(" = \"") + rawKeyLiteral(hexKey) +
         QStringLiteral("\";");
}

// Opens an existing file for the preparation: never creates one.
Connection openExisting(const QString& path) { return Connection::open(path, false); }

void removeIfPresent(const QString& file) {
  if (QFileInfo::exists(file) && !QFile::remove(file)) {
    throw std::runtime_error(("cannot remove " + file).toStdString());
  }
}

// Exports the open (keyed or plain) database into `target` under `newKey`.
void exportTo(Connection& source, const QString& target, const QString& newKey) {
  // Path and key are bound, never spliced into the statement.
  source.execute(QStringLiteral("ATTACH DATABASE ?1 AS encrypted KEY ?2"), {target, rawKeyLiteral(newKey)});
  try {
    source.query(QStringLiteral("SELECT sqlcipher_export('encrypted')"));
    source.exec(QStringLiteral("PRAGMA encrypted.user_version = %1").arg(source.userVersion()));
  } catch (...) {
    try {
      source.exec(QStringLiteral("DETACH DATABASE encrypted"));
    } catch (...) {
      log(QStringLiteral("⚠️ DETACH nach Exportfehler fehlgeschlagen: ") + errorText(std::current_exception()));
      // Nothing is lost: the export's own error is rethrown below; a failing detach adds nothing to it.
    }
    throw;
  }
  source.exec(QStringLiteral("DETACH DATABASE encrypted"));
}

}  // namespace

bool isHexDatabaseKey(const QString& text) {
  if (text.size() != 64) return false;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    const bool hex = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
    if (!hex) return false;
  }
  return true;
}

QString keyPragma(const QString& hexKey) { return pragma("key", hexKey); }
QString rekeyPragma(const QString& hexKey) { return pragma("rekey", hexKey); }

bool probeDatabaseKey(const QString& path, const QString& hexKey) {
  try {
    Connection c = openExisting(path);
    c.query(keyPragma(hexKey));
    c.query(QString::fromLatin1(kProbe));
    c.close();
    return true;
  } catch (...) {
    return false;
  }
}

bool probeDatabaseKeyReadOnly(const QString& path, const QString& hexKey) {
  if (!isHexDatabaseKey(hexKey) || QFileInfo(path).size() <= 0 || !QFileInfo(path).isFile()) return false;
  const QByteArray uri = QUrl::fromLocalFile(QFileInfo(path).absoluteFilePath()).toEncoded() + "?immutable=1";
  sqlite3* handle = nullptr;
  usePageCipher();
  const int rc = sqlite3_open_v2(uri.constData(), &handle, SQLITE_OPEN_READONLY | SQLITE_OPEN_URI, nullptr);
  if (rc != SQLITE_OK) {
    sqlite3_close_v2(handle);
    return false;
  }
  const QByteArray key = keyPragma(hexKey).toUtf8();
  const bool ok = sqlite3_exec(handle, key.constData(), nullptr, nullptr, nullptr) == SQLITE_OK &&
                  sqlite3_exec(handle, kProbe, nullptr, nullptr, nullptr) == SQLITE_OK;
  sqlite3_close_v2(handle);
  return ok;
}

bool rekeyDatabaseFile(const QString& path, const QString& successMessage, const std::optional<QString>& oldKey,
                       const QString& newKey) {
  const QString tmp = path + QStringLiteral(".rekey-tmp");
  try {
    // Left-overs of an interrupted earlier run are ours to remove; the
    // original has not been touched by it.
    for (const QString& f : databaseFileSet(tmp)) removeIfPresent(f);
    // The source connection does not create files, and an attached
    // database inherits that: the copy starts as an empty file.
    {
      QFile empty(tmp);
      if (!empty.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
        throw std::runtime_error(("cannot create " + tmp + ": " + empty.errorString()).toStdString());
      }
    }
    {
      Connection source = openExisting(path);
      if (oldKey) source.query(keyPragma(*oldKey));
      source.query(QString::fromLatin1(kProbe));
      // The export builds the copy's indexes: their sorts stay in memory,
      // never in a temporary file outside the cipher.
      source.exec(QStringLiteral("PRAGMA temp_store = MEMORY"));
      // Fold a write-ahead log into the main file first, so that nothing of
      // the original lives only in its companions when they are removed.
      source.query(QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
      exportTo(source, tmp, newKey);
      source.close();
    }
    // The closed original keeps no companion with content of its own: its
    // log was checkpointed and truncated, and closing the last connection
    // removes it. A log that is still there and not empty belongs to a
    // connection we do not know of; give up rather than lose it.
    const QString wal = path + QStringLiteral("-wal");
    if (QFileInfo::exists(wal) && QFileInfo(wal).size() > 0) {
      throw std::runtime_error("the database is still in use (its write-ahead log is not empty)");
    }
    if (!probeDatabaseKey(tmp, newKey)) throw std::runtime_error("the re-encrypted copy does not open");
    killPoint("rekey");
    removeIfPresent(wal);
    removeIfPresent(path + QStringLiteral("-shm"));
    replaceFileDurably(tmp, path);
    log(successMessage);
    return true;
  } catch (const std::exception& e) {
    for (const QString& f : databaseFileSet(tmp)) QFile::remove(f);
    log(QStringLiteral("⚠️ Umschluesseln der bestehenden Datenbank fehlgeschlagen: ") + QString::fromUtf8(e.what()));
    return false;
  }
}

bool prepareDatabaseKey(const QString& path, const QString& appKey, const std::optional<QString>& oldKey) {
  if (!QFileInfo::exists(path)) return true;
  if (isPlainSqliteFileLogged(path)) {
    return rekeyDatabaseFile(path, QStringLiteral("🔐 Bestehende Datenbank verschluesselt (ohne Neuladen)."),
                             std::nullopt, appKey);
  }
  if (probeDatabaseKey(path, appKey)) return true;
  if (oldKey && *oldKey != appKey && probeDatabaseKey(path, *oldKey)) {
    return rekeyDatabaseFile(path,
                             QStringLiteral("🔐 Datenbank vom Geraete- auf den App-Schluessel umgestellt (ohne Neuladen)."),
                             oldKey, appKey);
  }
  log(QStringLiteral(
      "⚠️ Lokale Datenbank laesst sich mit keinem bekannten Schluessel oeffnen — sie wird verworfen und neu geladen."));
  return false;
}

}  // namespace tolvane::db
