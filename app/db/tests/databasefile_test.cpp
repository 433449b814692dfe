/*
 * Checks how the local database file is located, taken over from an older location and deleted,
 * using real files on disk. The fixture describes two places below a temporary folder, a support
 * folder for the current file and a working folder for the old one, plus a callback that tells
 * whether an encrypted file belongs to the application. Tests put files at these paths, call the
 * resolving or deleting functions, then compare what is left on disk and what was logged. A reset
 * is remembered outside the fixture and changes later resolutions, so that state is cleared before
 * and after a test.
 */
#include "core/Log.h"
#include "db/DatabaseFile.h"
#include "db/DatabaseKey.h"
#include "keyfile_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::db;
using namespace tolvane::db::fixture;

namespace {

class DatabaseFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    clearDatabaseResetForTesting();
    location_.supportFolder = dir_.filePath(QStringLiteral("support"));
    location_.workingFolder = dir_.filePath(QStringLiteral("cwd"));
    // The real check of the application: an encrypted file of ours opens
    // under the app key or the old device key.
    location_.isOwnEncryptedFile = [](const QString& path) {
      // The old device key is tried only when the app key fails, so a file counts as foreign once
      // both probes have failed.
      return probeDatabaseKeyReadOnly(path, kAppKey) || probeDatabaseKeyReadOnly(path, kOldKey);
    };
    // Only the old folder is made here. The support folder doesn't exist yet, so a test that
    // writes the current file itself must create its parent folder first.
    QDir().mkpath(location_.workingFolder + QStringLiteral("/databases"));
  }
  void TearDown() override { clearDatabaseResetForTesting(); }

  QString current() const { return dir_.filePath(QStringLiteral("support/databases/app_database.db")); }
  QString legacy() const { return dir_.filePath(QStringLiteral("cwd/databases/app_database.db")); }
  // A missing folder also gives an empty list, so an empty result says nothing about whether the
  // folder exists.
  QStringList filesIn(const QString& folder) const { return QDir(folder).entryList(QDir::Files, QDir::Name); }

  // Removes the folder and its contents when the fixture is destroyed. GoogleTest builds a new
  // fixture for each test, so no files carry over between tests.
  QTemporaryDir dir_;
  DatabaseLocation location_;
};

