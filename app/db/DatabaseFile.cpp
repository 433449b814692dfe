/*
 * Works out where the local database file lives, fills that place from the legacy location when it
 * is empty, and deletes the files on a reset. Path resolution makes the folder, returns early for
 * an existing file or after a reset, and otherwise tries the take-over, which copies to a
 * temporary name and swaps it in with a flushed rename. A process-wide flag joins the two flows:
 * the reset sets it before resolving the path, so that the legacy file is not copied in again just
 * before the deletion.
 */
#include "db/DatabaseFile.h"

#include "core/Log.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <atomic>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace tolvane::db {
namespace {

std::atomic<bool> gDatabaseWasReset{false};

// Holds 15 characters without the zero byte that ends SQLite's 16-byte magic string, so startsWith
// compares 15 bytes.
const QByteArray kPlainHeader = QByteArrayLiteral("SQLite format 3");

// Reads at most 16 bytes of the file's start; an empty optional on failure.
std::optional<QByteArray> readHeader(const QString& path, QString* error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    if (error) *error = file.errorString();
    return std::nullopt;
  }
  const QByteArray bytes = file.read(16);
  // An empty result can mean an empty file or a failed read; only the error state tells them
  // apart. A file of 5 bytes is a success here and fails the header comparison later.
  if (file.error() != QFileDevice::NoError) {
    if (error) *error = file.errorString();
    return std::nullopt;
  }
  return bytes;
}

QString supportFolder(const DatabaseLocation& location) {
  if (!location.supportFolder.isEmpty()) return location.supportFolder;
  const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
  if (folder.isEmpty()) throw DatabaseLocationError("the application data folder could not be determined");
  return folder;
}

QString errnoText() { return QString::fromLocal8Bit(std::strerror(errno)); }

void syncPath(const QString& path, bool directory) {
  const QByteArray native = QFile::encodeName(path);
  // A folder can't be opened for writing, so it is opened read-only just to get a descriptor for
  // fsync.
  const int fd = ::open(native.constData(), directory ? (O_RDONLY | O_DIRECTORY) : O_RDWR);
  if (fd < 0) throw std::runtime_error(("cannot open " + path + ": " + errnoText()).toStdString());
  const int rc = ::fsync(fd);
  // The text is taken before close, which may overwrite errno.
  const QString err = rc == 0 ? QString() : errnoText();
  ::close(fd);
  if (rc != 0) throw std::runtime_error(("cannot flush " + path + ": " + err).toStdString());
}

// Copies the file to `to` so that `to` either does not exist or is complete.
void copyFileDurably(const QString& from, const QString& to) {
  const QString tmp = to + QStringLiteral(".takeover-tmp");
  // QFile::copy refuses an existing target, so a temporary file left by an interrupted copy would
  // block the next one.
  QFile::remove(tmp);
  QFile source(from);
  if (!source.copy(tmp)) {
    const QString err = source.errorString();
    QFile::remove(tmp);
    throw std::runtime_error(("copy failed: " + err).toStdString());
  }
  try {
    replaceFileDurably(tmp, to);
  } catch (...) {
    QFile::remove(tmp);
    throw;
  }
}

// Whether a file at the legacy location is one this application wrote, and
// so may be deleted: a plain SQLite file, or an encrypted one that opens
// under one of our keys.
bool isOwnLegacyFile(const QString& path, const DatabaseLocation& location) {
  if (isPlainSqliteFile(path)) return true;
  return location.isOwnEncryptedFile && location.isOwnEncryptedFile(path);
}

void takeOverLegacyFile(const QString& legacy, const QString& current, const DatabaseLocation& location) {
  try {
    if (!QFileInfo::exists(legacy)) return;
    // A plain file is copied and stays at the legacy path; later calls find the copy and return
    // before they get here.
    if (isPlainSqliteFile(legacy)) {
      copyFileDurably(legacy, current);
      log(QStringLiteral("📦 Lokale DB vom alten CWD-Pfad übernommen: ") + legacy + QStringLiteral(" → ") + current);
      return;
    }
    // Only a database of ours is discarded; a foreign file of the same name
    // is none of our business.
    if (isOwnLegacyFile(legacy, location)) {
      if (!QFile::remove(legacy)) throw std::runtime_error("the old file could not be deleted");
      log(QStringLiteral("🧹 Kaputte Alt-DB gelöscht (Neuaufbau): ") + legacy);
    } else {
      log(QStringLiteral("⚠️ Fremde Datei am alten DB-Pfad bleibt unverändert: ") + legacy);
    }
  } catch (const std::exception& e) {
    // Swallowed so that resolveDatabasePath still returns its path, at which no file may exist
    // yet.
    log(QStringLiteral("⚠️ Alt-DB-Übernahme fehlgeschlagen (Neuaufbau): ") + QString::fromUtf8(e.what()));
  }
}

}  // namespace

