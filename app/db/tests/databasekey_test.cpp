/*
 * Checks the key handling of the database file: building the key statements, validating a key,
 * trying a key on a file and converting a file to the app key. Tests write a database with a known
 * number of rows under a chosen key, run the conversion, then reopen the file under several keys
 * to see which one fits and whether the content survived. The conversion works through a temporary
 * copy beside the original, so the folder is also checked for leftovers. Captured log lines are
 * compared and searched for keys.
 */
#include "core/Log.h"
#include "db/DatabaseKey.h"
#include "db/Sqlite.h"
#include "keyfile_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sqlite3.h>

using namespace tolvane;
using namespace tolvane::db;
using namespace tolvane::db::fixture;

namespace {

// The readable start of an unencrypted SQLite file. A converted file must no longer begin with it.
const QByteArray kPlainHeader = QByteArrayLiteral("SQLite format 3");

class DatabaseKeyTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  QString path() const { return dir_.filePath(QStringLiteral("app_database.db")); }
  // Folders are listed too, so a temporary left behind in either form would show up.
  QStringList files() const { return QDir(dir_.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot); }
  // Ignores letter case, because the same hex key can be written with upper or lower case digits.
  void expectNoKeyIn(const LogCapture& capture) const {
    for (const QString& line : capture.lines()) {
      for (const QString& key : {kAppKey, kOldKey, kOtherKey}) {
        EXPECT_FALSE(line.contains(key, Qt::CaseInsensitive)) << "a key was logged";
      }
    }
  }
  QTemporaryDir dir_;
};

// In the x'...' form the 64 hex digits stand for the 32 key bytes themselves, not for a
// passphrase.
TEST_F(DatabaseKeyTest, KeyStatementsUseTheRawKeyForm) {
  EXPECT_EQ(keyPragma(kAppKey), QStringLiteral("PRAGMA key = \"x'") + kAppKey + QStringLiteral("'\";"));
  EXPECT_EQ(rekeyPragma(kOldKey), QStringLiteral("PRAGMA rekey = \"x'") + kOldKey + QStringLiteral("'\";"));
}

TEST_F(DatabaseKeyTest, AKeyThatIsNotHexNeverReachesAStatement) {
  // Padded to 64 characters so that the length is right and only the check of the characters can
  // reject it. The text "abc" below covers the wrong length.
  const QString injected = QStringLiteral("00'; ATTACH DATABASE '/tmp/x' AS y; --").leftJustified(64, QLatin1Char('0'));
  ASSERT_EQ(injected.size(), 64);
  EXPECT_THROW(keyPragma(injected), std::invalid_argument);
  EXPECT_THROW(rekeyPragma(QStringLiteral("abc")), std::invalid_argument);
  try {
    keyPragma(injected);
  } catch (const std::invalid_argument& e) {
    // The exception text must not repeat the rejected input, as it could be a mistyped key and end
    // up in a log.
    EXPECT_FALSE(QString::fromUtf8(e.what()).contains(injected));
  }
}

TEST_F(DatabaseKeyTest, HexKeyIsExactlySixtyFourHexDigitsUntrimmed) {
  // Rows that add one character to these 63 digits reach the right length, so only that character
  // can make them fail. The newline row catches a pattern whose end anchor accepts a final line
  // break, and the Arabic-Indic digit catches a test for Unicode digits.
  const QString k63 = kAppKey.left(63);
  const struct {
    QString text;
    bool ok;
  } cases[] = {
      {kAppKey, true},
      {kOldKey, true},                                   // upper case
      {kAppKey.left(32) + kOldKey.left(32), true},       // mixed case
      {k63, false},
      {kAppKey + QStringLiteral("0"), false},
      {k63 + QStringLiteral("g"), false},
      {QStringLiteral(" ") + k63, false},
      {k63 + QStringLiteral("\n"), false},
      {k63 + QChar(0x0663), false},                       // an Arabic-Indic digit
      {QString(), false},
  };
  for (const auto& c : cases) EXPECT_EQ(isHexDatabaseKey(c.text), c.ok) << c.text.toStdString();
}

