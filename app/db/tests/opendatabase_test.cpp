/*
 * Runs openLocalDatabase against real files in a temporary folder and checks what it leaves
 * behind: the file, the key entries, the service locator and the log. The fixture writes a config
 * file with the app key, builds the key store on it and hands the store to a locator; a test may
 * then write a database file under some key and schema version before it opens it. Hooks and
 * schemas placed in the shared options let a test watch or break single steps of the opening. A
 * locator takes one opening, so a test that opens again replaces it first, which also releases the
 * previous database.
 */
#include "core/Log.h"
#include "core/SecureKeyStore.h"
#include "core/ServiceLocator.h"
#include "db/DatabaseKey.h"
#include "db/InvoiceSeenStateStore.h"
#include "db/OpenDatabase.h"
#include "db/SchemaRepair.h"
#include "db/TableDaos.h"
#include "keyfile_fixture.h"
#include "schema_fixture.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace tolvane;
using namespace tolvane::db;
using namespace tolvane::db::fixture;

namespace {

const QString kLegacyEntry = QString::fromLatin1(SecureKeyStore::kLegacyDatabaseKeyEntry);
// Two tests compare this with the complete captured log, so a further line logged during an
// ordinary opening makes them fail.
const QString kOpened = QStringLiteral("🔐 Lokale Datenbank wird verschluesselt geoeffnet.");
// Expected together with an exception: the refused opening logs this line while the file itself
// keeps its bytes.
const QString kRebuilt = QStringLiteral("🧹 Lokale Datenbank passt nicht zum Schluessel — sie wird neu aufgebaut.");

// Counts the openings of a database's main file through SQLite's default
// file system layer, which every connection of the process goes through
// while it is installed.
class MainFileOpenings {
 public:
  explicit MainFileOpenings(QString fileName) : fileName_(std::move(fileName)) {
    base_ = sqlite3_vfs_find(nullptr);
    // Copying the whole structure keeps the default layer's methods and its file object size, so
    // replacing xOpen is enough and SQLite still allocates a large enough file buffer.
    vfs_ = *base_;
    vfs_.zName = "counting";
    vfs_.pAppData = this;
    // SQLite takes a plain function pointer here, so the lambda captures nothing and reaches the
    // counter through pAppData.
    vfs_.xOpen = [](sqlite3_vfs* vfs, sqlite3_filename name, sqlite3_file* file, int flags, int* out) {
      auto* self = static_cast<MainFileOpenings*>(vfs->pAppData);
      // The flag leaves out logs, journals and temporary files. SQLite passes no name for some
      // temporary files, hence the null test before the conversion. Comparing the end of the name
      // is enough because the path arrives in full.
      if ((flags & SQLITE_OPEN_MAIN_DB) && name && QString::fromUtf8(name).endsWith(self->fileName_)) ++self->count_;
      // The base layer has to receive its own structure: in the copy, pAppData points to this
      // object and no longer to what the base layer stored there.
      return self->base_->xOpen(self->base_, name, file, flags, out);
    };
    // Registered as the default, so connections that name no layer use it without a change to the
    // code under test.
    sqlite3_vfs_register(&vfs_, 1);
  }
  // SQLite and the connections opened through the layer hold a pointer to vfs_, so those
  // connections must be closed before this runs. The base layer is then made the default again for
  // later tests.
  ~MainFileOpenings() {
    sqlite3_vfs_unregister(&vfs_);
    sqlite3_vfs_register(base_, 1);
  }
  // A copy would carry a pAppData that still points to the first object, while SQLite knows just
  // the first one's vfs_.
  MainFileOpenings(const MainFileOpenings&) = delete;
  MainFileOpenings& operator=(const MainFileOpenings&) = delete;
  int count() const { return count_; }

