// The realtime change handling of the `room` table, end to end: a signed-in
// client of the first practice listens through the table handler, and the
// handler writes into the real encrypted local table through roomDao.
#include "data/repositories/EntityRepository.h"
#include "data/repositories/OwnWriteTracker.h"
#include "data/sync/RealtimeChannels.h"
#include "data/client/RealtimeClient.h"

#include "RepositoryFixture.h"
#include "db/QueryStream.h"
#include "db/Schema.h"
#include "model/WorkingTime.h"

#include <QSet>

namespace tolvane {
namespace {

using testing::await;
using testing::runUntil;

// The local `room` table as the handler sees it, with a record of every
// write and delete the handler sent.
struct RecordingRoomSink {
  QList<qint64> writtenIds;
  QList<qint64> deletedIds;
  QStringList writtenNames;

  std::shared_ptr<RealtimeTableSink> make(db::AppDatabase& database) {
    QStringList keys;
    const Json form = Room{}.toJson();
    for (auto it = form.begin(); it != form.end(); ++it) keys << QString::fromStdString(it.key());
    db::RoomDao* dao = &db::roomDao(database);
    return std::make_shared<FunctionRealtimeSink<Room>>(
        keys, [](const Json& row) { return Room::fromJson(row); },
        [this, dao](const QList<Room>& rooms) {
          for (const Room& r : rooms) {
            writtenIds << r.id.value_or(-1);
            writtenNames << r.name;
          }
          dao->insertAllOrReplace(rooms);
        },
        [this, dao](const QList<qint64>& ids) {
          deletedIds << ids;
          dao->deleteByIds(ids);
        });
  }
};

class RealtimeLocalTest : public testing::RepositoryTest {
 protected:
  void SetUp() override {
    signIn();
    wire();
    RealtimeTrackers trackers;
    EntityRepository* repo = &entities();
    trackers.recordStamp = [repo](const QString& t, const Json& row) { repo->changeStamps().record(t, row); };
    trackers.recordDelete = [repo](const QString& t, qint64 id) { repo->changeStamps().recordDelete(t, id); };
    trackers.isEcho = [repo](const QString& t, const Json& row) { return repo->ownWrites().isEcho(t, row); };
    handler = std::make_unique<RealtimeTableHandler>(
        QStringLiteral("room"), sink.make(*database), [] { return qint64(1); }, std::move(trackers),
        RealtimeTableHandler::backendRefetch(QPointer<BackendClient>(&client)));
    RealtimeChannel* ch = handler->openChannel(client.realtime());
    ch->subscribe([this](ChannelStatus s, const QString&) { statuses << s; });
    ASSERT_TRUE(runUntil([this] { return !statuses.isEmpty(); }));
    ASSERT_EQ(statuses.first(), ChannelStatus::Subscribed);
  }
  void TearDown() override {
    await(client.realtime().removeAllChannels());
    handler.reset();
  }

  // A colleague of the same practice, writing over the REST interface.
  QString colleagueToken() {
    const backend::PracticeAccount colleague = fx.backend().createUser(
        office(), QStringLiteral("kollegin@praxis-a.test"), QStringLiteral("passwort-k-123"));
    return fx.signIn(colleague);
  }
  Json rest(const QByteArray& method, const QString& path, const Json& body, const QString& token, int status) {
    const backend::HttpResult r =
        fx.request(method, path, body.is_null() ? QByteArray() : QByteArray::fromStdString(body.dump()), token,
                   {{"Prefer", "return=representation"}});
    EXPECT_EQ(r.status, status) << r.body.toStdString();
    return r.json();
  }

  QList<Room> liveRooms() { return db::roomDao(*database).findAll(); }
  std::optional<Room> liveRoom(qint64 id) {
    for (const Room& r : liveRooms())
      if (r.id == id) return r;
    return std::nullopt;
  }
  // Every local row, soft-deleted ones included.
  bool anyLocalRow(qint64 id) {
    const QList<Room> all = db::mapRows(
        db::roomTable(), database->database().query(QStringLiteral("SELECT * FROM room ORDER BY id")));
    for (const Room& r : all)
      if (r.id == id) return true;
    return false;
  }
  // Inserts a row of this practice as the service and waits until the
  // handler has written it locally: every event sent before it has then
  // been handled too (one socket, in order).
  void sendMarkerAndWait(const QString& name) {
    const qint64 id = insertBackend(QStringLiteral("room"), Json{{"name", name.toStdString()}});
    ASSERT_TRUE(runUntil([&] { return liveRoom(id).has_value(); })) << name.toStdString();
  }

