// What the client puts on the wire and how it reads replies, against a
// scripted loopback server; and the three kinds of network failure.
#include "data/services/AuditActorService.h"
#include "data/client/BackendClient.h"
#include "data/client/BackendErrors.h"
#include "data/services/PublicConfigService.h"

#include <QCoro/QCoroTask>
#include <QTcpServer>
#include <QTcpSocket>
#include <gtest/gtest.h>

#include "core/tests/TaskWait.h"

namespace tolvane {
namespace {

// Answers every request with the next scripted reply and keeps the
// request heads it saw.
class ScriptedServer : public QObject {
 public:
  // Answer sends the next scripted reply. Stall reads the request and stays silent with the
  // connection open. Drop starts a reply and closes in the middle of the body.
  enum class Mode { Answer, Stall, Drop };

  // Port 0 lets the system pick a free port, so test runs do not collide. The server has no thread
  // of its own: its slots run only while the event loop of the test turns, as it does during an
  // await.
  ScriptedServer() {
    server_.listen(QHostAddress::LocalHost, 0);
    QObject::connect(&server_, &QTcpServer::newConnection, this, [this] {
      // One signal may stand for several waiting connections, so the queue is emptied each time.
      while (QTcpSocket* s = server_.nextPendingConnection()) {
        s->setParent(this);
        QObject::connect(s, &QTcpSocket::readyRead, this, [this, s] { onData(s); });
      }
    });
  }
  QUrl url() const { return QUrl(QStringLiteral("http://127.0.0.1:%1").arg(server_.serverPort())); }
  void reply(int status, QByteArray body, QByteArray extraHeaders = {}) {
    replies_.append({status, std::move(body), std::move(extraHeaders)});
  }
  Mode mode = Mode::Answer;
  QList<QByteArray> requests;

  QByteArray headerOf(int i, const QByteArray& name) const {
    for (const QByteArray& line : requests.at(i).split('\n')) {
      const int colon = line.indexOf(':');
      if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0) {
        return line.mid(colon + 1).trimmed();
      }
    }
    return "<none>";
  }

