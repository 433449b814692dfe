// What one client can take of the server: sign-in limits that never lock
// everyone out, counters bounded in memory, request bodies refused before
// they are read, realtime channels and queues with bounds.
#include "auth/RateLimits.h"
#include "backend_fixture.h"
#include "storage/Storage.h"

#include <QDir>
#include <QTcpSocket>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

using namespace tolvane;
using namespace tolvane::backend;
using namespace tolvane::backend::testing;

namespace {

struct TestClock {
  qint64 ms = 1'760'000'000'000;
};

class LimitsTest : public BackendTest {
 protected:
  TestClock clock;
  void SetUp() override {
    BackendTest::SetUp();
    fx.backend().setAuthClock([this] { return clock.ms; });
  }
  HttpResult passwordGrant(const QString& email, const QString& pw) {
    return fx.request("POST", "/auth/v1/token?grant_type=password",
                      jsonText(Json{{"email", toStd(email)}, {"password", toStd(pw)}}).toUtf8());
  }
};

TEST_F(LimitsTest, ManyGrantsOfUnknownAddressesFromOneMachineLockNobodyOut) {
  // Every device of the machine shares the loopback address: it is no client key.
  for (int i = 0; i < 320; ++i) {
    const HttpResult r = passwordGrant(QStringLiteral("unbekannt-%1@praxis.test").arg(i), QStringLiteral("falsch"));
    ASSERT_EQ(r.status, 400) << i << " " << r.body.toStdString();
  }
  EXPECT_EQ(passwordGrant(fx.admin().email, fx.admin().password).status, 200);
}

TEST_F(LimitsTest, WrongPasswordsSlowTheAddressDownButTheOwnerGetsInAfterTheWait) {
  const QString email = fx.admin().email;
  for (int i = 0; i < 5; ++i) ASSERT_EQ(passwordGrant(email, QStringLiteral("falsch")).status, 400);
  // The sixth try waits 2 s, the seventh 4 s: growing, never a lock.
  const HttpResult waiting = passwordGrant(email, fx.admin().password);
  EXPECT_EQ(waiting.status, 429);
  EXPECT_EQ(waiting.json()["error_code"], "over_request_rate_limit");
  clock.ms += 2'000;
  EXPECT_EQ(passwordGrant(email, QStringLiteral("falsch")).status, 400);
  clock.ms += 2'000;
  EXPECT_EQ(passwordGrant(email, fx.admin().password).status, 429);
  clock.ms += 2'000;
  EXPECT_EQ(passwordGrant(email, fx.admin().password).status, 200);
  // The success clears the count: a slip of the owner costs nothing.
  EXPECT_EQ(passwordGrant(email, QStringLiteral("falsch")).status, 400);
  EXPECT_EQ(passwordGrant(email, fx.admin().password).status, 200);
  // Other addresses never waited.
  EXPECT_NE(passwordGrant(QStringLiteral("andere@praxis.test"), QStringLiteral("x")).status, 429);
}

// Whoever knows an address slows only their own tries of it down: the
// owner signing in from elsewhere gets in at once. The source is the peer,
// or behind the proxy the server was told of the address the proxy
// forwarded; a forwarded header is the client's word otherwise.
TEST(SignInSourceTest, WrongPasswordsOfOneSourceDoNotKeepTheOwnerOutFromAnother) {
  struct Case {
    const char* what;
    bool behindProxy;
    int ownerStatus;  // the owner's right password from the second source
  };
  const Case cases[] = {
      {"behind the configured proxy", true, 200},
      {"a forwarded header without a proxy setting", false, 429},
  };
  for (const Case& c : cases) {
    LocalBackendFixture fx([&](LocalBackendOptions& o) { o.behindTlsProxy = c.behindProxy; });
    TestClock clock;
    fx.backend().setAuthClock([&clock] { return clock.ms; });
    const auto grant = [&](const QString& pw, const QByteArray& from) {
      return fx.request("POST", "/auth/v1/token?grant_type=password",
                        jsonText(Json{{"email", toStd(fx.admin().email)}, {"password", toStd(pw)}}).toUtf8(), QString(),
                        {{"X-Forwarded-For", from}});
    };
    // The proxy appends the address it saw; what comes before is the client's.
    const QByteArray attacker = "198.51.100.9, 203.0.113.7";
    const QByteArray owner = "203.0.113.7, 192.0.2.44";
    for (int i = 0; i < 5; ++i) ASSERT_EQ(grant(QStringLiteral("falsch"), attacker).status, 400) << c.what;
    EXPECT_EQ(grant(fx.admin().password, attacker).status, 429) << c.what;
    EXPECT_EQ(grant(fx.admin().password, owner).status, c.ownerStatus) << c.what;
    // The owner's sign-in clears only the owner's source: the other waits on.
    EXPECT_EQ(grant(QStringLiteral("falsch"), attacker).status, 429) << c.what;
  }
}

TEST_F(LimitsTest, AnAddressThatIsNoneIsRefusedBeforeItIsCounted) {
  const QString huge = QString(256 * 1024, QLatin1Char('a')) + QStringLiteral("@praxis.test");
  for (int i = 0; i < 20; ++i) {
    const HttpResult r = passwordGrant(huge + QString::number(i), QStringLiteral("x"));
    ASSERT_EQ(r.status, 400);
    EXPECT_EQ(r.json()["error_code"], "invalid_credentials");
  }
  EXPECT_EQ(passwordGrant(fx.admin().email, fx.admin().password).status, 200);
}

TEST(RateCounterTest, KeysAreBoundedInNumberAndForgottenWithTheirWindow) {
  RateCounter counter(1000);
  const QString longKey(4096, QLatin1Char('k'));
  for (int i = 0; i < 5000; ++i) counter.add(longKey + QString::number(i), 1000 + i, 60'000);
  EXPECT_LE(counter.size(), 1000);
  // The newest keys are kept, the oldest went first.
  EXPECT_EQ(counter.count(longKey + QStringLiteral("4999"), 6000, 60'000), 1);
  EXPECT_EQ(counter.count(longKey + QStringLiteral("0"), 6000, 60'000), 0);
  // Past the window a key is gone.
  EXPECT_EQ(counter.count(longKey + QStringLiteral("4999"), 6000 + 60'000, 60'000), 0);

  FailureDelays delays(100);
  for (int i = 0; i < 1000; ++i) delays.fail(QString::number(i), 1000 + i, 300'000);
  EXPECT_LE(delays.size(), 100);
}

// ---- request bodies ------------------------------------------------------------

class BodyLimitTest : public BackendTest {
 protected:
  // Opens a connection, sends a request head (and `bodyPart` of its body);
  // the status line of the answer, read before the rest of the body is sent.
  QByteArray statusLine(QTcpSocket& s, const QByteArray& head, const QByteArray& bodyPart = {}) {
    s.connectToHost(QHostAddress::LocalHost, fx.backend().port());
    EXPECT_TRUE(waitUntil([&] { return s.state() == QAbstractSocket::ConnectedState; }));
    s.write(head + "\r\n" + bodyPart);
    QByteArray in;
    waitUntil([&] {
      in += s.readAll();
      return in.contains("\r\n") || s.state() != QAbstractSocket::ConnectedState;
    });
    return in.left(in.indexOf("\r\n"));
  }
  QByteArray post(const QString& path, qint64 length, bool withKey) {
    QByteArray head = "POST " + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\n";
    head += "Content-Length: " + QByteArray::number(length) + "\r\n";
    if (withKey) head += "apikey: " + fx.anonKey().toUtf8() + "\r\nAuthorization: Bearer " + token.toUtf8() + "\r\n";
    return head;
  }
};

TEST_F(BodyLimitTest, ALargeBodyIsRefusedFromItsHeadBeforeItIsRead) {
  struct Case {
    QString path;
    qint64 length;
    bool key;
    const char* status;
  };
  const std::vector<Case> cases = {
      {"/rest/v1/patient", 120LL << 20, false, "HTTP/1.1 401"},  // no key: refused before anything else
      {"/rest/v1/patient", 120LL << 20, true, "HTTP/1.1 413"},
      {"/rest/v1/patient", (1LL << 20) + 1, true, "HTTP/1.1 413"},  // a row over the 1 MB default
      {"/rest/v1/rpc/replace_child_rows", 50LL << 20, true, "HTTP/1.1 413"},
      {"/auth/v1/token?grant_type=password", 2LL << 20, true, "HTTP/1.1 413"},
      {"/storage/v1/object/documents/a.pdf", 60LL << 20, true, "HTTP/1.1 413"},  // over the upload limit
      {"/functions/v1/gemini_text", 2LL << 20, true, "HTTP/1.1 413"},
      {"/functions/v1/fill_examination_form", (16LL << 20) + 1, true, "HTTP/1.1 413"},  // over its own limit
  };
  for (const Case& c : cases) {
    QTcpSocket s;
    const QByteArray line = statusLine(s, post(c.path, c.length, c.key), QByteArray(4096, 'x'));
    EXPECT_TRUE(line.startsWith(c.status)) << c.path.toStdString() << " " << c.length << ": " << line.toStdString();
  }
  // Within the limit a row is stored as before.
  const Json row{{"first_name", std::string(512 * 1024, 'a')}};
  EXPECT_EQ(send("POST", "/rest/v1/patient", row, token).status, 201);
}

TEST_F(BodyLimitTest, ADictationOverTheCommonLimitReachesItsFunction) {
  // A recording of a few minutes is larger than any other function's body;
  // this server has no speech service, so the function answers so.
  const Json body{{"audio_base64", std::string(2 << 20, 'A')}, {"mime_type", "audio/mp4"}, {"fields", Json::array()}};
  const auto r = send("POST", QStringLiteral("/functions/v1/fill_examination_form"), body, token);
  EXPECT_EQ(r.status, 503) << r.body.left(200).toStdString();
  EXPECT_EQ(r.json()["error"], "not_available");
}

TEST_F(BodyLimitTest, AnUploadOverItsBucketsLimitIsRefusedFromItsHeadWithTheStorageAnswer) {
  const QString office = QString::number(fx.officeId());
  struct Case {
    QByteArray method;
    QString path;
    QByteArray contentType;
  };
  const std::vector<Case> cases = {
      {"POST", "/storage/v1/object/documents/" + office + "/gross.pdf", "application/pdf"},
      {"PUT", "/storage/v1/object/images/" + office + "/gross.png", "image/png"},
      {"POST", "/storage/v1/object/signatures/" + office + "/gross.png", "multipart/form-data; boundary=xyz"},
  };
  for (const Case& c : cases) {
    QByteArray head = c.method + ' ' + c.path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    head += "Content-Type: " + c.contentType + "\r\nContent-Length: " +
            QByteArray::number(Storage::kMaxObjectBytes + 1) + "\r\napikey: " + fx.anonKey().toUtf8() +
            "\r\nAuthorization: Bearer " + token.toUtf8() + "\r\n\r\n";
    // Only the head and a sliver of the body are sent: the answer comes
    // before the rest, and the connection ends.
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, fx.backend().port());
    ASSERT_TRUE(waitUntil([&] { return s.state() == QAbstractSocket::ConnectedState; }));
    s.write(head + QByteArray(4096, 'x'));
    QByteArray in;
    waitUntil([&] {
      in += s.readAll();
      return s.state() != QAbstractSocket::ConnectedState;
    });
    in += s.readAll();
    EXPECT_TRUE(in.startsWith("HTTP/1.1 413")) << c.path.toStdString() << ": " << in.left(200).toStdString();
    const auto body = parseJsonBytes(in.mid(in.indexOf("\r\n\r\n") + 4));
    ASSERT_TRUE(body && body->is_object()) << in.toStdString();
    EXPECT_EQ((*body)["statusCode"], "413");
    EXPECT_EQ((*body)["error"], "Payload too large");
  }
  // Nothing was stored, and an object within the limit still is.
  EXPECT_EQ(get("/storage/v1/object/documents/" + office + "/gross.pdf", token).status, 404);
  EXPECT_EQ(fx.request("POST", "/storage/v1/object/documents/" + office + "/klein.pdf", QByteArray(1024, 'p'), token,
                       {{"Content-Type", "application/pdf"}})
                .status,
            200);
}

TEST_F(BodyLimitTest, ALargeUploadIsReceivedIntoAFileAndStoredWhole) {
  const QString office = QString::number(fx.officeId());
  const QDir spool(fx.dataDir() + QStringLiteral("/storage/.incoming"));
  // Bytes that differ everywhere, so that a piece lost or doubled at a seam shows.
  QByteArray object(3 * 1024 * 1024 + 17, Qt::Uninitialized);
  for (qsizetype i = 0; i < object.size(); ++i) object[i] = char((i * 131 + i / 4096) & 0xff);
  const QByteArray boundary = "----grenze7";
  const QByteArray form = "--" + boundary +
                          "\r\nContent-Disposition: form-data; name=\"cacheControl\"\r\n\r\n120\r\n--" + boundary +
                          "\r\nContent-Disposition: form-data; name=\"\"; filename=\"scan.pdf\"\r\n"
                          "Content-Type: application/pdf\r\n\r\n" +
                          object + "\r\n--" + boundary + "--\r\n";
  struct Case {
    const char* method;
    QString name;
    QByteArray body;
    QByteArray contentType;
  };
  const std::vector<Case> cases = {
      {"POST", "roh.bin", object, "application/octet-stream"},
      {"PUT", "roh.bin", object, "application/octet-stream"},  // replaced
      {"POST", "form.pdf", form, "multipart/form-data; boundary=" + boundary},
  };
  for (const Case& c : cases) {
    const QString path = "/storage/v1/object/documents/" + office + "/" + c.name;
    const HttpResult put = fx.request(c.method, path, c.body, token, {{"Content-Type", c.contentType}});
    ASSERT_EQ(put.status, 200) << c.method << " " << c.name.toStdString() << ": " << put.body.toStdString();
    const HttpResult back = get(path, token);
    ASSERT_EQ(back.status, 200);
    EXPECT_TRUE(back.body == object) << c.name.toStdString() << ": " << back.body.size() << " bytes back";
  }
  EXPECT_EQ(get("/rest/v1/patient?select=id&limit=1", token).status, 200);
  // The received files are gone once stored; rights hold as for small uploads.
  EXPECT_TRUE(spool.isEmpty(QDir::Files | QDir::Hidden));
  EXPECT_EQ(fx.request("POST", "/storage/v1/object/documents/" + office + "/anonym.bin", object).status, 401);
  EXPECT_EQ(fx.request("POST", "/storage/v1/object/documents/999999/fremd.bin", object, token).status, 403);
  EXPECT_TRUE(spool.isEmpty(QDir::Files | QDir::Hidden));
}

TEST_F(BodyLimitTest, AnUploadCutOffMidwayStoresNothingAndLeavesNoFile) {
  const QString path = "/storage/v1/object/documents/" + QString::number(fx.officeId()) + "/halb.bin";
  const QDir spool(fx.dataDir() + QStringLiteral("/storage/.incoming"));
  QByteArray head = "POST " + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: application/pdf\r\n";
  head += "Content-Length: " + QByteArray::number(4 * 1024 * 1024) + "\r\napikey: " + fx.anonKey().toUtf8() +
          "\r\nAuthorization: Bearer " + token.toUtf8() + "\r\n\r\n";
  {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, fx.backend().port());
    ASSERT_TRUE(waitUntil([&] { return s.state() == QAbstractSocket::ConnectedState; }));
    s.write(head + QByteArray(1024 * 1024, 'h'));
    ASSERT_TRUE(waitUntil([&] { return s.bytesToWrite() == 0; }));
    waitUntil([] { return false; }, 200);
  }
  EXPECT_TRUE(waitUntil([&] { return spool.isEmpty(QDir::Files | QDir::Hidden); }));
  EXPECT_EQ(get(path, token).status, 404);
  // The path is free for the whole upload.
  EXPECT_EQ(fx.request("POST", path, QByteArray(512 * 1024, 'g'), token, {{"Content-Type", "application/pdf"}}).status,
            200);
}

TEST_F(BodyLimitTest, OnlyAFewLargeBodiesAreReceivedAtOnce) {
  std::vector<std::unique_ptr<QTcpSocket>> open;
  // Eight bodies over 64 KB are received at once; the ninth waits for a retry.
  for (int i = 0; i < 8; ++i) {
    open.push_back(std::make_unique<QTcpSocket>());
    QTcpSocket& s = *open.back();
    s.connectToHost(QHostAddress::LocalHost, fx.backend().port());
    ASSERT_TRUE(waitUntil([&] { return s.state() == QAbstractSocket::ConnectedState; }));
    s.write(post("/rest/v1/patient", 512 * 1024, true) + "\r\n" + QByteArray(1024, ' '));
    waitUntil([&] { return s.bytesToWrite() == 0; });
  }
  waitUntil([] { return false; }, 200);
  QTcpSocket ninth;
  EXPECT_TRUE(statusLine(ninth, post("/rest/v1/patient", 512 * 1024, true), QByteArray(1024, ' ')).startsWith("HTTP/1.1 503"));
  // Once those connections are gone, large bodies are taken again.
  open.clear();
  waitUntil([] { return false; }, 200);
  const Json row{{"first_name", std::string(100 * 1024, 'b')}};
  EXPECT_EQ(send("POST", "/rest/v1/patient", row, token).status, 201);
}

// What a plain blocking client saw: whether it could send its whole
// request, what it read then, and whether the server ended the connection
// with a close rather than a reset.
struct WholeRequestOutcome {
  bool sentAll = false;
  QByteArray answer;
  bool closedCleanly = false;
};

// Such a client on a thread of its own, as simple HTTP clients are: it sends
// the whole request, head and body, and only then reads, until the server
// ends the connection.
WholeRequestOutcome sendWholeRequestThenRead(quint16 port, const QByteArray& request) {
  std::atomic<bool> done{false};
  WholeRequestOutcome out;
  std::thread client([&] {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd >= 0 && ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0) {
      qsizetype sent = 0;
      while (sent < request.size()) {
        const ssize_t n = ::send(fd, request.constData() + sent, size_t(request.size() - sent), MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += n;
      }
      out.sentAll = sent == request.size();
      char buffer[4096];
      for (;;) {
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n == 0) out.closedCleanly = true;
        if (n <= 0) break;
        out.answer.append(buffer, n);
      }
    }
    if (fd >= 0) ::close(fd);
    done = true;
  });
  waitUntil([&] { return done.load(); }, 30000);
  client.join();
  return out;
}

TEST_F(BodyLimitTest, AClientThatSendsItsWholeBodyBeforeReadingGetsTheRefusal) {
  struct Case {
    QString path;
    qint64 length;
    bool key;
    const char* status;
  };
  const std::vector<Case> cases = {
      {"/rest/v1/patient", 4LL << 20, true, "HTTP/1.1 413"},  // over the 1 MB default
      {"/rest/v1/patient", 4LL << 20, false, "HTTP/1.1 401"},
      {"/rest/v1/rpc/replace_child_rows", 3LL << 20, true, "HTTP/1.1 413"},
  };
  for (const Case& c : cases) {
    const WholeRequestOutcome seen =
        sendWholeRequestThenRead(fx.backend().port(), post(c.path, c.length, c.key) + "\r\n" + QByteArray(c.length, ' '));
    EXPECT_TRUE(seen.sentAll) << c.path.toStdString() << ": the connection was reset while the body was sent";
    EXPECT_TRUE(seen.answer.startsWith(c.status)) << c.path.toStdString() << ": " << seen.answer.left(200).toStdString();
    const auto body = parseJsonBytes(seen.answer.mid(seen.answer.indexOf("\r\n\r\n") + 4));
    EXPECT_TRUE(body && body->is_object()) << seen.answer.toStdString();
    EXPECT_TRUE(seen.closedCleanly) << c.path.toStdString() << ": reset after the answer";
  }
  // The server goes on answering.
  EXPECT_EQ(get("/rest/v1/patient?select=id&limit=1", token).status, 200);
}

// ---- realtime ----------------------------------------------------------------------

TEST_F(LimitsTest, ARequestWritingMoreRowsThanTheLimitIsRefusedWholeBeforeAnyIsWritten) {
  // The default takes the application's largest batch (the first start's
  // patient import sends a hundred at a time), not a megabyte of empty rows.
  auto manyRows = [this](int n) {
    Json rows = Json::array();
    for (int i = 0; i < n; ++i) rows.push_back(Json{{"office_id", fx.officeId()}, {"first_name", "P"}});
    return rows;
  };
  EXPECT_EQ(send("POST", "/rest/v1/patient", manyRows(100), token).status, 201);
  Json flood = Json::array();
  for (int i = 0; i < 10001; ++i) flood.push_back(Json::object());
  const HttpResult refused = send("POST", "/rest/v1/patient", flood, token);
  EXPECT_EQ(refused.status, 413) << refused.body.toStdString();
  EXPECT_EQ(str(refused.json(), "code"), "54000");
  EXPECT_EQ(fx.backend().rows(QStringLiteral("patient")).size(), 100u);

  // Every way of writing many rows, at a limit of three.
  fx.backend().setRowsPerRequest(3);
  Json four = manyRows(4);
  const Json therapist = fx.backend().insertRow(QStringLiteral("therapist"), Json{{"office_id", fx.officeId()}});
  struct Case {
    const char* what;
    QByteArray method;
    QString path;
    Json body;
  };
  const std::vector<Case> cases = {
      {"insert", "POST", QStringLiteral("/rest/v1/patient"), four},
      {"update by filter", "PATCH", QStringLiteral("/rest/v1/patient?first_name=eq.P"), Json{{"first_name", "Q"}}},
      {"replaced child set", "POST", QStringLiteral("/rest/v1/rpc/replace_child_rows"),
       Json{{"p_table", "therapist_working_hours"}, {"p_parent_column", "therapist_id"},
            {"p_parent_id", therapist["id"]}, {"p_rows", Json::array({Json::object(), Json::object(), Json::object(),
                                                                     Json::object()})}}},
      {"replaced catalogue", "POST", QStringLiteral("/rest/v1/rpc/replace_practice_catalogue"),
       Json{{"p_table", "health_insurer"}, {"p_rows", manyRows(4)}}},
  };
  for (const Case& c : cases) {
    const HttpResult r = send(c.method, c.path, c.body, token);
    EXPECT_EQ(r.status, 413) << c.what << ": " << r.body.toStdString();
    EXPECT_NE(str(r.json(), "message").find("at most 3 rows"), std::string::npos) << c.what;
  }
  EXPECT_EQ(fx.backend().rows(QStringLiteral("patient")).size(), 100u);
  EXPECT_TRUE(fx.backend().rows(QStringLiteral("health_insurer")).empty());
  for (const Json& p : fx.backend().rows(QStringLiteral("patient"))) EXPECT_EQ(p["first_name"], "P");
  // Within the limit the same requests pass.
  four.erase(four.begin());
  EXPECT_EQ(send("POST", "/rest/v1/patient", four, token).status, 201);
  const Json one = fx.backend().rows(QStringLiteral("patient"))[0];
  EXPECT_EQ(send("PATCH", QStringLiteral("/rest/v1/patient?id=eq.%1").arg(one["id"].get<qint64>()),
                 Json{{"first_name", "Q"}}, token)
                .status,
            200);
}

class RealtimeLimitsTest : public BackendTest {
 protected:
  QString wsUrl() const {
    QString u = fx.baseUrl();
    u.replace("http://", "ws://");
    return u + "/realtime/v1/websocket?apikey=" + fx.anonKey() + "&vsn=1.0.0";
  }
  static std::string statusOf(const Json& reply) { return str(reply["payload"], "status"); }
  void expectServerAnswers() { EXPECT_EQ(get("/rest/v1/patient?select=id&limit=1", token).status, 200); }
};

TEST_F(RealtimeLimitsTest, ChannelsPerConnectionAndBindingsPerJoinAreBounded) {
  Ws ws(wsUrl());
  for (int i = 0; i < 100; ++i)
    ASSERT_EQ(statusOf(ws.join(QStringLiteral("realtime:c%1").arg(i), Json::array({binding("patient")}), token,
                               QString::number(i))),
              "ok")
        << i;
  const Json refused = ws.join("realtime:one-too-many", Json::array({binding("patient")}), token, "x");
  EXPECT_EQ(statusOf(refused), "error");
  EXPECT_NE(str(refused["payload"]["response"], "reason").find("Too many channels"), std::string::npos);
  // Joining a joined topic again replaces it and stays allowed.
  EXPECT_EQ(statusOf(ws.join("realtime:c0", Json::array({binding("patient")}), token, "again")), "ok");

  Ws other(wsUrl());
  Json many = Json::array();
  for (int i = 0; i < 101; ++i) many.push_back(binding("patient"));
  EXPECT_EQ(statusOf(other.join("realtime:wide", many, token, "1")), "error");
  // Changes still reach the channels.
  add("patient", {{"first_name", "Neu"}}, token);
  EXPECT_EQ(str(ws.nextEvent("postgres_changes")["payload"]["data"], "table"), "patient");
}

TEST_F(RealtimeLimitsTest, AConnectionThatSendsNothingIsClosedAfterTheIdleTime) {
  qint64 ms = 1'000'000;
  fx.backend().setRealtimeClock([&ms] { return ms; });
  Ws quiet(wsUrl()), talking(wsUrl());
  ASSERT_FALSE(quiet.closed);
  ms += 100'000;
  talking.send(Json{{"topic", "phoenix"}, {"event", "heartbeat"}, {"payload", Json::object()}, {"ref", "1"}});
  talking.nextEvent("phx_reply");
  ms += 30'000;  // 130 s since the quiet one connected, 30 s since the heartbeat
  EXPECT_EQ(fx.backend().closeIdleRealtimeConnections(), 1);
  EXPECT_TRUE(waitUntil([&] { return quiet.closed; }));
  EXPECT_FALSE(talking.closed);
}

TEST_F(RealtimeLimitsTest, ASubscriberThatNeverReadsIsClosedInsteadOfBufferedWithoutLimit) {
  // A bare socket: the upgrade and one join, then it reads no more.
  QTcpSocket s;
  s.setReadBufferSize(4096);
  s.connectToHost(QHostAddress::LocalHost, fx.backend().port());
  ASSERT_TRUE(waitUntil([&] { return s.state() == QAbstractSocket::ConnectedState; }));
  s.write("GET /realtime/v1/websocket?apikey=" + fx.anonKey().toUtf8() +
          "&vsn=1.0.0 HTTP/1.1\r\nHost: 127.0.0.1\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n"
          "Sec-WebSocket-Key: dGhlIHNhbXBsZSBub25jZQ==\r\nSec-WebSocket-Version: 13\r\n\r\n");
  ASSERT_TRUE(waitUntil([&] { return fx.backend().realtimeConnectionCount() == 1; }));
  const QByteArray join =
      jsonText(Json{{"topic", "realtime:flood"},
                    {"event", "phx_join"},
                    {"payload", {{"config", {{"postgres_changes", Json::array({binding("patient")})}}},
                                 {"access_token", toStd(token)}}},
                    {"ref", "1"},
                    {"join_ref", "1"}})
          .toUtf8();
  QByteArray frame;
  frame += char(0x81);
  frame += char(0x80 | 126);
  frame += char((join.size() >> 8) & 0xff);
  frame += char(join.size() & 0xff);
  const char mask[4] = {0x11, 0x22, 0x33, 0x44};
  frame += QByteArray(mask, 4);
  for (qsizetype i = 0; i < join.size(); ++i) frame += char(join[i] ^ mask[i % 4]);
  s.write(frame);
  ASSERT_TRUE(waitUntil([&] { return fx.backend().realtimeJoinedTopics().contains("realtime:flood"); }));
  // Changes of 100 KB each, far more than the bound of unsent bytes.
  const std::string big(100 * 1024, 'x');
  for (int i = 0; i < 300 && fx.backend().realtimeConnectionCount() > 0; ++i) {
    fx.backend().insertRow(QStringLiteral("patient"), Json{{"office_id", fx.officeId()}, {"notes", big}});
    waitUntil([] { return false; }, 1);
  }
  EXPECT_TRUE(waitUntil([&] { return fx.backend().realtimeConnectionCount() == 0; }));
  expectServerAnswers();
}

}  // namespace
