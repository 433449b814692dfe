// Connections served on connection threads (LocalBackendOptions::
// connectionThreads) through the real protocol on loopback: answers reach
// their own callers in the order of each connection's requests while many
// connections send at once, a connection closed before its answers leaves
// the others answered, a stop with requests in flight ends every connection,
// WebSocket upgrades still reach the realtime service, and a large upload
// received on a connection thread is stored.

#include "backend_fixture.h"

#include <QHostAddress>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <vector>

using namespace tolvane;
using namespace tolvane::backend;
using namespace tolvane::backend::testing;

namespace {
namespace on_connection_threads {

// Fewer threads than the 24, 12 or 16 connections opened together below, so some connections have
// to share a thread.
constexpr int kConnectionThreads = 3;

// Passed to the fixture's constructor by each test here, so that its backend runs with connection
// threads.
std::function<void(LocalBackendOptions&)> withConnectionThreads() {
  return [](LocalBackendOptions& o) { o.connectionThreads = kConnectionThreads; };
}

struct Answer {
  int status = 0;
  QByteArray body;
};

// One keep-alive connection that sends its requests one behind the other
// without waiting, and reads their answers in turn.
class RawConnection {
 public:
  // Connecting does not block. QTcpSocket buffers what is written while it connects, so send() can
  // be called right away. The handler captures this, so the object must stay at its address, and
  // the tests keep their lists of connections as unique_ptr.
  RawConnection(quint16 port, QString anonKey) : key_(std::move(anonKey)) {
    socket_.connectToHost(QHostAddress::LocalHost, port);
    QObject::connect(&socket_, &QTcpSocket::readyRead, [this] { take(); });
  }
  // Only writes the request and returns; the answer turns up later in answers(), at the same
  // position as the request. A POST names its length even with an empty body, so that the server
  // can tell where the next request starts.
  void send(const QByteArray& method, const QString& path, const QString& token, const QByteArray& body = {}) {
    QByteArray head = method + ' ' + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + key_.toUtf8() +
                      "\r\nAuthorization: Bearer " + token.toUtf8() + "\r\n";
    if (!body.isEmpty() || method == "POST")
      head += "Content-Type: application/json\r\nPrefer: return=representation\r\nContent-Length: " +
              QByteArray::number(body.size()) + "\r\n";
    socket_.write(head + "\r\n" + body);
  }
  // For requests whose headers send() cannot produce, such as an upgrade or an upload of another
  // content type.
  void sendRaw(const QByteArray& bytes) { socket_.write(bytes); }
  void abort() { socket_.abort(); }
  // Also true after a failed connection attempt. The waits below test it so that a lost connection
  // ends them early instead of using up the whole time limit.
  bool closed() const { return socket_.state() == QAbstractSocket::UnconnectedState; }
  const std::vector<Answer>& answers() const { return answers_; }

