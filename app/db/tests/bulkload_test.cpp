// Bulk loading of an empty table on a real encrypted file: the indexes
// dropped for the load, built again at its end in the form ensureIndexes
// makes them, and brought back by the next opening when the load never
// ended; the rows written on the bulk writer's own connection, decided on
// while it holds the write lock, and dropped by a wipe before they ran.
#include "db/AppDatabase.h"
#include "db/OpenDatabase.h"
#include "db/Schema.h"
#include "db/SchemaRepair.h"
#include "db/TableDaos.h"
#include "keyfile_fixture.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace tolvane;
using namespace tolvane::db;
using namespace tolvane::db::fixture;

namespace {

// Every schema object but SQLite's own, with its statement text.
QStringList schemaObjects(Connection& c) {
  QStringList out;
  for (const Row& r : c.query(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master WHERE name NOT "
                                             "LIKE 'sqlite_%' ORDER BY type, name"))) {
    QStringList parts;
    for (const SqlValue& v : r.values()) parts << sqlValueText(v);
    out << parts.join(QLatin1Char('|'));
  }
  return out;
}

QStringList indexesOn(Connection& c, const QString& table) {
  QStringList out;
  for (const Row& r : c.query(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = ?1 "
                                             "AND name NOT LIKE 'sqlite_%' ORDER BY name"),
                              {SqlValue(table)}))
    out << std::get<QString>(r.at(0));
  return out;
}

qint64 cacheSize(Connection& c) { return std::get<qint64>(c.query(QStringLiteral("PRAGMA cache_size")).first().at(0)); }

void insertAppointments(Connection& c, int from, int count) {
  inTransaction(c, [&] {
    Statement st = c.prepare(QStringLiteral(
        "INSERT INTO appointment (id, patientId, therapistId, prescriptionId, officeId, start, `end`, status, type, "
        "nonBillable, homeVisit, blocker, video_therapy, deleted) VALUES (?1, ?2, ?3, ?4, 1, ?5, ?6, 'planned', "
        "'treatment', 0, 0, 0, 0, 0)"));
    for (int i = from; i < from + count; ++i) {
      st.bindAll({SqlValue(qint64(i)), SqlValue(qint64(i % 97)), SqlValue(qint64(i % 7)), SqlValue(qint64(i % 31)),
                  SqlValue(qint64(1700000000000 + qint64(i) * 3600000)),
                  SqlValue(qint64(1700000000000 + qint64(i) * 3600000 + 1800000))});
      while (st.step()) {
      }
      st.reset();
    }
  });
}

class BulkLoadTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(dir_.isValid()); }
  QString path(const QString& name = QStringLiteral("local.db")) const { return dir_.filePath(name); }
  // Opened as the application opens its file: the schema, then the indexes.
  std::unique_ptr<AppDatabase> open(const QString& file) {
    auto db = std::make_unique<AppDatabase>(currentSchemaSource());
    db->open(file, kAppKey);
    db->ensureIndexes();
    return db;
  }
  QStringList freshSchema() {
    auto fresh = open(path(QStringLiteral("fresh.db")));
    return schemaObjects(fresh->database());
  }

  QTemporaryDir dir_;
};

TEST_F(BulkLoadTest, TheIndexesOfTheTableOnlyAreTheOnesEnsureIndexesMakes) {
  EXPECT_EQ(indexNamesOf(QStringLiteral("appointment")),
            (QStringList{"idx_appointment_patient", "idx_appointment_prescription", "idx_appointment_start_patient",
                         "idx_appointment_prescription_start", "idx_appointment_therapist_start"}));
  EXPECT_TRUE(indexStatementsOf(QStringLiteral("patient")).isEmpty());
  for (const QString& s : indexStatementsOf(QStringLiteral("appointment"))) EXPECT_TRUE(indexStatements().contains(s));
}

