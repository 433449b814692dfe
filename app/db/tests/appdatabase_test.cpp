/*
 * Exercises opening, upgrading, wiping and repairing an AppDatabase, mostly on keyed files in a
 * temporary directory. Tests about existing files first write one through a raw Connection, then
 * open the same path through AppDatabase and read the outcome back with plain SQL. A raw
 * connection to such a file has to run the key statement before it reads or writes anything there.
 * Change announcements arrive through the Qt event loop, so tests that listen for them drain it
 * before looking at what came.
 */
#include "core/DateTime.h"
#include "db/AppDatabase.h"
#include "db/DatabaseKey.h"
#include "db/SchemaRepair.h"
#include "keyfile_fixture.h"
#include "schema_fixture.h"

#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::db;
using namespace tolvane::db::fixture;

namespace {

// Repeats the pass so that events posted while earlier ones are handled get delivered too. It does
// not wait, so it covers only what is queued for this thread.
void drain() {
  for (int i = 0; i < 10; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents);
}

// Leaves out SQLite's internal tables and returns the names in binary order, which is why the
// result is compared with a sorted() list.
QStringList tablesOf(Connection& c) {
  QStringList names;
  for (const Row& r : c.query(QStringLiteral(
           "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY name"))) {
    names << std::get<QString>(r.at(0));
  }
  return names;
}

// Works on a copy, so the caller's list keeps its order.
QStringList sorted(QStringList l) {
  l.sort();
  return l;
}

// Test locals are destroyed before the fixture, so databases opened in a test body are closed by
// the time dir_ removes the directory.
class AppDatabaseTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  QString path() const { return dir_.filePath(QStringLiteral("app_database.db")); }

  // Only the object is sure to be new: after writeFileAt this opens the file already at path() and
  // so takes the upgrade path.
  std::unique_ptr<AppDatabase> openNew(SchemaSource schema = schema183Source()) {
    auto db = std::make_unique<AppDatabase>(std::move(schema));
    db->open(path(), kAppKey);
    return db;
  }
  // A file under the app key at the given version, with the current tables
  // and one extra table marking what was there before.
  void writeFileAt(int version) {
    Connection c = Connection::open(path());
    // The key must precede the first access to the file, because the pages are encrypted from the
    // first write on.
    c.query(keyPragma(kAppKey));
    inTransaction(c, [&] {
      for (const QString& s : schema183Statements()) c.exec(s);
      c.exec(QStringLiteral("CREATE TABLE marker (x INTEGER)"));
      c.exec(QStringLiteral("INSERT INTO marker VALUES (42)"));
      // Set inside the transaction, so the tables, the marker row and the version become visible
      // together or not at all.
      c.setUserVersion(version);
    });
  }

  QTemporaryDir dir_;
};

TEST_F(AppDatabaseTest, ConnectionIsSetUpInOrderUnderTheAppKey) {
  // The order matters: foreign_keys only sets a flag of the connection, but journal_mode touches
  // the file and therefore has to follow the key.
  EXPECT_EQ(AppDatabase::connectionSetupStatements(kAppKey),
            (QStringList{QStringLiteral("PRAGMA foreign_keys = ON"), keyPragma(kAppKey),
                         QStringLiteral("PRAGMA busy_timeout=5000;"), QStringLiteral("PRAGMA journal_mode=WAL;"),
                         QStringLiteral("PRAGMA temp_store = MEMORY;")}));
  auto db = openNew();
  Connection& c = db->database();
  EXPECT_EQ(std::get<qint64>(c.query(QStringLiteral("PRAGMA foreign_keys")).first().at(0)), 1);
  EXPECT_EQ(std::get<QString>(c.query(QStringLiteral("PRAGMA journal_mode")).first().at(0)), QStringLiteral("wal"));
  // The busy timeout the statements set is replaced by the turns' handler,
  // which waits as long (SQLite reports 0 for a handler of one's own).
  EXPECT_EQ(std::get<qint64>(c.query(QStringLiteral("PRAGMA busy_timeout")).first().at(0)), 0);
  // Sorts and temporary tables never reach a temporary file outside the cipher.
  EXPECT_EQ(std::get<qint64>(c.query(QStringLiteral("PRAGMA temp_store")).first().at(0)), 2);
  // An unencrypted SQLite file begins with this text, so its absence shows that the key took
  // effect.
  EXPECT_FALSE(fileHead(path()).startsWith("SQLite format 3"));
  // Closes the database so that the probes open the file afresh; c must not be used after this.
  db.reset();
  EXPECT_EQ(probeRowsUnder(path(), kAppKey), -1);  // no probe table, but it opens:
  EXPECT_TRUE(probeDatabaseKey(path(), kAppKey));
  EXPECT_FALSE(probeDatabaseKey(path(), kOtherKey));
}