TEST_F(DatabaseFileTest, PlainHeaderIsRecognisedFromTheFirstFifteenBytes) {
  const QString real = dir_.filePath(QStringLiteral("real.db"));
  writeKeyedDatabase(real, std::nullopt);
  const QString encrypted = dir_.filePath(QStringLiteral("enc.db"));
  writeKeyedDatabase(encrypted, kAppKey);

  struct Case {
    const char* name;
    QString path;
    bool plain;
  };
  // A literal passed here is converted up to its first NUL, so the lower case row writes 15 bytes.
  // Its length is therefore right, and only the letter case makes it fail.
  const auto bytesFile = [&](const char* name, const QByteArray& bytes) {
    const QString p = dir_.filePath(QString::fromLatin1(name));
    writeBytes(p, bytes);
    return p;
  };
  // The rows close in on the limit: "SQLite format " has 14 bytes and is too short, adding the "3"
  // makes 15 and is enough, and an X as the 16th byte, where a real header has a NUL, changes
  // nothing.
  const Case cases[] = {
      {"plain database", real, true},
      {"encrypted database", encrypted, false},
      {"header only, 15 bytes", bytesFile("h15", "SQLite format 3"), true},
      {"16th byte not examined", bytesFile("h16", "SQLite format 3X"), true},
      {"14 bytes", bytesFile("h14", "SQLite format "), false},
      {"empty", bytesFile("empty", ""), false},
      {"lower case", bytesFile("lower", "sqlite format 3\0"), false},
      {"missing", dir_.filePath(QStringLiteral("missing.db")), false},
      {"a folder", dir_.path(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(isPlainSqliteFile(c.path), c.plain) << c.name;
}

TEST_F(DatabaseFileTest, LoggedHeaderTestReportsAnUnreadableFile) {
  LogCapture capture;
  EXPECT_FALSE(isPlainSqliteFileLogged(dir_.filePath(QStringLiteral("missing.db"))));
  // Stops the test on a wrong count, because first() must not be called on an empty list.
  ASSERT_EQ(capture.lines().size(), 1);
  EXPECT_TRUE(capture.lines().first().startsWith(QStringLiteral("⚠️ Datenbank-Header nicht lesbar: ")));

  capture.clear();
  const QString real = dir_.filePath(QStringLiteral("real.db"));
  writeKeyedDatabase(real, std::nullopt);
  EXPECT_TRUE(isPlainSqliteFileLogged(real));
  EXPECT_TRUE(capture.lines().isEmpty());
}

TEST_F(DatabaseFileTest, LegacyPathFollowsTheWorkingDirectoryOfTheCall) {
  EXPECT_EQ(legacyDatabasePath(location_), legacy());
  // The working directory belongs to the whole process, so it has to be put back for later tests.
  // The comparison below is an EXPECT, not an ASSERT, so that a mismatch still reaches the
  // restoring line.
  const QString before = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir_.path()));
  EXPECT_EQ(legacyDatabasePath(), QDir(dir_.path()).absoluteFilePath(QStringLiteral("databases/app_database.db")));
  QDir::setCurrent(before);
}

TEST_F(DatabaseFileTest, ResolvingCreatesTheFolderBelowTheApplicationDataFolder) {
  // Test mode redirects the standard locations away from the user's real data. It must be on
  // before the expected path is computed, and it is switched off at the end because it too applies
  // to the whole process.
  QStandardPaths::setTestModeEnabled(true);
  const QString expected = QDir::cleanPath(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
                                           QStringLiteral("/databases/app_database.db"));
  DatabaseLocation location;
  // The support folder stays unset, which selects the application data folder. The working folder
  // is still set, so the search for an old file stays inside the temporary folder.
  location.workingFolder = location_.workingFolder;
  LogCapture capture;
  EXPECT_EQ(resolveDatabasePath(location), expected);
  EXPECT_TRUE(QFileInfo(QFileInfo(expected).absolutePath()).isDir());
  // Resolving prepares the folder only. The database file itself is not created at this point.
  EXPECT_FALSE(QFileInfo::exists(expected));
  EXPECT_TRUE(capture.lines().isEmpty());
  QStandardPaths::setTestModeEnabled(false);
}

TEST_F(DatabaseFileTest, AFolderThatCannotBeCreatedFailsTheResolution) {
  // A regular file stands where the support folder should be, so no folder can be created below
  // it. Unlike removed write permissions, this also blocks a privileged user.
  writeBytes(dir_.filePath(QStringLiteral("blocker")), "x");
  DatabaseLocation location = location_;
  location.supportFolder = dir_.filePath(QStringLiteral("blocker"));
  EXPECT_THROW(resolveDatabasePath(location), DatabaseLocationError);
}

// The legacy take-over, one row per kind of file found at the old location.
TEST_F(DatabaseFileTest, LegacyFileIsTakenOverOnlyWhenPlainAndDeletedOnlyWhenOurs) {
  enum class Legacy { None, Plain, UnderAppKey, UnderOldKey, UnderForeignKey, Garbage, Empty };
  enum class Expect { Nothing, Copied, Deleted, Kept };
  struct Case {
    const char* name;
    Legacy legacy;
    Expect expect;
    const char* logStart;  // nullptr: nothing logged
  };
  const Case cases[] = {
      {"no legacy file", Legacy::None, Expect::Nothing, nullptr},
      {"plain file", Legacy::Plain, Expect::Copied, "📦 Lokale DB vom alten CWD-Pfad übernommen: "},
      {"ours under the app key", Legacy::UnderAppKey, Expect::Deleted, "🧹 Kaputte Alt-DB gelöscht (Neuaufbau): "},
      {"ours under the old key", Legacy::UnderOldKey, Expect::Deleted, "🧹 Kaputte Alt-DB gelöscht (Neuaufbau): "},
      {"encrypted, not ours", Legacy::UnderForeignKey, Expect::Kept,
       "⚠️ Fremde Datei am alten DB-Pfad bleibt unverändert: "},
      {"not a database", Legacy::Garbage, Expect::Kept, "⚠️ Fremde Datei am alten DB-Pfad bleibt unverändert: "},
      {"empty file", Legacy::Empty, Expect::Kept, "⚠️ Fremde Datei am alten DB-Pfad bleibt unverändert: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The table runs in a single fixture, so both places are emptied before each row. A current
    // file left over from the plain row would otherwise stop the take-over in the rows after it.
    QDir(dir_.filePath(QStringLiteral("support"))).removeRecursively();
    QFile::remove(legacy());
    switch (c.legacy) {
      case Legacy::None: break;
      case Legacy::Plain: writeKeyedDatabase(legacy(), std::nullopt, 4); break;
      case Legacy::UnderAppKey: writeKeyedDatabase(legacy(), kAppKey); break;
      case Legacy::UnderOldKey: writeKeyedDatabase(legacy(), kOldKey); break;
      case Legacy::UnderForeignKey: writeKeyedDatabase(legacy(), kOtherKey); break;
      case Legacy::Garbage: writeBytes(legacy(), QByteArray(4096, '\x5a')); break;
      case Legacy::Empty: writeBytes(legacy(), QByteArray()); break;
    }
    // Reads up to 1 << 20 = 1048576 bytes before the call, so that the copied and kept rows can
    // show the old file unchanged.
    const QByteArray legacyBefore = fileHead(legacy(), 1 << 20);

    LogCapture capture;
    // The returned path is the same for all rows, even where no file exists there afterwards. The
    // outcome shows in the files and the log, not in the result.
    EXPECT_EQ(resolveDatabasePath(location_), current());

    const QStringList lines = capture.lines();
    if (c.logStart) {
      ASSERT_EQ(lines.size(), 1);
      EXPECT_TRUE(lines.first().startsWith(QString::fromUtf8(c.logStart))) << lines.first().toStdString();
      EXPECT_TRUE(lines.first().contains(legacy()));
    } else {
      EXPECT_TRUE(lines.isEmpty());
    }
    switch (c.expect) {
      case Expect::Nothing:
        EXPECT_FALSE(QFileInfo::exists(current()));
        break;
      case Expect::Copied:
        EXPECT_EQ(lines.first(), QStringLiteral("📦 Lokale DB vom alten CWD-Pfad übernommen: ") + legacy() +
                                     QStringLiteral(" → ") + current());
        // The copy opens without a key and holds the 4 rows written above, so the take-over
        // doesn't encrypt. Moving a plain file to the app key is the task of prepareDatabaseKey.
        EXPECT_EQ(probeRowsUnder(current(), std::nullopt), 4);
        EXPECT_EQ(fileHead(legacy(), 1 << 20), legacyBefore);
        // No temporary copy is left beside the file.
        EXPECT_EQ(filesIn(QFileInfo(current()).absolutePath()), QStringList{QStringLiteral("app_database.db")});
        break;
      case Expect::Deleted:
        // Neither path holds a file now, so the next open starts with a new database.
        EXPECT_FALSE(QFileInfo::exists(legacy()));
        EXPECT_FALSE(QFileInfo::exists(current()));
        break;
      case Expect::Kept:
        EXPECT_EQ(fileHead(legacy(), 1 << 20), legacyBefore);
        EXPECT_FALSE(QFileInfo::exists(current()));
        break;
    }
  }
}

TEST_F(DatabaseFileTest, ExistingCurrentFileLeavesTheLegacyFileAlone) {
  QDir().mkpath(QFileInfo(current()).absolutePath());
  // The two files differ in key and row count (2 and 5), so a mix-up in either direction would
  // show in the checks below.
  writeKeyedDatabase(current(), kAppKey, 2);
  writeKeyedDatabase(legacy(), std::nullopt, 5);
  const QByteArray before = fileHead(current(), 1 << 20);
  LogCapture capture;
  EXPECT_EQ(resolveDatabasePath(location_), current());
  EXPECT_TRUE(capture.lines().isEmpty());
  EXPECT_EQ(fileHead(current(), 1 << 20), before);
  EXPECT_EQ(probeRowsUnder(legacy(), std::nullopt), 5);
}

TEST_F(DatabaseFileTest, AfterAResetTheLegacyFileIsNeverCopied) {
  // There is nothing to delete yet, but the reset is remembered all the same. Without it, the
  // plain file written next would be copied as in the table above.
  resetLocalDatabaseFiles(location_);
  EXPECT_TRUE(databaseWasReset());
  writeKeyedDatabase(legacy(), std::nullopt, 5);  // reappeared
  LogCapture capture;
  EXPECT_EQ(resolveDatabasePath(location_), current());
  EXPECT_FALSE(QFileInfo::exists(current()));
  EXPECT_TRUE(QFileInfo::exists(legacy()));
  EXPECT_TRUE(capture.lines().isEmpty());
}

TEST_F(DatabaseFileTest, ResetDeletesThePresentFilesOfBothSetsAndLogsNothingForMissingOnes) {
  QDir().mkpath(QFileInfo(current()).absolutePath());
  writeKeyedDatabase(current(), kAppKey);
  writeBytes(current() + QStringLiteral("-shm"), "shm");
  writeBytes(current() + QStringLiteral("-journal"), "journal");
  writeKeyedDatabase(legacy(), std::nullopt);
  writeBytes(legacy() + QStringLiteral("-wal"), "wal");
  // A neighbour with another name shows that the reset goes by exact file names and doesn't clear
  // the folder.
  writeBytes(dir_.filePath(QStringLiteral("cwd/databases/other.db")), "other");

  LogCapture capture;
  resetLocalDatabaseFiles(location_);
  EXPECT_TRUE(databaseWasReset());
  // The current set has no -wal, and the old set has neither -shm nor -journal. Such gaps are
  // normal and must not be logged as failures.
  EXPECT_TRUE(capture.lines().isEmpty());
  EXPECT_TRUE(filesIn(QFileInfo(current()).absolutePath()).isEmpty());
  EXPECT_EQ(filesIn(QFileInfo(legacy()).absolutePath()), QStringList{QStringLiteral("other.db")});
}

TEST_F(DatabaseFileTest, ResetLeavesAForeignLegacyFileSetInPlace) {
  writeKeyedDatabase(legacy(), kOtherKey);
  // The main file decides for its whole set. The journal stays as well, since SQLite may need it
  // to recover the database it belongs to.
  writeBytes(legacy() + QStringLiteral("-journal"), "journal");
  resetLocalDatabaseFiles(location_);
  EXPECT_TRUE(QFileInfo::exists(legacy()));
  EXPECT_TRUE(QFileInfo::exists(legacy() + QStringLiteral("-journal")));
}

TEST_F(DatabaseFileTest, AFileThatCannotBeDeletedIsLoggedAndTheOthersStillGo) {
  QDir().mkpath(QFileInfo(current()).absolutePath());
  writeKeyedDatabase(current(), kAppKey);
  // A non-empty folder in place of the log file can't be removed as a file.
  QDir().mkpath(current() + QStringLiteral("-wal/inner"));
  writeBytes(current() + QStringLiteral("-shm"), "shm");

  LogCapture capture;
  deleteDatabaseFileSet(current());
  // The one line comes from the -wal folder. The absent -journal adds none, and the failure must
  // not keep the -shm file from being deleted.
  ASSERT_EQ(capture.lines().size(), 1);
  EXPECT_TRUE(capture.lines().first().startsWith(QStringLiteral("⚠️ Konnte ") + current() +
                                                 QStringLiteral("-wal nicht loeschen: ")));
  EXPECT_FALSE(QFileInfo::exists(current()));
  EXPECT_FALSE(QFileInfo::exists(current() + QStringLiteral("-shm")));
}

}  // namespace