 private:
  QString fileName_;
  sqlite3_vfs* base_ = nullptr;
  sqlite3_vfs vfs_{};
  int count_ = 0;
};

class OpenDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // A key inherited from the environment of the test run must not compete with the one written
    // to the config file below.
    qunsetenv("TOLVANE_APP_KEY");
    clearDatabaseResetForTesting();
    {
      // The block ends the QSettings object, whose destructor writes the file to disk before the
      // store is pointed at it.
      QSettings settings(dir_.filePath(QStringLiteral("tolvane.conf")), QSettings::IniFormat);
      settings.setValue(QStringLiteral("app_key"), kAppKey);
    }
    SecureKeyStore::Options o;
    o.folder = dir_.filePath(QStringLiteral("secure"));
    o.configFile = dir_.filePath(QStringLiteral("tolvane.conf"));
    o.backend = SecureKeyStore::Backend::File;
    store_ = std::make_shared<SecureKeyStore>(o);
    freshLocator();
    options_.location.supportFolder = dir_.filePath(QStringLiteral("support"));
    options_.location.workingFolder = dir_.filePath(QStringLiteral("cwd"));
    // SQLite creates a missing file but not a missing folder, and writeFileAt opens its connection
    // directly.
    QDir().mkpath(QFileInfo(path()).absolutePath());
  }
  void TearDown() override { clearDatabaseResetForTesting(); }

  // Dropping the old locator releases its reference to the registered database. The store is
  // shared, so key entries written earlier carry over to the new locator.
  void freshLocator() {
    locator_ = std::make_unique<ServiceLocator>();
    locator_->registerSingleton<SecureKeyStore>(store_);
  }
  QString path() const { return dir_.filePath(QStringLiteral("support/databases/app_database.db")); }
  // Expects no file at path(), since the tables are created anew. The tables are those of schema
  // 183 whatever version is given: a file "at 182" differs from one at 183 in its version number
  // alone. Without windowYears the office table stays empty.
  void writeFileAt(int version, const QString& key, std::optional<qint64> windowYears = std::nullopt) {
    Connection c = Connection::open(path());
    // The key must come before any statement that touches the file, otherwise SQLite would read or
    // write its pages without it.
    c.query(keyPragma(key));
    inTransaction(c, [&] {
      for (const QString& s : schema183Statements()) c.exec(s);
      insertMinimalRow(c, QStringLiteral("patient"), 5);
      if (windowYears) {
        insertMinimalRow(c, QStringLiteral("office"), 1);
        c.execute(QStringLiteral("UPDATE office SET appointment_window_years = ?1"), {*windowYears});
      }
      c.setUserVersion(version);
    });
  }

  QTemporaryDir dir_;
  std::shared_ptr<SecureKeyStore> store_;
  std::unique_ptr<ServiceLocator> locator_;
  OpenDatabaseOptions options_;
};

TEST_F(OpenDatabaseTest, FirstStartCreatesTheFileUnderTheAppKeyAndRunsEveryStepInOrder) {
  QStringList steps;
  // Starts at a value the read is not expected to give, so that finding nullopt below proves the
  // hook ran and the read returned no value.
  std::optional<int> years = -1;
  options_.applyDataWindowSetting = [&](const std::function<std::optional<int>()>& read) {
    steps << QStringLiteral("window");
    years = read();
  };
  // The checks sit inside the hook to pin the moment: the database is already registered and its
  // indexes are built when the access objects are registered.
  options_.registerTableAccessObjects = [&](ServiceLocator& locator, AppDatabase& db) {
    steps << QStringLiteral("daos");
    EXPECT_TRUE(locator.isRegistered<AppDatabase>());
    EXPECT_TRUE(indexNames(db.database()).contains(QStringLiteral("idx_appointment_start_patient")));
  };
  options_.registerInvoiceSeenStateStore = [&](ServiceLocator&, const std::shared_ptr<AppDatabase>& db) {
    steps << QStringLiteral("seen-state");
    EXPECT_TRUE(db->hasDatabase());
  };

  LogCapture capture;
  const auto db = openLocalDatabase(*locator_, options_);
  EXPECT_EQ(capture.lines(), QStringList{kOpened});
  EXPECT_EQ(steps, (QStringList{QStringLiteral("window"), QStringLiteral("daos"), QStringLiteral("seen-state")}));
  EXPECT_EQ(years, std::nullopt);  // no office row yet
  EXPECT_EQ(locator_->get<AppDatabase>(), db);

  Connection& c = db->database();
  EXPECT_EQ(c.userVersion(), 183);
  EXPECT_EQ(db->tableNames().size(), 43);
  for (const QString& table : db->tableNames()) EXPECT_TRUE(c.tableExists(table)) << table.toStdString();
  const QStringList indexes = indexNames(c);
  for (const char* name :
       {"idx_appointment_patient_start", "idx_appointment_prescription", "idx_appointment_start_patient"}) {
    EXPECT_TRUE(indexes.contains(QString::fromLatin1(name))) << name;
  }
  // An unencrypted SQLite file begins with this text, so its absence shows that the first page was
  // written encrypted.
  EXPECT_FALSE(fileHead(path()).startsWith("SQLite format 3"));
}