TEST_F(AppDatabaseTest, NewFileGetsTheFortyThreeTablesAtVersion183) {
  auto db = openNew();
  Connection& c = db->database();
  EXPECT_EQ(db->tableNames().size(), 43);
  EXPECT_EQ(tablesOf(c), sorted(db->tableNames()));
  EXPECT_EQ(c.userVersion(), 183);
  // The reference is built in memory from the schema statements themselves, so it follows a schema
  // change, while the literals 43 and 183 have to be changed by hand.
  EXPECT_EQ(describeSchema(c), [] {
    auto ref = Connection::open(QStringLiteral(":memory:"));
    for (const auto& s : schema183Statements()) ref.exec(s);
    return describeSchema(ref);
  }());
  db->ensureIndexes();
  const QStringList indexes = indexNames(c);
  for (const char* name :
       {"idx_appointment_patient_start", "idx_appointment_prescription", "idx_appointment_start_patient"}) {
    EXPECT_TRUE(indexes.contains(QString::fromLatin1(name))) << name;
  }
}

// Files found at other versions: the schema step runs or not, by version.
TEST_F(AppDatabaseTest, ExistingFilesAreOpenedByVersion) {
  struct Case {
    const char* name;
    int version;
    bool upgradeRuns;
  };
  const Case cases[] = {
      {"current version", 183, false},
      {"written by a newer build", 190, false},
      {"one version older", 182, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Without this, the marker table left by the previous round would make writeFileAt fail.
    QFile::remove(path());
    writeFileAt(c.version);
    {
      // Drop a table: a creation run would bring it back.
      Connection raw = Connection::open(path());
      raw.query(keyPragma(kAppKey));
      raw.exec(QStringLiteral("DROP TABLE room"));
    }
    int stepsRun = 0;
    SchemaSource schema = schema183Source();
    // Replaces the source's own steps with a single counted one. The step captures stepsRun by
    // reference, which works because stepsRun is declared before db and outlives it.
    schema.migrations = QList<SchemaMigration>{
        {182, 183, [&](Connection& conn) {
           ++stepsRun;
           conn.exec(QStringLiteral("CREATE TABLE upgraded (x INTEGER)"));
         }}};
    auto db = openNew(schema);
    Connection& conn = db->database();
    // Holds for all three cases: 182 is raised by the step, 183 stays, and 190 is set down to 183
    // without any step running.
    EXPECT_EQ(conn.userVersion(), 183);
    EXPECT_EQ(stepsRun, c.upgradeRuns ? 1 : 0);
    EXPECT_EQ(conn.tableExists(QStringLiteral("upgraded")), c.upgradeRuns);
    EXPECT_FALSE(conn.tableExists(QStringLiteral("room")));  // creation never runs
    EXPECT_EQ(rowCount(conn, QStringLiteral("marker")), 1);
  }
}

// The first step succeeds and creates half_done, then the second throws. Finding version 181 and
// no half_done afterwards shows that the steps are rolled back together, not one by one.
TEST_F(AppDatabaseTest, AFailingMigrationFailsTheOpeningAndKeepsTheOldVersion) {
  writeFileAt(181);
  SchemaSource schema = schema183Source();
  schema.migrations = QList<SchemaMigration>{
      {181, 182, [](Connection& c) { c.exec(QStringLiteral("CREATE TABLE half_done (x INTEGER)")); }},
      {182, 183, [](Connection&) { throw std::runtime_error("step 182 broke"); }},
  };
  AppDatabase db(schema);
  try {
    db.open(path(), kAppKey);
    // FAIL returns from the test, so the checks on the file run only after a failed opening.
    FAIL() << "the opening succeeded";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(), "step 182 broke");
  }
  EXPECT_FALSE(db.hasDatabase());
  // Reads the file through a separate keyed connection, since db holds none after the failure.
  Connection c = Connection::open(path());
  c.query(keyPragma(kAppKey));
  EXPECT_EQ(c.userVersion(), 181);
  EXPECT_FALSE(c.tableExists(QStringLiteral("half_done")));
}