TEST_F(DatabaseKeyTest, ProbeTellsWhetherTheKeyOpensTheFile) {
  writeKeyedDatabase(path(), kAppKey);
  const QString plain = dir_.filePath(QStringLiteral("plain.db"));
  writeKeyedDatabase(plain, std::nullopt);
  const QString missing = dir_.filePath(QStringLiteral("missing.db"));
  LogCapture capture;
  EXPECT_TRUE(probeDatabaseKey(path(), kAppKey));
  EXPECT_FALSE(probeDatabaseKey(path(), kOtherKey));
  EXPECT_FALSE(probeDatabaseKey(plain, kAppKey));
  EXPECT_FALSE(probeDatabaseKey(missing, kAppKey));
  // SQLite creates a missing file on a normal open, so the probe has to avoid that. Otherwise
  // asking about a key would leave an empty database behind.
  EXPECT_FALSE(QFileInfo::exists(missing));
  EXPECT_TRUE(probeDatabaseKeyReadOnly(path(), kAppKey));
  EXPECT_FALSE(probeDatabaseKeyReadOnly(path(), kOtherKey));
  // A key that doesn't fit is an ordinary answer here, not an error worth a log line.
  EXPECT_TRUE(capture.lines().isEmpty());
}

// Every branch of the preparation, in the order they are tried.
TEST_F(DatabaseKeyTest, PreparationBringsEveryKnownFileToTheAppKey) {
  enum class File { None, Plain, AppKey, OldKey, OtherKey, NotADatabase };
  struct Case {
    const char* name;
    File file;
    std::optional<QString> oldKey;
    bool result;
    const char* log;  // the one line logged, or nullptr
    bool opensUnderAppKey;
  };
  const char* const encrypted = "🔐 Bestehende Datenbank verschluesselt (ohne Neuladen).";
  const char* const switched = "🔐 Datenbank vom Geraete- auf den App-Schluessel umgestellt (ohne Neuladen).";
  const char* const givenUp =
      "⚠️ Lokale Datenbank laesst sich mit keinem bekannten Schluessel oeffnen — sie wird verworfen und neu geladen.";
  // A missing file counts as success, since there is nothing to convert. An old key equal to the
  // app key can't help once the app key has failed, so that row ends like the one without an old
  // key.
  const Case cases[] = {
      {"no file, old key", File::None, kOldKey, true, nullptr, false},
      {"plain file", File::Plain, std::nullopt, true, encrypted, true},
      {"plain file, old key unused", File::Plain, kOldKey, true, encrypted, true},
      {"app key", File::AppKey, kOldKey, true, nullptr, true},
      {"old device key", File::OldKey, kOldKey, true, switched, true},
      {"unknown key", File::OtherKey, kOldKey, false, givenUp, false},
      {"unknown key, no old key", File::OtherKey, std::nullopt, false, givenUp, false},
      {"old key equal to the app key", File::OtherKey, kAppKey, false, givenUp, false},
      {"not a database", File::NotADatabase, kOldKey, false, givenUp, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The rows share one folder, so the file of the previous row has to go first.
    for (const QString& f : files()) QFile::remove(dir_.filePath(f));
    switch (c.file) {
      case File::None: break;
      case File::Plain: writeKeyedDatabase(path(), std::nullopt, 5); break;
      case File::AppKey: writeKeyedDatabase(path(), kAppKey, 5); break;
      case File::OldKey: writeKeyedDatabase(path(), kOldKey, 5); break;
      case File::OtherKey: writeKeyedDatabase(path(), kOtherKey, 5); break;
      case File::NotADatabase: writeBytes(path(), QByteArray(8192, '\x17')); break;
    }
    const QByteArray before = fileHead(path(), 1 << 20);

    LogCapture capture;
    EXPECT_EQ(prepareDatabaseKey(path(), kAppKey, c.oldKey), c.result);
    if (c.log) {
      // Comparing the whole list also proves that exactly one line was logged.
      EXPECT_EQ(capture.lines(), QStringList{QString::fromUtf8(c.log)});
    } else {
      EXPECT_TRUE(capture.lines().isEmpty());
    }
    expectNoKeyIn(capture);

    if (c.file == File::None) {
      EXPECT_FALSE(QFileInfo::exists(path()));
      continue;
    }
    if (c.opensUnderAppKey) {
      EXPECT_FALSE(fileHead(path()).startsWith(kPlainHeader));
      EXPECT_EQ(probeRowsUnder(path(), kAppKey), 5);
      // The user version is stored in the file header, not in a table, so copying the tables alone
      // would lose it.
      EXPECT_EQ(userVersionUnder(path(), kAppKey), 7);
      // Here -1 means that the file could not be read that way. The content must be out of reach
      // without a key and, where one was given, under the old key.
      EXPECT_EQ(probeRowsUnder(path(), std::nullopt), -1);
      if (c.oldKey) {
        EXPECT_EQ(probeRowsUnder(path(), *c.oldKey), -1);
      }
    } else {
      // Given up: the file is left exactly as it was.
      EXPECT_EQ(fileHead(path(), 1 << 20), before);
    }
    // Nothing but the database file remains in the folder.
    EXPECT_EQ(files(), QStringList{QStringLiteral("app_database.db")});
  }
}

TEST_F(DatabaseKeyTest, RowsOnlyInThePlainFilesWriteAheadLogAreKept) {
  {
    Connection c = Connection::open(path());
    c.query(QStringLiteral("PRAGMA journal_mode=WAL"));
    c.exec(QStringLiteral("CREATE TABLE probe_rows (id INTEGER PRIMARY KEY, label TEXT NOT NULL)"));
    c.exec(QStringLiteral("INSERT INTO probe_rows (label) VALUES ('a'), ('b')"));
    c.setUserVersion(7);
    // Leave the rows in the log, as a process that died would.
    int unused = 0;
    // Closing the last connection normally moves the log into the database and deletes it. This
    // switch turns that off for the close at the end of the block.
    sqlite3_db_config(c.handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, &unused);
  }
  // Without a filled log the rows would already be in the main file, and the test would prove
  // nothing.
  ASSERT_GT(QFileInfo(path() + QStringLiteral("-wal")).size(), 0);

  EXPECT_TRUE(prepareDatabaseKey(path(), kAppKey, std::nullopt));
  EXPECT_FALSE(fileHead(path()).startsWith(kPlainHeader));
  // The old log holds unencrypted rows, and SQLite would pair it with the new file by its name, so
  // it must not survive the exchange.
  EXPECT_FALSE(QFileInfo::exists(path() + QStringLiteral("-wal")));
  EXPECT_FALSE(QFileInfo::exists(path() + QStringLiteral("-shm")));
  EXPECT_EQ(probeRowsUnder(path(), kAppKey), 2);
  EXPECT_EQ(userVersionUnder(path(), kAppKey), 7);
}

TEST_F(DatabaseKeyTest, LeftOversOfAnInterruptedRekeyAreReplaced) {
  writeKeyedDatabase(path(), kOldKey, 4);
  // A run that died while writing the new copy left it half written.
  writeBytes(path() + QStringLiteral(".rekey-tmp"), QByteArray(3000, '\x01'));
  writeBytes(path() + QStringLiteral(".rekey-tmp-journal"), "partial");
  EXPECT_TRUE(rekeyDatabaseFile(path(), QStringLiteral("done"), kOldKey, kAppKey));
  // The 4 rows can only come from the original, since the leftover copy holds nothing but filler
  // bytes.
  EXPECT_EQ(probeRowsUnder(path(), kAppKey), 4);
  EXPECT_EQ(files(), QStringList{QStringLiteral("app_database.db")});
}

TEST_F(DatabaseKeyTest, AFailedRekeyLeavesTheOriginalUntouched) {
  struct Case {
    const char* name;
    std::optional<QString> oldKey;
    bool blockTemporary;  // the copy cannot be written
  };
  const Case cases[] = {
      {"wrong old key", kOtherKey, false},
      {"copy cannot be written", kOldKey, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A separate folder for each row keeps the blocking folder of one case away from the others.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("app_database.db"));
    writeKeyedDatabase(file, kOldKey, 3);
    // A folder with content at the temporary name can neither be deleted as a file nor opened as a
    // database.
    if (c.blockTemporary) QDir().mkpath(file + QStringLiteral(".rekey-tmp/inner"));
    const QByteArray before = fileHead(file, 1 << 20);

    LogCapture capture;
    EXPECT_FALSE(rekeyDatabaseFile(file, QStringLiteral("done"), c.oldKey, kAppKey));
    ASSERT_EQ(capture.lines().size(), 1);
    EXPECT_TRUE(
        capture.lines().first().startsWith(QStringLiteral("⚠️ Umschluesseln der bestehenden Datenbank fehlgeschlagen: ")));
    // A failure message could quote the statement that failed, and such a statement may contain a
    // key.
    expectNoKeyIn(capture);
    EXPECT_EQ(fileHead(file, 1 << 20), before);
    // Equal bytes show that nothing was written, and the 3 rows show that the file is still usable
    // under its old key.
    EXPECT_EQ(probeRowsUnder(file, kOldKey), 3);
  }
}

}  // namespace