TEST_F(OpenDatabaseTest, WithoutHooksTheTableAccessObjectsAndTheSeenStateStoreAreRegistered) {
  // Fresh options carry no hooks; the location is copied so that the file still lands in the
  // temporary folder.
  OpenDatabaseOptions plain;
  plain.location = options_.location;
  const auto db = openLocalDatabase(*locator_, plain);
  ASSERT_TRUE(locator_->isRegistered<InvoiceSeenStateStore>());
  EXPECT_TRUE(locator_->isRegistered<PatientDao>());
  EXPECT_TRUE(locator_->isRegistered<SyncStateDao>());
  locator_->get<InvoiceSeenStateStore>()->writeCompletedPaid({5});
  EXPECT_TRUE(db->database().tableExists(QStringLiteral("invoice_seen_state")));
}

TEST_F(OpenDatabaseTest, TheApplicationSchemaMatchesTheCurrentSchema) {
  const SchemaSource schema = currentSchemaSource();
  EXPECT_EQ(schema.createStatements, schema183Statements());
  EXPECT_EQ(schema.repairStatements, schema183RepairOrder());
}

TEST_F(OpenDatabaseTest, DataWindowYearsComeFromTheFirstOfficeRow) {
  const struct {
    const char* name;
    int version;
    std::optional<qint64> stored;  // nothing: no office row
    std::optional<int> read;
  } cases[] = {
      {"five years, file at 183", 183, 5, 5},
      {"zero years", 183, 0, 0},
      {"no office row", 183, std::nullopt, std::nullopt},
      {"written by a newer build", 190, 3, 3},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    QFile::remove(path());
    freshLocator();
    writeFileAt(c.version, kAppKey, c.stored);
    std::optional<int> read = -1;
    options_.applyDataWindowSetting = [&](const std::function<std::optional<int>()>& r) { read = r(); };
    const auto db = openLocalDatabase(*locator_, options_);
    // Zero and nothing stay apart: a stored 0 is read as 0, while a missing office row gives
    // nullopt.
    EXPECT_EQ(read, c.read);
    // The file marked 190 is set back to 183 and keeps its patient row; a higher version is no
    // reason to refuse or empty it.
    EXPECT_EQ(db->database().userVersion(), 183);
    EXPECT_EQ(rowCount(db->database(), QStringLiteral("patient")), 1);
    EXPECT_TRUE(indexNames(db->database()).contains(QStringLiteral("idx_appointment_start_patient")));
  }
}