 private:
  struct Reply {
    int status;
    QByteArray body;
    QByteArray extra;
  };
  // TCP may deliver a request in pieces, so the bytes are collected and the method returns until
  // the request is complete. The buffer is shared by all connections, which works because the
  // tests await each request before they send the next.
  void onData(QTcpSocket* s) {
    buffer_ += s->readAll();
    const int end = buffer_.indexOf("\r\n\r\n");
    if (end < 0) return;
    QByteArray head = buffer_.left(end);
    int length = 0;
    for (const QByteArray& line : head.split('\n')) {
      // "content-length:" is 15 characters long, so mid(15) is the value. A request without this
      // header keeps length 0 and counts as complete after its head.
      if (line.toLower().startsWith("content-length:")) length = line.mid(15).trimmed().toInt();
    }
    // The 4 is the blank line that ends the head. For a head of 200 bytes and the 15 byte body
    // {"p_table":"t"}, 219 bytes have to be there before the request is recorded.
    if (buffer_.size() < end + 4 + length) return;
    requests.append(buffer_.left(end + 4 + length));
    buffer_.remove(0, end + 4 + length);
    // The request is already recorded, but no byte goes back, so only the client's own time limit
    // can end the wait.
    if (mode == Mode::Stall) return;
    if (mode == Mode::Drop) {
      // Announces 100 bytes and sends 6 before closing, so the client has to treat the reply as
      // cut off and not as a short but complete one.
      s->write("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\n[{\"id\"");
      s->flush();
      s->disconnectFromHost();
      return;
    }
    // Without a scripted reply the answer is an empty list with status 200.
    Reply r = replies_.isEmpty() ? Reply{200, "[]", {}} : replies_.takeFirst();
    // Connection: close matches the disconnect below: the client opens a new connection for its
    // next request and does not reuse one that is going away.
    QByteArray out = "HTTP/1.1 " + QByteArray::number(r.status) + " X\r\nContent-Type: application/json\r\n" +
                     r.extra + "Content-Length: " + QByteArray::number(r.body.size()) +
                     "\r\nConnection: close\r\n\r\n" + r.body;
    s->write(out);
    s->disconnectFromHost();
  }
  QTcpServer server_;
  QByteArray buffer_;
  QList<Reply> replies_;
};

// No time limit is set here beyond the zero duration; the test for network failures gives each
// request its own through timeout().
BackendSettings settingsFor(const QUrl& url) {
  return BackendSettings{url, QStringLiteral("public-key-123"), std::chrono::milliseconds{0}};
}

TEST(Wire, EveryRequestCarriesKeyBearerAndGlobalHeaders) {
  ScriptedServer server;
  BackendClient client(settingsFor(server.url()));
  AuditActorService actors(client);
  AuditActor therapist;
  therapist.therapistAccess = true;
  // The blank after the surname is deliberate: the header is expected to hold "Jörg Weiß" without
  // it.
  therapist.selectedProfile = AuditActor::Person{QStringLiteral("Jörg"), QStringLiteral("Weiß ")};
  therapist.rolePosition = 1;
  actors.apply(therapist);
  // Starts from the headers the actor service has just set, so the map handed back holds those and
  // the new one together.
  HeaderMap extra = client.globalHeaders();
  extra.insert(QStringLiteral("x-actor-source"), QStringLiteral("questionnaire"));
  client.setGlobalHeaders(extra);

  // Both replies are queued before the first request, one for the table read and one for the
  // procedure call.
  server.reply(200, "[]");
  server.reply(200, "[]");
  testing::await(client.from("patient").select().eq("id", 1).execute());
  testing::await(client.rpc(QStringLiteral("replace_child_rows"), Json{{"p_table", "t"}}));

  ASSERT_EQ(server.requests.size(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(server.headerOf(i, "apikey"), "public-key-123");
    // Nobody has signed in on this client, so the public key also serves as the bearer token.
    EXPECT_EQ(server.headerOf(i, "authorization"), "Bearer public-key-123");
    EXPECT_EQ(server.headerOf(i, "x-actor-name-b64"), QByteArray("Jörg Weiß").toBase64());
    EXPECT_EQ(server.headerOf(i, "x-actor-role"), "therapist");
    EXPECT_EQ(server.headerOf(i, "x-actor-source"), "questionnaire");
  }
  EXPECT_TRUE(server.requests[0].startsWith("GET /rest/v1/patient?select=*&id=eq.1 HTTP/1.1"));
  EXPECT_TRUE(server.requests[1].startsWith("POST /rest/v1/rpc/replace_child_rows HTTP/1.1"));
  // The recorded request is cut at its content length, so endsWith proves that the body ends with
  // exactly this compact JSON.
  EXPECT_TRUE(server.requests[1].endsWith(R"({"p_table":"t"})"));
}

// Without therapist access, and with no role position set, the role is admin and the name is the
// e-mail address, or empty if there is none. Therapist access without a selected person also falls
// back to the address.
TEST(ActorHeaders, NameAndRoleByAccess) {
  struct C {
    AuditActor actor;
    const char* name;
    const char* role;
  };
  AuditActor admin;
  admin.profileEmail = QStringLiteral("chefin@praxis.test");
  AuditActor none;
  AuditActor therapistWithoutEntry;
  therapistWithoutEntry.therapistAccess = true;
  therapistWithoutEntry.profileEmail = QStringLiteral("a@b.test");
  therapistWithoutEntry.rolePosition = 1;
  AuditActor localReception;
  // A person is selected but therapist access is not set, so the name must come from the e-mail
  // address. Position 2 gives the receptionist role.
  localReception.selectedProfile = AuditActor::Person{"Not", "Used"};
  localReception.profileEmail = QStringLiteral("konto@praxis.test");
  localReception.rolePosition = 2;
  for (const C& c : {C{admin, "chefin@praxis.test", "admin"}, C{none, "", "admin"},
                     C{therapistWithoutEntry, "a@b.test", "therapist"},
                     C{localReception, "konto@praxis.test", "receptionist"}}) {
    // No request is sent in this test; the headers are read straight from the client, so the
    // address only has to be well formed.
    BackendClient client(settingsFor(QUrl("http://127.0.0.1:1")));
    AuditActorService(client).apply(c.actor);
    const HeaderMap h = client.globalHeaders();
    // The expected value comes from the same encoder the service uses, so this line checks which
    // name was chosen. The encoding itself is pinned by the literals after the loop.
    EXPECT_EQ(h.value("x-actor-name-b64"), encodeAuditActorName(QString::fromUtf8(c.name)));
    EXPECT_EQ(h.value("x-actor-role"), c.role);
  }
  EXPECT_EQ(encodeAuditActorName(QString()), QString());
  // The name is encoded as UTF-8 first: "ü" takes two bytes, so the six letters make 7 bytes and
  // 12 Base64 characters with two padding signs.
  EXPECT_EQ(encodeAuditActorName(QStringLiteral("Müller")), QStringLiteral("TcO8bGxlcg=="));
  EXPECT_EQ(auditActorRole(5), "receptionist");
}

// The same 406 reply is read in two ways: maybeSingle() turns the missing row into a null Json,
// while single() raises it with its status and code.
TEST(Wire, RepliesAreReadByKind) {
  ScriptedServer server;
  BackendClient client(settingsFor(server.url()));
  // A maybe-single write without a row.
  server.reply(406, R"({"code":"PGRST116","details":"The result contains 0 rows","hint":null,"message":"x"})");
  Json none = testing::await(
      client.from("office").update(Json{{"zip", "1"}}).eq("id", 9).select().maybeSingle().execute());
  EXPECT_TRUE(none.is_null());
  // A single read without a row is an error.
  server.reply(406, R"({"code":"PGRST116","details":"The result contains 0 rows","hint":null,"message":"x"})");
  try {
    testing::await(client.from("office").select().eq("id", 9).single().execute());
    FAIL() << "no exception";
  } catch (const PostgrestException& e) {
    EXPECT_EQ(e.status(), 406);
    EXPECT_EQ(e.code(), "PGRST116");
  }
  // Counts come from Content-Range.
  server.reply(200, "", "Content-Range: */57\r\n");
  EXPECT_EQ(testing::await(client.from("patient").eq("office_id", 3).count()), 57);
  EXPECT_TRUE(server.requests.last().startsWith("HEAD /rest/v1/patient?office_id=eq.3 "));
  EXPECT_EQ(server.headerOf(server.requests.size() - 1, "prefer"), "count=exact");
}

TEST(PublicConfig, LoadsFlagsAndNotifiesOnlyOnChange) {
  ScriptedServer server;
  BackendClient client(settingsFor(server.url()));
  PublicConfigService config(client);
  int changed = 0;
  QObject::connect(&config, &PublicConfigService::changed, [&changed] { ++changed; });

  server.reply(200, "[]");
  testing::await(config.load());
  EXPECT_TRUE(config.loaded());
  EXPECT_EQ(config.config(), PublicConfig{});
  // The flags equal the defaults, yet the first load still notifies, because loaded() has changed.
  // The same reply a second time must stay silent.
  EXPECT_EQ(changed, 1);
  EXPECT_TRUE(server.requests[0].startsWith("POST /rest/v1/rpc/get_velmor_public_config "));
  // The procedure takes no arguments, but the body is still an empty JSON object.
  EXPECT_TRUE(server.requests[0].endsWith("{}"));

  server.reply(200, "[]");
  testing::await(config.load());
  EXPECT_EQ(changed, 1);

  // Only a JSON true switches a flag on. The string "true" and the number 1 both have to read as
  // false, as the checks below show.
  server.reply(200, R"([{"hide_bank_connection":true,"hide_email_domain":"true","is_test_practice":1,"auto_billing_enabled":true}])");
  testing::await(config.load());
  EXPECT_EQ(changed, 2);
  EXPECT_TRUE(config.hideBankConnection());
  EXPECT_FALSE(config.hideEmailDomain());
  EXPECT_FALSE(config.isTestPractice());
  EXPECT_TRUE(config.autoBillingEnabled());

  // A failing call keeps the flags and tells nobody.
  server.reply(500, R"({"code":"XX000","message":"boom","details":null,"hint":null})");
  // load() handles the error itself; if it raised, await would pass the exception on and end the
  // test here.
  testing::await(config.load());
  EXPECT_EQ(changed, 2);
  EXPECT_TRUE(config.hideBankConnection());
}

TEST(NetworkFailures, AreTheirOwnKind) {
  QUrl closed;
  {
    // Listens for a moment to learn a free port and closes it at the end of the block, so a
    // connection to that address finds no listener and is refused.
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    closed = QUrl(QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort()));
  }
  ScriptedServer stalled;
  stalled.mode = ScriptedServer::Mode::Stall;
  ScriptedServer dropping;
  dropping.mode = ScriptedServer::Mode::Drop;

  // Only the stalled server waits for the timeout; the others get a long one
  // so that a slow, loaded machine cannot turn their answer into a timeout.
  struct C {
    QUrl url;
    NetworkException::Kind kind;
    const char* marker;
    std::chrono::milliseconds timeout;
  };
  using std::chrono::milliseconds;
  for (const C& c : {C{closed, NetworkException::Kind::ConnectionRefused, "Connection refused", milliseconds(20000)},
                     C{stalled.url(), NetworkException::Kind::Timeout, "TimeoutException", milliseconds(300)},
                     C{dropping.url(), NetworkException::Kind::ConnectionClosed, "Connection closed", milliseconds(20000)}}) {
    BackendClient client(settingsFor(c.url));
    try {
      testing::await(client.from("patient").select().timeout(c.timeout).execute());
      // ADD_FAILURE records the problem without leaving the test, so the remaining kinds are still
      // tried.
      ADD_FAILURE() << "no exception for " << c.marker;
    } catch (const NetworkException& e) {
      EXPECT_EQ(e.kind(), c.kind) << e.what();
      EXPECT_NE(std::string(e.what()).find(c.marker), std::string::npos) << e.what();
      // The message must not contain the server's address, whichever of the three ways the request
      // failed.
      EXPECT_EQ(std::string(e.what()).find("127.0.0.1"), std::string::npos) << e.what();
    }
  }
}

}  // namespace
}  // namespace tolvane