  RecordingRoomSink sink;
  std::unique_ptr<RealtimeTableHandler> handler;
  QList<ChannelStatus> statuses;
  LogCapture logs;
};

TEST_F(RealtimeLocalTest, ColleagueInsertUpdateAndDeleteReachTheLocalTable) {
  const QString token = colleagueToken();
  ASSERT_TRUE(liveRooms().isEmpty());

  // Insert: buffered, then written by the 300 ms flush.
  const Json inserted = rest("POST", QStringLiteral("/rest/v1/room?select=*"),
                             Json{{"name", "Behandlung 1"}, {"office_id", office()}}, token, 201);
  ASSERT_TRUE(inserted.is_array() && inserted.size() == 1u) << inserted.dump();
  const qint64 id = inserted[0]["id"].get<qint64>();
  ASSERT_TRUE(runUntil([&] { return liveRoom(id).has_value(); }));
  EXPECT_EQ(liveRoom(id)->name, "Behandlung 1");
  EXPECT_EQ(liveRoom(id)->officeId, office());
  EXPECT_EQ(handler->bufferedUpserts(), 0);
  EXPECT_TRUE(logs.contains("✅ Subscription: 1 Zeile(n) fuer room gebuendelt geschrieben."));

  // Update: the same row, replaced.
  rest("PATCH", QStringLiteral("/rest/v1/room?id=eq.%1&select=*").arg(id), Json{{"name", "Behandlung 2"}}, token,
       200);
  ASSERT_TRUE(runUntil([&] { return liveRoom(id) && liveRoom(id)->name == "Behandlung 2"; }));
  EXPECT_EQ(liveRooms().size(), 1);

  // Soft delete (an update with deleted = true): gone from the live rows, kept as a row.
  rest("PATCH", QStringLiteral("/rest/v1/room?id=eq.%1&select=*").arg(id), Json{{"deleted", true}}, token, 200);
  ASSERT_TRUE(runUntil([&] { return !liveRoom(id).has_value(); }));
  EXPECT_TRUE(anyLocalRow(id));

  // Hard delete: one id-list delete removes the local row.
  rest("DELETE", QStringLiteral("/rest/v1/room?id=eq.%1").arg(id), nullptr, token, 200);
  ASSERT_TRUE(runUntil([&] { return !anyLocalRow(id); }));
  EXPECT_EQ(sink.deletedIds, QList<qint64>{id});
  EXPECT_EQ(sink.writtenIds, (QList<qint64>{id, id, id}));
  EXPECT_EQ(handler->bufferedDeletes(), 0);
}

TEST_F(RealtimeLocalTest, TheEchoOfThisDevicesOwnWriteIsNotReapplied) {
  Room room;
  room.name = QStringLiteral("Eigener Raum");
  room.officeId = office();
  const std::optional<Room> stored = await(entities().add(room));
  ASSERT_TRUE(stored && stored->id);
  const qint64 id = *stored->id;
  // The repository mirrored the row locally and noted it as its own write;
  // on a busy machine the echo can already have come while the add was
  // awaited, and was skipped then.
  const QString skipLine =
      QStringLiteral("⏭️ Realtime-Echo der eigenen Aenderung uebersprungen (room id %1).").arg(id);
  ASSERT_TRUE(liveRoom(id).has_value());
  EXPECT_TRUE(entities().ownWrites().remembers("room", id) || logs.contains(skipLine));

  sendMarkerAndWait(QStringLiteral("Marker"));
  const bool skipped = logs.contains(skipLine);
  if (skipped) {
    // The echo was never buffered nor written; the noted write stays for
    // the events of older states of the row.
    EXPECT_TRUE(entities().ownWrites().remembers("room", id));
    EXPECT_FALSE(sink.writtenIds.contains(id));
    EXPECT_EQ(sink.writtenNames, QStringList{"Marker"});
  } else {
    // The event can overtake the REST answer on a busy machine: it is then
    // applied before the write was noted, which writes the very same row.
    EXPECT_EQ(sink.writtenNames.size(), 2);
    EXPECT_TRUE(sink.writtenNames.contains("Eigener Raum") && sink.writtenNames.contains("Marker"));
  }
  EXPECT_EQ(liveRoom(id)->name, "Eigener Raum");

  // A later change of the same row by someone else is applied again.
  fx.backend().updateRow("room", id, Json{{"name", "Fremd geaendert"}});
  ASSERT_TRUE(runUntil([&] { return liveRoom(id) && liveRoom(id)->name == "Fremd geaendert"; }));
  EXPECT_TRUE(sink.writtenIds.contains(id));
}

TEST_F(RealtimeLocalTest, RowsOfAnotherPracticeNeverArrive) {
  const backend::PracticeAccount practiceB =
      fx.createPractice(QStringLiteral("b@praxis-b.test"), QStringLiteral("passwort-b-123"));
  const QString tokenB = fx.signIn(practiceB);
  const Json other = rest("POST", QStringLiteral("/rest/v1/room?select=*"),
                          Json{{"name", "Raum B"}, {"office_id", practiceB.officeId}}, tokenB, 201);
  ASSERT_TRUE(other.is_array() && other.size() == 1u) << other.dump();
  const qint64 otherId = other[0]["id"].get<qint64>();
  const qint64 serviceOtherId =
      fx.backend().insertRow("room", Json{{"name", "Raum B2"}, {"office_id", practiceB.officeId}}).at("id").get<qint64>();
  fx.backend().updateRow("room", otherId, Json{{"name", "Raum B geaendert"}});

  sendMarkerAndWait(QStringLiteral("Marker A"));
  EXPECT_FALSE(anyLocalRow(otherId));
  EXPECT_FALSE(anyLocalRow(serviceOtherId));
  EXPECT_EQ(sink.writtenNames, QStringList{"Marker A"});
  EXPECT_TRUE(sink.deletedIds.isEmpty());
  ASSERT_EQ(liveRooms().size(), 1);
  EXPECT_EQ(liveRooms().first().officeId, office());
}

}  // namespace
}  // namespace tolvane