// What happens to the old device key entry, by the file found.
TEST_F(OpenDatabaseTest, TheOldDeviceKeyIsDeletedOnlyAfterASuccessfulPreparation) {
  enum class File { None, Plain, OldKey, AppKey, Foreign };
  const struct {
    const char* name;
    File file;
    // The last case stores 63 characters of the old key while the file is under the full one, so
    // no key fits, the opening throws and the entry stays.
    QString entry;
    bool opens;
    bool entryKept;
  } cases[] = {
      {"no file", File::None, kOldKey, true, false},
      {"plain file", File::Plain, kOldKey, true, false},
      {"file under the old key", File::OldKey, kOldKey, true, false},
      {"file under the app key", File::AppKey, kOldKey, true, false},
      {"file under an unknown key", File::Foreign, kOldKey, false, true},
      {"entry that is not a key", File::OldKey, kOldKey.left(63), false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const QString& f : databaseFileSet(path())) QFile::remove(f);
    freshLocator();
    // Written again for each case, because the store outlives the locator and a successful case
    // before this one has deleted the entry.
    store_->write(kLegacyEntry, c.entry);
    switch (c.file) {
      case File::None: break;
      case File::Plain: writeFileAt(183, kAppKey); break;
      case File::OldKey: writeFileAt(183, kOldKey); break;
      case File::AppKey: writeFileAt(183, kAppKey); break;
      case File::Foreign: writeFileAt(183, kOtherKey); break;
    }
    if (c.file == File::Plain) {
      // The same content, unencrypted.
      QFile::remove(path());
      // No key is set on this connection, so the pages are stored in plain form. The opening must
      // encrypt them and keep the row, which the row count and the file head check below.
      Connection p = Connection::open(path());
      inTransaction(p, [&] {
        for (const QString& s : schema183Statements()) p.exec(s);
        insertMinimalRow(p, QStringLiteral("patient"), 5);
        p.setUserVersion(183);
      });
    }

    LogCapture capture;
    if (c.opens) {
      const auto db = openLocalDatabase(*locator_, options_);
      EXPECT_TRUE(capture.lines().contains(kOpened));
      EXPECT_EQ(rowCount(db->database(), QStringLiteral("patient")), c.file == File::None ? 0 : 1);
      EXPECT_FALSE(fileHead(path()).startsWith("SQLite format 3"));
    } else {
      EXPECT_ANY_THROW(openLocalDatabase(*locator_, options_));
      EXPECT_TRUE(capture.lines().contains(kRebuilt));
      EXPECT_FALSE(locator_->isRegistered<AppDatabase>());
    }
    EXPECT_EQ(store_->read(kLegacyEntry).has_value(), c.entryKept);
    for (const QString& line : capture.lines()) {
      EXPECT_FALSE(line.contains(kAppKey, Qt::CaseInsensitive));
      EXPECT_FALSE(line.contains(kOldKey, Qt::CaseInsensitive));
    }
  }
}

// The ordinary start: a file under the app key, at the current schema or
// one migration behind, is opened once, and that connection is the one kept.
TEST_F(OpenDatabaseTest, AFileUnderTheAppKeyIsOpenedOnceAndThatConnectionKept) {
  const struct {
    const char* name;
    int version;
  } cases[] = {{"current schema", 183}, {"one migration behind", 182}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    for (const QString& f : databaseFileSet(path())) QFile::remove(f);
    freshLocator();
    writeFileAt(c.version, kAppKey);
    SchemaSource schema = schema183Source();
    // An empty step suffices, as the file marked 182 already has the tables of 183; what remains
    // to be seen is the version moving to 183.
    schema.migrations = QList<SchemaMigration>{{182, 183, [](Connection&) {}}};
    options_.schema = schema;

    // Every connection made under the counting layer is closed inside it.
    MainFileOpenings openings(QStringLiteral("app_database.db"));
    {
      LogCapture capture;
      const auto db = openLocalDatabase(*locator_, options_);
      EXPECT_EQ(openings.count(), 1);
      EXPECT_EQ(capture.lines(), QStringList{kOpened});
      EXPECT_EQ(db->database().userVersion(), 183);
      EXPECT_EQ(rowCount(db->database(), QStringLiteral("patient")), 1);
      // The locator shares ownership of the database. Its reference goes here and db's at the end
      // of the block, so the connection closes before the counting layer is removed.
      freshLocator();
    }
  }
}

// A file no known key opens is refused with SQLite's own text, and nothing
// of it is written on the way (no log beside it, not a byte changed).
TEST_F(OpenDatabaseTest, AFileUnderAnUnknownKeyIsRefusedWithSqlitesTextAndLeftAsItWas) {
  writeFileAt(183, kOtherKey);
  QFile file(path());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  const QByteArray before = file.readAll();
  file.close();

  LogCapture capture;
  try {
    openLocalDatabase(*locator_, options_);
    FAIL() << "the opening succeeded";
  } catch (const SqliteError& e) {
    // Under a wrong key the first page does not decode to a valid SQLite header, which SQLite
    // reports with this code.
    EXPECT_EQ(e.code(), SQLITE_NOTADB);
    EXPECT_STREQ(e.what(), "file is not a database");
  }
  EXPECT_TRUE(capture.lines().contains(kRebuilt));
  EXPECT_FALSE(locator_->isRegistered<AppDatabase>());
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_EQ(file.readAll(), before);
  EXPECT_FALSE(QFileInfo::exists(path() + QStringLiteral("-wal")));
}

