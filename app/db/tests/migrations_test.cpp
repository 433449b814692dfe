/*
 * Takes databases of older versions through the migration steps and checks that they end with the
 * same tables and columns as a newly created one, with their rows kept. Older files are either
 * written out by hand or made from the current schema with the version number set back.
 * openMigrated is the common way in: it hands openSchema the creation callback and the list of
 * steps. Other tests cover the step list itself, a file newer than the program, a step that fails
 * and a list that ends too early.
 */
#include "db/Migrations.h"
#include "db/SchemaRepair.h"
#include "schema_fixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tolvane::db;

namespace {

const QStringList& currentMigrations() {
  // Loaded on first use and kept for the rest of the process, as nearly every test asks for it.
  static const QStringList s = fixture::schema183RepairOrder();
  return s;
}

// Serves both as the callback with which openSchema fills a new file and as a direct way to a
// current-shaped file whose version a test then sets back.
void createAll(Connection& c) {
  for (const auto& s : fixture::schema183Statements()) c.exec(s);
}

void openMigrated(Connection& c) { openSchema(c, createAll, databaseMigrations(currentMigrations())); }

// Table names compared without regard to case, as SQLite resolves them.
QMap<QString, QStringList> shape(Connection& c) {
  QMap<QString, QStringList> out;
  const auto d = fixture::describeSchema(c);
  for (auto it = d.begin(); it != d.end(); ++it) {
    QStringList cols;
    // Keeps the first two colon-separated parts of each column description, so "a:b:c" becomes
    // "a:b"; differences in the later parts do not count.
    for (const auto& col : it.value()) cols << col.section(QLatin1Char(':'), 0, 1);
    out.insert(it.key().toLower(), cols);
  }
  return out;
}

// The yardstick for migrated files: it goes through the same opening and index steps, but from an
// empty database.
QMap<QString, QStringList> freshShape() {
  auto c = Connection::open(QStringLiteral(":memory:"));
  openMigrated(c);
  ensureIndexes(c);
  return shape(c);
}

void expectSameShape(const QMap<QString, QStringList>& got, const QMap<QString, QStringList>& want) {
  // The loop below walks only the wanted tables, so a surplus table is found by this comparison
  // alone.
  EXPECT_EQ(got.keys(), want.keys());
  for (auto it = want.begin(); it != want.end(); ++it) EXPECT_EQ(got.value(it.key()), it.value()) << it.key();
}

qint64 migratedRowCount(Connection& c, const char* table) {
  // SQLite resolves table names without regard to case, so this counts the rows under either
  // spelling.
  return std::get<qint64>(c.query(QStringLiteral("SELECT count(*) FROM `%1`").arg(QLatin1String(table)))[0].at(0));
}

TEST(Migrations, ListIsContiguousFrom39To183) {
  const auto list = databaseMigrations(currentMigrations());
  // 183 - 39 = 144 steps of one version each: the first leads from 39 to 40, the last, at index
  // 143, from 182 to 183.
  ASSERT_EQ(list.size(), 144);
  for (int i = 0; i < list.size(); ++i) {
    EXPECT_EQ(list[i].fromVersion, 39 + i);
    EXPECT_EQ(list[i].toVersion, 40 + i);
  }
}

TEST(Migrations, NewFileIsCreatedAt183) {
  auto c = Connection::open(QStringLiteral(":memory:"));
  openMigrated(c);
  EXPECT_EQ(c.userVersion(), 183);
  EXPECT_EQ(shape(c).size(), 43);
}

TEST(Migrations, Version39FileReachesTheCurrentSchemaWithItsRows) {
  auto c = Connection::open(QStringLiteral(":memory:"));
  // Only a few tables exist, with mixed-case names and few columns, so the steps have to create,
  // rename and extend. The rows are picked for the backfills checked below: treatment 1 has the
  // telling word in its name, treatment 2 only in its short name.
  c.exec(QStringLiteral(
      "CREATE TABLE `Patient` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, `firstName` TEXT NOT NULL, `lastName` TEXT "
      "NOT NULL, `officeId` INTEGER NOT NULL, `deleted` INTEGER NOT NULL);"
      "CREATE TABLE `Office` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, `name` TEXT);"
      "CREATE TABLE `Therapist` (`id` INTEGER, `firstName` TEXT NOT NULL, `lastName` TEXT NOT NULL, PRIMARY KEY "
      "(`id`));"
      "CREATE TABLE `Appointment` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, `patientId` INTEGER, `start` INTEGER NOT "
      "NULL, `deleted` INTEGER NOT NULL);"
      "CREATE TABLE `Treatment` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, `name` TEXT NOT NULL, `shortName` TEXT);"
      "CREATE TABLE `Prescription` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, `patient_id` INTEGER);"
      "CREATE TABLE `prescription_treatment` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, `prescription_id` INTEGER NOT "
      "NULL, `treatment_id` INTEGER NOT NULL);"
      "CREATE TABLE `sync_state` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, `table_name` TEXT NOT NULL, "
      "`last_sync_at` TEXT NOT NULL);"
      "INSERT INTO Patient VALUES (1, 'Anna', 'Berg', 5, 0), (2, 'Bert', 'Kurz', 5, 1);"
      "INSERT INTO Office (id, name) VALUES (5, 'Praxis');"
      "INSERT INTO Treatment VALUES (1, 'Erstbefund Physio', 'EB'), (2, 'KG', 'ERSTE');"
      "INSERT INTO prescription_treatment VALUES (1, 10, 1);"
      "INSERT INTO sync_state (table_name, last_sync_at) VALUES ('invoice', '2026-12-01T00:00:00.000Z');"
      "PRAGMA user_version = 39;"));
  openMigrated(c);
  ensureIndexes(c);
  EXPECT_EQ(c.userVersion(), 183);
  expectSameShape(shape(c), freshShape());
  EXPECT_EQ(migratedRowCount(c, "patient"), 2);
  EXPECT_EQ(std::get<QString>(c.query(QStringLiteral("SELECT firstName FROM patient WHERE id = 2"))[0].at(0)),
            QStringLiteral("Bert"));
  // Backfills of the steps ran on the kept rows.
  EXPECT_EQ(c.query(QStringLiteral("SELECT id FROM treatment WHERE initial_consultation = 1 ORDER BY id")).size(), 2);
  EXPECT_EQ(std::get<QString>(c.query(QStringLiteral("SELECT therapy_type FROM treatment WHERE id = 1"))[0].at(0)),
            QStringLiteral("physiotherapie"));
  // The row was stored before the column existed, so the 1 comes from the migration.
  EXPECT_EQ(std::get<qint64>(c.query(QStringLiteral("SELECT count FROM prescription_treatment"))[0].at(0)), 1);
  EXPECT_FALSE(isNull(c.query(QStringLiteral("SELECT onboarding_completed_at FROM office"))[0].at(0)));
  // The legacy tables now carry their lower-case names; the sport tables are gone.
  EXPECT_TRUE(c.tableExists(QStringLiteral("patient")));
  // Holds together with the check before it only because tableExists compares names exactly; a
  // query would accept either spelling.
  EXPECT_FALSE(c.tableExists(QStringLiteral("Patient")));
  EXPECT_FALSE(c.tableExists(QStringLiteral("sport_therapy")));
  // The invoice sync row was removed by a refetch step, and the marker row was added.
  EXPECT_EQ(c.query(QStringLiteral("SELECT 1 FROM sync_state WHERE table_name = 'invoice'")).size(), 0);
  EXPECT_EQ(c.query(QStringLiteral("SELECT 1 FROM sync_state WHERE table_name = '__refetch__:prescription_treatment'"))
                .size(),
            1);
}

TEST(Migrations, MiddleVersionsOnACurrentShapedFileAreIdempotent) {
  // The tables already have their final form, so each step meets columns and tables that exist and
  // must neither fail nor add them again. Starting at 82 runs 101 steps, at 166 only 17.
  for (int version : {82, 100, 103, 166}) {
    SCOPED_TRACE(version);
    auto c = Connection::open(QStringLiteral(":memory:"));
    createAll(c);
    // One kept row shows whether a step that rebuilds the table carries its content over.
    c.exec(QStringLiteral("INSERT INTO room (id, name, officeId, deleted) VALUES (1, 'Raum 1', 5, 0)"));
    c.setUserVersion(version);
    openMigrated(c);
    ensureIndexes(c);
    EXPECT_EQ(c.userVersion(), 183);
    expectSameShape(shape(c), freshShape());
    EXPECT_EQ(migratedRowCount(c, "room"), 1);
  }
}

TEST(Migrations, Version102RenamesLegacyTablesThroughTheTemporaryName) {
  auto c = Connection::open(QStringLiteral(":memory:"));
  createAll(c);
  // SQLite refuses a rename that changes only the case, because the new name already matches the
  // table itself. Hence the detour through a temporary name.
  c.exec(QStringLiteral("DROP TABLE room; CREATE TABLE `Room` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, `name` TEXT "
                        "NOT NULL, `office_id` INTEGER NOT NULL, `deleted` INTEGER NOT NULL);"
                        "INSERT INTO Room VALUES (4, 'A', 1, 0);"
                        "INSERT INTO sync_state (table_name, last_sync_at) VALUES ('room', '2026-01-01');"));
  c.setUserVersion(102);
  openMigrated(c);
  // Text comparison in sqlite_master is case-sensitive, so this finds the new spelling only; the
  // row count below would also succeed on `Room`.
  EXPECT_EQ(c.query(QStringLiteral("SELECT name FROM sqlite_master WHERE name = 'room'")).size(), 1);
  EXPECT_EQ(migratedRowCount(c, "room"), 1);
  // Equal counts keep the synchronisation rows.
  EXPECT_EQ(c.query(QStringLiteral("SELECT 1 FROM sync_state WHERE table_name = 'room'")).size(), 1);
}

TEST(Migrations, Version180RewindsOnlyLaterInvoiceTimes) {
  auto c = Connection::open(QStringLiteral(":memory:"));
  createAll(c);
  // Two invoice rows lie on either side of the rewind time, and the office row shares the later
  // time to show that other tables are left alone.
  c.exec(QStringLiteral("INSERT INTO sync_state (table_name, last_sync_at) VALUES "
                        "('invoice', '2026-12-01T10:00:00.000Z'), ('office', '2026-12-01T10:00:00.000Z'), "
                        "('invoice', '2026-01-01T00:00:00.000Z')"));
  // The step alone: a later one reads the invoices again in full.
  for (const SchemaMigration& m : databaseMigrations(currentMigrations()))
    if (m.fromVersion == 180) m.step(c);
  const auto rows = c.query(QStringLiteral("SELECT table_name, last_sync_at FROM sync_state ORDER BY id"));
  ASSERT_EQ(rows.size(), 3);
  // 1 December is later than 28 October and is set back to it; the January time below is earlier
  // and stays, since moving it forward would skip changes.
  EXPECT_EQ(rows[0].at(1), SqlValue{QStringLiteral("2026-10-28T00:00:00.000Z")});
  EXPECT_EQ(rows[1].at(1), SqlValue{QStringLiteral("2026-12-01T10:00:00.000Z")});
  EXPECT_EQ(rows[2].at(1), SqlValue{QStringLiteral("2026-01-01T00:00:00.000Z")});
}

// A file of the build before the dunning stages were mirrored: the step adds
// their empty table and keeps everything else.
TEST(Migrations, Version181GainsTheDunningStepTableAndKeepsItsRows) {
  auto c = Connection::open(QStringLiteral(":memory:"));
  createAll(c);
  // Taking the table out of the current schema leaves the rest in its final form. The step from
  // 182 therefore runs on an invoice table that already has its new columns.
  c.exec(QStringLiteral("DROP TABLE invoice_dunning_step;"
                        "INSERT INTO room (id, name, officeId, deleted) VALUES (1, 'Raum 1', 5, 0);"
                        "INSERT INTO sync_state (table_name, last_sync_at) VALUES ('room', '2026-12-01T10:00:00.000Z')"));
  c.setUserVersion(181);
  openMigrated(c);
  EXPECT_EQ(c.userVersion(), 183);
  expectSameShape(shape(c), freshShape());
  // The query would fail if the table were missing, so 0 means present and empty.
  EXPECT_EQ(migratedRowCount(c, "invoice_dunning_step"), 0);
  EXPECT_EQ(migratedRowCount(c, "room"), 1);
  EXPECT_EQ(c.query(QStringLiteral("SELECT 1 FROM sync_state WHERE table_name = 'room'")).size(), 1);
}

// A file of the build before the invoices held the server's reminder stage:
// its invoices keep their rows (at stage 0 until they are read again), and
// the invoices alone are read again in full.
TEST(Migrations, Version182InvoicesGainTheReminderStageAndAreReadAgain) {
  auto c = Connection::open(QStringLiteral(":memory:"));
  createAll(c);
  // createAll has made the table in its current form, so it is replaced by one without the
  // reminder columns before the version is set back.
  c.exec(QStringLiteral(
      "DROP TABLE invoice;"
      "CREATE TABLE `invoice` (`id` INTEGER PRIMARY KEY AUTOINCREMENT, `office_id` INTEGER NOT NULL, `patient_id` "
      "INTEGER NOT NULL, `prescription_id` INTEGER, `created_at` INTEGER NOT NULL, `public_invoice_number` TEXT, "
      "`payer_type` TEXT NOT NULL, `type` TEXT NOT NULL, `status` TEXT NOT NULL, `currency` TEXT NOT NULL, "
      "`total_cents` INTEGER NOT NULL, `notes` TEXT, `datev_exported_at` INTEGER, `pdf_exported_at` INTEGER, "
      "`issued_at` INTEGER, `service_dates` TEXT, `prescription_dates` TEXT, `service_count` INTEGER, "
      "`recipient_override` TEXT, `deleted` INTEGER NOT NULL);"
      "INSERT INTO invoice (id, office_id, patient_id, created_at, public_invoice_number, payer_type, type, status, "
      "currency, total_cents, deleted) VALUES (7, 5, 3, 1767000000000, 'R2612-7', 'self_pay', 'prescription', "
      "'issued', 'EUR', 9000, 0);"
      "INSERT INTO sync_state (table_name, last_sync_at) VALUES ('invoice', '2026-12-01T10:00:00.000Z'), "
      "('room', '2026-12-01T10:00:00.000Z')"));
  c.setUserVersion(182);
  openMigrated(c);
  EXPECT_EQ(c.userVersion(), 183);
  expectSameShape(shape(c), freshShape());
  const auto rows = c.query(
      QStringLiteral("SELECT public_invoice_number, total_cents, dunning_level, last_reminder_at FROM invoice"));
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0].at(0), SqlValue{QStringLiteral("R2612-7")});
  // SqlValue tells its types apart, so the expected number is given as the 64-bit integer that the
  // database returns.
  EXPECT_EQ(rows[0].at(1), SqlValue{qint64(9000)});
  EXPECT_EQ(rows[0].at(2), SqlValue{qint64(0)});
  EXPECT_TRUE(isNull(rows[0].at(3)));
  // Without its row the table has no last sync time to continue from; the room row shows that the
  // removal is limited to the invoices.
  EXPECT_EQ(c.query(QStringLiteral("SELECT 1 FROM sync_state WHERE table_name = 'invoice'")).size(), 0);
  EXPECT_EQ(c.query(QStringLiteral("SELECT 1 FROM sync_state WHERE table_name = 'room'")).size(), 1);
}

