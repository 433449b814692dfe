// Reconciliation by id sets, on `room` registered as a reconciled table,
// between the real local backend and the real encrypted local table.
#include "data/sync/RemoteLoad.h"

#include "data/repositories/EntityRepository.h"
#include "data/sync/SyncSession.h"
#include "db/SyncStateStore.h"

#include "RemoteLoaderTest.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QUrlQuery>

#include <algorithm>

namespace tolvane {
namespace {

using testing::await;

// Runs the table loader against a `room` table whose config is registered as reconciled, so a load
// compares id sets instead of asking for rows by change time. The tests put differing rows into
// the backend and the local table, await one or more loads, and then check the surviving local ids
// along with the recorded requests, log lines and stamps. Local and backend rows are seeded
// separately, which lets a test decide which ids are missing, surplus or shared before the load
// starts.
class ReconcileTest : public testing::RemoteLoaderTest {
 protected:
  void SetUp() override {
    startLoader();
    // The `true` argument selects reconciliation. The registration has to come before a test calls
    // roomConfig(), which looks the config up by table name.
    entities().registerEntity<Room>(makeTableConfig(db::roomDao(*database), true));
    recordRoomRequests();
  }

  const TableConfigBase& roomConfig() { return *entities().configForTable(QStringLiteral("room")); }
  bool reconcile() { return await(loader->loadTable(entities(), roomConfig())); }
  QList<qint64> addRooms(int n) {
    QList<Json> rooms;
    for (int i = 0; i < n; ++i) rooms << Json{{"name", QStringLiteral("Raum %1").arg(i).toStdString()}};
    return insertBackendRows(QStringLiteral("room"), rooms);
  }
  void addRoomWithId(qint64 id) {
    insertBackend(QStringLiteral("room"), Json{{"id", id}, {"name", QStringLiteral("Raum %1").arg(id).toStdString()}});
  }
  void addLocal(qint64 id) { db::roomDao(*database).insertOrReplace(Room{id, QStringLiteral("lokal"), office(), false}); }
  QList<qint64> localIds() {
    // Sorted so that comparisons with ascending id lists do not depend on the order the table
    // returns.
    QList<qint64> ids = roomConfig().localIds();
    std::sort(ids.begin(), ids.end());
    return ids;
  }
  QStringList byIdRequests() const {
    QStringList out;
    // Keeps the fetches by id list and leaves out the scan that reads the backend's ids.
    for (const QString& q : requests)
      if (q.contains(QLatin1String("id=in.("))) out << q;
    return out;
  }