TEST_F(BulkLoadTest, AnEmptyTableLoadsWithoutIndexesAndEndsWithTheFreshSchema) {
  auto db = open(path());
  Connection& c = db->database();
  const qint64 cacheBefore = cacheSize(c);

  ASSERT_TRUE(db->beginBulkLoad(QStringLiteral("appointment")));
  EXPECT_TRUE(indexesOn(c, QStringLiteral("appointment")).isEmpty());
  // The writes go through the writer's own connection, opened under the
  // same key with the large cache; the UI thread's connection keeps its own.
  ASSERT_NE(db->bulkWriter(), nullptr);
  EXPECT_EQ(db->bulkWriter()->run<qint64>([](Connection& w) { return cacheSize(w); }).result(),
            -AppDatabase::kBulkLoadCacheKiB);
  // Its index builds sort in memory (temporary files are not encrypted);
  // its commits do not wait for the disk (NORMAL = 1).
  auto pragma = [&](const char* name) {
    return db->bulkWriter()
        ->run<qint64>([name](Connection& w) {
          return std::get<qint64>(w.query(QStringLiteral("PRAGMA ") + QLatin1String(name)).first().at(0));
        })
        .result();
  };
  EXPECT_EQ(pragma("temp_store"), 2);
  EXPECT_EQ(pragma("synchronous"), 1);
  EXPECT_EQ(cacheSize(c), cacheBefore);
  // A second table joins; the indexes of the first come back at its end.
  ASSERT_TRUE(db->beginBulkLoad(QStringLiteral("patient")));
  insertAppointments(c, 1, 3000);
  db->endBulkLoad(QStringLiteral("appointment")).waitForFinished();
  EXPECT_EQ(indexesOn(c, QStringLiteral("appointment")).size(), 5);
  db->endBulkLoad(QStringLiteral("patient")).waitForFinished();
  EXPECT_EQ(cacheSize(c), cacheBefore);

  EXPECT_EQ(schemaObjects(c), freshSchema());
  EXPECT_FALSE(db->isBulkLoading(QStringLiteral("appointment")));
  // The planner finds the rebuilt index again.
  const auto plan = c.query(QStringLiteral("EXPLAIN QUERY PLAN SELECT id FROM appointment WHERE patientId = 5"));
  EXPECT_TRUE(sqlValueText(plan.first().value(QStringLiteral("detail"))).contains(QStringLiteral("idx_appointment_patient")));
}

TEST_F(BulkLoadTest, ATableWithRowsKeepsItsIndexes) {
  auto db = open(path());
  Connection& c = db->database();
  insertAppointments(c, 1, 1);
  const QStringList before = indexesOn(c, QStringLiteral("appointment"));
  ASSERT_EQ(before.size(), 5);
  EXPECT_FALSE(db->beginBulkLoad(QStringLiteral("appointment")));
  EXPECT_EQ(indexesOn(c, QStringLiteral("appointment")), before);
  EXPECT_FALSE(db->isBulkLoading(QStringLiteral("appointment")));
  // A table the schema does not know is never touched.
  EXPECT_FALSE(db->beginBulkLoad(QStringLiteral("no_such_table")));
}

TEST_F(BulkLoadTest, OverlappingLoadsOfOneTableBuildTheIndexesAfterTheLastOne) {
  auto db = open(path());
  Connection& c = db->database();
  ASSERT_TRUE(db->beginBulkLoad(QStringLiteral("appointment")));
  insertAppointments(c, 1, 10);
  // The second load finds rows already, but the table is bulk loading.
  ASSERT_TRUE(db->beginBulkLoad(QStringLiteral("appointment")));
  db->endBulkLoad(QStringLiteral("appointment")).waitForFinished();
  EXPECT_TRUE(indexesOn(c, QStringLiteral("appointment")).isEmpty());
  db->endBulkLoad(QStringLiteral("appointment")).waitForFinished();
  EXPECT_EQ(indexesOn(c, QStringLiteral("appointment")).size(), 5);
}

TEST_F(BulkLoadTest, ALoadThatNeverEndedIsRepairedByTheNextOpening) {
  {
    auto db = open(path());
    ASSERT_TRUE(db->beginBulkLoad(QStringLiteral("appointment")));
    insertAppointments(db->database(), 1, 2000);
    // The process ends here: no endBulkLoad.
  }
  {
    Connection raw = Connection::open(path());
    AppDatabase::configureConnection(raw, kAppKey);
    EXPECT_TRUE(indexesOn(raw, QStringLiteral("appointment")).isEmpty());
  }
  auto reopened = open(path());
  Connection& c = reopened->database();
  EXPECT_EQ(schemaObjects(c), freshSchema());
  EXPECT_EQ(std::get<qint64>(c.query(QStringLiteral("SELECT COUNT(*) FROM appointment")).first().at(0)), 2000);
  EXPECT_EQ(sqlValueText(c.query(QStringLiteral("PRAGMA integrity_check")).first().at(0)), QStringLiteral("ok"));
}

