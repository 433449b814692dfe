// The first load of `appointment` (the table with secondary indexes) from
// the real local backend into the real encrypted file: written without its
// indexes and left with exactly the schema of a fresh database; a load
// interrupted by the backend leaves the indexes and a state the next load
// resumes from; delta loads and loads into a table with rows keep the
// indexes while they write.
#include "data/sync/RemoteLoad.h"

#include "data/repositories/EntityRepository.h"
#include "data/sync/SyncSession.h"
#include "db/SchemaRepair.h"
#include "db/SyncStateStore.h"

#include "RemoteLoaderTest.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>

#include <algorithm>

namespace tolvane {
namespace {

using testing::await;

// Every schema object but SQLite's own, with its statement text.
QStringList schemaObjects(db::Connection& c) {
  QStringList out;
  for (const db::Row& r : c.query(QStringLiteral("SELECT type, name, tbl_name, sql FROM sqlite_master WHERE name "
                                                 "NOT LIKE 'sqlite_%' ORDER BY type, name"))) {
    QStringList parts;
    for (const db::SqlValue& v : r.values()) parts << db::sqlValueText(v);
    out << parts.join(QLatin1Char('|'));
  }
  return out;
}

class InitialLoadTest : public testing::RemoteLoaderTest {
 protected:
  void SetUp() override {
    startLoader();
    database->ensureIndexes();
    // Every row written into the local table records how many of the
    // table's indexes existed at that moment; in the file itself, so that
    // the bulk writer's own connection records its rows too.
    db::Connection& c = database->database();
    c.exec(QStringLiteral("CREATE TABLE index_log (indexes INTEGER NOT NULL)"));
    c.exec(QStringLiteral(
        "CREATE TRIGGER log_indexes AFTER INSERT ON appointment BEGIN INSERT INTO index_log SELECT "
        "COUNT(*) FROM sqlite_master WHERE type = 'index' AND tbl_name = 'appointment' AND name LIKE 'idx_%'; "
        "END"));
  }
  void TearDown() override { SyncSession::setRowsLoadedCallback({}); }

  const TableConfigBase& config() { return *entities().configForTable(QStringLiteral("appointment")); }
  bool load() { return await(loader->loadTable(entities(), config())); }