TEST_F(AppDatabaseTest, MissingMigrationFailsWithTheRunnersMessage) {
  writeFileAt(100);
  SchemaSource schema = schema183Source();
  // The only step starts at 170, so nothing leads on from the file's version 100 and the opening
  // must fail rather than skip ahead.
  schema.migrations = QList<SchemaMigration>{{170, 180, [](Connection&) {}}};
  AppDatabase db(schema);
  try {
    db.open(path(), kAppKey);
    FAIL() << "the opening succeeded";
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(),
                 "There is no migration supplied to update the database to the current version. Aborting the "
                 "migration.");
  }
}

TEST_F(AppDatabaseTest, AFileUnderAnotherKeyDoesNotOpen) {
  writeKeyedDatabase(path(), kOtherKey);
  // Reads up to 1,048,576 bytes, to compare the content and not just the header after the failed
  // opening.
  const QByteArray before = fileHead(path(), 1 << 20);
  AppDatabase db(schema183Source());
  // SQLCipher accepts any key when it is set; a wrong one shows only when the file is first read,
  // as an SqliteError.
  EXPECT_THROW(db.open(path(), kAppKey), SqliteError);
  EXPECT_FALSE(db.hasDatabase());
  EXPECT_EQ(fileHead(path(), 1 << 20), before);
}

TEST_F(AppDatabaseTest, DatabaseIsSetOnceAndNeededBeforeUse) {
  AppDatabase db(schema183Source());
  EXPECT_THROW(db.database(), std::logic_error);
  EXPECT_THROW(db.ensureIndexes(), std::logic_error);
  db.setDatabase(std::make_shared<Connection>(Connection::open(QStringLiteral(":memory:"))));
  try {
    db.setDatabase(std::make_shared<Connection>(Connection::open(QStringLiteral(":memory:"))));
    FAIL() << "set twice";
  } catch (const std::logic_error& e) {
    EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("database")));
  }
  // An object that already has a database refuses open with a logic_error, the same kind as for a
  // second setDatabase.
  EXPECT_THROW(db.open(path(), kAppKey), std::logic_error);
}

// Keeps the address of the database it was made for, so the test can tell which AppDatabase
// constructed it.
struct CountingDao {
  explicit CountingDao(AppDatabase& db) : database(&db) {}
  AppDatabase* database;
};

TEST_F(AppDatabaseTest, TableAccessObjectsAreMadeOncePerDatabaseObject) {
  AppDatabase first(schema183Source());
  EXPECT_THROW(first.tableAccessObject<CountingDao>(), std::logic_error);
  first.setDatabase(std::make_shared<Connection>(Connection::open(QStringLiteral(":memory:"))));
  AppDatabase second(schema183Source(), first.changeListener());
  // Both objects now share one connection and one listener, yet the checks below expect separate
  // access objects: they belong to the AppDatabase, not to the connection.
  second.setDatabase(first.sharedDatabase());
  CountingDao& a = first.tableAccessObject<CountingDao>();
  EXPECT_EQ(&a, &first.tableAccessObject<CountingDao>());
  EXPECT_EQ(a.database, &first);
  EXPECT_NE(&a, &second.tableAccessObject<CountingDao>());
}

TEST_F(AppDatabaseTest, AnnouncementsArriveLaterOncePerWriteOnTheSharedListener) {
  AppDatabase main(schema183Source());
  AppDatabase overTransaction(schema183Source(), main.changeListener());
  QStringList seen;
  auto sub = main.tableChanges().listen([&](const QString& t) { seen << t; });
  main.announce(QStringLiteral("patient"));
  overTransaction.announce(QStringLiteral("sync_state"));
  // A repeated table is not merged with the earlier announcement: three calls give three entries,
  // in the order of the calls.
  main.announce(QStringLiteral("patient"));
  EXPECT_TRUE(seen.isEmpty());  // never inside the writing call
  drain();
  EXPECT_EQ(seen, (QStringList{QStringLiteral("patient"), QStringLiteral("sync_state"), QStringLiteral("patient")}));

  AppDatabase other(schema183Source());
  other.announce(QStringLiteral("room"));
  drain();
  EXPECT_EQ(seen.size(), 3);  // a database object of its own has its own listener
}

