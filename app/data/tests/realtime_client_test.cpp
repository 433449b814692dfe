// The realtime client and the channel manager against the local backend.
#include "data/client/BackendClient.h"
#include "data/sync/RealtimeChannels.h"
#include "data/client/RealtimeClient.h"

#include "core/Log.h"
#include "realtime/Realtime.h"
#include "server/LocalBackendFixture.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <gtest/gtest.h>

#include "core/tests/TaskWait.h"

namespace tolvane {
namespace {

// Runs the event loop until the condition holds or the limit is reached, and returns whether it
// held. The generous default leaves room for network traffic and retries.
template <class F>
bool waitForClient(F done, int limitMs = 15000) {
  return tolvane::testing::waitUntil(std::move(done), limitMs);
}

// Gives late messages 100 ms to arrive. The tests call it before checking that nothing more came,
// since such a check made at once would pass too easily.
void settleClient() {
  QEventLoop loop;
  QTimer::singleShot(100, &loop, &QEventLoop::quit);
  loop.exec();
}

// Records the changes and status reports of a channel in order of arrival, so tests can check both
// their content and their number.
struct Subscriber {
  QList<RealtimeChange> changes;
  QList<ChannelStatus> statuses;
  RealtimeChannel* open(RealtimeClient& rt, const QString& table, const QString& filter = {}) {
    RealtimeChannel* ch = rt.channel("public:" + table);
    // The change handler is registered before subscribe(), so that a change arriving right after
    // the join finds it in place.
    ch->onPostgresChanges(ChangeFilter{"*", "public", table, filter},
                          [this](const RealtimeChange& c) { changes << c; });
    ch->subscribe([this](ChannelStatus s, const QString&) { statuses << s; });
    return ch;
  }
};

// Two clients signed in to two different practices on one local backend: a as the backend's admin,
// b as the account of a second practice.
class RealtimeClientTest : public ::testing::Test {
 protected:
  RealtimeClientTest()
      : a(settings()), b(settings()), practiceB(fx.createPractice("b@praxis-b.test", "passwort-b-123")) {
    // Both sign-ins are awaited here, so a test body begins with two valid sessions.
    testing::await(a.auth().signInWithPassword(fx.admin().email, fx.admin().password));
    testing::await(b.auth().signInWithPassword(practiceB.email, practiceB.password));
  }
  BackendSettings settings() const {
    return BackendSettings{QUrl(fx.baseUrl()), fx.anonKey(), std::chrono::milliseconds(30000)};
  }
  // Has to stay ahead of the other members: they are initialised in order of declaration, and both
  // clients and the second practice are built from the running backend.
  backend::LocalBackendFixture fx;
  BackendClient a;
  BackendClient b;
  backend::PracticeAccount practiceB;
};

TEST_F(RealtimeClientTest, EachPracticeReceivesOnlyItsOwnChangesWithFullRecords) {
  Subscriber subA, subB;
  subA.open(a.realtime(), "patient");
  subB.open(b.realtime(), "patient");
  // Rows are written only after both channels have reported a status; a change made before the
  // join would not be delivered.
  ASSERT_TRUE(waitForClient([&] { return subA.statuses.size() == 1 && subB.statuses.size() == 1; }));
  EXPECT_EQ(subA.statuses.first(), ChannelStatus::Subscribed);
  EXPECT_TRUE(a.realtime().isConnected());

  // The rows returned by insert and update are kept, so that the records from the channel can be
  // compared with them in full and not just by id.
  const Json inserted = testing::await(
      a.from("patient").insert(Json{{"last_name", "Alpha"}, {"visits", 1}}).select().single().execute());
  const qint64 id = inserted["id"].get<qint64>();
  const Json updated =
      testing::await(a.from("patient").update(Json{{"visits", 2}}).eq("id", id).select().single().execute());
  testing::await(a.from("patient").remove().eq("id", id).execute());
  testing::await(b.from("patient").insert(Json{{"last_name", "Beta"}}).execute());

  ASSERT_TRUE(waitForClient([&] { return subA.changes.size() == 3 && subB.changes.size() == 1; }));
  EXPECT_EQ(subA.changes[0].type, "INSERT");
  EXPECT_EQ(subA.changes[0].record, inserted);
  EXPECT_EQ(subA.changes[1].type, "UPDATE");
  EXPECT_EQ(subA.changes[1].record, updated);
  EXPECT_EQ(subA.changes[1].record["updated_at"], updated["updated_at"]);
  EXPECT_EQ(subA.changes[2].type, "DELETE");
  EXPECT_EQ(subA.changes[2].oldRecord["id"], id);
  EXPECT_EQ(subB.changes[0].record["last_name"], "Beta");
  // The wait above ends as soon as the expected numbers are reached. Waiting a little longer shows
  // that neither practice also receives the other's rows.
  settleClient();
  EXPECT_EQ(subA.changes.size(), 3);
  EXPECT_EQ(subB.changes.size(), 1);
}

TEST_F(RealtimeClientTest, FilteredChannelAndRemoval) {
  Subscriber sub;
  // Asks the server for rows of this office alone, in the form "column=eq.value".
  RealtimeChannel* ch =
      sub.open(a.realtime(), "office_form_qr_session", QStringLiteral("office_id=eq.%1").arg(fx.officeId()));
  Subscriber bad;
  // A table that does not exist makes this channel report an error, while the other channel on the
  // same client still joins.
  bad.open(a.realtime(), "no_such_table");
  ASSERT_TRUE(waitForClient([&] { return sub.statuses.size() == 1 && bad.statuses.size() == 1; }));
  EXPECT_EQ(sub.statuses.first(), ChannelStatus::Subscribed);
  EXPECT_EQ(bad.statuses.first(), ChannelStatus::ChannelError);

  const Json qr = fx.backend().insertRow("office_form_qr_session", Json{{"office_id", fx.officeId()}, {"token", "t"}});
  // This row belongs to the other office and must be filtered out. It is written second, so the
  // count at the end of the test is what shows that it did not arrive.
  fx.backend().insertRow("office_form_qr_session", Json{{"office_id", practiceB.officeId}, {"token", "u"}});
  ASSERT_TRUE(waitForClient([&] { return sub.changes.size() == 1; }));
  EXPECT_EQ(sub.changes[0].record["token"], "t");

  testing::await(a.realtime().removeAllChannels());
  EXPECT_TRUE(a.realtime().channels().isEmpty());
  // The client's list is empty at once after the removal, but the server learns of it by message,
  // hence the wait. With no channel left the connection is closed as well.
  ASSERT_TRUE(waitForClient([&] { return fx.backend().realtimeJoinedTopics().isEmpty(); }));
  EXPECT_FALSE(a.realtime().isConnected());
  Q_UNUSED(ch);
  // The removed channel reports nothing more.
  fx.backend().updateRow("office_form_qr_session", qr["id"].get<qint64>(), Json{{"token", "v"}});
  settleClient();
  EXPECT_EQ(sub.changes.size(), 1);
  EXPECT_EQ(sub.statuses.size(), 1);
}

TEST_F(RealtimeClientTest, DroppedSocketRejoinsWithTheBackoff) {
  LogCapture logs;
  QStringList reconnected;
  // The hook is global and refers to a local list, so it is cleared at the end of the test.
  setRealtimeReconnectHook([&](const QString& key) { reconnected << key; });
  QList<RealtimeChange> changes;
  RealtimeChannelManager manager([this] { return &a.realtime(); }, [this] { return a.auth().hasSession(); });
  // Shortens the real waiting time only; the log messages keep the unscaled seconds, which is why
  // the checks below look for 2s and 4s.
  manager.setDelayScale(0.01);  // 2 s → 20 ms
  // Sets up the channel but does not subscribe it, unlike Subscriber::open(). That step is left to
  // the manager, which needs the status reports for its retries.
  auto factory = [&](RealtimeClient& rt) {
    RealtimeChannel* ch = rt.channel("public:patient");
    ch->onPostgresChanges(ChangeFilter{"*", "public", "patient", {}}, [&](const RealtimeChange& c) { changes << c; });
    return ch;
  };
  manager.subscribe("patient", factory);
  ASSERT_TRUE(waitForClient([&] { return manager.channel("patient") &&
                                     manager.channel("patient")->state() == ChannelState::Joined; }));
  // The first join is not a reconnect, so the hook stays silent.
  EXPECT_TRUE(reconnected.isEmpty());

  // First drop: back in 2 s (scaled), the reconnect hook fires.
  ASSERT_EQ(fx.backend().dropRealtimeConnections(), 1);
  ASSERT_TRUE(waitForClient([&] { return reconnected.size() == 1; }));
  EXPECT_TRUE(logs.contains("📡 Kanal patient abgerissen (CHANNEL_ERROR: connection closed) — neuer Versuch in 2s."));
  EXPECT_TRUE(logs.contains("📡 Kanal patient wieder verbunden."));
  // One topic, not two: the rejoin has replaced the dropped channel and not added another beside
  // it.
  EXPECT_EQ(fx.backend().realtimeJoinedTopics(), QStringList{"realtime:public:patient"});

  // Second drop soon after: the wait doubles. A forced channel error counts the same.
  ASSERT_EQ(fx.backend().forceRealtimeChannelError("realtime:public:patient"), 1);
  ASSERT_TRUE(waitForClient([&] { return reconnected.size() == 2; }));
  EXPECT_TRUE(logs.contains("neuer Versuch in 4s."));
  // The channel was up for far less than a minute between the two failures, so the first one still
  // counts.
  EXPECT_EQ(manager.backoff().attempts("patient"), 2);

  // Still receiving after the rejoin.
  testing::await(a.from("patient").insert(Json{{"last_name", "After"}}).execute());
  ASSERT_TRUE(waitForClient([&] { return changes.size() == 1; }));
  EXPECT_EQ(changes[0].record["last_name"], "After");

  // Without a session no retry is made. The server ends the session's
  // channel at the sign-out; a drop (if the socket is still open) changes nothing.
  testing::await(a.auth().signOut());
  fx.backend().dropRealtimeConnections();
  ASSERT_TRUE(waitForClient([&] { return logs.contains("📡 Kanal patient: kein Neuversuch ohne Anmeldung."); }));
  // Still two: after the sign-out the channel went down, but no further reconnect followed.
  EXPECT_EQ(reconnected.size(), 2);
  testing::await(manager.removeAll());
  setRealtimeReconnectHook({});
}

TEST_F(RealtimeClientTest, AHealthyServersRequestToJoinAgainRejoinsAtOnceAndALongWaitIsTold) {
  LogCapture logs;
  QStringList reconnected;
  setRealtimeReconnectHook([&](const QString& key) { reconnected << key; });
  RealtimeChannelManager manager([this] { return &a.realtime(); }, [this] { return a.auth().hasSession(); });
  QList<bool> waiting;
  QObject::connect(&manager, &RealtimeChannelManager::waitingLongChanged, [&](bool w) { waiting << w; });
  auto factory = [&](RealtimeClient& rt) {
    RealtimeChannel* ch = rt.channel("public:patient");
    ch->onPostgresChanges(ChangeFilter{"*", "public", "patient", {}}, [](const RealtimeChange&) {});
    return ch;
  };
  // channel() is checked before its state is read, because there may be no channel for the key at
  // that moment.
  auto joined = [&] { return manager.channel("patient") && manager.channel("patient")->state() == ChannelState::Joined; };
  manager.subscribe("patient", factory);
  ASSERT_TRUE(waitForClient(joined));

  // Three failures in a row (the server's database went away): the third
  // retry waits 8 s, which the manager tells.
  manager.setDelayScale(0.01);
  // Each round waits until the channel is joined again before the next error is forced, so the
  // three errors give delays of 2, 4 and 8 s and do not merge into one.
  for (int i = 1; i <= 3; ++i) {
    ASSERT_EQ(fx.backend().forceRealtimeChannelError("realtime:public:patient"), 1);
    ASSERT_TRUE(waitForClient([&] { return reconnected.size() == i; }));
    ASSERT_TRUE(waitForClient(joined));
  }
  EXPECT_TRUE(logs.contains("neuer Versuch in 8s."));
  // One true and one false in three rounds: the waits of 2 s and 4 s were not announced, the wait
  // of 8 s was, and the rejoin took it back.
  EXPECT_EQ(waiting, (QList<bool>{true, false}));

  // The database is back and the server asks to join again: no wait at all
  // (unscaled, a wait would outlast the check), and the delta load follows
  // through the reconnect hook.
  manager.setDelayScale(1.0);
  fx.backend().askRealtimeToJoinAgain();
  ASSERT_TRUE(waitForClient([&] { return reconnected.size() == 4; }));
  EXPECT_TRUE(logs.contains("📡 Kanal patient abgerissen (CHANNEL_ERROR: Changes may have been missed: join again) — "
                            "neuer Versuch in 0s."));
  // The request cleared the three earlier failures, so a later failure would begin at the first
  // delay again.
  EXPECT_EQ(manager.backoff().attempts("patient"), 0);
  EXPECT_EQ(waiting, (QList<bool>{true, false}));
  testing::await(manager.removeAll());
  setRealtimeReconnectHook({});
}

TEST_F(RealtimeClientTest, IntegerTextIsConvertedByColumnTypes) {
  // The id arrives as text in old_record and becomes the number 42 because its column type is
  // int8. The conversion therefore covers the old record as well as the new one.
  const RealtimeChange c = RealtimeChange::fromPayload(Json::parse(R"({
    "schema":"public","table":"patient","type":"DELETE","commit_timestamp":"2026-01-01T00:00:00Z",
    "record":{},"old_record":{"id":"42"},"columns":[{"name":"id","type":"int8"}],"errors":null})"));
  EXPECT_EQ(c.oldRecord["id"], 42);
  const RealtimeChange u = RealtimeChange::fromPayload(Json::parse(R"({
    "type":"UPDATE","record":{"id":"7","count":"3","name":"12"},
    "columns":[{"name":"id","type":"int8"},{"name":"count","type":"int4"},{"name":"name","type":"text"}]})"));
  EXPECT_EQ(u.record["id"], 7);
  EXPECT_EQ(u.record["count"], 3);
  // "12" looks like a number but its column type is text, so it must remain a string.
  EXPECT_EQ(u.record["name"], "12");
}

}  // namespace
}  // namespace tolvane