TEST(Migrations, NewerFileIsOpenedUnchangedAndMarked183) {
  auto c = Connection::open(QStringLiteral(":memory:"));
  createAll(c);
  c.exec(QStringLiteral("CREATE TABLE future_table (x)"));
  c.setUserVersion(190);
  // Taken before opening, with future_table in it, so the comparison also shows that an unknown
  // table is not dropped.
  const auto before = shape(c);
  openMigrated(c);
  EXPECT_EQ(c.userVersion(), 183);
  EXPECT_EQ(shape(c), before);
}

TEST(Migrations, AFailingStepLeavesTheFileAtItsOldVersionAndSchema) {
  // A file on disk, because an in-memory database vanishes with its connection and the state after
  // the failure is read through a second one.
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("old.db"));
  {
    auto c = Connection::open(path);
    // A view where a table is expected: adding a column to it fails for real.
    c.exec(QStringLiteral("CREATE TABLE base (id INTEGER); CREATE VIEW `Patient` AS SELECT id FROM base;"
                          "PRAGMA user_version = 39;"));
    EXPECT_ANY_THROW(openMigrated(c));
  }
  auto c = Connection::open(path);
  EXPECT_EQ(c.userVersion(), 39);
  // Neither table may be left behind by the aborted run: the schema has to go back together with
  // the version, or the next attempt would start from a mixture.
  EXPECT_FALSE(c.tableExists(QStringLiteral("heilpraktiker_service_block")));
  EXPECT_FALSE(c.tableExists(QStringLiteral("office")));
}