TEST_F(AppDatabaseTest, WipeEmptiesEveryTableAndAnnouncesEachOnce) {
  for (bool withSeenState : {true, false}) {
    SCOPED_TRACE(withSeenState ? "with invoice_seen_state" : "without invoice_seen_state");
    QFile::remove(path());
    auto db = openNew();
    Connection& c = db->database();
    for (const QString& table : db->tableNames()) insertMinimalRow(c, table);
    if (withSeenState) {
      // This table is not among the 43 of the schema, so the wipe has to empty it where it exists
      // and manage without it where it does not.
      c.exec(QStringLiteral("CREATE TABLE invoice_seen_state (invoice_id INTEGER PRIMARY KEY)"));
      c.exec(QStringLiteral("INSERT INTO invoice_seen_state VALUES (1)"));
    }
    QStringList seen;
    auto sub = db->tableChanges().listen([&](const QString& t) { seen << t; });

    db->wipeLocalData();
    drain();
    for (const QString& table : db->tableNames()) EXPECT_EQ(rowCount(c, table), 0) << table.toStdString();
    if (withSeenState) {
      EXPECT_EQ(rowCount(c, QStringLiteral("invoice_seen_state")), 0);
    }
    // The wipe deletes rows and keeps the tables: 43 of the schema, plus one in the first round.
    EXPECT_EQ(tablesOf(c).size(), withSeenState ? 44 : 43);
    // Order counts here too, and invoice_seen_state is emptied without being announced.
    EXPECT_EQ(seen, db->tableNames());
  }
}

TEST_F(AppDatabaseTest, PatientsWithPastAppointmentsCountOnlyRealAppointmentsBefore) {
  auto db = openNew();
  Connection& c = db->database();
  const DateTime cutOff = DateTime::local(2025, 1, 1);
  const qint64 before = DateTime::local(2024, 12, 31, 9).millisecondsSinceEpoch();
  const qint64 after = DateTime::local(2025, 1, 2, 9).millisecondsSinceEpoch();
  struct Appt {
    qint64 patient;
    qint64 start;
    const char* status;
    int deleted;
    int blocker;
  };
  const Appt appts[] = {
      {30, before, "scheduled", 0, 0},          // counted
      {30, before - 1000, "done", 0, 0},        // same patient again
      {7, before, "scheduled", 0, 0},           // counted
      {8, cutOff.millisecondsSinceEpoch(), "scheduled", 0, 0},  // at the cut-off: not before
      {9, after, "scheduled", 0, 0},
      {10, before, "scheduled", 1, 0},          // deleted
      {11, before, "scheduled", 0, 1},          // blocker
      {12, before, "canceledByOffice", 0, 0},
      {13, before, "canceledByPatient", 0, 0},
      {14, before, "canceledLate", 0, 0},
  };
  for (const auto& a : appts) {
    // ?2 is bound once and used twice, so each appointment ends 1,800,000 ms, or 30 minutes, after
    // its start.
    c.execute(QStringLiteral("INSERT INTO appointment (patientId, therapistId, officeId, start, end, status, type, "
                             "nonBillable, homeVisit, blocker, video_therapy, deleted) "
                             "VALUES (?1, 1, 1, ?2, ?2 + 1800000, ?3, 'treatment', 0, 0, ?4, 0, ?5)"),
              {a.patient, a.start, QString::fromLatin1(a.status), qint64(a.blocker), qint64(a.deleted)});
  }
  // Patient 30 has two matching rows but appears once, and the ids come in ascending order
  // although 30 was inserted first. Patient 8 starts exactly at the cut-off and is left out, so
  // the comparison is strict.
  EXPECT_EQ(db->patientsWithPastAppointments(cutOff), (QList<qint64>{7, 30}));
}

TEST_F(AppDatabaseTest, RepairBringsBackMissingTablesColumnsAndIndexes) {
  auto db = openNew();
  Connection& c = db->database();
  db->ensureIndexes();
  c.exec(QStringLiteral("DROP TABLE room"));
  c.exec(QStringLiteral("DROP INDEX idx_appointment_patient_start"));
  // Repair works in both directions: it restores what was dropped above and removes this index,
  // while the similarly named idx_appointment_start_patient stays.
  c.exec(QStringLiteral("CREATE INDEX idx_appointment_start ON appointment (start)"));
  db->repairSchema();
  EXPECT_TRUE(c.tableExists(QStringLiteral("room")));
  const QStringList indexes = indexNames(c);
  EXPECT_TRUE(indexes.contains(QStringLiteral("idx_appointment_patient_start")));
  EXPECT_FALSE(indexes.contains(QStringLiteral("idx_appointment_start")));
  EXPECT_TRUE(indexes.contains(QStringLiteral("idx_appointment_start_patient")));
}

}  // namespace
