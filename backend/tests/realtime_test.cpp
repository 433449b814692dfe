// The realtime service of the local backend, spoken to with a bare WebSocket.
#include "backend_fixture.h"
#include "realtime/Realtime.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QWebSocket>

#include <deque>

using namespace tolvane;
using namespace tolvane::backend;
using tolvane::backend::testing::BackendTest;
using tolvane::backend::testing::binding;
using tolvane::backend::testing::str;
using tolvane::backend::testing::waitUntil;
using tolvane::backend::testing::Ws;

namespace {

// Gives the tests their socket addresses and a PATCH that returns the stored row. The backend, the
// signed-in practice's token and the add and send helpers come from the base class, so a row
// written over REST and a socket opened here meet in the same backend.
class RealtimeTest : public BackendTest {
 protected:
  // The socket address carries just the anon key. A user's token goes with each join instead, so
  // one socket could hold channels of different callers.
  QString url() const {
    QString u = fx.baseUrl();
    u.replace("http://", "ws://");
    return u + "/realtime/v1/websocket?apikey=" + fx.anonKey() + "&vsn=1.0.0";
  }
  // Works by replacing the exact text "&vsn=1.0.0" that url() ends with: "2.0.0" gives
  // "&vsn=2.0.0" and an empty version removes the parameter. If url() wrote its version
  // differently, nothing would be replaced and the version tests would speak 1.0.0 unnoticed.
  QString urlOfVersion(const QString& vsn) const {
    QString u = url();
    return u.replace("&vsn=1.0.0", vsn.isEmpty() ? QString() : "&vsn=" + vsn);
  }
  // The id filter leaves one row, and select=* returns it whole, so the result can be compared
  // with the record of the change message.
  Json patch(const QString& table, qint64 id, const Json& fields, const QString& tok) {
    return send("PATCH", QStringLiteral("/rest/v1/%1?id=eq.%2&select=*").arg(table).arg(id), fields, tok).json()[0];
  }
};

TEST_F(RealtimeTest, JoinRepliesWithBindingIdsInOrderThenSubscribed) {
  Ws ws(url());
  // Three bindings that differ in table, event and filter, so that a reply in another order would
  // show in the checks below.
  const Json reply = ws.join("realtime:public:patient",
                             Json::array({binding("patient"), binding("patient", "DELETE"),
                                          binding("office_form_qr_session", "*", "office_id=eq.5")}),
                             token, "1");
  ASSERT_EQ(reply["payload"]["status"], "ok") << reply.dump();
  const Json pc = reply["payload"]["response"]["postgres_changes"];
  ASSERT_EQ(pc.size(), 3u);
  EXPECT_EQ(pc[0]["table"], "patient");
  EXPECT_EQ(pc[1]["event"], "DELETE");
  EXPECT_EQ(pc[2]["filter"], "office_id=eq.5");
  // Later change messages name bindings by these ids alone, so a client has to be able to pair
  // them with its own list by position.
  EXPECT_LT(pc[0]["id"].get<qint64>(), pc[1]["id"].get<qint64>());
  EXPECT_LT(pc[1]["id"].get<qint64>(), pc[2]["id"].get<qint64>());
  const Json sys = ws.nextEvent("system");
  EXPECT_EQ(sys["payload"]["message"], "Subscribed to PostgreSQL");
  EXPECT_EQ(sys["payload"]["status"], "ok");

  // Heartbeats are answered.
  ws.send(Json{{"topic", "phoenix"}, {"event", "heartbeat"}, {"payload", Json::object()}, {"ref", "2"}});
  // Matched by ref, because other messages may stand between a request and its reply.
  EXPECT_EQ(ws.next([](const Json& m) { return str(m, "ref") == "2"; })["payload"]["status"], "ok");
}

// Every case spoils one thing: an unknown table, an unknown event kind, a schema other than
// public, a filter operator that is not taken, and a malformed token. All run on one socket and
// one topic, so a refused join must also leave the socket able to answer the next.
TEST_F(RealtimeTest, RefusedJoins) {
  Ws ws(url());
  struct Case {
    Json bindings;
    QString token;
  };
  for (const Case& c : {Case{Json::array({binding("no_such_table")}), token},
                        Case{Json::array({binding("patient", "TRUNCATE")}), token},
                        Case{Json::array({Json{{"event", "*"}, {"schema", "private"}, {"table", "patient"}}}), token},
                        Case{Json::array({binding("patient", "*", "office_id=gt.1")}), token},
                        Case{Json::array({binding("patient")}), QStringLiteral("not.a.token")}}) {
    const Json r = ws.join("realtime:public:x", c.bindings, c.token, "9");
    EXPECT_EQ(r["payload"]["status"], "error") << c.bindings.dump();
  }
  // A message for a topic that was never joined.
  ws.send(Json{{"topic", "realtime:public:y"}, {"event", "access_token"}, {"payload", Json::object()}, {"ref", "3"}});
  // A token sent to an unjoined topic gets an error reply under its own ref; it neither opens a
  // channel nor goes unanswered.
  EXPECT_EQ(ws.next([](const Json& m) { return str(m, "ref") == "3"; })["payload"]["status"], "error");
}

// Both sockets join the same topic with the same binding and differ in their token alone. What
// keeps the practices apart is therefore the token, not the topic name.
TEST_F(RealtimeTest, ChangesReachOnlyTheirPractice) {
  const auto b = fx.createPractice("b@praxis-b.test", "passwort-b-123");
  const QString tokenB = fx.signIn(b);
  Ws wsA(url()), wsB(url());
  ASSERT_EQ(wsA.join("realtime:public:patient", Json::array({binding("patient")}), token, "1")["payload"]["status"], "ok");
  ASSERT_EQ(wsB.join("realtime:public:patient", Json::array({binding("patient")}), tokenB, "1")["payload"]["status"], "ok");

  const Json inserted = add("patient", Json{{"last_name", "Alpha"}, {"first_name", "A"}, {"visits", 1}}, token);
  const qint64 id = inserted["id"].get<qint64>();
  const Json ins = wsA.nextEvent("postgres_changes");
  EXPECT_EQ(ins["payload"]["data"]["type"], "INSERT");
  EXPECT_EQ(ins["payload"]["data"]["record"], inserted);  // every column, the same updated_at text
  // One binding matched, so one id is listed, however many columns the row has.
  EXPECT_EQ(ins["payload"]["ids"].size(), 1u);

  const Json updated = patch("patient", id, Json{{"visits", 2}}, token);
  const Json upd = wsA.nextEvent("postgres_changes");
  EXPECT_EQ(upd["payload"]["data"]["type"], "UPDATE");
  EXPECT_EQ(upd["payload"]["data"]["record"], updated);
  // An update's old record is checked for the id alone; clients find the row by it and take the
  // values from the new record.
  EXPECT_EQ(upd["payload"]["data"]["old_record"]["id"], id);

  ASSERT_EQ(fx.request("DELETE", QStringLiteral("/rest/v1/patient?id=eq.%1").arg(id), {}, token).status, 204);
  const Json del = wsA.nextEvent("postgres_changes");
  EXPECT_EQ(del["payload"]["data"]["type"], "DELETE");
  // The whole old record is compared: a delete announces the id and no other column of the
  // patient.
  EXPECT_EQ(del["payload"]["data"]["old_record"], (Json{{"id", id}}));

  // B saw none of it; B's own row reaches B only.
  add("patient", Json{{"last_name", "Beta"}}, tokenB);
  // Had B been sent one of A's three changes, it would turn up here in place of Beta or be left
  // for the drain below.
  const Json mine = wsB.nextEvent("postgres_changes");
  EXPECT_EQ(mine["payload"]["data"]["record"]["last_name"], "Beta");
  for (const Json& m : wsB.drain()) EXPECT_NE(str(m, "event"), "postgres_changes") << m.dump();
  for (const Json& m : wsA.drain()) EXPECT_NE(str(m, "event"), "postgres_changes") << m.dump();
}

// The first binding takes all events of one practice, the second takes deletes without a filter.
// An insert must therefore name one id and a delete both.
TEST_F(RealtimeTest, FiltersAndEventKindsSelectBindings) {
  Ws ws(url());
  // The topic here names no table: the bindings decide what is sent, not the topic's text.
  const Json r = ws.join("realtime:qr",
                         Json::array({binding("office_form_qr_session", "*",
                                              ("office_id=eq." + std::to_string(fx.officeId())).c_str()),
                                      binding("office_form_qr_session", "DELETE")}),
                         token, "1");
  ASSERT_EQ(r["payload"]["status"], "ok");
  const qint64 filtered = r["payload"]["response"]["postgres_changes"][0]["id"].get<qint64>();
  const qint64 deletes = r["payload"]["response"]["postgres_changes"][1]["id"].get<qint64>();
  // Written past the REST interface, straight into the backend, and still announced to the socket.
  const Json row = fx.backend().insertRow("office_form_qr_session",
                                          Json{{"office_id", fx.officeId()}, {"token", "t"}, {"device_key", "k"}});
  const Json ins = ws.nextEvent("postgres_changes");
  EXPECT_EQ(ins["payload"]["ids"], Json::array({filtered}));
  ASSERT_EQ(fx.request("DELETE", QStringLiteral("/rest/v1/office_form_qr_session?id=eq.%1").arg(row["id"].get<qint64>()),
                       {}, fx.serviceKey(), {{"apikey", fx.serviceKey().toUtf8()}})
                .status,
            204);
  // The filter looks at the deleted row.
  const Json del = ws.nextEvent("postgres_changes");
  // One message serves both bindings and lists their ids in the order they were joined, rather
  // than one message for each binding.
  EXPECT_EQ(del["payload"]["ids"], Json::array({filtered, deletes}));
}

// Follows one topic on one socket through a second join, a new token, a bad token, a fresh join
// and a leave. The steps build on each other: each needs the channel state the one before left.
TEST_F(RealtimeTest, LeaveRejoinAndTokens) {
  Ws ws(url());
  ASSERT_EQ(ws.join("realtime:public:patient", Json::array({binding("patient")}), token, "1")["payload"]["status"], "ok");
  // Joining again replaces the first channel.
  ASSERT_EQ(ws.join("realtime:public:patient", Json::array({binding("patient")}), token, "2")["payload"]["status"], "ok");
  // The topic is listed once after two joins.
  EXPECT_EQ(fx.backend().realtimeJoinedTopics(), QStringList{"realtime:public:patient"});
  add("patient", Json{{"last_name", "Once"}}, token);
  const Json change = ws.nextEvent("postgres_changes");
  // join_ref tells which join a message belongs to: "2" is the second one, so the channel of join
  // "1" no longer sends.
  EXPECT_EQ(change["join_ref"], "2");
  // If the first channel were still alive, the row would arrive a second time here.
  for (const Json& m : ws.drain()) EXPECT_NE(str(m, "event"), "postgres_changes");

  // A refreshed token is taken; a bad one closes the channel.
  ws.send(Json{{"topic", "realtime:public:patient"}, {"event", "access_token"},
               {"payload", {{"access_token", toStd(fx.signIn(fx.admin()))}}}, {"ref", "3"}});
  add("patient", Json{{"last_name", "Twice"}}, token);
  // No reply to the token message is awaited; that the next change still arrives shows the channel
  // outlived the swap.
  EXPECT_EQ(ws.nextEvent("postgres_changes")["payload"]["data"]["record"]["last_name"], "Twice");
  ws.send(Json{{"topic", "realtime:public:patient"}, {"event", "access_token"},
               {"payload", {{"access_token", "forged.token.value"}}}, {"ref", "4"}});
  EXPECT_EQ(ws.nextEvent("phx_close")["topic"], "realtime:public:patient");
  EXPECT_TRUE(fx.backend().realtimeJoinedTopics().isEmpty());

  // The bad token closed the channel but not the socket, so the same connection can join again.
  ASSERT_EQ(ws.join("realtime:public:patient", Json::array({binding("patient")}), token, "5")["payload"]["status"], "ok");
  ws.send(Json{{"topic", "realtime:public:patient"}, {"event", "phx_leave"}, {"payload", Json::object()}, {"ref", "6"},
               {"join_ref", "5"}});
  EXPECT_EQ(ws.next([](const Json& m) { return str(m, "ref") == "6"; })["payload"]["status"], "ok");
  // A leave is answered twice: the reply carries the leave's own ref "6", then the close carries
  // join_ref "5", the join it ends.
  EXPECT_EQ(ws.nextEvent("phx_close")["join_ref"], "5");
  add("patient", Json{{"last_name", "Gone"}}, token);
  for (const Json& m : ws.drain()) EXPECT_NE(str(m, "event"), "postgres_changes");
}

// A join without a token is accepted even with a patient binding. The restriction applies to the
// rows sent, not to the join.
TEST_F(RealtimeTest, AnonymousSocketsSeeNoPracticeRows) {
  Ws ws(url());
  ASSERT_EQ(ws.join("realtime:public:patient", Json::array({binding("patient"), binding("app_version")}), {}, "1")
                ["payload"]["status"],
            "ok");
  // The patient is written first on purpose: if it were sent at all, it would come before the
  // app_version row, and the table check below would fail.
  add("patient", Json{{"last_name", "Hidden"}}, token);
  fx.backend().insertRow("app_version", Json{{"platform", "windows"}, {"latest_version", "1.0.0"}});
  const Json change = ws.nextEvent("postgres_changes");
  EXPECT_EQ(change["payload"]["data"]["table"], "app_version");
  for (const Json& m : ws.drain()) EXPECT_NE(str(m, "event"), "postgres_changes");
}

// Faults are used up one for each change, in the order they were added. P loses a column, Q
// arrives with an empty record, and R, with no fault left, arrives whole.
TEST_F(RealtimeTest, TestHooks) {
  Ws ws(url());
  ASSERT_EQ(ws.join("realtime:public:patient", Json::array({binding("patient")}), token, "1")["payload"]["status"], "ok");
  RealtimeFault partial;
  partial.table = "patient";
  partial.omitColumns = {"first_name"};
  fx.backend().addRealtimeFault(partial);
  RealtimeFault hidden;
  hidden.table = "patient";
  hidden.emptyRecord = true;
  fx.backend().addRealtimeFault(hidden);
  add("patient", Json{{"last_name", "P"}, {"first_name", "F"}}, token);
  const Json first = ws.nextEvent("postgres_changes");
  EXPECT_FALSE(first["payload"]["data"]["record"].contains("first_name"));
  EXPECT_EQ(first["payload"]["data"]["record"]["last_name"], "P");
  add("patient", Json{{"last_name", "Q"}}, token);
  EXPECT_EQ(ws.nextEvent("postgres_changes")["payload"]["data"]["record"], Json::object());
  add("patient", Json{{"last_name", "R"}}, token);
  EXPECT_EQ(ws.nextEvent("postgres_changes")["payload"]["data"]["record"]["last_name"], "R");

  // Both hooks return how many channels or connections they hit. The channel error leaves the
  // socket open, which is why there is still one connection to drop afterwards.
  EXPECT_EQ(fx.backend().forceRealtimeChannelError("realtime:public:patient"), 1);
  EXPECT_EQ(ws.nextEvent("phx_error")["topic"], "realtime:public:patient");
  EXPECT_EQ(fx.backend().dropRealtimeConnections(), 1);
  EXPECT_TRUE(waitUntil([&] { return ws.closed; }));
}

// Protocols 1.0.0 (also when the URL names none) and 2.0.0 are spoken; a
// socket asking for another is refused at the upgrade, not left unanswered.
TEST_F(RealtimeTest, OtherProtocolVersionsAreRefusedAtTheUpgrade) {
  for (const QString& vsn : {QStringLiteral("3.0.0"), QStringLiteral("0.9")}) {
    QWebSocket ws;
    bool refused = false, opened = false;
    // QWebSocket has a getter and a signal both named error, so the signal's overload has to be
    // picked by its argument.
    QObject::connect(&ws, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), [&] { refused = true; });
    QObject::connect(&ws, &QWebSocket::connected, [&] { opened = true; });
    ws.open(QUrl(urlOfVersion(vsn)));
    // Waits for either outcome, so that a wrongly accepted socket fails at once instead of running
    // into the time limit.
    ASSERT_TRUE(waitUntil([&] { return refused || opened; })) << vsn.toStdString();
    EXPECT_TRUE(refused) << vsn.toStdString();
    EXPECT_FALSE(opened) << vsn.toStdString();
    EXPECT_EQ(fx.backend().realtimeConnectionCount(), 0) << vsn.toStdString();

    const QString path = "/realtime/v1/websocket?apikey=" + fx.anonKey() + "&vsn=" + vsn;
    // The socket above shows merely that the upgrade failed. The same address as a plain GET makes
    // the status and the error text readable, and the text must name a version that works.
    const auto r = fx.request("GET", path);
    EXPECT_EQ(r.status, 400) << vsn.toStdString();
    EXPECT_EQ(r.json()["error"], "unsupported_protocol");
    EXPECT_NE(r.json()["message"].get<std::string>().find("1.0.0"), std::string::npos) << r.body.toStdString();
  }
  // The counterpart: the named default and no version at all must both lead to a working join.
  for (const QString& vsn : {QStringLiteral("1.0.0"), QString()}) {
    Ws ws(urlOfVersion(vsn));
    EXPECT_EQ(ws.join("realtime:public:patient", Json::array({binding("patient")}), token, "1")["payload"]["status"],
              "ok")
        << vsn.toStdString();
  }
}