 private:
  // One readyRead may bring part of an answer or several at once. Bytes collect in in_, every
  // complete answer is cut off the front, and an incomplete rest stays for the next call.
  void take() {
    in_ += socket_.readAll();
    for (;;) {
      const qsizetype end = in_.indexOf("\r\n\r\n");
      if (end < 0) return;
      const QByteArray head = in_.left(end);
      // An answer that names no length is taken to have no body.
      qint64 length = 0;
      for (const QByteArray& line : head.split('\n')) {
        // Splitting at line feeds leaves a carriage return at the end of the lines, which
        // trimmed() removes before the number is read.
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare("content-length", Qt::CaseInsensitive) == 0)
          length = line.mid(colon + 1).trimmed().toLongLong();
      }
      // The 4 is the blank line's two line ends. With the head ending at 60 and a length of 10, 74
      // bytes must be there before the answer is taken.
      if (in_.size() < end + 4 + length) return;
      Answer a;
      // "HTTP/1.1 " is nine characters long, so the three digits of the status start at offset 9.
      a.status = head.mid(9, 3).toInt();
      a.body = in_.mid(end + 4, length);
      answers_.push_back(a);
      in_.remove(0, end + 4 + length);
    }
  }
  QString key_;
  QTcpSocket socket_;
  QByteArray in_;
  std::vector<Answer> answers_;
};

// A body that is not a JSON array, such as an error object, gives an empty set. Equal names
// collapse into one.
std::set<std::string> namesOf(const Answer& a) {
  std::set<std::string> names;
  const auto rows = parseJsonBytes(a.body);
  if (rows && rows->is_array())
    for (const Json& row : *rows) names.insert(row.value("first_name", std::string()));
  return names;
}

TEST(ConnectionThreadsTest, ManyConnectionsAtOnceGetTheirOwnAnswersInTheOrderOfTheirRequests) {
  LocalBackendFixture fx(withConnectionThreads());
  const PracticeAccount other =
      fx.createPractice(QStringLiteral("admin@praxis-b.test"), QStringLiteral("passwort-b-123"));
  fx.backend().insertRow("patient", Json{{"office_id", fx.officeId()}, {"first_name", "Anna"}});
  fx.backend().insertRow("patient", Json{{"office_id", other.officeId}, {"first_name", "Bea"}});
  // Tokens and seeded names share an index: even connections act for the fixture's practice, odd
  // ones for the other.
  const QString tokens[] = {fx.signIn(fx.admin()), fx.signIn(other)};
  const std::string seeded[] = {"Anna", "Bea"};
  const QString read = QStringLiteral("/rest/v1/patient?select=first_name");

  // Each connection's requests at once: reads (to the reader threads), a
  // write (to the server's thread and a writer), a refusal and a failed
  // filter; the answers come back in this order.
  constexpr int kConnections = 24;
  std::vector<std::unique_ptr<RawConnection>> connections;
  for (int i = 0; i < kConnections; ++i) {
    auto c = std::make_unique<RawConnection>(fx.backend().port(), fx.anonKey());
    const QString& token = tokens[i % 2];
    c->send("GET", read, token);
    c->send("POST", QStringLiteral("/rest/v1/patient?select=first_name"), token,
            jsonText(Json{{"first_name", "P" + std::to_string(i)}}).toUtf8());
    // A token that cannot be valid, hence the 401. This refusal and the failed filter after it
    // must leave the connection open, because two more requests follow on it.
    c->send("GET", read, QStringLiteral("abc.def"));
    c->send("GET", read + QStringLiteral("&id=nosuchop.1"), token);
    c->send("HEAD", read, token);
    c->send("GET", read, token);
    connections.push_back(std::move(c));
  }
  // A closed connection counts as finished here; the check of the six answers below then names it.
  ASSERT_TRUE(waitUntil([&] {
    for (const auto& c : connections)
      if (c->answers().size() < 6 && !c->closed()) return false;
    return true;
  }, 60000));
  std::set<std::string> written[2];
  for (int i = 0; i < kConnections; ++i) {
    const auto& got = connections[std::size_t(i)]->answers();
    const std::string what = "connection " + std::to_string(i);
    ASSERT_EQ(got.size(), 6u) << what;
    // The answers 201, 401 and 400 each occur once, so a swap that involves one of them shows up
    // in the statuses.
    const std::vector<int> statuses = {200, 201, 401, 400, 200, 200};
    for (std::size_t k = 0; k < statuses.size(); ++k) EXPECT_EQ(got[k].status, statuses[k]) << what << ", answer " << k;
    // The write answers its own row.
    EXPECT_EQ(namesOf(got[1]), std::set<std::string>{"P" + std::to_string(i)}) << what;
    EXPECT_TRUE(got[4].body.isEmpty()) << what;
    written[i % 2].insert("P" + std::to_string(i));
    // The reads see the practice's own rows only.
    for (std::size_t k : {std::size_t(0), std::size_t(5)}) {
      const std::set<std::string> names = namesOf(got[k]);
      EXPECT_TRUE(names.count(seeded[i % 2])) << what << ", answer " << k;
      for (const std::string& name : names)
        EXPECT_TRUE(name == seeded[i % 2] || (name[0] == 'P' && std::stoi(name.substr(1)) % 2 == i % 2))
            << what << ", answer " << k << ": " << name;
    }
  }
  // Every write is there, each in its own practice.
  for (int p = 0; p < 2; ++p) {
    // All writes are answered by now, so the exact set can be checked: the seeded name and twelve
    // written ones for each practice.
    RawConnection after(fx.backend().port(), fx.anonKey());
    after.send("GET", read, tokens[p]);
    ASSERT_TRUE(waitUntil([&] { return !after.answers().empty() || after.closed(); }, 60000));
    ASSERT_FALSE(after.answers().empty());
    std::set<std::string> expected = written[p];
    expected.insert(seeded[p]);
    EXPECT_EQ(namesOf(after.answers()[0]), expected);
  }
}

TEST(ConnectionThreadsTest, AConnectionClosedBeforeItsAnswersLeavesTheOthersAnswered) {
  LocalBackendFixture fx(withConnectionThreads());
  fx.backend().insertRow("patient", Json{{"office_id", fx.officeId()}, {"first_name", "Anna"}});
  const QString token = fx.signIn(fx.admin());
  const QString read = QStringLiteral("/rest/v1/patient?select=first_name");
  for (int wave = 0; wave < 3; ++wave) {
    // Odd connections are kept and even ones dropped, six of each, opened alternately so that both
    // kinds are being served at the same time.
    std::vector<std::unique_ptr<RawConnection>> kept, dropped;
    for (int i = 0; i < 12; ++i) {
      auto c = std::make_unique<RawConnection>(fx.backend().port(), fx.anonKey());
      for (int k = 0; k < 4; ++k)
        c->send(k == 2 ? "POST" : "GET", read, token, k == 2 ? QByteArray(R"({"first_name":"X"})") : QByteArray());
      (i % 2 ? kept : dropped).push_back(std::move(c));
    }
    // Gone once their requests are on their way: the answers to them find
    // no connection.
    waitUntil([] { return false; }, 20 * wave);
    // abort() closes at once and discards what is still unsent, so it is open how many of these
    // requests the server receives.
    for (auto& c : dropped) c->abort();
    ASSERT_TRUE(waitUntil([&] {
      for (const auto& c : kept)
        if (c->answers().size() < 4 && !c->closed()) return false;
      return true;
    }, 60000));
    for (const auto& c : kept) {
      ASSERT_EQ(c->answers().size(), 4u) << "wave " << wave;
      EXPECT_EQ(c->answers()[0].status, 200);
      EXPECT_EQ(c->answers()[2].status, 201);
      // Only the seeded name is asked for, because the dropped connections may or may not have
      // stored their rows.
      EXPECT_TRUE(namesOf(c->answers()[3]).count("Anna"));
    }
  }
  // After the last wave a new request must still be answered.
  EXPECT_EQ(fx.request("GET", read, {}, token).status, 200);
}

TEST(ConnectionThreadsTest, AStopWithRequestsInFlightEndsEveryConnection) {
  LocalBackendFixture fx(withConnectionThreads());
  const QString token = fx.signIn(fx.admin());
  const QString read = QStringLiteral("/rest/v1/patient?select=first_name");
  std::vector<std::unique_ptr<RawConnection>> connections;
  for (int i = 0; i < 16; ++i) {
    auto c = std::make_unique<RawConnection>(fx.backend().port(), fx.anonKey());
    // Thirty requests on each of 16 connections make 480, and every fifth is a write. That is
    // enough work for the stop to meet reads and writes under way.
    for (int k = 0; k < 30; ++k)
      c->send(k % 5 == 4 ? "POST" : "GET", read, token, k % 5 == 4 ? QByteArray(R"({"first_name":"Y"})") : QByteArray());
    connections.push_back(std::move(c));
  }
  // Some answers are out, most are still to come.
  ASSERT_TRUE(waitUntil([&] {
    for (const auto& c : connections)
      if (!c->answers().empty()) return true;
    return false;
  }, 60000));
  fx.backend().stop();
  // The sockets belong to this thread, so they notice the server's close only while the wait
  // handles events.
  EXPECT_TRUE(waitUntil([&] {
    for (const auto& c : connections)
      if (!c->closed()) return false;
    return true;
  }, 60000));
  // How many answers arrived before the stop is left open. Those that did must be regular ones,
  // and take() keeps only complete answers, so a cut-off one is not counted.
  for (const auto& c : connections)
    for (const Answer& a : c->answers()) EXPECT_TRUE(a.status == 200 || a.status == 201) << a.status;
}

TEST(ConnectionThreadsTest, AnUpgradeReachesTheRealtimeServiceAndOneAfterPlainRequestsIsSentToANewConnection) {
  LocalBackendFixture fx(withConnectionThreads());
  const QString token = fx.signIn(fx.admin());
  const QString socketUrl = QStringLiteral("ws://127.0.0.1:%1/realtime/v1/websocket?apikey=%2&vsn=1.0.0")
                                .arg(fx.backend().port())
                                .arg(fx.anonKey());
  Ws ws(socketUrl);
  ASSERT_EQ(ws.ws.state(), QAbstractSocket::ConnectedState);
  ws.send(Json{{"topic", "phoenix"}, {"event", "heartbeat"}, {"payload", Json::object()}, {"ref", "1"}});
  // The reply to the heartbeat shows that the realtime service itself is answering, beyond the
  // completed handshake.
  ASSERT_TRUE(waitUntil([&] { return !ws.inbox.empty(); }));
  EXPECT_EQ(str(ws.inbox.front(), "event"), "phx_reply");
  EXPECT_EQ(fx.backend().realtimeConnectionCount(), 1);

  // A plain connection (served on a connection thread) that asks for an
  // upgrade later is answered 503 and closed; a new one is upgraded.
  RawConnection plain(fx.backend().port(), fx.anonKey());
  plain.send("GET", QStringLiteral("/rest/v1/patient?select=first_name"), token);
  ASSERT_TRUE(waitUntil([&] { return !plain.answers().empty() || plain.closed(); }));
  ASSERT_FALSE(plain.answers().empty());
  EXPECT_EQ(plain.answers()[0].status, 200);
  plain.sendRaw("GET /realtime/v1/websocket?apikey=" + fx.anonKey().toUtf8() +
                "&vsn=1.0.0 HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
                "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
  // Waits for the close and not for the second answer, since the 503 alone would not show that the
  // server ends the connection.
  ASSERT_TRUE(waitUntil([&] { return plain.closed(); }));
  ASSERT_EQ(plain.answers().size(), 2u);
  EXPECT_EQ(plain.answers()[1].status, 503);
  EXPECT_TRUE(plain.answers()[1].body.contains("Open a new connection for the realtime service"));

  Ws again(socketUrl);
  EXPECT_EQ(again.ws.state(), QAbstractSocket::ConnectedState);
  // The first WebSocket is still open and the refused upgrade must not count, so the number is 2.
  EXPECT_TRUE(waitUntil([&] { return fx.backend().realtimeConnectionCount() == 2; }));
}

TEST(ConnectionThreadsTest, ALargeUploadOnAConnectionThreadIsStoredAndReadBack) {
  LocalBackendFixture fx(withConnectionThreads());
  const QString token = fx.signIn(fx.admin());
  const QString path = "/storage/v1/object/documents/" + QString::number(fx.officeId()) + "/gross.bin";
  // 3 MiB and 17 bytes, 3145745 in all, so the object does not end on the boundary of a block with
  // a round size.
  QByteArray object(3 * 1024 * 1024 + 17, '\0');
  // The pattern repeats only every 251 bytes, which does not divide a power of two. A lost or
  // swapped block of such a size therefore changes the content: offset 0 holds 0, while offset
  // 4096 holds 58.
  for (qsizetype i = 0; i < object.size(); ++i) object[i] = char(i * 7 % 251);
  RawConnection c(fx.backend().port(), fx.anonKey());
  // A small read first, so that the upload arrives on a connection that has already been served.
  c.send("GET", QStringLiteral("/rest/v1/patient?select=first_name"), token);
  ASSERT_TRUE(waitUntil([&] { return !c.answers().empty() || c.closed(); }));
  QByteArray head = "POST " + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/pdf\r\n";
  head += "Content-Length: " + QByteArray::number(object.size()) + "\r\napikey: " + fx.anonKey().toUtf8() +
          "\r\nAuthorization: Bearer " + token.toUtf8() + "\r\n\r\n";
  c.sendRaw(head + object);
  ASSERT_TRUE(waitUntil([&] { return c.answers().size() == 2 || c.closed(); }, 60000));
  ASSERT_EQ(c.answers().size(), 2u);
  EXPECT_EQ(c.answers()[1].status, 200) << c.answers()[1].body.toStdString();
  // Read back with a separate request and compared byte for byte, as the 200 for the upload does
  // not prove what was stored.
  const HttpResult back = fx.request("GET", path, {}, token);
  EXPECT_EQ(back.status, 200);
  EXPECT_EQ(back.body, object);
}

}  // namespace on_connection_threads
}  // namespace