QList<QList<SqlValue>> roomRows(qint64 from, int count) {
  QList<QList<SqlValue>> rows;
  for (qint64 id = from; id < from + count; ++id) {
    Room room;
    room.id = id;
    room.name = QStringLiteral("Raum %1").arg(id);
    room.officeId = 1;
    rows.append(roomTable().toRow(room));
  }
  return rows;
}

QList<qint64> roomIds(Connection& c) {
  QList<qint64> ids;
  for (const Row& r : c.query(QStringLiteral("SELECT id FROM room ORDER BY id"))) ids << std::get<qint64>(r.at(0));
  return ids;
}

TEST_F(BulkLoadTest, TheWriterKeepsTheRowsItIsToldToWithTheLocalWritesCommittedBeforeItsTransaction) {
  auto db = open(path());
  Connection& c = db->database();
  ASSERT_TRUE(db->beginBulkLoad(QStringLiteral("room")));
  DaoCore& rooms = roomDao(*db).core();

  // The UI thread's connection holds the write lock; what it commits before
  // releasing it (here: a local row and the note that row 2 is local now)
  // is what the writer's decision sees.
  std::atomic<bool> localChange{false};
  c.exec(QStringLiteral("BEGIN IMMEDIATE"));
  QFuture<BulkWritten> written = rooms.insertRowsInBulk(roomRows(1, 4), [&localChange](qsizetype i) {
    return !(i == 1 && localChange.load());
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(written.isFinished());  // waits for the lock
  c.execute(QStringLiteral("INSERT INTO room (id, name, officeId, deleted) VALUES (2, 'lokal', 1, 0)"));
  localChange = true;
  c.exec(QStringLiteral("COMMIT"));

  const BulkWritten result = written.result();
  EXPECT_EQ(result.rows, 3);
  EXPECT_EQ(result.ids, (QList<qint64>{1, 3, 4}));
  EXPECT_EQ(roomIds(c), (QList<qint64>{1, 2, 3, 4}));
  EXPECT_EQ(std::get<QString>(c.query(QStringLiteral("SELECT name FROM room WHERE id = 2")).first().at(0)),
            QStringLiteral("lokal"));
  db->endBulkLoad(QStringLiteral("room")).waitForFinished();

  // A table that is not bulk loading is written here, at once.
  QFuture<BulkWritten> direct = rooms.insertRowsInBulk(roomRows(10, 2), {});
  EXPECT_TRUE(direct.isFinished());
  EXPECT_EQ(direct.result().ids, (QList<qint64>{10, 11}));
}

TEST_F(BulkLoadTest, AWipeDropsTheRowsHandedToTheWriterThatHaveNotRunYet) {
  auto db = open(path());
  ASSERT_TRUE(db->beginBulkLoad(QStringLiteral("room")));
  DaoCore& rooms = roomDao(*db).core();
  QFuture<BulkWritten> first = rooms.insertRowsInBulk(roomRows(1, 3), {});
  first.waitForFinished();
  // The writer is busy with a job of its own while more rows wait for it.
  std::atomic<bool> release{false};
  QFuture<void> busy = db->bulkWriter()->run<void>([&release](Connection&) {
    while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  QFuture<BulkWritten> queued = rooms.insertRowsInBulk(roomRows(100, 3), {});
  std::thread releaser([&release] {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    release = true;
  });
  db->wipeLocalData();
  releaser.join();

  EXPECT_TRUE(busy.isFinished());
  EXPECT_THROW(queued.waitForFinished(), BulkJobDropped);
  EXPECT_TRUE(roomIds(db->database()).isEmpty());
  // The load ends as an interrupted one does: the writer takes jobs again.
  db->endBulkLoad(QStringLiteral("room")).waitForFinished();
  EXPECT_EQ(schemaObjects(db->database()), freshSchema());
}

}  // namespace