TEST_F(OpenDatabaseTest, AfterAFailedAttemptTheResetLetsTheSecondAttemptStartEmpty) {
  writeFileAt(183, kOtherKey);
  EXPECT_ANY_THROW(openLocalDatabase(*locator_, options_));

  // The failed attempt leaves the foreign file in place; this call removes it, so the next opening
  // creates a new one with no patients.
  resetLocalDatabaseFiles(localDatabaseLocation(*store_, options_.location));
  EXPECT_FALSE(QFileInfo::exists(path()));
  freshLocator();
  const auto db = openLocalDatabase(*locator_, options_);
  EXPECT_EQ(db->database().userVersion(), 183);
  EXPECT_EQ(rowCount(db->database(), QStringLiteral("patient")), 0);
}

TEST_F(OpenDatabaseTest, AFailingMigrationFailsTheOpeningAndLeavesTheFileAtItsVersion) {
  writeFileAt(182, kAppKey);
  SchemaSource schema = schema183Source();
  schema.migrations = QList<SchemaMigration>{{182, 183, [](Connection&) { throw std::runtime_error("broken step"); }}};
  options_.schema = schema;
  bool laterStepRan = false;
  options_.registerTableAccessObjects = [&](ServiceLocator&, AppDatabase&) { laterStepRan = true; };
  try {
    openLocalDatabase(*locator_, options_);
    FAIL() << "the opening succeeded";
  } catch (const std::runtime_error& e) {
    // The migration's own exception reaches the caller with its text unchanged.
    EXPECT_STREQ(e.what(), "broken step");
  }
  EXPECT_FALSE(laterStepRan);
  EXPECT_FALSE(locator_->isRegistered<AppDatabase>());
  // A separate connection reads the version from the file itself: the failed step must not have
  // raised it to 183.
  Connection c = Connection::open(path());
  c.query(keyPragma(kAppKey));
  EXPECT_EQ(c.userVersion(), 182);
}

// A load whose process ended before the index no first screen reads by was
// built leaves it missing: the next opening builds it only after the start
// (buildIndexesLeftAtOpening), where the table has rows; an empty table
// gets it at once.
TEST_F(OpenDatabaseTest, AnIndexALoadLeftIsBuiltAfterTheOpeningWhereItsTableHasRows) {
  const QString deferred = QStringLiteral("idx_appointment_prescription");
  for (const bool withRows : {true, false}) {
    SCOPED_TRACE(withRows ? "rows" : "empty");
    QFile::remove(path());
    freshLocator();
    {
      const auto first = openLocalDatabase(*locator_, options_);
      Connection& c = first->database();
      if (withRows) insertMinimalRow(c, QStringLiteral("appointment"), 7);
      c.exec(QStringLiteral("DROP INDEX ") + deferred);
    }
    // The locator still holds the first database after the block above, so this is what closes it
    // before the second opening.
    freshLocator();
    const auto db = openLocalDatabase(*locator_, options_);
    Connection& c = db->database();
    // With a row the index is still missing here and reported as left; with an empty table it is
    // already there and nothing is left.
    EXPECT_EQ(indexNames(c).contains(deferred), !withRows);
    EXPECT_EQ(db->leftIndexesAtOpening(), withRows);
    // The index name is the text between the first pair of backticks in the statement. These
    // indexes must exist right after the opening, rows or not.
    for (const QString& statement : firstScreenIndexStatementsOf(QStringLiteral("appointment")))
      EXPECT_TRUE(indexNames(c).contains(statement.section(QLatin1Char('`'), 1, 1))) << qPrintable(statement);

    // The build returns a future; waiting for it makes the checks below see the finished index.
    db->buildIndexesLeftAtOpening().waitForFinished();
    EXPECT_TRUE(indexNames(c).contains(deferred));
    EXPECT_FALSE(db->leftIndexesAtOpening());
    EXPECT_EQ(c.query(QStringLiteral("SELECT id FROM appointment")).size(), withRows ? 1 : 0);
  }
}

TEST_F(OpenDatabaseTest, ASecondOpeningInTheSameLocatorFails) {
  // The returned pointer is dropped, but the locator keeps its database registered, and that makes
  // the second call throw.
  openLocalDatabase(*locator_, options_);
  EXPECT_THROW(openLocalDatabase(*locator_, options_), ServiceLocatorError);
}

}  // namespace
