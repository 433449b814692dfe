// Channel back-off and the buffered change handling of one table.
#include "data/sync/RealtimeChannels.h"

#include "core/Log.h"

#include <gtest/gtest.h>

#include "core/tests/EventDrain.h"
#include "core/tests/TaskWait.h"

#include <QElapsedTimer>

namespace tolvane {
namespace {

// The clock is a variable of the test, so minutes pass without waiting. The delay doubles from 2
// s; the sixth step would be 64 s and is held at 60.
TEST(ChannelBackoffTest, DoublesToSixtySecondsAndRestartsAfterAStableMinute) {
  qint64 now = 1'000'000;
  ChannelBackoff backoff([&now] { return now; });
  QList<qint64> delays;
  for (int i = 0; i < 8; ++i) delays << backoff.nextDelay("patient").count() / 1000;
  EXPECT_EQ(delays, (QList<qint64>{2, 4, 8, 16, 32, 60, 60, 60}));
  // Eight failures of "patient" have no effect on "office", which begins at 2 s.
  EXPECT_EQ(backoff.nextDelay("office").count(), 2000);  // per key

  struct Case {
    qint64 upMs;
    qint64 nextSeconds;
  };
  // Up for 59.999 s keeps the count; 60 s or more forgets it.
  for (const Case& c : {Case{59'999, 60}, Case{60'000, 2}, Case{120'000, 2}}) {
    ChannelBackoff b([&now] { return now; });
    // Six failures bring the key to the 60 s limit, so the next delay tells whether the count was
    // kept (60) or forgotten (2).
    for (int i = 0; i < 6; ++i) b.nextDelay("k");
    EXPECT_FALSE(b.markSubscribed("k"));
    now += c.upMs;
    EXPECT_EQ(b.nextDelay("k").count() / 1000, c.nextSeconds) << c.upMs;
    EXPECT_TRUE(b.markSubscribed("k"));  // the second success is a reconnect
  }
  // "patient" stood at eight failures; after the reset its next delay is the first step of 2 s
  // again.
  backoff.reset();
  EXPECT_FALSE(backoff.markSubscribed("patient"));
  EXPECT_EQ(backoff.nextDelay("patient").count(), 2000);
}

// rejoinDelay() answers a server's request to join again. It returns 0 when the channel was joined
// and the last such request lies at least kRejoinAtOnceMs back; otherwise the caller gets a normal
// back-off delay.
TEST(ChannelBackoffTest, TheServersRequestToJoinAgainIsAnsweredAtOnceOncePerTenSeconds) {
  qint64 now = 1'000'000;
  ChannelBackoff backoff([&now] { return now; });
  // Failures before (the database was down): the count stood at 60 s.
  for (int i = 0; i < 6; ++i) backoff.nextDelay("patient");
  backoff.markSubscribed("patient");
  // The clock has not moved since the join, so the channel was not up for a stable minute. The
  // request still clears the six failures, as the attempts of 0 show.
  EXPECT_EQ(backoff.rejoinDelay("patient").count(), 0);
  EXPECT_EQ(backoff.attempts("patient"), 0);
  // Joined again at once and asked again within ten seconds: the back-off
  // takes over, from its start.
  now += 500;
  backoff.markSubscribed("patient");
  EXPECT_EQ(backoff.rejoinDelay("patient").count(), 2000);
  // Ten seconds after the last request: at once again.
  now += ChannelBackoff::kRejoinAtOnceMs;
  backoff.markSubscribed("patient");
  EXPECT_EQ(backoff.rejoinDelay("patient").count(), 0);
  // A channel that was not joined (its join failed) waits as after any failure.
  now += ChannelBackoff::kRejoinAtOnceMs;
  // Enough time has passed for an immediate answer, but there was no markSubscribed() since the
  // last request. That alone turns the delay into the first back-off step.
  EXPECT_EQ(backoff.rejoinDelay("patient").count(), 2000);

  // The wording decides. "join refused" also speaks of joining but reports a failure, so it must
  // go through the back-off.
  EXPECT_TRUE(isRejoinRequest("Changes may have been missed: join again"));
  for (const char* other : {"connection closed", "join refused", "channel error", ""})
    EXPECT_FALSE(isRejoinRequest(other)) << other;
}

// A table whose entity is the row's id and name; "bad" names fail to convert.
struct Item {
  qint64 id;
  QString name;
};

// Stands in for a database table and records what the handler writes and deletes. The sink's
// functions point back to this object, so it has to outlive the handler that uses them.
struct FakeTable {
  // One inner list per write call, which lets a test tell one batch of two rows from two batches
  // of one.
  QList<QList<Item>> writes;
  QList<QList<qint64>> deletes;
  // How many of the coming write calls throw before writing works again.
  int failWrites = 0;
  std::shared_ptr<RealtimeTableSink> sink() {
    // The column list names what a complete row must carry. "note" is listed although Item does
    // not keep it, so a row without that key counts as incomplete even though it could be
    // converted.
    return std::make_shared<FunctionRealtimeSink<Item>>(
        QStringList{"id", "name", "note"},
        [](const Json& channelRow) {
          const QString name = QString::fromStdString(channelRow.value("name", std::string()));
          if (name == QLatin1String("bad")) throw std::runtime_error("cannot read row");
          return Item{channelRow["id"].get<qint64>(), name};
        },
        [this](const QList<Item>& items) {
          if (failWrites > 0) {
            // The exception leaves before anything is recorded, so a failed batch does not show up
            // in writes.
            --failWrites;
            throw std::runtime_error("disk full");
          }
          writes << items;
        },
        [this](const QList<qint64>& ids) { deletes << ids; });
  }
  // Flattens the batches into "id:name" texts in the order of writing; where the batches matter,
  // tests look at writes itself.
  QStringList writtenNames() const {
    QStringList out;
    for (const auto& w : writes)
      for (const Item& i : w) out << QString::number(i.id) + ":" + i.name;
    return out;
  }
};

RealtimeChange realtimeChange(const char* type, const Json& record, const Json& old = Json::object()) {
  RealtimeChange c;
  c.table = "item";
  c.type = type;
  c.record = record;
  c.oldRecord = old;
  return c;
}

// The note is null but its key is present, so the row is complete and causes no reload.
Json channelRow(qint64 id, const char* name) { return Json{{"id", id}, {"name", name}, {"note", nullptr}}; }

class TableHandlerTest : public ::testing::Test {
 protected:
  FakeTable table;
  // Stands for the current sign-in. The handler gets a function that reads this field, so a test
  // can raise it between an event and the flush.
  qint64 generation = 1;
  LogCapture logs;
  // Trackers and refetch are empty by default, so a test passes just the hooks it is about.
  std::unique_ptr<RealtimeTableHandler> make(RealtimeTrackers trackers = {},
                                             RealtimeTableHandler::Refetch refetch = {}) {
    return std::make_unique<RealtimeTableHandler>("item", table.sink(), [this] { return generation; },
                                                  std::move(trackers), std::move(refetch));
  }
};

// Id 1 is updated twice and keeps "second". Id 2 is updated and then deleted, which leaves the
// deletion. Id 3 is deleted and then inserted, which leaves the row. The result is two written
// rows and one deletion.
TEST_F(TableHandlerTest, TheNewestEventPerIdWins) {
  auto h = make();
  h->onRealtimeEvent(realtimeChange("UPDATE", channelRow(1, "first")));
  h->onRealtimeEvent(realtimeChange("UPDATE", channelRow(1, "second")));
  h->onRealtimeEvent(realtimeChange("UPDATE", channelRow(2, "gone")));
  h->onRealtimeEvent(realtimeChange("DELETE", Json::object(), Json{{"id", 2}}));
  h->onRealtimeEvent(realtimeChange("DELETE", Json::object(), Json{{"id", 3}}));
  h->onRealtimeEvent(realtimeChange("INSERT", channelRow(3, "back")));
  testing::await(h->flush());
  EXPECT_EQ(table.writtenNames(), (QStringList{"1:second", "3:back"}));
  ASSERT_EQ(table.deletes.size(), 1);
  EXPECT_EQ(table.deletes[0], QList<qint64>{2});
  EXPECT_TRUE(logs.contains("✅ Subscription: 2 Zeile(n) fuer item gebuendelt geschrieben."));
  EXPECT_EQ(h->bufferedUpserts() + h->bufferedDeletes(), 0);
}

TEST_F(TableHandlerTest, IgnoredEventsAndEchoes) {
  int echoes = 1;
  QStringList stamps;
  RealtimeTrackers trackers;
  trackers.recordStamp = [&](const QString& t, const Json& r) { stamps << t + ":" + QString::number(r["id"].get<qint64>()); };
  trackers.recordDelete = [&](const QString& t, qint64 id) { stamps << t + ":-" + QString::number(id); };
  // Answers true once for id 5. The counter is touched only when the id matches, so the events
  // before it cannot use up the echo.
  trackers.isEcho = [&](const QString&, const Json& r) { return r["id"] == 5 && echoes-- > 0; };
  auto h = make(trackers);
  // Four events that cannot be applied: a DELETE with no id, one whose id is text, an UPDATE with
  // an empty record and an INSERT without an id. They must leave neither a buffered entry nor a
  // stamp.
  h->onRealtimeEvent(realtimeChange("DELETE", Json::object(), Json::object()));
  h->onRealtimeEvent(realtimeChange("DELETE", Json::object(), Json{{"id", "x"}}));
  h->onRealtimeEvent(realtimeChange("UPDATE", Json::object()));
  h->onRealtimeEvent(realtimeChange("INSERT", Json{{"name", "no id"}}));
  h->onRealtimeEvent(realtimeChange("UPDATE", channelRow(5, "echo")));
  EXPECT_EQ(h->bufferedUpserts() + h->bufferedDeletes(), 0);
  EXPECT_TRUE(logs.contains("ℹ️ Subscription: DELETE für item ohne id im Payload — ignoriert."));
  EXPECT_TRUE(logs.contains("ℹ️ Subscription: UPDATE für item ohne lesbare Zeile (RLS-gefiltert) — ignoriert."));
  EXPECT_TRUE(logs.contains("⏭️ Realtime-Echo der eigenen Aenderung uebersprungen (item id 5)."));
  // The echo is skipped once; the same event again is applied.
  h->onRealtimeEvent(realtimeChange("UPDATE", channelRow(5, "echo")));
  testing::await(h->flush());
  EXPECT_EQ(table.writtenNames(), QStringList{"5:echo"});
  // Both events with id 5 leave a stamp, also the one skipped as an echo. The ignored deletions
  // left none.
  EXPECT_EQ(stamps, (QStringList{"item:5", "item:5"}));
}

TEST_F(TableHandlerTest, IncompleteRowsAreReadAgainUntilColumnsAreKnownAbsent) {
  int refetches = 0;
  // Takes its arguments by value, because a coroutine can continue after references to the
  // caller's temporaries have ended.
  auto refetch = [&](QString, QList<qint64> ids) -> QCoro::Task<Json> {
    ++refetches;
    Json rows = Json::array();
    for (qint64 id : ids) rows.push_back(Json{{"id", id}, {"name", "full"}});  // the backend has no "note"
    co_return rows;
  };
  auto h = make({}, refetch);
  // Row 1 lacks the "note" key and row 2 has all columns but a name that fails to convert. Both
  // are read again in a single request, and as the reloaded rows have no "note" either, the column
  // is remembered as absent.
  h->onRealtimeEvent(realtimeChange("UPDATE", Json{{"id", 1}, {"name", "partial"}}));
  h->onRealtimeEvent(realtimeChange("UPDATE", Json{{"id", 2}, {"name", "bad"}, {"note", 1}}));
  testing::await(h->flush());
  EXPECT_EQ(refetches, 1);
  EXPECT_EQ(table.writtenNames(), (QStringList{"1:full", "2:full"}));
  EXPECT_TRUE(h->absentColumns().contains("note"));
  EXPECT_TRUE(logs.contains("🔁 Subscription: 2 Zeile(n) fuer item unvollstaendig — nachgeladen."));
  // Once learned as absent, the column no longer causes a reload.
  h->onRealtimeEvent(realtimeChange("UPDATE", Json{{"id", 3}, {"name", "lean"}}));
  testing::await(h->flush());
  EXPECT_EQ(refetches, 1);
  EXPECT_EQ(table.writtenNames().last(), "3:lean");
}

TEST_F(TableHandlerTest, EventsOfAnEarlierSignInAreNeverWritten) {
  auto h = make();
  h->onRealtimeEvent(realtimeChange("UPDATE", channelRow(1, "old session")));
  // The event was buffered under generation 1. The flush finds generation 2 and must drop the row
  // from the buffer, not keep it for a later flush.
  generation = 2;
  testing::await(h->flush());
  EXPECT_TRUE(table.writes.isEmpty());
  EXPECT_EQ(h->bufferedUpserts(), 0);
  h->onRealtimeEvent(realtimeChange("UPDATE", channelRow(2, "new session")));
  testing::await(h->flush());
  EXPECT_EQ(table.writtenNames(), QStringList{"2:new session"});
}

TEST_F(TableHandlerTest, ThreeFailedFlushesDiscardTheSnapshot) {
  // Matches the number of attempts the handler makes: the third failure discards the buffer, and
  // the write after that succeeds again.
  table.failWrites = 3;
  auto h = make();
  h->onRealtimeEvent(realtimeChange("UPDATE", channelRow(1, "a")));
  h->onRealtimeEvent(realtimeChange("DELETE", Json::object(), Json{{"id", 9}}));
  // A failed write does not come out of flush() as an exception; it is logged and counted. The
  // pending deletion of id 9 is discarded together with the row.
  for (int i = 0; i < 3; ++i) testing::await(h->flush());
  EXPECT_TRUE(logs.contains("❌ Failed to flush realtime buffer for item: disk full"));
  EXPECT_TRUE(logs.contains("⚠️ Realtime-Puffer fuer item nach 3 Versuchen verworfen (1 Loeschungen, 1 Zeilen)."));
  EXPECT_EQ(h->bufferedUpserts() + h->bufferedDeletes(), 0);
  // New events buffer and write normally.
  h->onRealtimeEvent(realtimeChange("UPDATE", channelRow(2, "b")));
  testing::await(h->flush());
  EXPECT_EQ(table.writtenNames(), QStringList{"2:b"});
}

TEST_F(TableHandlerTest, TheTimerFlushesAfterThreeHundredMilliseconds) {
  auto h = make();
  h->onRealtimeEvent(realtimeChange("UPDATE", channelRow(1, "timed")));
  // No flush() is called here. The event loop has to run for the handler to write by itself; the
  // poll ends it as soon as a write appears, and the five-second limit turns a missing write into
  // a failed comparison.
  QEventLoop loop;
  QTimer::singleShot(5000, &loop, &QEventLoop::quit);
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (!table.writes.isEmpty()) loop.quit();
  });
  poll.start(10);
  loop.exec();
  EXPECT_EQ(table.writtenNames(), QStringList{"1:timed"});
}

TEST_F(TableHandlerTest, AChangeAfterQuietIsWrittenAtOnceAndTheChangesRightAfterItTogetherLater) {
  auto h = make();
  h->onRealtimeEvent(realtimeChange("UPDATE", channelRow(1, "alone")));
  testing::drainPostedEvents();  // no waiting for the delay
  EXPECT_EQ(table.writtenNames(), QStringList{"1:alone"});
  // Started right after the first write, to tell below whether the waiting time could already be
  // over.
  QElapsedTimer clock;
  clock.start();
  h->onRealtimeEvent(realtimeChange("UPDATE", channelRow(2, "burst")));
  testing::drainPostedEvents();
  h->onRealtimeEvent(realtimeChange("UPDATE", channelRow(3, "burst")));
  testing::drainPostedEvents();
  // If the delay has already passed, the burst may rightly have been written, and the check for a
  // single batch would say nothing.
  if (clock.elapsed() >= RealtimeTableHandler::kFlushDelay.count()) GTEST_SKIP() << "the machine is too slow";
  EXPECT_EQ(table.writes.size(), 1) << "a burst right after a write waits";
  QEventLoop loop;
  QTimer::singleShot(5000, &loop, &QEventLoop::quit);
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (table.writes.size() > 1) loop.quit();
  });
  poll.start(10);
  loop.exec();
  // Changes 2 and 3 arrived separately but make up one further batch, so there are two batches for
  // three rows.
  ASSERT_EQ(table.writes.size(), 2) << "the burst is written together";
  EXPECT_EQ(table.writtenNames(), (QStringList{"1:alone", "2:burst", "3:burst"}));
}

}  // namespace
}  // namespace tolvane