QString legacyDatabasePath(const DatabaseLocation& location) {
  const QString base = location.workingFolder.isEmpty() ? QDir::currentPath() : location.workingFolder;
  return QDir::cleanPath(QDir(base).absoluteFilePath(QString::fromLatin1(kLegacyDatabaseFolder) + QLatin1Char('/') +
                                                     QString::fromLatin1(kDatabaseFileName)));
}

bool isPlainSqliteFile(const QString& path) {
  const auto header = readHeader(path, nullptr);
  return header && header->startsWith(kPlainHeader);
}

bool isPlainSqliteFileLogged(const QString& path) {
  QString error;
  const auto header = readHeader(path, &error);
  if (!header) {
    log(QStringLiteral("⚠️ Datenbank-Header nicht lesbar: ") + error);
    return false;
  }
  return header->startsWith(kPlainHeader);
}

QStringList databaseFileSet(const QString& mainPath) {
  return {mainPath, mainPath + QStringLiteral("-wal"), mainPath + QStringLiteral("-shm"),
          mainPath + QStringLiteral("-journal")};
}

bool databaseWasReset() { return gDatabaseWasReset.load(); }
void markDatabaseReset() { gDatabaseWasReset.store(true); }
void clearDatabaseResetForTesting() { gDatabaseWasReset.store(false); }

QString resolveDatabasePath(const DatabaseLocation& location) {
  const QString folder = QDir(supportFolder(location)).absoluteFilePath(QString::fromLatin1(kDatabaseFolderName));
  if (!QDir().mkpath(folder)) throw DatabaseLocationError(("cannot create the folder " + folder).toStdString());
  const QString path = QDir::cleanPath(QDir(folder).absoluteFilePath(QString::fromLatin1(kDatabaseFileName)));
  // An existing file wins over a legacy one. After a reset a missing file stays missing, or
  // discarded content could come back from the legacy location.
  if (QFileInfo::exists(path) || databaseWasReset()) return path;
  takeOverLegacyFile(legacyDatabasePath(location), path, location);
  return path;
}

QString existingDatabasePath(const DatabaseLocation& location) {
  const QString folder = QDir(supportFolder(location)).absoluteFilePath(QString::fromLatin1(kDatabaseFolderName));
  const QString path = QDir::cleanPath(QDir(folder).absoluteFilePath(QString::fromLatin1(kDatabaseFileName)));
  return QFileInfo(path).isFile() ? path : QString();
}

void deleteDatabaseFileSet(const QString& mainPath) {
  for (const QString& file : databaseFileSet(mainPath)) {
    QFile f(file);
    if (!f.exists()) continue;
    if (!f.remove()) log(QStringLiteral("⚠️ Konnte ") + file + QStringLiteral(" nicht loeschen: ") + f.errorString());
  }
}

void replaceFileDurably(const QString& from, const QString& to) {
  // The content must reach the disk before the new name does; otherwise a crash after the rename
  // could leave `to` naming data that was never written.
  syncPath(from, false);
  if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0) {
    throw std::runtime_error(("cannot rename " + from + ": " + errnoText()).toStdString());
  }
  // The rename is an entry in the folder and lasts only once that is flushed. A failure here
  // throws although `to` already has the new content.
  syncPath(QFileInfo(to).absolutePath(), true);
}

void resetLocalDatabaseFiles(const DatabaseLocation& location) {
  markDatabaseReset();
  // Throws before anything is deleted when the folder can't be found or created; the reset mark
  // stays set.
  deleteDatabaseFileSet(resolveDatabasePath(location));
  const QString legacy = legacyDatabasePath(location);
  // Ownership is judged by the main file alone, so without one the companions at the legacy path
  // stay.
  if (QFileInfo::exists(legacy) && isOwnLegacyFile(legacy, location)) deleteDatabaseFileSet(legacy);
}

}  // namespace tolvane::db
