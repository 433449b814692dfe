// The per-table load of `room` from the real local backend into the real
// encrypted local table: full and delta loads, keyset paging, the stamp,
// the trackers, retries, failures and session changes.
#include "data/sync/RemoteLoad.h"

#include "data/repositories/EntityRepository.h"
#include "data/sync/SyncSession.h"
#include "db/SyncStateStore.h"

#include "RemoteLoaderTest.h"
#include "engines/Sql.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QRegularExpression>
#include <QUrlQuery>

#include <algorithm>

namespace tolvane {
namespace {

using testing::await;

class RemoteLoadTest : public testing::RemoteLoaderTest {
 protected:
  void SetUp() override {
    startLoader();
    recordRoomRequests();
  }
  void TearDown() override { SyncSession::setRowsLoadedCallback({}); }

  const TableConfigBase& roomConfig() { return *entities().configForTable(QStringLiteral("room")); }
  bool load() { return await(loader->loadTable(entities(), roomConfig())); }

  QList<qint64> addRooms(int n, const QString& prefix = QStringLiteral("Raum")) {
    QList<Json> rooms;
    for (int i = 0; i < n; ++i) rooms << Json{{"name", (prefix + QString::number(i)).toStdString()}};
    return insertBackendRows(QStringLiteral("room"), rooms);
  }
  // Gives every backend room the same change time, as one bulk statement would.
  void setBackendStamp(const QString& text) {
    backend::SqlDb db;
    db.open(fx.dataDir() + QStringLiteral("/backend.sqlite"));
    auto st = db.prepare(QStringLiteral("UPDATE r_room SET data = json_set(data, '$.updated_at', ?)"));
    st.bindAll({text});
    st.run();
  }
  QList<qint64> localIds() {
    QList<qint64> ids = roomConfig().localIds();
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  std::optional<Room> localRoom(qint64 id) {
    for (const Room& r : db::roomDao(*database).findAll())
      if (r.id == id) return r;
    return std::nullopt;
  }

  // A first load announces its table a few times, not once per page, and
  // the rows announced by the time the load is over are every row it kept:
  // a watcher that refreshes at each announcement ends current.
  void expectFewAnnouncementsCoveringEveryKeptRow(bool loaded, const QList<qint64>& kept) {
    // The clock stands still: after the first write only the load's end may
    // announce again.
    loader->setAnnounceClock([] { return std::chrono::milliseconds(0); });
    const db::RowChangeJournal& journal = database->changeListener()->rows;
    const quint64 start = journal.position(QStringLiteral("room"));
    int pages = 0;
    SyncSession::setRowsLoadedCallback([&](const QString&, int) { ++pages; });
    int announcements = 0;
    auto sub = database->tableChanges().listen([&](const QString& table) {
      if (table == QLatin1String("room")) ++announcements;
    });

    EXPECT_EQ(load(), loaded);
    testing::drainEvents();

    EXPECT_EQ(localIds(), kept);
    EXPECT_GE(pages, 3);
    EXPECT_GE(announcements, 1);
    EXPECT_LE(announcements, 2);
    const std::optional<QSet<qint64>> announced = journal.changedSince(QStringLiteral("room"), start);
    ASSERT_TRUE(announced.has_value());
    EXPECT_EQ(*announced, QSet<qint64>(kept.begin(), kept.end()));
  }

  LogCapture logs;
};

TEST_F(RemoteLoadTest, FullLoadPagesByIdPrunesAndKeepsPlaceholders) {
  const QList<qint64> remote = addRooms(1001);
  // Local rows the backend does not have: one ordinary, one optimistic placeholder.
  auto& dao = db::roomDao(*database);
  dao.insertOrReplace(Room{999999, QStringLiteral("verwaist"), office(), false});
  // An optimistic placeholder whose add is still waiting for the backend.
  const qint64 pid = -123456;
  dao.insertOrReplace(Room{pid, QStringLiteral("neu"), office(), false});
  const_cast<QSet<qint64>&>(entities().placeholderIds()).insert(pid);

  ASSERT_TRUE(load());

  QList<qint64> expected = remote;
  expected.prepend(pid);
  EXPECT_EQ(localIds(), expected);
  ASSERT_EQ(requests.size(), 2);
  EXPECT_EQ(requests[0], QStringLiteral("select=*&order=id.asc.nullslast&limit=1000"));
  EXPECT_EQ(requests[1], QStringLiteral("select=*&id=gt.%1&order=id.asc.nullslast&limit=1000").arg(remote[999]));
  const Json last = backendRow(QStringLiteral("room"), remote.back());
  EXPECT_EQ(stamps->read(QStringLiteral("room")),
            DateTime::parse(QString::fromStdString(last["updated_at"].get<std::string>())).toUtc());
  EXPECT_TRUE(logs.contains(QStringLiteral("✅ Successfully loaded 1001 entities for room from remote in ")));
  const_cast<QSet<qint64>&>(entities().placeholderIds()).remove(pid);
}

TEST_F(RemoteLoadTest, FullLoadWithoutRowsWritesNoStamp) {
  ASSERT_TRUE(load());
  EXPECT_FALSE(stamps->read(QStringLiteral("room")).has_value());
  EXPECT_TRUE(logs.contains(QStringLiteral("⬇️ Loading room from remote...")));
}

TEST_F(RemoteLoadTest, SinceIsTheStampWidenedByFiveMinutesWhateverItsAge) {
  for (const qint64 ageSeconds : {qint64(1800), qint64(7200), qint64(86400 * 3)}) {
    const DateTime stamp = DateTime::now().toUtc().addSeconds(-ageSeconds);
    stamps->save(QStringLiteral("room"), stamp);
    EXPECT_EQ(loader->sinceFor(roomConfig()), stamp.addSeconds(-300)) << ageSeconds;
  }
  stamps->clear(QStringLiteral("room"));
  EXPECT_EQ(loader->sinceFor(roomConfig()), std::nullopt);
}

TEST_F(RemoteLoadTest, DeltaLoadAsksFromTheWidenedStampAndMovesIt) {
  const QList<qint64> old = addRooms(2, QStringLiteral("alt"));
  const DateTime stamp = DateTime::now().toUtc().addSeconds(-7200);
  setBackendStamp(stamp.addSeconds(-400).toIso8601String());  // before stamp - 5 min: not asked for
  stamps->save(QStringLiteral("room"), stamp);
  const QList<qint64> fresh = addRooms(3, QStringLiteral("neu"));

  ASSERT_TRUE(load());

  EXPECT_EQ(localIds(), fresh);
  ASSERT_EQ(requests.size(), 1);
  const QString since = stamp.addSeconds(-300).toIso8601String();
  EXPECT_EQ(requests[0], QStringLiteral("select=*&updated_at=gt.%1&order=updated_at.asc.nullslast,id.asc.nullslast&limit=1000")
                             .arg(since));
  EXPECT_TRUE(logs.contains(QStringLiteral("⬇️ Loading room from remote (since %1)...").arg(since)));
  const Json newest = backendRow(QStringLiteral("room"), fresh.back());
  EXPECT_EQ(stamps->read(QStringLiteral("room")),
            DateTime::parse(QString::fromStdString(newest["updated_at"].get<std::string>())).toUtc());
  (void)old;
}

TEST_F(RemoteLoadTest, ExactlyOnePageOfChangesTakesASecondEmptyRequest) {
  addRooms(1000);
  stamps->save(QStringLiteral("room"), DateTime::now().toUtc().addSeconds(-3600));
  ASSERT_TRUE(load());
  EXPECT_EQ(localIds().size(), 1000);
  ASSERT_EQ(requests.size(), 2);
  EXPECT_TRUE(requests[1].contains(QStringLiteral("&or=(updated_at.gt.\""))) << requests[1].toStdString();
}

TEST_F(RemoteLoadTest, RowsSharingOneStampArePagedByIdWithoutRepeats) {
  const QList<qint64> ids = addRooms(2500);
  const QString shared = QStringLiteral("2031-05-04T10:11:12.123456+00:00");
  setBackendStamp(shared);
  stamps->save(QStringLiteral("room"), DateTime::parse(QStringLiteral("2031-05-04T09:00:00Z")));
  QList<int> pageSizes;
  SyncSession::setRowsLoadedCallback([&pageSizes](const QString&, int n) { pageSizes << n; });

  ASSERT_TRUE(load());

  EXPECT_EQ(pageSizes, (QList<int>{1000, 1000, 500}));
  EXPECT_EQ(localIds(), ids);
  ASSERT_EQ(requests.size(), 3);
  EXPECT_TRUE(requests[1].contains(
      QStringLiteral("or=(updated_at.gt.\"%1\",and(updated_at.eq.\"%1\",id.gt.%2))").arg(shared).arg(ids[999])))
      << requests[1].toStdString();
  EXPECT_TRUE(logs.contains(QStringLiteral("✅ Successfully loaded 2500 entities for room from remote in ")));
}

TEST_F(RemoteLoadTest, LocalChangesDuringTheLoadAreNeitherOverwrittenNorResurrected) {
  const QList<qint64> ids = addRooms(3);
  // The page is read now and delivered late; meanwhile this device changes one
  // row and a realtime delete removes another.
  fx.addFault({QStringLiteral("^/rest/v1/room$"), QStringLiteral("GET"), 300, 0, false, 1});
  QCoro::Task<bool> task = loader->loadTable(entities(), roomConfig());
  ChangeStampTracker& tracker = entities().changeStamps();
  const QString later = DateTime::now().toUtc().addSeconds(60).toIso8601String();
  tracker.record(QStringLiteral("room"),
                 Json{{"id", ids[0]}, {"name", "lokal"}, {"updated_at", later.toStdString()}});
  db::roomDao(*database).insertOrReplace(Room{ids[0], QStringLiteral("lokal"), office(), false});
  tracker.recordDelete(QStringLiteral("room"), ids[1]);

  ASSERT_TRUE(await(std::move(task)));

  EXPECT_EQ(localRoom(ids[0])->name, QStringLiteral("lokal"));
  EXPECT_FALSE(localRoom(ids[1]).has_value());
  EXPECT_TRUE(localRoom(ids[2]).has_value());
  EXPECT_FALSE(tracker.isTracking(QStringLiteral("room")));
}

TEST_F(RemoteLoadTest, OneFailedAttemptIsRetriedAfterHalfASecond) {
  addRooms(2);
  fx.addFault({QStringLiteral("^/rest/v1/room$"), QStringLiteral("GET"), 0, 503, false, 1});
  ASSERT_TRUE(load());
  EXPECT_EQ(localIds().size(), 2);
  EXPECT_TRUE(logs.contains(QStringLiteral("⚠️ page 1 for room failed (attempt 1/3): ")));
  EXPECT_TRUE(logs.contains(QStringLiteral(" — retrying in 500ms")));
  EXPECT_FALSE(logs.contains(QStringLiteral("attempt 2/3")));
  EXPECT_FALSE(SyncSession::loadErrorsByTable().contains(QStringLiteral("room")));
}

TEST_F(RemoteLoadTest, ThreeTimeOutsFailTheTable) {
  addRooms(1);
  loader->setRequestTimeout(std::chrono::milliseconds(150));
  fx.addFault({QStringLiteral("^/rest/v1/room$"), QStringLiteral("GET"), 1000, 0, false, 3});
  SyncSession::loadErrorsByTable().insert(QStringLiteral("other"), QStringLiteral("x"));

  EXPECT_FALSE(load());

  EXPECT_TRUE(logs.contains(QStringLiteral("(attempt 2/3): ")));
  EXPECT_TRUE(logs.contains(QStringLiteral(" — retrying in 1000ms")));
  EXPECT_TRUE(logs.contains(QStringLiteral("❌ page 1 for room giving up: ")));
  EXPECT_TRUE(logs.contains(QStringLiteral("❌ Failed to load entities for room from remote: ")));
  EXPECT_TRUE(SyncSession::loadErrorsByTable().value(QStringLiteral("room")).startsWith(QStringLiteral("NetworkException: ")))
      << SyncSession::loadErrorsByTable().value(QStringLiteral("room")).toStdString();
  EXPECT_TRUE(localIds().isEmpty());

  // The next load succeeds and clears the recorded failure.
  ASSERT_TRUE(load());
  EXPECT_FALSE(SyncSession::loadErrorsByTable().contains(QStringLiteral("room")));
  EXPECT_TRUE(SyncSession::loadErrorsByTable().contains(QStringLiteral("other")));
}

TEST_F(RemoteLoadTest, ARowTheReaderRefusesFailsTheTable) {
  addRooms(2);
  insertBackend(QStringLiteral("room"), Json{{"name", nullptr}});
  EXPECT_FALSE(load());
  EXPECT_TRUE(localIds().isEmpty());
  EXPECT_FALSE(stamps->read(QStringLiteral("room")).has_value());
  EXPECT_FALSE(SyncSession::loadErrorsByTable().value(QStringLiteral("room")).isEmpty());
  EXPECT_TRUE(logs.contains(QStringLiteral("❌ Failed to load entities for room from remote: ")));
}

TEST_F(RemoteLoadTest, ARowTheReaderRefusesOnALaterPageKeepsTheEarlierPagesOnly) {
  const QList<qint64> first = addRooms(1500);
  insertBackend(QStringLiteral("room"), Json{{"name", nullptr}});
  addRooms(999, QStringLiteral("Danach"));

  EXPECT_FALSE(load());

  // The first page is stored; the refused page and the one mapped after it are not.
  EXPECT_EQ(localIds(), first.mid(0, 1000));
  EXPECT_FALSE(stamps->read(QStringLiteral("room")).has_value());
  EXPECT_TRUE(logs.contains(QStringLiteral("❌ Failed to load entities for room from remote: ")));
}

TEST_F(RemoteLoadTest, ALocalChangeWhileALaterPageIsMappedWinsOverThatPage) {
  const QList<qint64> ids = addRooms(1500);
  // Once the first page is written the second is on its way or being
  // mapped; this device changes one of its rows meanwhile.
  bool changed = false;
  SyncSession::setRowsLoadedCallback([&](const QString&, int) {
    if (std::exchange(changed, true)) return;
    const QString later = DateTime::now().toUtc().addSeconds(60).toIso8601String();
    entities().changeStamps().record(QStringLiteral("room"),
                                     Json{{"id", ids[1200]}, {"name", "lokal"}, {"updated_at", later.toStdString()}});
    db::roomDao(*database).insertOrReplace(Room{ids[1200], QStringLiteral("lokal"), office(), false});
  });

  ASSERT_TRUE(load());

  EXPECT_TRUE(changed);
  EXPECT_EQ(localIds(), ids);
  EXPECT_EQ(localRoom(ids[1200])->name, QStringLiteral("lokal"));
  EXPECT_EQ(localRoom(ids[1201])->name, QStringLiteral("Raum1201"));
}

TEST_F(RemoteLoadTest, ASessionChangeMidLoadStopsBeforeTheNextWrite) {
  addRooms(1500);
  db::roomDao(*database).insertOrReplace(Room{999999, QStringLiteral("verwaist"), office(), false});
  SyncSession::setRowsLoadedCallback([](const QString&, int) { SyncSession::advanceGeneration(); });

  EXPECT_FALSE(load());

  // The first page is stored; the second page, the pruning and the stamp are not.
  EXPECT_EQ(localIds().size(), 1001);
  EXPECT_TRUE(localRoom(999999).has_value());
  EXPECT_FALSE(stamps->read(QStringLiteral("room")).has_value());
  EXPECT_TRUE(logs.contains(
      QStringLiteral("⏹️ SessionChangedException: Anmeldung gewechselt — Abgleich von room verworfen.")));
  EXPECT_FALSE(SyncSession::loadErrorsByTable().contains(QStringLiteral("room")));
  EXPECT_FALSE(entities().changeStamps().isTracking(QStringLiteral("room")));
}

TEST_F(RemoteLoadTest, PagesAreFetchedAheadOfTheirWriteAtMostFourAtATime) {
  const QList<qint64> ids = addRooms(6500);
  // The room replies finished whenever a page is written.
  QList<qsizetype> answeredAtWrite;
  SyncSession::setRowsLoadedCallback([&](const QString&, int) { answeredAtWrite << requests.size(); });

  ASSERT_TRUE(load());

  EXPECT_EQ(localIds(), ids);
  EXPECT_EQ(requests.size(), 7);
  ASSERT_EQ(answeredAtWrite.size(), 7);
  for (qsizetype page = 0; page < answeredAtWrite.size(); ++page)
    EXPECT_LE(answeredAtWrite[page], page + 1 + 4) << page;
}

TEST_F(RemoteLoadTest, APageGoesToTheWriterWhileTheNextOneIsStillOnItsWay) {
  const QList<qint64> ids = addRooms(1500);
  // Every answer for the room table comes late: the second page, asked for
  // once the first has come, comes long after the first has been mapped.
  fx.addFault({QStringLiteral("^/rest/v1/room$"), QStringLiteral("GET"), 1000, 0, false, -1});
  QList<qsizetype> answeredAtWrite;
  SyncSession::setRowsLoadedCallback([&](const QString&, int) { answeredAtWrite << requests.size(); });

  ASSERT_TRUE(load());

  EXPECT_EQ(localIds(), ids);
  ASSERT_EQ(answeredAtWrite.size(), 2);
  // The first page's rows did not wait for the second page.
  EXPECT_EQ(answeredAtWrite[0], 1);
  EXPECT_EQ(answeredAtWrite[1], 2);
}

TEST_F(RemoteLoadTest, AFirstLoadAnnouncesItsTableSeldomAndFinallyWithEveryRow) {
  const QList<qint64> ids = addRooms(6500);
  expectFewAnnouncementsCoveringEveryKeptRow(true, ids);
}

TEST_F(RemoteLoadTest, AFirstLoadThatFailsPartWayAnnouncesEveryRowItKept) {
  const QList<qint64> first = addRooms(3500);
  insertBackend(QStringLiteral("room"), Json{{"name", nullptr}});
  addRooms(999, QStringLiteral("Danach"));
  expectFewAnnouncementsCoveringEveryKeptRow(false, first.mid(0, 3000));
}

TEST_F(RemoteLoadTest, AFullLoadIntoAFilledTableAnnouncesItsTableSeldomAndFinallyWithEveryRow) {
  const QList<qint64> ids = addRooms(6500);
  // One row already here: the load writes page by page, not in bulk.
  db::roomDao(*database).insertOrReplace(Room{ids.first(), QStringLiteral("Raum0"), office(), false});
  expectFewAnnouncementsCoveringEveryKeptRow(true, ids);
  EXPECT_FALSE(requests.last().contains(QStringLiteral("updated_at")));
}

TEST_F(RemoteLoadTest, ADeltaLoadOfManyPagesAnnouncesItsTableSeldomAndFinallyWithEveryRow) {
  const QList<qint64> ids = addRooms(3500);
  ASSERT_TRUE(load());
  // Every row changed within the delta's five-minute overlap: the next
  // load is a delta of four pages.
  requests.clear();
  expectFewAnnouncementsCoveringEveryKeptRow(true, ids);
  ASSERT_EQ(requests.size(), 4);
  EXPECT_TRUE(requests.first().contains(QStringLiteral("updated_at=gt.")));
}

// The upper ends of the id ranges the room requests asked for.
QSet<qint64> rangeEndsAskedFor(const QStringList& requests) {
  static const QRegularExpression end(QStringLiteral("id=lte\\.(\\d+)"));
  QSet<qint64> ends;
  for (const QString& request : requests)
    if (const QRegularExpressionMatch m = end.match(request); m.hasMatch()) ends.insert(m.captured(1).toLongLong());
  return ends;
}

TEST_F(RemoteLoadTest, ALargeTablesFullLoadPagesThroughSeveralIdRangesAndStoresEveryRowOnce) {
  loader->setRangeSplitMinPages(2);
  const QList<qint64> ids = addRooms(6500);

  ASSERT_TRUE(load());

  EXPECT_EQ(localIds(), ids);
  EXPECT_EQ(requests.first(), QStringLiteral("select=*&order=id.asc.nullslast&limit=1000"));
  EXPECT_GE(rangeEndsAskedFor(requests).size(), 1);
  // The ids are dense: each range is one full page and ends with its last
  // id, with no empty page asked for after it.
  EXPECT_EQ(requests.size(), 7);
  EXPECT_TRUE(logs.contains(QStringLiteral("✅ Successfully loaded 6500 entities for room from remote in ")));
  const Json last = backendRow(QStringLiteral("room"), ids.back());
  EXPECT_EQ(stamps->read(QStringLiteral("room")),
            DateTime::parse(QString::fromStdString(last["updated_at"].get<std::string>())).toUtc());
}

TEST_F(RemoteLoadTest, AFullLoadStoppedWhileItsIdRangesLoadIsDoneAgainWholeWithEveryRowOnce) {
  loader->setRangeSplitMinPages(2);
  const QList<qint64> ids = addRooms(6500);
  int pages = 0;
  SyncSession::setRowsLoadedCallback([&pages](const QString&, int) {
    if (++pages == 3) SyncSession::advanceGeneration();
  });

  EXPECT_FALSE(load());
  testing::drainEvents();

  // The first page at least: a page mapped while the writer was still busy
  // waits in memory and is dropped by the session change, so how many
  // follow depends on the writer's pace.
  const QList<qint64> kept = localIds();
  EXPECT_GE(kept.size(), 1000);
  EXPECT_LT(kept.size(), ids.size());
  EXPECT_FALSE(stamps->read(QStringLiteral("room")).has_value());
  EXPECT_GE(rangeEndsAskedFor(requests).size(), 1);

  SyncSession::setRowsLoadedCallback({});
  ASSERT_TRUE(load());

  EXPECT_EQ(localIds(), ids);
  const QList<db::Row> counted = database->database().query(QStringLiteral("SELECT COUNT(*) FROM room"));
  EXPECT_EQ(std::get<qint64>(counted.first().at(0)), qint64(ids.size()));
  EXPECT_TRUE(stamps->read(QStringLiteral("room")).has_value());
  EXPECT_TRUE(logs.contains(QStringLiteral("✅ Successfully loaded 6500 entities for room from remote in ")));
}

TEST_F(RemoteLoadTest, CountsAreExactAndRespectTheDeltaBound) {
  addRooms(4);
  EXPECT_EQ(await(loader->countRemoteTable(entities(), roomConfig())), 4);
  stamps->save(QStringLiteral("room"), DateTime::now().toUtc().addSeconds(3600));
  EXPECT_EQ(await(loader->countRemoteTable(entities(), roomConfig())), 0);
  const QHash<QString, qint64> counts = await(loader->countRemoteRows(entities()));
  EXPECT_FALSE(counts.contains(QStringLiteral("room")));
  EXPECT_TRUE(counts.contains(QStringLiteral("user_profile")));

  fx.addFault({QStringLiteral("^/rest/v1/room$"), QStringLiteral("HEAD"), 0, 500, false, 1});
  EXPECT_EQ(await(loader->countRemoteTable(entities(), roomConfig())), -1);
  EXPECT_TRUE(logs.contains(QStringLiteral("⚠️ count for room failed: ")));
}

}  // namespace
}  // namespace tolvane