  LogCapture logs;
};

TEST_F(ReconcileTest, EmptyLocalTableLoadsEverythingAndStamps) {
  const QList<qint64> ids = addRooms(5);
  ASSERT_TRUE(reconcile());
  EXPECT_EQ(localIds(), ids);
  EXPECT_TRUE(stamps->read(QStringLiteral("room")).has_value());
  EXPECT_TRUE(logs.contains(QStringLiteral("⬇️ Reconciling room by ids...")));
  EXPECT_TRUE(logs.contains(QStringLiteral("✅ Successfully loaded 5 entities for room from remote in ")));
  // Reconciled tables never load by change time.
  EXPECT_EQ(loader->sinceFor(roomConfig()), std::nullopt);
}

TEST_F(ReconcileTest, RefetchMarkerForcesACompleteLoadAndIsRemovedOnlyAfterSuccess) {
  QList<qint64> ids = addRooms(3);
  addLocal(999999);  // unknown to the backend: the complete load deletes nothing
  const QString marker = db::refetchMarkerKey(QStringLiteral("room"));
  stamps->save(marker, DateTime::now().toUtc());

  // A page gets three attempts, so three 503 answers use up exactly one load and the next one
  // reaches a working backend.
  fx.addFault({QStringLiteral("^/rest/v1/room$"), QStringLiteral("GET"), 0, 503, false, 3});
  EXPECT_FALSE(reconcile());
  // The marker has to outlive the failed load, otherwise the next run would no longer know that a
  // complete load is due.
  EXPECT_TRUE(stamps->read(marker).has_value());
  EXPECT_TRUE(logs.contains(QStringLiteral("❌ Failed to reconcile room: ")));
  EXPECT_FALSE(SyncSession::loadErrorsByTable().value(QStringLiteral("room")).isEmpty());

  ASSERT_TRUE(reconcile());
  ids.append(999999);
  EXPECT_EQ(localIds(), ids);
  EXPECT_FALSE(stamps->read(marker).has_value());
  EXPECT_FALSE(SyncSession::loadErrorsByTable().contains(QStringLiteral("room")));
}

TEST_F(ReconcileTest, EqualCountAndHighestIdStillRepairsDifferentIdSets) {
  // Both sides hold three rows with highest id 4, yet id 2 is missing locally and id 1 is surplus.
  // Only comparing the sets themselves shows this.
  for (qint64 id : {2, 3, 4}) addRoomWithId(id);
  for (qint64 id : {1, 3, 4}) addLocal(id);
  ASSERT_TRUE(reconcile());
  EXPECT_EQ(localIds(), (QList<qint64>{2, 3, 4}));
  EXPECT_TRUE(logs.contains(QStringLiteral("✅ Reconciled room: +1 neu, -1 entfernt (3 remote) in ")));
  EXPECT_TRUE(requests.contains(QStringLiteral("select=id&order=id.asc.nullslast&limit=1000")));
  // Ids 3 and 4 exist on both sides and are not fetched again, even though their local names
  // differ.
  EXPECT_EQ(byIdRequests(), QStringList{QStringLiteral("select=*&id=in.(2)")});
}

TEST_F(ReconcileTest, RemovedAndAddedRowsAreDeletedAndFetchedInChunks) {
  const QList<qint64> first = addRooms(20);
  ASSERT_TRUE(reconcile());
  const QList<qint64> removed = first.mid(0, 10);
  QList<FilterValue> values;
  for (qint64 id : removed) values << FilterValue(id);
  // Deletes on the backend only; the ten local copies stay behind for the next reconciliation to
  // find.
  await(client.from(QStringLiteral("room")).remove().in(QStringLiteral("id"), values).execute());
  const QList<qint64> added = addRooms(650);
  // Local rows the backend does not know but that must stay: a placeholder
  // and a row this device writes while the reconciliation runs.
  const qint64 pid = -4242;
  addLocal(pid);
  // Being listed here is what sets the negative id apart from a surplus row. The entry is taken
  // out again at the end of the test.
  const_cast<QSet<qint64>&>(entities().placeholderIds()).insert(pid);
  requests.clear();

  // Holds back the first answer for 200 ms, so the local write below happens while the load is
  // still waiting.
  fx.addFault({QStringLiteral("^/rest/v1/room$"), QStringLiteral("GET"), 200, 0, false, 1});
  QCoro::Task<bool> task = loader->loadTable(entities(), roomConfig());
  addLocal(888888);
  entities().changeStamps().record(QStringLiteral("room"), Json{{"id", 888888}, {"name", "lokal"}});
  ASSERT_TRUE(await(std::move(task)));

  QList<qint64> expected = first.mid(10) + added;
  expected << pid << 888888;
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(localIds(), expected);
  // 20 - 10 + 650 gives 660 backend rows; the two protected local rows are not part of that count.
  EXPECT_TRUE(logs.contains(QStringLiteral("✅ Reconciled room: +650 neu, -10 entfernt (660 remote) in ")));
  const QStringList chunks = byIdRequests();
  // 650 missing ids go out in chunks of 300, 300 and 50, starting at indexes 0, 300 and 600.
  ASSERT_EQ(chunks.size(), 3);
  EXPECT_TRUE(chunks[0].contains(QStringLiteral("(%1,").arg(added[0])));
  EXPECT_TRUE(chunks[1].contains(QStringLiteral("(%1,").arg(added[300])));
  EXPECT_TRUE(chunks[2].contains(QStringLiteral("(%1,").arg(added[600])));
  EXPECT_TRUE(chunks[2].endsWith(QStringLiteral(",%1)").arg(added[649])));
  const_cast<QSet<qint64>&>(entities().placeholderIds()).remove(pid);
}

TEST_F(ReconcileTest, CountsLeaveReconciledTablesOutOnlyWhenAsked) {
  addRooms(2);
  EXPECT_EQ(await(loader->countRemoteRows(entities())).value(QStringLiteral("room")), 2);
  // Checks for the key because value() would also give 0 for a table that was left out.
  EXPECT_FALSE(await(loader->countRemoteRows(entities(), false)).contains(QStringLiteral("room")));
  EXPECT_EQ(await(RemoteTableLoader::remoteCountQuery(client, std::nullopt, QStringLiteral("room"), std::nullopt,
                                                      std::chrono::milliseconds(5000))),
            2);
}

}  // namespace
}  // namespace tolvane
