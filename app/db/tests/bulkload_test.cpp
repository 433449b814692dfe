// Bulk loading of an empty table on a real encrypted file: the indexes
// dropped for the load, built again at its end in the form ensureIndexes
// makes them, and brought back by the next opening when the load never
// ended; the rows written on the bulk writer's own connection, decided on
// while it holds the write lock, and dropped by a wipe before they ran.
#include "db/AppDatabase.h"
#include "db/AppointmentMarkRows.h"
#include "db/MemoryTempFiles.h"
#include "db/OpenDatabase.h"
#include "db/Schema.h"
#include "db/SchemaRepair.h"
#include "db/TableDaos.h"
#include "dao_fixture.h"
#include "keyfile_fixture.h"
#include "statement_trace.h"

#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <functional>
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

QStringList bulkIndexNames(const QStringList& statements) {
  QStringList out;
  for (const QString& s : statements) out << s.section(QLatin1Char('`'), 1, 1);
  return out;
}

// A numeric setting of the bulk writer's own connection, read on its thread
// after the jobs given before.
qint64 writerPragma(BulkWriter& writer, const char* name) {
  return writer
      .run<qint64>([name](Connection& w) {
        return std::get<qint64>(w.query(QStringLiteral("PRAGMA ") + QLatin1String(name)).first().at(0));
      })
      .result();
}

QString planOf(Connection& c, const QString& statement) {
  QStringList steps;
  for (const Row& r : c.query(QStringLiteral("EXPLAIN QUERY PLAN ") + statement))
    steps << sqlValueText(r.value(QStringLiteral("detail")));
  return steps.join(QStringLiteral(" / "));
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
            (QStringList{"idx_appointment_patient_start", "idx_appointment_prescription", "idx_appointment_start_patient",
                         "idx_appointment_prescription_start", "idx_appointment_therapist_start",
                         "idx_appointment_prescription_marks"}));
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
  EXPECT_EQ(indexesOn(c, QStringLiteral("appointment")).size(), 6);
  db->endBulkLoad(QStringLiteral("patient")).waitForFinished();
  EXPECT_EQ(cacheSize(c), cacheBefore);

  EXPECT_EQ(schemaObjects(c), freshSchema());
  EXPECT_FALSE(db->isBulkLoading(QStringLiteral("appointment")));
  // The planner finds the rebuilt index again.
  const auto plan = c.query(QStringLiteral("EXPLAIN QUERY PLAN SELECT id FROM appointment WHERE patientId = 5"));
  EXPECT_TRUE(sqlValueText(plan.first().value(QStringLiteral("detail"))).contains(QStringLiteral("idx_appointment_patient_start")));
}

TEST_F(BulkLoadTest, ATableWithRowsKeepsItsIndexes) {
  auto db = open(path());
  Connection& c = db->database();
  insertAppointments(c, 1, 1);
  const QStringList before = indexesOn(c, QStringLiteral("appointment"));
  ASSERT_EQ(before.size(), 6);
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
  EXPECT_EQ(indexesOn(c, QStringLiteral("appointment")).size(), 6);
}

// (SQLCipher answers the page size as a text.)
qint64 pragmaNumber(Connection& c, const char* name) {
  return sqlValueText(c.query(QStringLiteral("PRAGMA ") + QLatin1String(name)).first().at(0)).toLongLong();
}

// Whether the file itself holds every page: the log's pages all copied in.
bool fileHoldsEveryPage(Connection& c, const QString& file) {
  return QFileInfo(file).size() == pragmaNumber(c, "page_count") * pragmaNumber(c, "page_size");
}

// Waits until `done` holds, at most five seconds; answers the last reading.
bool eventually(const std::function<bool()>& done) {
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return true;
}

// A writer's transaction of about `pages` pages of the file.
void writeScratchPages(Connection& w, int pages) {
  inTransaction(w, [&] {
    w.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS scratch (b BLOB)"));
    w.execute(QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < ?1) "
                             "INSERT INTO scratch SELECT randomblob(3000) FROM n"),
              {SqlValue(qint64(pages))});
  }, "BEGIN IMMEDIATE");
}