  QList<qint64> addAppointments(int n) {
    QList<Json> appointments;
    const DateTime first = DateTime::local(2024, 1, 8, 8);
    for (int i = 0; i < n; ++i) {
      const DateTime start = first.addSeconds(qint64(i) * 1800);
      appointments << Json{{"start", start.toUtc().toIso8601String().toStdString()},
                           {"end", start.addSeconds(1800).toUtc().toIso8601String().toStdString()},
                           {"patient_id", nullptr},
                           {"blocker", true}};
    }
    return insertBackendRows(QStringLiteral("appointment"), appointments);
  }
  QList<qint64> localIds() {
    QList<qint64> ids = config().localIds();
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  qint64 localRows() {
    return std::get<qint64>(
        database->database().query(QStringLiteral("SELECT COUNT(*) FROM appointment")).first().at(0));
  }
  // How many indexes the rows written since the last call saw, each count once.
  QList<qint64> indexCountsSeen() {
    QList<qint64> seen;
    for (const db::Row& r : database->database().query(QStringLiteral("SELECT DISTINCT indexes FROM index_log")))
      seen << std::get<qint64>(r.at(0));
    database->database().exec(QStringLiteral("DELETE FROM index_log"));
    std::sort(seen.begin(), seen.end());
    return seen;
  }
  QStringList freshSchema() {
    QTemporaryDir other;
    db::AppDatabase fresh(db::currentSchemaSource());
    fresh.open(other.filePath(QStringLiteral("fresh.db")), testing::kTestKey);
    fresh.ensureIndexes();
    return schemaObjects(fresh.database());
  }
  QStringList indexesOnTheTable() {
    QStringList out;
    for (const db::Row& r : database->database().query(QStringLiteral(
             "SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'appointment' AND name LIKE 'idx_%'")))
      out << std::get<QString>(r.at(0));
    out.sort();
    return out;
  }
  // The load builds the indexes no first screen reads by after its end, on
  // the bulk writer: done once a job given after them has run.
  void waitForTheIndexesBuiltAfterTheLoad() {
    if (db::BulkWriter* writer = database->bulkWriter()) writer->run<void>([](db::Connection&) {}).waitForFinished();
  }
  QStringList mainSchema() {
    QStringList out = schemaObjects(database->database());
    out.removeIf([](const QString& entry) { return entry.contains(QLatin1String("index_log")); });
    return out;
  }

  LogCapture logs;
};

TEST_F(InitialLoadTest, AFirstLoadWritesWithoutIndexesAndEndsWithTheFreshSchema) {
  const QList<qint64> ids = addAppointments(2100);

  ASSERT_TRUE(load());

  EXPECT_EQ(localIds(), ids);
  EXPECT_EQ(indexCountsSeen(), QList<qint64>{0});
  waitForTheIndexesBuiltAfterTheLoad();
  EXPECT_EQ(mainSchema(), freshSchema());
  EXPECT_FALSE(database->isBulkLoading(QStringLiteral("appointment")));
  EXPECT_TRUE(stamps->read(QStringLiteral("appointment")).has_value());
  EXPECT_TRUE(logs.contains(QStringLiteral("✅ Successfully loaded 2100 entities for appointment from remote in ")));

  // The next load is a delta load: it writes with every index in place.
  fx.backend().updateRow(QStringLiteral("appointment"), ids[5], Json{{"note", "verschoben"}});
  addAppointments(3);
  ASSERT_TRUE(load());
  EXPECT_EQ(localRows(), 2103);
  EXPECT_EQ(indexCountsSeen(), QList<qint64>{6});
}

// The screens read the table again at each announcement: a first load
// announces it only once the indexes of their reads are back, and by then
// with every row.
TEST_F(InitialLoadTest, AFirstLoadAnnouncesItsTableOnlyWithTheFirstScreensIndexesInPlaceAndFinallyWithEveryRow) {
  const QList<qint64> ids = addAppointments(3100);
  // The pages after the first come in id ranges side by side, as a large
  // table's do.
  loader->setRangeSplitMinPages(2);
  // Each write of the load comes long after the last announcement.
  std::chrono::milliseconds clock{0};
  loader->setAnnounceClock([&clock] { return clock += std::chrono::seconds(10); });
  QStringList first;
  for (const QString& statement : db::firstScreenIndexStatementsOf(QStringLiteral("appointment")))
    first << statement.section(QLatin1Char('`'), 1, 1);
  first.sort();
  ASSERT_FALSE(first.isEmpty());
  struct Seen {
    QStringList indexes;
    QString plan;
    qint64 rows = 0;
  };
  QList<Seen> seen;
  const db::RowChangeJournal& journal = database->rowChanges();
  const quint64 start = journal.position(QStringLiteral("appointment"));
  auto watching = database->tableChanges().listen([&](const QString& table) {
    if (table != QLatin1String("appointment")) return;
    QStringList plan;
    for (const db::Row& r : database->database().query(QStringLiteral(
             "EXPLAIN QUERY PLAN SELECT * FROM appointment WHERE therapistId = 1 AND start >= 0 AND start < 1")))
      plan << db::sqlValueText(r.value(QStringLiteral("detail")));
    seen.append(Seen{indexesOnTheTable(), plan.join(QLatin1Char('/')), localRows()});
  });

  ASSERT_TRUE(load());
  testing::drainEvents();

  ASSERT_FALSE(seen.isEmpty());
  for (const Seen& s : seen) {
    for (const QString& index : first) EXPECT_TRUE(s.indexes.contains(index)) << qPrintable(index);
    EXPECT_TRUE(s.plan.contains(QStringLiteral("idx_appointment_therapist_start"))) << qPrintable(s.plan);
  }
  EXPECT_EQ(seen.last().rows, 3100);
  const std::optional<QSet<qint64>> announced = journal.changedSince(QStringLiteral("appointment"), start);
  ASSERT_TRUE(announced.has_value());
  EXPECT_EQ(*announced, QSet<qint64>(ids.begin(), ids.end()));
  waitForTheIndexesBuiltAfterTheLoad();
  EXPECT_EQ(mainSchema(), freshSchema());
}

// While a hold lives, the indexes no first screen reads by wait; the last
// hold's end starts their build (holds nest).
TEST_F(InitialLoadTest, HeldIndexBuildsStartWhenTheLastHoldEnds) {
  addAppointments(1200);
  const QString deferred = QStringLiteral("idx_appointment_prescription");
  QStringList first;
  for (const QString& statement : db::firstScreenIndexStatementsOf(QStringLiteral("appointment")))
    first << statement.section(QLatin1Char('`'), 1, 1);
  auto shared = std::make_shared<RemoteTableLoader>(*stamps);
  auto outer = std::make_unique<RemoteTableLoader::DeferredIndexHold>(shared);
  auto inner = std::make_unique<RemoteTableLoader::DeferredIndexHold>(shared);

  ASSERT_TRUE(await(shared->loadTable(entities(), config())));
  testing::drainEvents();
  waitForTheIndexesBuiltAfterTheLoad();
  for (const QString& index : first) EXPECT_TRUE(indexesOnTheTable().contains(index)) << qPrintable(index);
  EXPECT_FALSE(indexesOnTheTable().contains(deferred));
  EXPECT_EQ(shared->indexBuildsPending(), 1);
  EXPECT_EQ(localRows(), 1200);
  EXPECT_TRUE(stamps->read(QStringLiteral("appointment")).has_value());

  inner.reset();
  testing::drainEvents();
  waitForTheIndexesBuiltAfterTheLoad();
  EXPECT_FALSE(indexesOnTheTable().contains(deferred));
  EXPECT_EQ(shared->indexBuildsPending(), 1);

  outer.reset();
  ASSERT_TRUE(testing::runUntil([&] { return shared->indexBuildsPending() == 0; }));
  EXPECT_TRUE(indexesOnTheTable().contains(deferred));
  EXPECT_EQ(mainSchema(), freshSchema());
  EXPECT_TRUE(logs.contains(QStringLiteral("🗂️ Remaining indexes of appointment built in ")));
}

TEST_F(InitialLoadTest, AFullLoadIntoATableWithRowsKeepsTheIndexes) {
  const QList<qint64> ids = addAppointments(1200);
  // A row from before (the weekly full load finds a filled table without
  // stamps); the backend no longer has it, so the load prunes it.
  Appointment old = Appointment::fromJson(backendRows(QStringLiteral("appointment"))[0]);
  old.id = 999999;
  db::appointmentDao(*database).insertOrReplace(old);
  indexCountsSeen();

  ASSERT_TRUE(load());

  EXPECT_EQ(localIds(), ids);
  EXPECT_EQ(indexCountsSeen(), QList<qint64>{6});
}

// A first load hands its rows to the bulk writer encoded on the page pool;
// a full load into a filled table writes the table's row values as they are.
// Both store each row alike: every value of the same kind and the same text,
// umlauts and all.
TEST_F(InitialLoadTest, AFirstLoadStoresEachRowAsALoadIntoAFilledTableDoes) {
  const QList<qint64> ids = addAppointments(1200);
  fx.backend().updateRow(QStringLiteral("appointment"), ids[3], Json{{"note", "Grüße, Ärger & Übung 😀"}});
  fx.backend().updateRow(QStringLiteral("appointment"), ids[700], Json{{"note", ""}});
  auto storedRows = [this] {
    QList<QList<db::SqlValue>> rows;
    for (const db::Row& r : database->database().query(QStringLiteral("SELECT * FROM appointment ORDER BY id")))
      rows << r.values();
    return rows;
  };

  ASSERT_TRUE(load());
  waitForTheIndexesBuiltAfterTheLoad();
  const QList<QList<db::SqlValue>> firstLoad = storedRows();
  ASSERT_EQ(firstLoad.size(), ids.size());
  // Without its stamp the next load is a full one, into the filled table.
  stamps->clear(QStringLiteral("appointment"));
  indexCountsSeen();
  ASSERT_TRUE(load());

  EXPECT_EQ(indexCountsSeen(), QList<qint64>{6});
  EXPECT_EQ(storedRows(), firstLoad);
  EXPECT_EQ(database->database()
                .query(QStringLiteral("SELECT note FROM appointment WHERE id = ?1"), {db::SqlValue(ids[3])})
                .first()
                .at(0),
            db::SqlValue(QStringLiteral("Grüße, Ärger & Übung 😀")));
}

TEST_F(InitialLoadTest, ARowThatArrivesBesideAFirstLoadStays) {
  QList<qint64> ids = addAppointments(2500);
  // While the first page is written the backend gains a row past every id
  // the load has asked for, and the row reaches the local table the way a
  // realtime event writes it.
  std::optional<qint64> arrived;
  SyncSession::setRowsLoadedCallback([&](const QString& table, int) {
    if (table != QLatin1String("appointment") || arrived) return;
    const DateTime start = DateTime::local(2024, 6, 3, 9);
    arrived = insertBackendRows(QStringLiteral("appointment"),
                                {Json{{"start", start.toUtc().toIso8601String().toStdString()},
                                      {"end", start.addSeconds(1800).toUtc().toIso8601String().toStdString()},
                                      {"patient_id", nullptr},
                                      {"blocker", true}}})
                  .first();
    db::appointmentDao(*database).insertOrReplace(
        Appointment::fromJson(backendRow(QStringLiteral("appointment"), *arrived)));
  });

  ASSERT_TRUE(load());

  // The backend has it, so the local table keeps it beside the loaded rows.
  ASSERT_TRUE(arrived.has_value());
  ids << *arrived;
  EXPECT_EQ(localIds(), ids);
  waitForTheIndexesBuiltAfterTheLoad();
  EXPECT_EQ(mainSchema(), freshSchema());
}

TEST_F(InitialLoadTest, ABackendFailureMidTableLeavesTheIndexesAndTheNextLoadResumes) {
  const QList<qint64> ids = addAppointments(7100);
  // After the first page is stored the backend stops answering the table
  // (more pages than a table fetches ahead of its writes).
  bool faulted = false;
  SyncSession::setRowsLoadedCallback([this, &faulted](const QString& table, int) {
    if (table != QLatin1String("appointment") || std::exchange(faulted, true)) return;
    fx.addFault({QStringLiteral("^/rest/v1/appointment$"), QStringLiteral("GET"), 0, 503, false, -1});
  });

  EXPECT_FALSE(load());

  // Whole pages only (the pages asked for ahead of the fault may have come
  // through), the indexes back, no stamp: the next load is a full load again.
  const qint64 stored = localRows();
  EXPECT_GE(stored, 1000);
  EXPECT_LT(stored, 7100);
  EXPECT_EQ(stored % 1000, 0);
  EXPECT_EQ(mainSchema(), freshSchema());
  EXPECT_FALSE(database->isBulkLoading(QStringLiteral("appointment")));
  EXPECT_FALSE(stamps->read(QStringLiteral("appointment")).has_value());
  EXPECT_TRUE(logs.contains(QStringLiteral("❌ Failed to load entities for appointment from remote: ")));
  // The rows stored are readable through the indexes.
  EXPECT_EQ(std::get<qint64>(database->database()
                                 .query(QStringLiteral("SELECT COUNT(*) FROM appointment INDEXED BY "
                                                       "idx_appointment_start_patient WHERE start > ?1"),
                                        {db::SqlValue(qint64(-1000000000000000))})
                                 .first()
                                 .at(0)),
            stored);

  fx.clearFaults();
  SyncSession::setRowsLoadedCallback({});
  indexCountsSeen();
  ASSERT_TRUE(load());

  // Every row exactly once, the stamp at the newest row; the filled table
  // was written with its indexes.
  EXPECT_EQ(localIds(), ids);
  EXPECT_EQ(localRows(), 7100);
  EXPECT_EQ(indexCountsSeen(), QList<qint64>{6});
  EXPECT_EQ(mainSchema(), freshSchema());
  const Json newest = backendRow(QStringLiteral("appointment"), ids.back());
  EXPECT_EQ(stamps->read(QStringLiteral("appointment")),
            DateTime::parse(QString::fromStdString(newest["updated_at"].get<std::string>())).toUtc());
}

TEST_F(InitialLoadTest, ASessionChangeMidLoadBringsTheIndexesBack) {
  addAppointments(1500);
  SyncSession::setRowsLoadedCallback([](const QString&, int) { SyncSession::advanceGeneration(); });

  EXPECT_FALSE(load());

  // Nothing after the session change is written; the indexes are back.
  EXPECT_LE(localRows(), 1000);
  EXPECT_EQ(mainSchema(), freshSchema());
  EXPECT_FALSE(stamps->read(QStringLiteral("appointment")).has_value());
}


// Every row of the table in id order, each value with its kind.
QStringList appointmentRowsAsStored(db::Connection& c) {
  QStringList out;
  for (const db::Row& r : c.query(QStringLiteral("SELECT * FROM appointment ORDER BY id"))) {
    QStringList values;
    for (const db::SqlValue& v : r.values()) values << QString::number(v.index()) + QLatin1Char(':') + db::sqlValueText(v);
    out << values.join(QLatin1Char('|'));
  }
  return out;
}

// Whether a large table's ids come in ranges side by side (their pages
// handled in id order, several asked for at once) or in one chain of pages,
// the file a first load leaves holds the same rows and the same indexes
// (checked against its rows).
TEST_F(InitialLoadTest, IdRangesSideBySideLeaveTheFileOfALoadThatTakesOnePageAfterTheOther) {
  const QList<qint64> ids = addAppointments(5300);
  for (qsizetype i = 0; i < ids.size(); i += 7)
    fx.backend().updateRow(QStringLiteral("appointment"), ids[i], Json{{"note", "Notiz " + std::to_string(i)}});
  struct Case {
    const char* what;
    int rangeSplitMinPages;
  };
  const Case cases[] = {
      {"one chain of pages", 0},
      {"id ranges side by side", 2},
  };
  // The appointment requests' query texts, to tell the two ways apart.
  QStringList asked;
  const QMetaObject::Connection noting =
      QObject::connect(client.network(), &QNetworkAccessManager::finished, [&asked](QNetworkReply* reply) {
        if (reply->request().url().path() == QLatin1String("/rest/v1/appointment"))
          asked << reply->request().url().query(QUrl::FullyDecoded);
      });
  QStringList referenceRows, referenceSchema;
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    database->wipeLocalData();
    stamps->clearAll();
    testing::drainEvents();
    loader->setRangeSplitMinPages(k.rangeSplitMinPages);
    asked.clear();

    ASSERT_TRUE(load());
    waitForTheIndexesBuiltAfterTheLoad();

    const bool ranged = std::any_of(asked.cbegin(), asked.cend(),
                                    [](const QString& q) { return q.contains(QLatin1String("id=lte.")); });
    EXPECT_EQ(ranged, k.rangeSplitMinPages > 0);
    EXPECT_EQ(indexCountsSeen(), QList<qint64>{0});
    db::Connection& c = database->database();
    EXPECT_EQ(db::sqlValueText(c.query(QStringLiteral("PRAGMA integrity_check")).first().at(0)), QStringLiteral("ok"));
    const QStringList rows = appointmentRowsAsStored(c);
    EXPECT_EQ(rows.size(), ids.size());
    if (referenceRows.isEmpty()) {
      referenceRows = rows;
      referenceSchema = mainSchema();
      EXPECT_EQ(referenceSchema, freshSchema());
      continue;
    }
    EXPECT_EQ(rows, referenceRows);
    EXPECT_EQ(mainSchema(), referenceSchema);
  }
  QObject::disconnect(noting);
}

}  // namespace
}  // namespace tolvane