TEST(Migrations, RunnerRefusesAListThatDoesNotReachTheCurrentVersion) {
  auto c = Connection::open(QStringLiteral(":memory:"));
  c.exec(QStringLiteral("CREATE TABLE t (x)"));
  c.setUserVersion(50);
  // The step fits the file's version but ends at 51, far short of 183, so no path leads to the
  // current version.
  QList<SchemaMigration> shortList = {{50, 51, [](Connection&) {}}};
  try {
    openSchema(c, createAll, shortList);
    // FAIL records the failure and returns from the test, so the handler below sees only what
    // openSchema throws.
    FAIL();
  } catch (const std::runtime_error& e) {
    EXPECT_STREQ(e.what(),
                 "There is no migration supplied to update the database to the current version. Aborting the "
                 "migration.");
  }
  // Still 50 and not 51: the one step that would have fitted leaves no trace.
  EXPECT_EQ(c.userVersion(), 50);
}

TEST(Migrations, RenameKeepsSyncStateWhenCountsMatch) {
  auto c = Connection::open(QStringLiteral(":memory:"));
  c.exec(QStringLiteral("CREATE TABLE sync_state (id INTEGER PRIMARY KEY, table_name TEXT, last_sync_at TEXT);"
                        "INSERT INTO sync_state VALUES (1, 'x', 'y');"
                        "CREATE TABLE `Old` (id INTEGER);"));
  // A failing count before (no such table) versus 0 after counts as a difference.
  EXPECT_EQ(countRows(c, QStringLiteral("missing")), -1);
  // The table is empty before and after, so the counts are 0 and 0 and the sync row stays.
  renameLegacyTable(c, QStringLiteral("Old"), QStringLiteral("old"));
  EXPECT_EQ(migratedRowCount(c, "sync_state"), 1);
  EXPECT_TRUE(c.query(QStringLiteral("SELECT 1 FROM sqlite_master WHERE name = 'old'")).size() == 1);
  // There is no such table here; the call has to return quietly, since an exception would fail the
  // test.
  renameLegacyTable(c, QStringLiteral("Nope"), QStringLiteral("nope"));
}

}  // namespace