// Protocol 2.0.0: every message, both ways, is [join_ref, ref, topic,
// event, payload]; joins, heartbeats and changes as on 1.0.0.
TEST_F(RealtimeTest, Protocol2SpeaksInArraysBothWays) {
  Ws ws(urlOfVersion(QStringLiteral("2.0.0")));
  ASSERT_FALSE(ws.closed);
  // The array and size tests come first, so that the elements are not indexed on a message of
  // another shape. Element 3 is the event and element 1 the ref.
  const auto arrayWith = [&](const char* event, const Json& ref) {
    return ws.next([&](const Json& m) { return m.is_array() && m.size() == 5 && m[3] == Json(event) && m[1] == ref; });
  };
  ws.ws.sendTextMessage(jsonText(Json::array(
      {"1", "1", "realtime:public:patient", "phx_join",
       Json{{"config", {{"postgres_changes", Json::array({binding("patient")})}}}, {"access_token", toStd(token)}}})));
  const Json reply = arrayWith("phx_reply", Json("1"));
  ASSERT_TRUE(reply.is_array()) << "no reply to the join";
  EXPECT_EQ(reply[0], Json("1"));
  EXPECT_EQ(reply[2], Json("realtime:public:patient"));
  EXPECT_EQ(reply[4]["status"], Json("ok"));
  EXPECT_EQ(reply[4]["response"]["postgres_changes"].size(), 1u);

  // A heartbeat belongs to no channel, so its join_ref is null; the reply is found by its ref "2".
  ws.ws.sendTextMessage(jsonText(Json::array({nullptr, "2", "phoenix", "heartbeat", Json::object()})));
  EXPECT_EQ(arrayWith("phx_reply", Json("2"))[4]["status"], Json("ok"));

  add("patient", Json{{"last_name", "Zwei"}}, token);
  // A change answers no request, so its ref is null, while its join_ref still names the join "1"
  // it belongs to.
  const Json change = arrayWith("postgres_changes", Json(nullptr));
  ASSERT_TRUE(change.is_array()) << "no change arrived";
  EXPECT_EQ(change[0], Json("1"));
  EXPECT_EQ(change[2], Json("realtime:public:patient"));
  EXPECT_EQ(change[4]["data"]["record"]["last_name"], Json("Zwei"));
  EXPECT_EQ(change[4]["ids"], Json::array({reply[4]["response"]["postgres_changes"][0]["id"]}));

  // An object is no message of this protocol: it goes unanswered.
  ws.send(Json{{"topic", "phoenix"}, {"event", "heartbeat"}, {"payload", Json::object()}, {"ref", "3"}});
  // An answer in the form of 1.0.0 would be an object, so finding none shows that the socket stays
  // with its own protocol.
  for (const Json& m : ws.drain()) EXPECT_FALSE(m.is_object()) << jsonText(m).toStdString();
}

}  // namespace