// The writer's commits run no checkpoint of the log themselves (every job
// after one would wait for it): a commit that leaves the log at or beyond
// the connection's automatic checkpoint wakes the writer's checkpoint
// thread, which copies the log into the file while the writer goes on; a
// connection set up without an automatic checkpoint gets none.
TEST_F(BulkLoadTest, TheWritersCommitsLeaveTheLogsCheckpointToTheCheckpointThread) {
  struct Case {
    int autoCheckpoint;  // the writer's set-up's wal_autocheckpoint, in pages
    bool checkpointed;   // the file comes to hold every page
  };
  for (const Case& k : {Case{16, true}, Case{0, false}}) {
    SCOPED_TRACE(k.autoCheckpoint);
    const QString file = path(QStringLiteral("checkpoint-%1.db").arg(k.autoCheckpoint));
    auto db = open(file);
    Connection& c = db->database();
    c.exec(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
    {
      BulkWriter writer(file, [&k](Connection& w) {
        AppDatabase::configureConnection(w, kAppKey);
        w.exec(QStringLiteral("PRAGMA wal_autocheckpoint = %1").arg(k.autoCheckpoint));
      });
      writer.run<void>([](Connection& w) { writeScratchPages(w, 40); }).waitForFinished();
      // The commit hook stands in for the automatic checkpoint on the
      // writer's own connection.
      EXPECT_EQ(writerPragma(writer, "wal_autocheckpoint"), 0);
      // While the writer lives on, its connection open.
      if (k.checkpointed) EXPECT_TRUE(eventually([&] { return writer.checkpointsRun() > 0 && fileHoldsEveryPage(c, file); }));
    }
    // The writer's threads have ended, the checkpoint thread's asked-for
    // work done.
    EXPECT_EQ(fileHoldsEveryPage(c, file), k.checkpointed) << QFileInfo(file).size() << " bytes in the file";
    EXPECT_EQ(std::get<qint64>(c.query(QStringLiteral("SELECT count(*) FROM scratch")).first().at(0)), 40);
  }
}

// Through the database's own writer: a first screens' index build (the
// largest commit of a load) and the release at the load's end leave the
// log's pages in the file, with no checkpoint of the UI thread's connection.
TEST_F(BulkLoadTest, ALoadsCommitsReachTheFileThroughTheWritersCheckpointThread) {
  const QString file = path();
  auto db = open(file);
  Connection& c = db->database();
  c.exec(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
  ASSERT_TRUE(db->beginBulkLoad(QStringLiteral("appointment")));
  BulkWriter* writer = db->bulkWriter();
  ASSERT_NE(writer, nullptr);
  // Beyond the set-up's automatic checkpoint of 1000 pages.
  writer->run<void>([](Connection& w) { writeScratchPages(w, 1100); }).waitForFinished();
  EXPECT_TRUE(eventually([&] { return writer->checkpointsRun() >= 1 && fileHoldsEveryPage(c, file); }));
  const int before = writer->checkpointsRun();
  insertAppointments(c, 1, 3000);
  db->buildFirstScreenIndexes(QStringLiteral("appointment")).waitForFinished();
  db->buildDeferredIndexes(QStringLiteral("appointment")).waitForFinished();
  // The release at the end copies what the last commits left.
  EXPECT_TRUE(eventually([&] { return writer->checkpointsRun() > before && fileHoldsEveryPage(c, file); }));
  EXPECT_EQ(indexesOn(c, QStringLiteral("appointment")).size(), 6);
  EXPECT_EQ(c.query(QStringLiteral("PRAGMA integrity_check")).first().at(0), SqlValue(QStringLiteral("ok")));
}

// The first screens' index build sorts in the writer's temporary files,
// which it keeps in memory; the writer's own setting (in memory, 2) is set
// back after the build, also when the build failed (here: the write lock
// held by the other connection), and a later build makes what is missing.
TEST_F(BulkLoadTest, TheFirstScreensIndexBuildSetsTheWritersTemporaryStorageBackAlsoWhenItFails) {
  for (const bool fails : {false, true}) {
    SCOPED_TRACE(fails ? "the build fails" : "the build succeeds");
    auto db = open(path(fails ? QStringLiteral("fails.db") : QStringLiteral("builds.db")));
    Connection& c = db->database();
    ASSERT_TRUE(db->beginBulkLoad(QStringLiteral("appointment")));
    BulkWriter* writer = db->bulkWriter();
    ASSERT_NE(writer, nullptr);
    EXPECT_TRUE(writer->run<bool>([](Connection& w) { return keepsTempFilesInMemory(w.handle()); }).result());
    insertAppointments(c, 1, 3000);
    if (fails) {
      writer->run<void>([](Connection& w) { w.exec(QStringLiteral("PRAGMA busy_timeout = 0")); }).waitForFinished();
      c.exec(QStringLiteral("BEGIN IMMEDIATE"));
    }
    QFuture<void> built = db->buildFirstScreenIndexes(QStringLiteral("appointment"));
    bool threw = false;
    try {
      built.waitForFinished();
    } catch (const std::exception&) {
      threw = true;
    }
    EXPECT_EQ(threw, fails);
    if (fails) c.exec(QStringLiteral("COMMIT"));
    EXPECT_EQ(writerPragma(*writer, "temp_store"), 2);
    EXPECT_EQ(indexesOn(c, QStringLiteral("appointment")).isEmpty(), fails);
    db->buildDeferredIndexes(QStringLiteral("appointment")).waitForFinished();
    EXPECT_EQ(indexesOn(c, QStringLiteral("appointment")).size(), 6);
    EXPECT_EQ(c.query(QStringLiteral("PRAGMA integrity_check")).first().at(0), SqlValue(QStringLiteral("ok")));
  }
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

QList<EncodedRow> encoded(const QList<QList<SqlValue>>& rows) {
  QList<EncodedRow> out;
  for (const QList<SqlValue>& row : rows) out.append(EncodedRow(row));
  return out;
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
  QFuture<BulkWritten> written = rooms.insertRowsInBulk(encoded(roomRows(1, 4)), [&localChange](qsizetype i) {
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
  QFuture<BulkWritten> direct = rooms.insertRowsInBulk(encoded(roomRows(10, 2)), {});
  EXPECT_TRUE(direct.isFinished());
  EXPECT_EQ(direct.result().ids, (QList<qint64>{10, 11}));
}

TEST_F(BulkLoadTest, AWipeDropsTheRowsHandedToTheWriterThatHaveNotRunYet) {
  auto db = open(path());
  ASSERT_TRUE(db->beginBulkLoad(QStringLiteral("room")));
  DaoCore& rooms = roomDao(*db).core();
  QFuture<BulkWritten> first = rooms.insertRowsInBulk(encoded(roomRows(1, 3)), {});
  first.waitForFinished();
  // The writer is busy with a job of its own while more rows wait for it.
  std::atomic<bool> release{false};
  QFuture<void> busy = db->bulkWriter()->run<void>([&release](Connection&) {
    while (!release.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  });
  QFuture<BulkWritten> queued = rooms.insertRowsInBulk(encoded(roomRows(100, 3)), {});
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

// The reads of the screens a first load leads to (the calendar's lists and
// look-ups, the past-appointment marks, the patient and prescription pages'
// appointments), each run through the table access objects.
void runTheFirstScreensReads(AppDatabase& db) {
  AppointmentDao& appointments = appointmentDao(db);
  PrescriptionDao& prescriptions = prescriptionDao(db);
  const DateTime from = DateTime::fromMillisecondsSinceEpoch(1700000000000 + 100 * 3600000LL);
  const DateTime to = from.addDays(7);
  (void)appointments.findInDataWindow(from);
  (void)appointments.idsInDataWindow(from);
  (void)appointments.idsInDataWindowAmong(from, {5, 6, 7});
  (void)appointments.activeOfTherapistBetween(3, from, to);
  (void)appointments.activeOfPatientBetween(5, from, to);
  (void)appointments.ofPatientOrPrescriptions(5);
  (void)appointments.idsOfPrescriptions({4, 9});
  (void)appointments.prescriptionIdsOf({5, 6});
  (void)appointments.findByIds({5, 6});
  (void)prescriptions.findInDataWindow(from);
  (void)prescriptions.idsInDataWindow(from);
  (void)db.patientsWithPastAppointments(to);
  (void)db.pastAppointmentPatients(to);
  (void)db.pastAppointmentPatientsAmong(to, {5, 6});
  // The calendar's first view: the days' rows and the few rows their marks
  // depend on.
  Connection& c = db.database();
  (void)appointmentsStartingInRange(c, from, to);
  (void)patientIdsStartingInRange(c, from, to);
  (void)startsOfPrescriptions(c, {4, 9});
  (void)orderOfPatients(c, {5, 6}, from);
  (void)orderOfPatients(c, {5, 6}, std::nullopt);
  (void)appointmentIdsOfPatients(c, {5, 6});
  (void)appointmentsWithIds(c, {5, 6});
  Collector<QList<Appointment>> ofPatient(appointments.watchByPatientId(5));
  Collector<QList<Appointment>> ofPrescription(appointments.watchByPrescriptionId(4));
  Collector<QList<Appointment>> ofPrescriptionOrPatients(appointments.watchOfPrescriptionOrItsPatients(4));
  Collector<QList<Appointment>> ofTherapist(appointments.watchOfTherapistBetween(3, from, to));
  EXPECT_TRUE(ofPatient.waitFor(1) && ofPrescription.waitFor(1) && ofPrescriptionOrPatients.waitFor(1) &&
              ofTherapist.waitFor(1));
}

TEST_F(BulkLoadTest, TheFirstScreensReadsPlanAlikeWithTheIndexesBuiltBeforeTheTableIsAnnounced) {
  const QStringList first = bulkIndexNames(firstScreenIndexStatementsOf(QStringLiteral("appointment")));
  const QStringList deferred = bulkIndexNames(deferredIndexStatementsOf(QStringLiteral("appointment")));
  EXPECT_FALSE(first.isEmpty());
  QStringList both = first + deferred;
  both.sort();
  QStringList all = indexNamesOf(QStringLiteral("appointment"));
  all.sort();
  EXPECT_EQ(both, all);

  auto db = open(path());
  Connection& c = db->database();
  insertAppointments(c, 1, 3000);
  StatementTrace trace(c);
  runTheFirstScreensReads(*db);
  trace.stop();
  const QStringList reads = trace.statements();
  ASSERT_FALSE(reads.isEmpty());
  QStringList withAll;
  for (const QString& read : reads) withAll << planOf(c, read);
  // The marks' index serves the first view of the starts after the load.
  // Where it exists a read of the prescription's patients is answered from
  // it alone instead of through (prescriptionId, start) and the table: that
  // step alone, and no other, may plan otherwise without it.
  const QString marks = QStringLiteral("idx_appointment_prescription_marks");
  ASSERT_TRUE(deferred.contains(marks));
  c.exec(QStringLiteral("DROP INDEX ") + quoteIdentifier(marks));
  QStringList withoutMarks;
  for (const QString& read : reads) withoutMarks << planOf(c, read);
  for (qsizetype i = 0; i < reads.size(); ++i) {
    QString throughMarks = withAll[i];
    throughMarks.replace(QStringLiteral("USING COVERING INDEX ") + marks,
                         QStringLiteral("USING INDEX idx_appointment_prescription_start"));
    EXPECT_EQ(withoutMarks[i], throughMarks) << qPrintable(reads[i]);
  }
  for (const QString& name : deferred)
    if (name != marks) c.exec(QStringLiteral("DROP INDEX ") + quoteIdentifier(name));
  for (qsizetype i = 0; i < reads.size(); ++i)
    EXPECT_EQ(planOf(c, reads[i]), withoutMarks[i]) << qPrintable(reads[i]);
  // Each index built first serves one of these reads at least.
  for (const QString& name : first) EXPECT_TRUE(withAll.join(QLatin1Char('\n')).contains(name)) << qPrintable(name);
}

TEST_F(BulkLoadTest, TheLinkReadsAndThePrescriptionWindowsAppointmentsAreAnsweredFromAnIndexAlone) {
  auto db = open(path());
  Connection& c = db->database();
  insertAppointments(c, 1, 3000);
  inTransaction(c, [&] {
    Statement st = c.prepare(QStringLiteral(
        "INSERT INTO appointment_treatment (created_at, office_id, appointment_id, treatment_id) VALUES (0, 1, ?1, ?2)"));
    for (int i = 1; i <= 3000; i += 2) {
      st.bindAll({SqlValue(qint64(i)), SqlValue(qint64(i % 5 + 1))});
      while (st.step()) {
      }
      st.reset();
    }
  });
  const DateTime since = DateTime::fromMillisecondsSinceEpoch(1700000000000 + 1000 * 3600000LL);
  struct Case {
    const char* what;
    std::function<void()> read;
    QString statementPart;  // of the traced statement whose plan is checked
    QString plan;           // what its plan must say
  };
  const QList<Case> cases = {
      {"the patients' upcoming bookings with treatments",
       [&] { (void)linkedAppointmentIdsOfPatientsEndingFrom(c, {5, 6}, since); }, QStringLiteral("appointment_treatment"),
       QStringLiteral("COVERING INDEX idx_appointment_treatment_appointment")},
      {"the patients' bookings that have not ended",
       [&] { (void)linkedAppointmentIdsOfPatientsEndingFrom(c, {5, 6}, since); }, QStringLiteral("appointment_treatment"),
       QStringLiteral("COVERING INDEX idx_appointment_patient_start (patientId=?")},
      {"the patients' visits since a date", [&] { (void)orderOfPatients(c, {5, 6}, since); },
       QStringLiteral("SELECT id, patientId, start"),
       QStringLiteral("COVERING INDEX idx_appointment_patient_start (patientId=? AND start>?)")},
      {"which patients have a visit before a date", [&] { (void)patientsWithVisitsBeforeAmong(c, since, {5, 6}); },
       QStringLiteral("SELECT DISTINCT patientId"),
       QStringLiteral("COVERING INDEX idx_appointment_patient_start (patientId=? AND start<?)")},
      {"the treatments of one appointment removed", [&] { appointmentTreatmentDao(*db).deleteByParentId(7); },
       QStringLiteral("appointment_treatment"), QStringLiteral("INDEX idx_appointment_treatment_appointment")},
  };
  const auto check = [&](const Case& k, Connection& traced) {
    StatementTrace trace(traced);
    k.read();
    trace.stop();
    QStringList checked;
    for (const QString& statement : trace.statements())
      if (statement.contains(k.statementPart)) checked << statement;
    ASSERT_FALSE(checked.isEmpty()) << k.what;
    for (const QString& statement : checked) {
      const QString plan = planOf(c, statement);
      EXPECT_TRUE(plan.contains(k.plan)) << k.what << ": " << qPrintable(statement) << " -> " << qPrintable(plan);
    }
  };
  for (const Case& k : cases) check(k, c);
  // On a file the prescription window reads its appointments on readers of
  // its own; a database in memory has none and reads them with the same
  // statement on its connection, where it is traced (its plan is the file's).
  auto inMemory = open(QStringLiteral(":memory:"));
  insertAppointments(inMemory->database(), 1, 3000);
  check({"the prescription window's appointments since its start",
         [&] {
           Collector<SharedList<Prescription>> window(prescriptionDao(*inMemory).watchSharedInDataWindow(since));
           ASSERT_TRUE(window.waitFor(1));
         },
         QStringLiteral("SELECT id, prescriptionId FROM appointment"),
         QStringLiteral("COVERING INDEX idx_appointment_prescription_start")},
        inMemory->database());
}

TEST_F(BulkLoadTest, WhileATableBulkLoadsWithoutItsIndexesEveryAnnouncementIsHeldUntilItsFirstScreensIndexesExist) {
  auto db = open(path());
  Connection& c = db->database();
  const QString table = QStringLiteral("appointment");
  const QString other = QStringLiteral("prescription");
  const RowChangeJournal& journal = db->rowChanges();
  int announced = 0;
  QStringList order;
  auto counting = db->tableChanges().listen([&](const QString& t) {
    announced += t == table;
    order << t;
  });
  // A table without indexes holds nothing.
  ASSERT_TRUE(db->beginBulkLoad(QStringLiteral("room")));
  EXPECT_FALSE(db->holdsAnnouncements());
  ASSERT_TRUE(db->beginBulkLoad(table));
  ASSERT_TRUE(db->beginBulkLoad(table));  // a second load of the same table overlaps
  const quint64 start = journal.position(table);
  const quint64 otherStart = journal.position(other);

  insertAppointments(c, 1, 10);
  db->announceRows(table, {1, 2, 3});
  db->announceRows(table, {4, 5});
  // The reads of another table may look into this one: held as well.
  db->announceRows(other, {8});
  db->announceHeld(table);  // still loading: nothing yet
  drainEvents();
  EXPECT_TRUE(order.isEmpty());
  EXPECT_EQ(journal.position(table), start);
  EXPECT_EQ(journal.position(other), otherStart);
  EXPECT_TRUE(db->holdsAnnouncements());

  db->endBulkLoad(table).waitForFinished();  // the first of the two ends
  db->buildFirstScreenIndexes(table).waitForFinished();
  QStringList expected = bulkIndexNames(firstScreenIndexStatementsOf(table));
  expected.sort();
  EXPECT_EQ(indexesOn(c, table), expected);
  db->announceHeld(table);
  drainEvents();
  EXPECT_EQ(announced, 1);
  EXPECT_EQ(order.size(), 2);  // one each
  EXPECT_TRUE(order.contains(other));
  EXPECT_EQ(journal.changedSince(table, start), (QSet<qint64>{1, 2, 3, 4, 5}));
  EXPECT_EQ(journal.changedSince(other, otherStart), (QSet<qint64>{8}));
  EXPECT_FALSE(db->holdsAnnouncements());
  db->announceRows(table, {6});
  drainEvents();
  EXPECT_EQ(announced, 2);

  db->buildDeferredIndexes(table).waitForFinished();
  EXPECT_EQ(schemaObjects(c), freshSchema());
  // A write of unknown rows among the held ones is handed on as one.
  db->endBulkLoad(QStringLiteral("room")).waitForFinished();
  c.exec(QStringLiteral("DELETE FROM appointment"));
  ASSERT_TRUE(db->beginBulkLoad(table));
  const quint64 second = journal.position(table);
  db->announceRows(table, {7});
  db->announce(table);
  db->buildFirstScreenIndexes(table).waitForFinished();
  db->announceHeld(table);
  db->buildDeferredIndexes(table).waitForFinished();
  drainEvents();
  EXPECT_EQ(announced, 3);
  EXPECT_EQ(journal.position(table), second + 1);
  EXPECT_FALSE(journal.changedSince(table, second).has_value());
}

TEST_F(BulkLoadTest, AWipeDuringABulkLoadAnnouncesTheTablesAndLeavesNoIndexMissing) {
  auto db = open(path());
  Connection& c = db->database();
  const QString table = QStringLiteral("appointment");
  int announced = 0;
  auto counting = db->tableChanges().listen([&](const QString& t) { announced += t == table; });
  ASSERT_TRUE(db->beginBulkLoad(table));
  insertAppointments(c, 1, 10);
  db->announceRows(table, {1});
  db->wipeLocalData();  // while the table loads: it is announced empty
  drainEvents();
  EXPECT_EQ(announced, 1);
  // The load goes on holding what it writes until its indexes exist.
  EXPECT_TRUE(db->holdsAnnouncements());
  insertAppointments(c, 1, 10);
  db->announceRows(table, {1});
  db->buildFirstScreenIndexes(table).waitForFinished();
  db->announceHeld(table);
  db->wipeLocalData();  // before the rest of the indexes were built
  drainEvents();
  EXPECT_EQ(announced, 3);
  EXPECT_FALSE(db->holdsAnnouncements());
  EXPECT_EQ(schemaObjects(c), freshSchema());
  // The load's own end finds nothing left to do.
  db->announceHeld(table);
  db->buildDeferredIndexes(table).waitForFinished();
  EXPECT_EQ(schemaObjects(c), freshSchema());
}

}  // namespace

// The bulk writer's transactions follow one another; a write of the UI
// thread's connection that finds the lock taken goes in after the running
// one instead of waiting through the queue (SQLite's own busy handler, with
// its growing sleeps, found the lock taken at nearly every retry).
TEST_F(BulkLoadTest, AWriteOfTheApplicationsConnectionGoesInBetweenTheWritersJobs) {
  auto db = open(path());
  Connection& c = db->database();
  BulkWriter* writer = db->bulkWriter();
  ASSERT_NE(writer, nullptr);
  constexpr int kJobs = 40;
  std::atomic<int> ended{0};
  std::atomic<bool> started{false};
  QList<QFuture<void>> jobs;
  for (int i = 0; i < kJobs; ++i)
    jobs << writer->run<void>([&ended, &started, i](Connection& w) {
      inTransaction(w, [&] {
        w.execute(QStringLiteral("INSERT INTO room (id, name, officeId, deleted) VALUES (?1, 'Raum', 1, 0)"),
                  {SqlValue(qint64(100 + i))});
        started = true;
        // A page's transaction of a busy load.
        std::this_thread::sleep_for(std::chrono::milliseconds(15));
      }, "BEGIN IMMEDIATE");
      ++ended;
    });
  while (!started.load()) std::this_thread::yield();

  c.execute(QStringLiteral("INSERT INTO room (id, name, officeId, deleted) VALUES (1, 'lokal', 1, 0)"));
  const int endedBeforeTheWrite = ended.load();
  for (QFuture<void>& job : jobs) job.waitForFinished();

  // After the running job (or a few more on a machine too busy to wake the
  // waiting thread in time), not after the whole queue.
  EXPECT_LT(endedBeforeTheWrite, kJobs / 4);
  EXPECT_EQ(std::get<qint64>(c.query(QStringLiteral("SELECT count(*) FROM room")).first().at(0)), kJobs + 1);
}

// The turns keep the connection's busy timeout: a lock held beyond it ends
// the write with the busy error, as before.
TEST_F(BulkLoadTest, AWriteWaitingForTheWriterStillEndsAtTheBusyTimeout) {
  auto db = open(path());
  Connection& c = db->database();
  auto turns = std::make_shared<WriteTurns>(std::chrono::milliseconds(60));
  turns->install(c);
  auto other = Connection::open(path(), false, Connection::ThreadUse::OwnThread);
  AppDatabase::configureConnection(other, kAppKey);
  other.exec(QStringLiteral("BEGIN IMMEDIATE"));
  EXPECT_THROW(c.execute(QStringLiteral("INSERT INTO room (id, name, officeId, deleted) VALUES (1, 'lokal', 1, 0)")),
               std::exception);
  other.exec(QStringLiteral("ROLLBACK"));
  // Free again: the write goes through, and the next busy wait starts anew.
  c.execute(QStringLiteral("INSERT INTO room (id, name, officeId, deleted) VALUES (1, 'lokal', 1, 0)"));
  turns->uninstall(c);
}
