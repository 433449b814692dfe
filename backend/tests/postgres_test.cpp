// The backend on a PostgreSQL server of the test's own: the statement text
// the engine sends, the REST grammar answered as the embedded engine answers
// it, and several servers on one database.

#include "backend_fixture.h"

#include "auth/Auth.h"
#include "core/Log.h"
#include "engines/PgSql.h"
#include "engines/Sql.h"
#include "rest/Engine.h"
#include "rest/PgSchema.h"
#include "server/PrivatePostgres.h"
#include "server_process.h"

#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QRegularExpression>
#include <QTimeZone>
#include <QTemporaryDir>
#include <QTcpSocket>
#include <QTimer>

#include <csignal>
#include <sched.h>
#include <sys/types.h>

#include <algorithm>
#include <atomic>
#include <barrier>
#include <map>
#include <mutex>
#include <set>
#include <thread>

using namespace tolvane;
using namespace tolvane::backend;
using namespace tolvane::backend::testing;

namespace {

TEST(PostgresStatementText, MarksAreNumberedAndFieldPathsBecomeKeysOutsideQuotesOnly) {
  struct Case {
    const char* sql;
    const char* expected;
    int marks;
  };
  const Case cases[] = {
      {"SELECT 1 FROM t WHERE a = ? AND b = ?", "SELECT 1 FROM t WHERE a = $1 AND b = $2", 2},
      {"SELECT data ->> '$.role' FROM r WHERE data ->> '$.uuid' = ?", "SELECT data ->> 'role' FROM r WHERE data ->> 'uuid' = $1", 1},
      // A mark inside a text or a quoted name stays; so does a text that only looks like a path.
      {"SELECT '?', \"?\" WHERE x ~ '^a?$' AND y = ?", "SELECT '?', \"?\" WHERE x ~ '^a?$' AND y = $1", 1},
      {"SELECT 'it''s ?' || ?", "SELECT 'it''s ?' || $1", 1},
      {"SELECT '$.a.b', '$.1x', '$.ok_1'", "SELECT '$.a.b', '$.1x', 'ok_1'", 0},
  };
  for (const Case& c : cases) {
    int marks = -1;
    EXPECT_EQ(postgresStatementText(QString::fromUtf8(c.sql), &marks).toStdString(), std::string(c.expected)) << c.sql;
    EXPECT_EQ(marks, c.marks) << c.sql;
  }
}

QString signIn(LocalBackend& server, const QString& email, const QString& password, Json* reply = nullptr) {
  const Json body{{"email", toStd(email)}, {"password", toStd(password)}};
  const HttpResult r = httpRequest(server.baseUrl(), server.anonKey(), "POST", "/auth/v1/token?grant_type=password",
                                   jsonText(body).toUtf8());
  EXPECT_EQ(r.status, 200) << r.body.toStdString();
  if (reply) *reply = r.json();
  return fromStd(str(r.json(), "access_token"));
}

// A query text with its values percent-encoded, as a client sends it.
QString encodedQuery(const char* q) {
  return QString::fromLatin1(QUrl::toPercentEncoding(QString::fromUtf8(q), "=&(),.*:-_"));
}

class PostgresTest : public ::testing::Test {
 protected:
  QTemporaryDir data;
  QString database;

  void SetUp() override {
    const QString why = PrivatePostgres::unavailableReason();
    // CI must run these: missing server programs are a failure, not a skip.
    if (!why.isEmpty()) GTEST_FAIL() << why.toStdString() << " (scripts/install-deps installs postgresql)";
    ASSERT_TRUE(data.isValid());
    database = PrivatePostgres::shared().createDatabase();
  }
};

TEST_F(PostgresTest, TheRestGrammarAnswersAsOnTheEmbeddedEngine) {
  QTemporaryDir fileData;
  auto onFile = startServer(fileData.path(), {});
  auto onServer = startServer(data.path(), database);
  const QString email = QStringLiteral("admin@praxis-a.test"), password = QStringLiteral("passwort-a-123");
  onFile->createPractice(email, password);
  onServer->createPractice(email, password);
  const QString fileToken = signIn(*onFile, email, password);
  const QString serverToken = signIn(*onServer, email, password);

  const Json rows[] = {
      {{"first_name", "Anna"}, {"weight", 61.5}, {"active", true}, {"born", "1980-02-01T08:00:00Z"}, {"note", "a\\b"}},
      {{"first_name", "bert"}, {"weight", 82}, {"active", false}, {"born", "1975-12-24T23:30:00+01:00"}},
      {{"first_name", "O'Brien"}, {"weight", 70}, {"active", nullptr}, {"born", "1990-06-01"}, {"tags", {{"a", 1}}}},
      {{"first_name", "Zoë"}, {"weight", 100}, {"born", "2001-01-01T00:00:00.5Z"}, {"note", "100%"}},
      {{"first_name", "anna"}, {"weight", 59}, {"active", true}, {"note", "x_y"}},
  };
  for (const Json& row : rows)
    for (auto* s : {onFile.get(), onServer.get()}) {
      const QString tok = s == onFile.get() ? fileToken : serverToken;
      const HttpResult r = httpRequest(s->baseUrl(), s->anonKey(), "POST", "/rest/v1/patient", jsonText(row).toUtf8(),
                                       tok, {{"Prefer", "return=minimal"}});
      ASSERT_EQ(r.status, 201) << r.body.toStdString();
    }

  const char* queries[] = {
      "first_name=eq.Anna",
      "first_name=neq.Anna",
      "first_name=like.A*",
      "first_name=ilike.*an*",
      "note=like.100%",
      "note=like.a\\b",
      "note=like.x_y",
      "weight=gt.70",
      "weight=gte.61.5",
      "weight=lt.1e2",
      "weight=not.eq.82",
      "active=is.true",
      "active=is.null",
      "active=not.is.null",
      "active=eq.false",
      "active=eq.yes",
      "born=gte.1980-02-01T08:00:00.000Z",
      "born=lt.1980-02-01T09:00:00+01:00",
      "born=gt.1990",
      "id=in.(1,3,5)",
      "first_name=in.(anna,\"O'Brien\")",
      "tags=eq.{\"a\":1}",
      "or=(weight.lt.60,active.is.false)",
      "and=(weight.gt.50,not.or(first_name.eq.Anna,first_name.eq.bert))",
      "order=weight.desc",
      "order=first_name.asc",
      "order=born.desc.nullslast",
      "order=active.asc,first_name.desc",
      "order=note.asc.nullsfirst&limit=2&offset=1",
      "first_name=eq.'; DROP TABLE r_patient; --",
      "weight=eq.abc",
      "active=eq.maybe",
  };
  for (const char* q : queries) {
    const QString path = QStringLiteral("/rest/v1/patient?select=id,first_name,weight,active,born,note,tags&") +
                         encodedQuery(q);
    const QList<QPair<QByteArray, QByteArray>> headers{{"Prefer", "count=exact"}};
    const HttpResult a = httpRequest(onFile->baseUrl(), onFile->anonKey(), "GET", path, {}, fileToken, headers);
    const HttpResult b = httpRequest(onServer->baseUrl(), onServer->anonKey(), "GET", path, {}, serverToken, headers);
    ASSERT_NE(a.status, 0) << q;
    EXPECT_EQ(b.status, a.status) << q << "\n" << b.body.toStdString();
    EXPECT_EQ(b.json(), a.json()) << q << "\nembedded: " << a.body.toStdString() << "\nserver: " << b.body.toStdString();
    EXPECT_EQ(b.header("content-range"), a.header("content-range")) << q;
  }
  // A few answers spelled out, so that agreeing on nothing fails too.
  auto serverAnswer = [&](const char* q) {
    return httpRequest(onServer->baseUrl(), onServer->anonKey(), "GET",
                       QStringLiteral("/rest/v1/patient?select=first_name&") + encodedQuery(q), {}, serverToken);
  };
  EXPECT_EQ(serverAnswer("first_name=ilike.*an*&order=first_name").json(),
            Json::parse(R"([{"first_name":"Anna"},{"first_name":"anna"}])"));
  EXPECT_EQ(serverAnswer("order=weight.desc&limit=1").json(), Json::parse(R"([{"first_name":"Zoë"}])"));
  EXPECT_EQ(serverAnswer("first_name=in.(\"O'Brien\")").json(), Json::parse(R"([{"first_name":"O'Brien"}])"));
  const HttpResult wrongType = serverAnswer("weight=eq.abc");
  EXPECT_EQ(wrongType.status, 400);
  EXPECT_EQ(str(wrongType.json(), "code"), "22P02") << wrongType.body.toStdString();
  // The text meant to end the statement was a value: the rows are all there.
  EXPECT_EQ(onServer->rows("patient").size(), std::size(rows));
}

TEST_F(PostgresTest, OfTwoConnectionsBookingOneTherapistAtOnceExactlyOneSucceeds) {
  auto server = startServer(data.path(), database);
  const PracticeAccount admin = server->createPractice("admin@praxis-a.test", "passwort-a-123");
  const qint64 therapist = server->insertRow("therapist", Json{{"office_id", admin.officeId}, {"first_name", "Tina"},
                                                              {"roles", "physiotherapist"}})["id"].get<qint64>();
  const Caller caller{Caller::Role::User, admin.userId, admin.email, {}, admin.officeId, {}};
  constexpr int kRounds = 25;
  std::barrier lineUp(2);
  std::atomic<int> booked{0}, refused{0}, other{0};
  auto client = [&] {
    SqlDb db;
    db.openPostgres(database);
    Engine engine(db);
    for (int round = 0; round < kRounds; ++round) {
      // Both clients want the same half hour of the same therapist.
      const QString start = QStringLiteral("2025-03-05T%1:00:00.000Z").arg(7 + round % 12, 2, 10, QLatin1Char('0'));
      const QString end = QStringLiteral("2025-03-05T%1:30:00.000Z").arg(7 + round % 12, 2, 10, QLatin1Char('0'));
      const QString day = QStringLiteral("2025-04-%1").arg(1 + round / 12, 2, 10, QLatin1Char('0'));
      Json row{{"therapist_id", therapist}, {"status", "planned"}, {"deleted", false}, {"blocker", false},
               {"start", toStd(QString(start).replace(QStringLiteral("2025-03-05"), day))},
               {"end", toStd(QString(end).replace(QStringLiteral("2025-03-05"), day))}};
      lineUp.arrive_and_wait();
      const HttpReply reply = engine.handle(caller, Actor{}, "POST", QStringLiteral("appointment"), {}, {},
                                            jsonText(row).toUtf8());
      if (reply.status == 201) ++booked;
      else if (reply.status == 409 && parseJsonBytes(reply.body).value_or(Json())["code"] == "23P01") ++refused;
      else ++other;
    }
  };
  std::thread first(client), second(client);
  first.join();
  second.join();
  EXPECT_EQ(booked.load(), kRounds);
  EXPECT_EQ(refused.load(), kRounds);
  EXPECT_EQ(other.load(), 0);
  EXPECT_EQ(server->rows("appointment").size(), std::size_t(kRounds));
}

TEST_F(PostgresTest, TwoServersOnOneDatabaseShareRowsAccountsAndRefreshTokens) {
  auto a = startServer(data.path(), database);
  auto b = startServer(data.path(), database);
  const PracticeAccount admin = a->createPractice("admin@praxis-a.test", "passwort-a-123");
  Json first;
  signIn(*b, admin.email, admin.password, &first);
  const QString tokenA = signIn(*a, admin.email, admin.password);

  // A row written through one server is read through the other, and the
  // ids both hand out never collide.
  std::set<qint64> ids;
  for (int i = 0; i < 10; ++i) {
    LocalBackend& via = i % 2 ? *a : *b;
    const HttpResult r = httpRequest(via.baseUrl(), via.anonKey(), "POST", "/rest/v1/room",
                                     jsonText(Json{{"name", i}}).toUtf8(), tokenA,
                                     {{"Prefer", "return=representation"}});
    ASSERT_EQ(r.status, 201) << r.body.toStdString();
    ids.insert(r.json()[0]["id"].get<qint64>());
  }
  EXPECT_EQ(ids.size(), 10u);
  const HttpResult read = httpRequest(a->baseUrl(), a->anonKey(), "GET", "/rest/v1/room?select=id", {}, tokenA);
  EXPECT_EQ(read.json().size(), 10u);

  // A refresh token rotated on B that comes again to A right away gets the
  // token B handed out; once B rotated that one too, the first is reuse on
  // A, which ends the session on both.
  auto refreshOn = [](LocalBackend& via, const std::string& token) {
    return httpRequest(via.baseUrl(), via.anonKey(), "POST", "/auth/v1/token?grant_type=refresh_token",
                       jsonText(Json{{"refresh_token", token}}).toUtf8());
  };
  const std::string refresh = str(first, "refresh_token");
  const HttpResult rotated = refreshOn(*b, refresh);
  ASSERT_EQ(rotated.status, 200) << rotated.body.toStdString();
  const HttpResult retried = refreshOn(*a, refresh);
  ASSERT_EQ(retried.status, 200) << retried.body.toStdString();
  EXPECT_EQ(str(retried.json(), "refresh_token"), str(rotated.json(), "refresh_token"));
  const HttpResult movedOn = refreshOn(*b, str(rotated.json(), "refresh_token"));
  ASSERT_EQ(movedOn.status, 200) << movedOn.body.toStdString();
  const HttpResult again = refreshOn(*a, refresh);
  EXPECT_EQ(again.status, 400);
  EXPECT_EQ(str(again.json(), "error_code"), "refresh_token_already_used") << again.body.toStdString();
  const HttpResult afterReuse = refreshOn(*b, str(movedOn.json(), "refresh_token"));
  EXPECT_EQ(afterReuse.status, 400) << afterReuse.body.toStdString();
}

TEST_F(PostgresTest, TheSchemaIsVersionedAndASecondStartKeepsTheRows) {
  {
    auto server = startServer(data.path(), database);
    server->createPractice("admin@praxis-a.test", "passwort-a-123");
  }
  auto again = startServer(data.path(), database);
  EXPECT_EQ(again->rows("office").size(), 1u);
  SqlDb db;
  db.openPostgres(database);
  auto st = db.prepare(QStringLiteral("SELECT max(version) FROM tolvane_schema"));
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.int64(0), postgresSchemaVersion());
  // A database of a newer server is not touched.
  db.exec("UPDATE tolvane_schema SET version = 99");
  EXPECT_THROW(startServer(data.path(), database), std::exception);
}

}  // namespace

namespace {

QString realtimeUrl(const LocalBackend& server) {
  QString u = server.baseUrl();
  u.replace(QStringLiteral("http://"), QStringLiteral("ws://"));
  return u + QStringLiteral("/realtime/v1/websocket?apikey=") + server.anonKey() + QStringLiteral("&vsn=1.0.0");
}

TEST_F(PostgresTest, AChangeWrittenThroughOneServerReachesTheChannelsOfTheOtherAndALogoutClosesThem) {
  auto a = startServer(data.path(), database);
  auto b = startServer(data.path(), database);
  const PracticeAccount admin = a->createPractice("admin@praxis-a.test", "passwort-a-123");
  const PracticeAccount other = a->createPractice("admin@praxis-b.test", "passwort-b-123");
  const QString token = signIn(*a, admin.email, admin.password);
  const QString otherToken = signIn(*a, other.email, other.password);

  Ws mine(realtimeUrl(*a)), theirs(realtimeUrl(*a));
  ASSERT_EQ(mine.join("realtime:rooms", Json::array({binding("room")}), token, "1")["payload"]["status"], "ok");
  ASSERT_EQ(theirs.join("realtime:rooms", Json::array({binding("room")}), otherToken, "1")["payload"]["status"], "ok");

  auto write = [&](const Json& row) {
    const HttpResult r = httpRequest(b->baseUrl(), b->anonKey(), "POST", "/rest/v1/room", jsonText(row).toUtf8(), token,
                                     {{"Prefer", "return=representation"}});
    EXPECT_EQ(r.status, 201) << r.body.toStdString();
    return r.json()[0];
  };
  const Json stored = write(Json{{"name", "Raum 1"}});
  const Json change = mine.nextEvent("postgres_changes");
  EXPECT_EQ(change["payload"]["data"]["type"], "INSERT");
  EXPECT_EQ(change["payload"]["data"]["record"], stored);
  // Once, and only to the practice's own members.
  for (const Json& m : mine.drain()) EXPECT_NE(str(m, "event"), "postgres_changes");
  for (const Json& m : theirs.drain()) EXPECT_NE(str(m, "event"), "postgres_changes");

  // A change beyond a notification's payload limit arrives whole, its
  // update and its delete too; the database keeps no copy of it for that.
  const std::string note(20000, 'x');
  const Json large = write(Json{{"name", "Raum 2"}, {"note", note}});
  EXPECT_EQ(mine.nextEvent("postgres_changes")["payload"]["data"]["record"], large);
  const std::string longer(30000, 'y');
  const HttpResult changed =
      httpRequest(b->baseUrl(), b->anonKey(), "PATCH", QStringLiteral("/rest/v1/room?id=eq.%1").arg(large["id"].get<qint64>()),
                  jsonText(Json{{"note", longer}}).toUtf8(), token, {{"Prefer", "return=representation"}});
  ASSERT_EQ(changed.status, 200) << changed.body.toStdString();
  const Json update = mine.nextEvent("postgres_changes")["payload"]["data"];
  EXPECT_EQ(update["type"], "UPDATE");
  EXPECT_EQ(update["record"], changed.json()[0]);
  EXPECT_EQ(update["old_record"], (Json{{"id", large["id"]}}));
  const HttpResult removed =
      httpRequest(b->baseUrl(), b->anonKey(), "DELETE", QStringLiteral("/rest/v1/room?id=eq.%1").arg(large["id"].get<qint64>()),
                  {}, token);
  ASSERT_LT(removed.status, 300) << removed.body.toStdString();
  const Json deletion = mine.nextEvent("postgres_changes")["payload"]["data"];
  EXPECT_EQ(deletion["type"], "DELETE");
  EXPECT_EQ(deletion["old_record"], (Json{{"id", large["id"]}}));
  for (const Json& m : theirs.drain()) EXPECT_NE(str(m, "event"), "postgres_changes");
  {
    SqlDb db;
    db.openPostgres(database);
    auto spilled = db.prepare(QStringLiteral("SELECT count(*) FROM realtime_spill"));
    ASSERT_TRUE(spilled.step());
    EXPECT_EQ(spilled.int64(0), 0);
  }

  // The session ended through B closes its channel on A.
  const HttpResult out = httpRequest(b->baseUrl(), b->anonKey(), "POST", "/auth/v1/logout?scope=local", {}, token);
  ASSERT_EQ(out.status, 204) << out.body.toStdString();
  EXPECT_EQ(mine.nextEvent("phx_close")["topic"], "realtime:rooms");
  EXPECT_EQ(a->realtimeJoinedTopics(), QStringList{QStringLiteral("realtime:rooms")});  // theirs stays
}

}  // namespace

namespace {

// The changes of one request reach the other process together: every one
// of them, in their order, one beyond a notification's payload limit
// among them.
TEST_F(PostgresTest, TheChangesOfOneRequestReachTheOtherProcessAllAndInTheirOrder) {
  auto a = startServer(data.path(), database);
  auto b = startServer(data.path(), database);
  const PracticeAccount admin = a->createPractice("admin@praxis-a.test", "passwort-a-123");
  const QString token = signIn(*a, admin.email, admin.password);
  Ws mine(realtimeUrl(*a));
  ASSERT_EQ(mine.join("realtime:rooms", Json::array({binding("room")}), token, "1")["payload"]["status"], "ok");

  const Json rows = Json::array({Json{{"name", "Raum 1"}}, Json{{"name", "Raum 2"}, {"note", std::string(20000, 'x')}},
                                 Json{{"name", "Raum 3"}}, Json{{"name", "Raum 4"}}});
  const HttpResult r = httpRequest(b->baseUrl(), b->anonKey(), "POST", "/rest/v1/room", jsonText(rows).toUtf8(), token,
                                   {{"Prefer", "return=representation"}});
  ASSERT_EQ(r.status, 201) << r.body.toStdString();
  const Json stored = r.json();
  ASSERT_EQ(stored.size(), rows.size());
  for (const Json& row : stored) {
    const Json change = mine.nextEvent("postgres_changes")["payload"]["data"];
    EXPECT_EQ(change["type"], "INSERT");
    EXPECT_EQ(change["record"], row);
  }
  for (const Json& m : mine.drain()) EXPECT_NE(str(m, "event"), "postgres_changes");
}

TEST_F(PostgresTest, WrongPasswordsAndMailRequestsCountTogetherOnEveryServer) {
  auto a = startServer(data.path(), database);
  auto b = startServer(data.path(), database);
  // One clock for both: the delays are a matter of the counted times only.
  qint64 clockMs = 1'800'000'000'000;
  a->setAuthClock([&] { return clockMs; });
  b->setAuthClock([&] { return clockMs; });
  const PracticeAccount admin = a->createPractice("admin@praxis-a.test", "passwort-a-123");
  auto grant = [&](LocalBackend& via, const char* password) {
    const Json body{{"email", toStd(admin.email)}, {"password", password}};
    return httpRequest(via.baseUrl(), via.anonKey(), "POST", "/auth/v1/token?grant_type=password",
                       jsonText(body).toUtf8());
  };
  // Five wrong passwords, spread over both servers, are the free ones.
  for (int i = 0; i < 5; ++i) {
    const HttpResult r = grant(i % 2 ? *a : *b, "falsch-falsch-1");
    ASSERT_EQ(r.status, 400) << i << r.body.toStdString();
  }
  const HttpResult throttled = grant(*a, "passwort-a-123");
  EXPECT_EQ(throttled.status, 429) << throttled.body.toStdString();
  EXPECT_EQ(grant(*b, "passwort-a-123").status, 429);
  clockMs += 2000;
  EXPECT_EQ(grant(*b, "passwort-a-123").status, 200);

  // One mail a minute per address, whichever server is asked.
  const QByteArray recover = jsonText(Json{{"email", toStd(admin.email)},
                                          {"code_challenge", "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"},
                                          {"code_challenge_method", "s256"}})
                                 .toUtf8();
  const HttpResult first = httpRequest(a->baseUrl(), a->anonKey(), "POST", "/auth/v1/recover", recover);
  EXPECT_EQ(first.status, 200) << first.body.toStdString();
  const HttpResult again = httpRequest(b->baseUrl(), b->anonKey(), "POST", "/auth/v1/recover", recover);
  EXPECT_EQ(again.status, 429) << again.body.toStdString();
}

}  // namespace

namespace {

// The official client's conformance run against tolvane-backend on a
// database of the private server; ctest (label compat) names the programs.
TEST_F(PostgresTest, TheOfficialClientsConformanceRunPasses) {
  const QString node = qEnvironmentVariable("TOLVANE_NODE");
  const QString script = qEnvironmentVariable("TOLVANE_CONFORMANCE_SCRIPT");
  const QString program = qEnvironmentVariable("TOLVANE_BACKEND_PROGRAM");
  if (node.isEmpty() || script.isEmpty() || program.isEmpty())
    GTEST_SKIP() << "run by ctest -L compat (backend_conformance_on_postgresql), which names node and the programs";
  QProcess run;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("TOLVANE_BACKEND_DATABASE"), database);
  run.setProcessEnvironment(env);
  run.setProcessChannelMode(QProcess::MergedChannels);
  run.start(node, {script, QStringLiteral("--backend"), program});
  ASSERT_TRUE(run.waitForFinished(600000)) << "the conformance run did not end";
  const QString output = QString::fromUtf8(run.readAll());
  EXPECT_EQ(run.exitStatus(), QProcess::NormalExit);
  EXPECT_EQ(run.exitCode(), 0) << output.toStdString();
}

}  // namespace

namespace {

using BackendProcess = ServerProcess;

TEST_F(PostgresTest, TwoServerProcessesShareRealtimeSessionsAndRefreshTokens) {
  const QString program = qEnvironmentVariable("TOLVANE_BACKEND_PROGRAM");
  if (program.isEmpty()) GTEST_SKIP() << "run by ctest (backend_tests_on_postgresql), which names tolvane-backend";
  // The practice and the folder's keys, made once before the processes start.
  PracticeAccount admin;
  QString anonKey;
  {
    auto setUp = startServer(data.path(), database);
    admin = setUp->createPractice("admin@praxis-a.test", "passwort-a-123");
    anonKey = setUp->anonKey();
  }
  BackendProcess a(program, data.path(), database), b(program, data.path(), database);
  ASSERT_NE(a.port(), 0) << a.errors().toStdString();
  ASSERT_NE(b.port(), 0) << b.errors().toStdString();

  const Json credentials{{"email", toStd(admin.email)}, {"password", toStd(admin.password)}};
  const HttpResult signedIn = httpRequest(a.baseUrl(), anonKey, "POST", "/auth/v1/token?grant_type=password",
                                          jsonText(credentials).toUtf8());
  ASSERT_EQ(signedIn.status, 200) << signedIn.body.toStdString();
  const QString token = fromStd(str(signedIn.json(), "access_token"));

  // A client of A hears of a row written through B.
  QString url = a.baseUrl();
  url.replace(QStringLiteral("http://"), QStringLiteral("ws://"));
  Ws ws(url + QStringLiteral("/realtime/v1/websocket?apikey=") + anonKey + QStringLiteral("&vsn=1.0.0"));
  ASSERT_EQ(ws.join("realtime:rooms", Json::array({binding("room")}), token, "1")["payload"]["status"], "ok");
  const HttpResult written = httpRequest(b.baseUrl(), anonKey, "POST", "/rest/v1/room",
                                         jsonText(Json{{"name", "Raum B"}}).toUtf8(), token,
                                         {{"Prefer", "return=representation"}});
  ASSERT_EQ(written.status, 201) << written.body.toStdString();
  EXPECT_EQ(ws.nextEvent("postgres_changes")["payload"]["data"]["record"], written.json()[0]);

  // A refresh token rotated on A that comes again to B right away gets A's
  // answer; once A rotated that one too, the first is reuse on B.
  auto refreshOn = [&anonKey](const BackendProcess& via, const std::string& t) {
    return httpRequest(via.baseUrl(), anonKey, "POST", "/auth/v1/token?grant_type=refresh_token",
                       jsonText(Json{{"refresh_token", t}}).toUtf8());
  };
  const std::string refresh = str(signedIn.json(), "refresh_token");
  const HttpResult rotated = refreshOn(a, refresh);
  ASSERT_EQ(rotated.status, 200) << rotated.body.toStdString();
  const HttpResult retried = refreshOn(b, refresh);
  EXPECT_EQ(str(retried.json(), "refresh_token"), str(rotated.json(), "refresh_token")) << retried.body.toStdString();
  EXPECT_EQ(refreshOn(a, str(rotated.json(), "refresh_token")).status, 200);
  const HttpResult reused = refreshOn(b, refresh);
  EXPECT_EQ(str(reused.json(), "error_code"), "refresh_token_already_used") << reused.body.toStdString();

  // The reuse ended the session: its channel on A closes.
  EXPECT_EQ(ws.nextEvent("phx_close")["topic"], "realtime:rooms");
}

}  // namespace

namespace {

// The reminders' calendar files stored in a data folder's storage.
QStringList storedCalendarFiles(const QString& dataDir) {
  QStringList out;
  QDirIterator it(dataDir + QStringLiteral("/storage/documents"), {QStringLiteral("Termine.ics")}, QDir::Files,
                  QDirIterator::Subdirectories);
  while (it.hasNext()) out << it.next();
  return out;
}

// Two processes run the day's patient mails of one practice at once: both
// work out the same three reminders and store their calendar files, one
// books them, the other finds them taken. The loser takes its files back:
// three files for three mails, each named by its mail.
TEST_F(PostgresTest, TheProcessThatLosesTheRaceForTheRemindersLeavesNoCalendarFileBehind) {
  const QString program = qEnvironmentVariable("TOLVANE_BACKEND_PROGRAM");
  if (program.isEmpty()) GTEST_SKIP() << "run by ctest (backend_tests_on_postgresql), which names tolvane-backend";
  const QTimeZone berlin(QByteArrayLiteral("Europe/Berlin"));
  const QDate tomorrow = QDateTime::currentDateTimeUtc().toTimeZone(berlin).date().addDays(1);
  PracticeAccount admin;
  QString anonKey;
  {
    auto setUp = startServer(data.path(), database);
    admin = setUp->createPractice("admin@praxis-a.test", "passwort-a-123");
    anonKey = setUp->anonKey();
    const qint64 therapist =
        setUp->insertRow("therapist", Json{{"office_id", admin.officeId}, {"first_name", "Tina"}})["id"].get<qint64>();
    for (int hour : {9, 10, 11}) {
      const qint64 patient = setUp->insertRow("patient", Json{{"office_id", admin.officeId}, {"first_name", "Eva"},
                                                              {"email", "eva@example.test"}, {"deleted", false}})["id"]
                                 .get<qint64>();
      const QDateTime start(tomorrow, QTime(hour, 0), berlin);
      setUp->insertRow("appointment", Json{{"office_id", admin.officeId}, {"patient_id", patient},
                                           {"therapist_id", therapist},
                                           {"start", toStd(start.toUTC().toString(Qt::ISODateWithMs))},
                                           {"end", toStd(start.addSecs(1800).toUTC().toString(Qt::ISODateWithMs))},
                                           {"status", "planned"}, {"deleted", false}});
    }
  }
  // Long lock waits: both wait for the practice's write lock held here.
  const QStringList longWaits{QStringLiteral("--db-lock-timeout-ms"), QStringLiteral("120000")};
  BackendProcess a(program, data.path(), database, longWaits), b(program, data.path(), database, longWaits);
  ASSERT_NE(a.port(), 0) << a.errors().toStdString();
  ASSERT_NE(b.port(), 0) << b.errors().toStdString();
  const Json credentials{{"email", toStd(admin.email)}, {"password", toStd(admin.password)}};
  const QString token = fromStd(str(httpRequest(a.baseUrl(), anonKey, "POST", "/auth/v1/token?grant_type=password",
                                                jsonText(credentials).toUtf8()).json(),
                                    "access_token"));
  ASSERT_FALSE(token.isEmpty());
  const auto runNow = [&](const BackendProcess& via) {
    return httpRequest(via.baseUrl(), anonKey, "POST", "/functions/v1/run_daily_mails", "{}", token).status;
  };

  {
    // While the practice's write lock is held here, each process works out
    // the reminders, stores their files and waits to book them.
    PgConnection outside(database);
    outside.begin(admin.officeId);
    EXPECT_EQ(runNow(a), 200);
    EXPECT_EQ(runNow(b), 200);
    for (int i = 0; i < 1200 && storedCalendarFiles(data.path()).size() < 6; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(storedCalendarFiles(data.path()).size(), 6) << "both processes made the reminders";
    outside.rollback();
  }
  // Each run has ended once the next start is taken (it books nothing more).
  for (const BackendProcess* via : {&a, &b})
    for (int i = 0; i < 1200 && runNow(*via) == 409; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));

  auto after = startServer(data.path(), database);
  QSet<QString> named;
  int reminders = 0;
  for (const Json& mail : after->openedRows(QStringLiteral("sent_email"))) {
    if (!mail["metadata"].is_object() || mail["metadata"].value("hold_kind", "") != "appointment_reminder") continue;
    ++reminders;
    named.insert(fromStd(mail["metadata"].value("attachment_path", "")));
  }
  EXPECT_EQ(reminders, 3);
  QSet<QString> stored;
  for (const QString& file : storedCalendarFiles(data.path()))
    stored.insert(file.mid(file.indexOf(QStringLiteral("/storage/documents/")) + 19));
  EXPECT_EQ(stored, named);
  PgConnection check(database);
  auto objects = check.prepare(QStringLiteral("SELECT count(*) FROM storage_object WHERE path LIKE '%/Termine.ics'"));
  ASSERT_TRUE(objects->step());
  EXPECT_EQ(objects->int64(0), 3);
}

TEST_F(PostgresTest, ProcessesStartingAtOnceCreateTheSchemaOnce) {
  constexpr int kStarts = 4;
  std::barrier lineUp(kStarts);
  std::atomic<int> failures{0};
  // However short the connections' bound on lock waits: the later starts
  // wait for the first one's tables.
  DatabaseTimeouts tight;
  tight.lockTimeoutMs = 1;
  auto startOne = [&] {
    SqlDb db;
    db.openPostgres(database, tight);
    lineUp.arrive_and_wait();
    try {
      createPostgresSchema(db);
    } catch (const std::exception&) {
      ++failures;
    }
  };
  std::vector<std::thread> starts;
  for (int i = 0; i < kStarts; ++i) starts.emplace_back(startOne);
  for (auto& t : starts) t.join();
  EXPECT_EQ(failures.load(), 0);
  SqlDb db;
  db.openPostgres(database);
  auto st = db.prepare(QStringLiteral("SELECT count(*), max(version) FROM tolvane_schema"));
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.int64(0), 1);
  EXPECT_EQ(st.int64(1), postgresSchemaVersion());
}

// A server on `database` with the given bounds on its connections.
std::unique_ptr<LocalBackend> startBoundedServer(const QString& dataDir, const QString& database,
                                                 const DatabaseTimeouts& timeouts) {
  LocalBackendOptions o;
  o.dataDir = dataDir;
  o.database = database;
  o.fastPasswordHashing = true;
  o.databaseTimeouts = timeouts;
  auto server = std::make_unique<LocalBackend>(o);
  server->start();
  return server;
}

TEST_F(PostgresTest, ALockHeldByAnotherSessionAnswers503OnceATimeoutStrikes) {
  struct Case {
    const char* what;
    int lockMs;
    int statementMs;
  };
  const Case cases[] = {{"lock timeout", 300, 0}, {"statement timeout", 0, 600}};
  for (const Case& c : cases) {
    QTemporaryDir folder;
    const QString db = PrivatePostgres::shared().createDatabase();
    DatabaseTimeouts timeouts;
    timeouts.lockTimeoutMs = c.lockMs;
    timeouts.statementTimeoutMs = c.statementMs;
    auto server = startBoundedServer(folder.path(), db, timeouts);
    const PracticeAccount admin = server->createPractice("admin@praxis-a.test", "passwort-a-123");
    const QString token = signIn(*server, admin.email, admin.password);
    const HttpResult added = httpRequest(server->baseUrl(), server->anonKey(), "POST", "/rest/v1/patient",
                                         jsonText(Json{{"first_name", "Anna"}}).toUtf8(), token,
                                         {{"Prefer", "return=representation"}});
    ASSERT_EQ(added.status, 201) << added.body.toStdString();
    const qint64 id = added.json()[0]["id"].get<qint64>();

    // Another session holds the row, and then the whole table, in a
    // transaction it leaves open. Its own server ends it after a while, so
    // that a server without bounds answers (too late, and 200) instead of
    // waiting for ever.
    PgConnection outside(db);
    outside.exec("SET idle_in_transaction_session_timeout = 20000");
    outside.begin();
    outside.exec(QStringLiteral("SELECT 1 FROM r_patient WHERE id = %1 FOR UPDATE").arg(id).toLatin1().constData());
    const HttpResult change = httpRequest(server->baseUrl(), server->anonKey(), "PATCH",
                                          QStringLiteral("/rest/v1/patient?id=eq.%1").arg(id),
                                          jsonText(Json{{"first_name", "Berta"}}).toUtf8(), token);
    EXPECT_EQ(change.status, 503) << c.what << ": " << change.body.toStdString();
    EXPECT_EQ(str(change.json(), "code"), "PGRST003") << c.what;
    EXPECT_NE(str(change.json(), "message").find("did not answer in time"), std::string::npos)
        << c.what << ": " << change.body.toStdString();
    EXPECT_EQ(change.header("Retry-After"), QByteArray("1")) << c.what;
    outside.exec("LOCK TABLE r_patient IN ACCESS EXCLUSIVE MODE");
    const HttpResult read = httpRequest(server->baseUrl(), server->anonKey(), "GET", "/rest/v1/patient?select=id", {},
                                        token);
    EXPECT_EQ(read.status, 503) << c.what << ": " << read.body.toStdString();
    outside.rollback();

    // Once the lock is gone, the same connection serves again.
    const HttpResult after = httpRequest(server->baseUrl(), server->anonKey(), "PATCH",
                                         QStringLiteral("/rest/v1/patient?id=eq.%1").arg(id),
                                         jsonText(Json{{"first_name", "Berta"}}).toUtf8(), token,
                                         {{"Prefer", "return=representation"}});
    ASSERT_EQ(after.status, 200) << c.what << ": " << after.body.toStdString();
    EXPECT_EQ(after.json()[0]["first_name"], "Berta");
    server.reset();
    PrivatePostgres::shared().dropDatabase(db);
  }
}

// Reads that wait in the database hold up a thread each: a process has one
// for each of its cores (at least four), or as many as it is told, and that
// many reads wait side by side while the next ones queue behind them.
TEST_F(PostgresTest, AsManyReadsWaitInTheDatabaseSideBySideAsTheProcessHasReaderThreads) {
  cpu_set_t all;
  CPU_ZERO(&all);
  ASSERT_EQ(sched_getaffinity(0, sizeof all, &all), 0);
  // The server's threads take the cores of the thread that starts it: at
  // most six of this test's, so that more than four show where it has them.
  cpu_set_t some;
  CPU_ZERO(&some);
  int given = 0;
  for (int cpu = 0; cpu < CPU_SETSIZE && given < 6; ++cpu)
    if (CPU_ISSET(cpu, &all)) {
      CPU_SET(cpu, &some);
      ++given;
    }
  struct Case {
    const char* what;
    int readerThreads;  // 0: as the cores say
    int sideBySide;
  };
  const Case cases[] = {{"one a core", 0, std::max(4, given)}, {"as it is told", 5, 5}};
  for (const Case& c : cases) {
    QTemporaryDir folder;
    const QString db = PrivatePostgres::shared().createDatabase();
    LocalBackendOptions o;
    o.dataDir = folder.path();
    o.database = db;
    o.fastPasswordHashing = true;
    o.limits.readerThreads = c.readerThreads;
    ASSERT_EQ(sched_setaffinity(0, sizeof some, &some), 0);
    auto server = std::make_unique<LocalBackend>(o);
    server->start();
    ASSERT_EQ(sched_setaffinity(0, sizeof all, &all), 0);
    const PracticeAccount admin = server->createPractice("admin@praxis-a.test", "passwort-a-123");
    const QByteArray token = signIn(*server, admin.email, admin.password).toUtf8();

    // Another session holds the whole table: every read of it waits.
    PgConnection outside(db);
    outside.exec("SET idle_in_transaction_session_timeout = 20000");
    outside.begin();
    outside.exec("LOCK TABLE r_patient IN ACCESS EXCLUSIVE MODE");
    PgConnection watch(db);  // outside a transaction: each look sees the sessions anew
    auto waiting = [&] {
      auto st = watch.prepare(QStringLiteral(
          "SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND wait_event_type = 'Lock'"));
      st->step();
      return int(st->int64(0));
    };
    auto spin = [](int ms) {
      QEventLoop loop;
      QTimer::singleShot(ms, &loop, &QEventLoop::quit);
      loop.exec();
    };
    std::vector<std::unique_ptr<QTcpSocket>> clients;
    for (int i = 0; i < c.sideBySide + 2; ++i) {
      auto socket = std::make_unique<QTcpSocket>();
      socket->connectToHost(QStringLiteral("127.0.0.1"), server->port());
      for (int tries = 0; socket->state() != QAbstractSocket::ConnectedState && tries < 2000; ++tries) spin(5);
      ASSERT_EQ(socket->state(), QAbstractSocket::ConnectedState) << c.what;
      socket->write("GET /rest/v1/patient?select=id HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " +
                    server->anonKey().toUtf8() + "\r\nAuthorization: Bearer " + token + "\r\n\r\n");
      clients.push_back(std::move(socket));
    }
    // Within the database's lock timeout, after which the waiting reads
    // would answer 503.
    QElapsedTimer bound;
    bound.start();
    int seen = 0;
    while ((seen = waiting()) < c.sideBySide && bound.elapsed() < 8000) spin(10);
    EXPECT_EQ(seen, c.sideBySide) << c.what;
    outside.rollback();

    // Once the table is free, every read is answered, the queued ones too.
    for (auto& socket : clients) {
      QByteArray answer;
      QElapsedTimer t;
      t.start();
      while (!answer.contains("\r\n\r\n") && t.elapsed() < 20000) {
        spin(5);
        answer += socket->readAll();
      }
      EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << c.what << ": " << answer.left(300).toStdString();
    }
    clients.clear();
    server.reset();
    PrivatePostgres::shared().dropDatabase(db);
  }
}

// A restart of the PostgreSQL server ends the sessions of a running server
// process, whose next requests connect anew: its log says so in a line of
// its own, without the database library's raw text of the server's last
// words.
TEST_F(PostgresTest, ARestartOfTheDatabaseIsLoggedAsTheReconnectItIs) {
  const QString program = qEnvironmentVariable("TOLVANE_BACKEND_PROGRAM");
  if (program.isEmpty()) GTEST_SKIP() << "run by ctest (backend_tests_on_postgresql), which names tolvane-backend";
  PrivatePostgres cluster;
  const QString db = cluster.createDatabase();
  PracticeAccount admin;
  QString anonKey;
  {
    auto setUp = startServer(data.path(), db);
    admin = setUp->createPractice("admin@praxis-a.test", "passwort-a-123");
    anonKey = setUp->anonKey();
  }
  BackendProcess server(program, data.path(), db);
  ASSERT_NE(server.port(), 0) << server.errors().toStdString();
  const Json credentials{{"email", toStd(admin.email)}, {"password", toStd(admin.password)}};
  const auto signIn = [&] {
    return httpRequest(server.baseUrl(), anonKey, "POST", "/auth/v1/token?grant_type=password",
                       jsonText(credentials).toUtf8());
  };
  const HttpResult before = signIn();
  ASSERT_EQ(before.status, 200) << before.body.toStdString();
  const QString token = fromStd(str(before.json(), "access_token"));
  ASSERT_EQ(httpRequest(server.baseUrl(), anonKey, "GET", "/rest/v1/room?select=id", {}, token).status, 200);

  PgConnection(db).exec("CHECKPOINT");
  cluster.stop(QStringLiteral("fast"));
  cluster.start();
  const HttpResult after = signIn();
  EXPECT_EQ(after.status, 200) << after.body.toStdString();
  EXPECT_EQ(httpRequest(server.baseUrl(), anonKey, "GET", "/rest/v1/room?select=id", {}, token).status, 200);

  const QString log = server.endAndReadLog();
  static const QRegularExpression reconnect(
      QStringLiteral("^🔄 local backend: (the PostgreSQL server ended a connection \\(restarted or stopped\\)|"
                     "a connection to the PostgreSQL server was lost); connected anew$"),
      QRegularExpression::MultilineOption);
  EXPECT_TRUE(reconnect.match(log).hasMatch()) << log.toStdString();
  EXPECT_FALSE(log.contains(QStringLiteral("FATAL"))) << log.toStdString();
  EXPECT_FALSE(log.contains(QStringLiteral("terminating connection"))) << log.toStdString();
}

TEST_F(PostgresTest, WhileTheDatabaseIsDownEveryRequestAnswers503AndAfterItIsBackTheFirstOnesSucceed) {
  // A server of this test's own, stopped and started again.
  PrivatePostgres cluster;
  const QString db = cluster.createDatabase();
  auto server = startServer(data.path(), db);
  const PracticeAccount admin = server->createPractice("admin@praxis-a.test", "passwort-a-123");
  QString token = signIn(*server, admin.email, admin.password);
  auto call = [&](const QByteArray& method, const QString& path, const Json& body = nullptr) {
    // The password grant goes without the old token, as a signed-out device's.
    const bool signingIn = path.startsWith(QLatin1String("/auth/v1/token"));
    return httpRequest(server->baseUrl(), server->anonKey(), method, path,
                       body.is_null() ? QByteArray() : jsonText(body).toUtf8(), signingIn ? QString() : token);
  };
  const Json password{{"email", toStd(admin.email)}, {"password", toStd(admin.password)}};
  ASSERT_EQ(call("POST", "/rest/v1/room", Json{{"name", "vorher"}}).status, 201);

  for (const char* mode : {"fast", "immediate"}) {
    // The test server commits without waiting for its log (no durability
    // asked of it): what was acknowledged is made to stay.
    PgConnection(db).exec("CHECKPOINT");
    cluster.stop(QLatin1String(mode));
    struct Request {
      QByteArray method;
      QString path;
      Json body;
    };
    const Request requests[] = {
        {"GET", QStringLiteral("/rest/v1/room?select=id"), nullptr},
        {"POST", QStringLiteral("/rest/v1/room"), Json{{"name", "während"}}},
        {"POST", QStringLiteral("/rest/v1/rpc/replace_child_rows"), Json::object()},
        {"POST", QStringLiteral("/auth/v1/token?grant_type=password"), password},
        {"GET", QStringLiteral("/auth/v1/user"), nullptr},
    };
    for (const Request& r : requests) {
      const HttpResult answer = call(r.method, r.path, r.body);
      EXPECT_EQ(answer.status, 503) << mode << " " << r.path.toStdString() << ": " << answer.body.toStdString();
      EXPECT_NE(answer.body.indexOf("cannot be reached"), -1) << mode << " " << r.path.toStdString() << ": "
                                                               << answer.body.toStdString();
    }
    cluster.start();
    // The first request of each kind after the restart is served: the
    // connections of the rows and of the sign-in limits connect anew.
    const HttpResult signedIn = call("POST", "/auth/v1/token?grant_type=password", password);
    ASSERT_EQ(signedIn.status, 200) << mode << ": " << signedIn.body.toStdString();
    token = fromStd(str(signedIn.json(), "access_token"));
    const HttpResult written = call("POST", "/rest/v1/room", Json{{"name", mode}});
    EXPECT_EQ(written.status, 201) << mode << ": " << written.body.toStdString();
    const HttpResult read = call("GET", "/rest/v1/room?select=name");
    EXPECT_EQ(read.status, 200) << mode << ": " << read.body.toStdString();
  }
  EXPECT_EQ(call("GET", "/rest/v1/room?select=name").json().size(), 3u);
}

}  // namespace

namespace {

// Stops a process (SIGSTOP) for as long as it lives, as a machine that
// froze or lost its network would.
class Frozen {
 public:
  explicit Frozen(qint64 pid) : pid_(pid) { ::kill(pid_t(pid_), SIGSTOP); }
  ~Frozen() { thaw(); }
  void thaw() {
    if (pid_) ::kill(pid_t(pid_), SIGCONT);
    pid_ = 0;
  }

 private:
  qint64 pid_;
};

// Write locks held by sessions other than the caller's.
int heldWriteLocks(PgConnection& db) {
  auto st = db.prepare(QStringLiteral(
      "SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND granted AND pid <> pg_backend_pid()"));
  st->step();
  return int(st->int64(0));
}

TEST_F(PostgresTest, AProcessFrozenInAWriteHoldsUpItsOwnPracticeOnlyAndOtherPracticesWriteAndRead) {
  const QString program = qEnvironmentVariable("TOLVANE_BACKEND_PROGRAM");
  if (program.isEmpty()) GTEST_SKIP() << "run by ctest (backend_tests_on_postgresql), which names tolvane-backend";
  PracticeAccount first, second;
  QString anonKey;
  {
    auto setUp = startServer(data.path(), database);
    first = setUp->createPractice("admin@praxis-a.test", "passwort-a-123");
    second = setUp->createPractice("admin@praxis-b.test", "passwort-b-123");
    anonKey = setUp->anonKey();
  }
  // A short bound on lock waits, so that a write held up answers soon.
  const QStringList bounded{QStringLiteral("--db-lock-timeout-ms"), QStringLiteral("1500")};
  BackendProcess frozen(program, data.path(), database, bounded), other(program, data.path(), database, bounded);
  ASSERT_NE(frozen.port(), 0) << frozen.errors().toStdString();
  ASSERT_NE(other.port(), 0) << other.errors().toStdString();
  auto tokenOf = [&](const PracticeAccount& a) {
    const Json credentials{{"email", toStd(a.email)}, {"password", toStd(a.password)}};
    return fromStd(str(httpRequest(other.baseUrl(), anonKey, "POST", "/auth/v1/token?grant_type=password",
                                   jsonText(credentials).toUtf8()).json(), "access_token"));
  };
  const QString firstToken = tokenOf(first), secondToken = tokenOf(second);
  ASSERT_FALSE(firstToken.isEmpty());
  ASSERT_FALSE(secondToken.isEmpty());

  // The first practice's large insert runs on one process, which freezes
  // while its transaction holds the write lock.
  Json many = Json::array();
  for (int i = 0; i < 3000; ++i) many.push_back(Json{{"first_name", "P" + std::to_string(i)}});
  const QByteArray body = jsonText(many).toUtf8();
  PgConnection outside(database);
  std::unique_ptr<Frozen> stop;
  std::thread insert;
  std::atomic<int> insertStatus{-1};
  for (int attempt = 0; attempt < 5 && !stop; ++attempt) {
    insertStatus = -1;
    insert = std::thread([&] {
      insertStatus = httpRequest(frozen.baseUrl(), anonKey, "POST", "/rest/v1/patient", body, firstToken,
                                 {{"Prefer", "return=minimal"}}).status;
    });
    while (insertStatus.load() == -1 && heldWriteLocks(outside) == 0) std::this_thread::yield();
    if (insertStatus.load() == -1) {
      stop = std::make_unique<Frozen>(frozen.pid());
      // Stopped: what it holds now it holds until it goes on.
      if (heldWriteLocks(outside) == 0) stop.reset();
    }
    if (!stop) insert.join();
  }
  ASSERT_TRUE(stop) << "the large insert never held a lock while running";

  struct Case {
    const char* what;
    const QString& token;
    QByteArray method;
    QString path;
    int expected;
  };
  const Case cases[] = {
      {"the other practice writes", secondToken, "POST", QStringLiteral("/rest/v1/room"), 201},
      {"the other practice reads", secondToken, "GET", QStringLiteral("/rest/v1/room?select=name"), 200},
      // One practice's writes still go one after the other.
      {"the frozen practice's write waits, then answers 503", firstToken, "POST", QStringLiteral("/rest/v1/room"), 503},
  };
  for (const Case& c : cases) {
    const HttpResult r = httpRequest(other.baseUrl(), anonKey, c.method, c.path,
                                     c.method == "POST" ? jsonText(Json{{"name", "Raum"}}).toUtf8() : QByteArray(),
                                     c.token, {{"Prefer", "return=representation"}});
    EXPECT_EQ(r.status, c.expected) << c.what << ": " << r.body.toStdString();
  }
  stop->thaw();
  insert.join();
  EXPECT_EQ(insertStatus.load(), 201);
  const HttpResult rooms = httpRequest(other.baseUrl(), anonKey, "GET", "/rest/v1/room?select=name", {}, secondToken);
  EXPECT_EQ(rooms.json().size(), 1u) << rooms.body.toStdString();
}

TEST_F(PostgresTest, APracticeWaitingForItsLockHoldsUpNoOtherPracticeOfTheProcessWhateverTheirIds) {
  const QString program = qEnvironmentVariable("TOLVANE_BACKEND_PROGRAM");
  if (program.isEmpty()) GTEST_SKIP() << "run by ctest (backend_tests_on_postgresql), which names tolvane-backend";
  // Two write threads, and two practices whose ids are alike in parity.
  std::vector<PracticeAccount> practices;
  QString anonKey;
  {
    auto setUp = startServer(data.path(), database);
    for (const char* name : {"a", "b", "c"})
      practices.push_back(setUp->createPractice(QStringLiteral("admin@praxis-%1.test").arg(QLatin1String(name)),
                                                QStringLiteral("passwort-x-123")));
    anonKey = setUp->anonKey();
  }
  std::optional<PracticeAccount> waiting, other;
  for (std::size_t i = 0; i < practices.size() && !other; ++i)
    for (std::size_t j = i + 1; j < practices.size() && !other; ++j)
      if (practices[i].officeId % 2 == practices[j].officeId % 2) {
        waiting = practices[i];
        other = practices[j];
      }
  ASSERT_TRUE(other);
  BackendProcess server(program, data.path(), database,
                        {QStringLiteral("--request-threads"), QStringLiteral("2"), QStringLiteral("--db-lock-timeout-ms"),
                         QStringLiteral("60000")});
  ASSERT_NE(server.port(), 0) << server.errors().toStdString();
  auto tokenOf = [&](const PracticeAccount& a) {
    const Json credentials{{"email", toStd(a.email)}, {"password", toStd(a.password)}};
    return fromStd(str(httpRequest(server.baseUrl(), anonKey, "POST", "/auth/v1/token?grant_type=password",
                                   jsonText(credentials).toUtf8()).json(), "access_token"));
  };
  const QString waitingToken = tokenOf(*waiting), otherToken = tokenOf(*other);
  ASSERT_FALSE(waitingToken.isEmpty());
  ASSERT_FALSE(otherToken.isEmpty());

  // Another session holds the first practice's write lock: its write waits.
  PgConnection outside(database);
  PgConnection holder(database);
  holder.exec(QStringLiteral("SELECT pg_advisory_lock(%1, %2)")
                  .arg(qint32(0x746f6c70))
                  .arg(qint32(quint32(quint64(waiting->officeId) & 0xffffffffu)))
                  .toLatin1()
                  .constData());
  std::atomic<int> waitingStatus{-1};
  std::thread write([&] {
    waitingStatus = httpRequest(server.baseUrl(), anonKey, "POST", "/rest/v1/room", jsonText(Json{{"name", "A"}}).toUtf8(),
                                waitingToken, {{"Prefer", "return=minimal"}}).status;
  });
  auto lockWaits = [&] {
    auto st = outside.prepare(QStringLiteral("SELECT count(*) FROM pg_locks WHERE locktype = 'advisory' AND NOT granted"));
    st->step();
    return st->int64(0);
  };
  while (waitingStatus.load() == -1 && lockWaits() == 0) std::this_thread::yield();
  ASSERT_EQ(waitingStatus.load(), -1) << "the write did not wait for its practice's lock";

  // The other practice writes while the first one still waits.
  const HttpResult r = httpRequest(server.baseUrl(), anonKey, "POST", "/rest/v1/room",
                                   jsonText(Json{{"name", "B"}}).toUtf8(), otherToken, {{"Prefer", "return=minimal"}});
  EXPECT_EQ(r.status, 201) << r.body.toStdString();
  EXPECT_EQ(waitingStatus.load(), -1) << "the other practice's write waited for the first one's";

  holder.exec(QStringLiteral("SELECT pg_advisory_unlock_all()").toLatin1().constData());
  write.join();
  EXPECT_EQ(waitingStatus.load(), 201);
}

TEST_F(PostgresTest, AWriteOfSeveralRowsStampsThemInTurnAndLeavesThePracticesCountAtItsLastStamp) {
  auto server = startServer(data.path(), database);
  const PracticeAccount admin = server->createPractice("admin@praxis-a.test", "passwort-a-123");
  const QString token = signIn(*server, admin.email, admin.password);
  PgConnection outside(database);
  auto countOfPractice = [&] {
    auto st = outside.prepare(QStringLiteral("SELECT last FROM practice_stamp_clock WHERE office = ?"));
    st->bind(1, admin.officeId);
    return st->step() ? st->int64(0) : qint64(0);
  };
  // The practice's count runs ahead of the clock (another machine's clock
  // was later): the stamps follow the count, not this machine's time.
  const qint64 ahead = nowMicros() + qint64(3600) * 1000 * 1000;
  {
    auto st = outside.prepare(QStringLiteral("INSERT INTO practice_stamp_clock (office, last) VALUES (?, ?)"
                                             " ON CONFLICT (office) DO UPDATE SET last = excluded.last"));
    st->bind(1, admin.officeId);
    st->bind(2, ahead);
    st->step();
  }
  for (int round = 0; round < 2; ++round) {
    const Json rows = Json::array({Json{{"first_name", "Anna"}}, Json{{"first_name", "Bert"}}, Json{{"first_name", "Cem"}}});
    const HttpResult written = httpRequest(server->baseUrl(), server->anonKey(), "POST", "/rest/v1/patient",
                                           jsonText(rows).toUtf8(), token, {{"Prefer", "return=minimal"}});
    ASSERT_EQ(written.status, 201) << written.body.toStdString();
  }
  // Each row and each history row has a stamp of its own, later than the
  // one before in the order they were written, all past the count it began
  // from; and the count stands at the last of them, so that the next write
  // (of any process) stamps later still.
  std::vector<QString> stamps;
  for (const Json& row : server->rows("patient")) stamps.push_back(fromStd(str(row, "updated_at")));
  for (const Json& row : server->rows("audit_log"))
    if (str(row, "table_name") == "patient") stamps.push_back(fromStd(str(row, "created_at")));
  ASSERT_EQ(stamps.size(), 12u);
  std::sort(stamps.begin(), stamps.end());
  EXPECT_TRUE(std::adjacent_find(stamps.begin(), stamps.end()) == stamps.end()) << "two writes share a stamp";
  EXPECT_GT(stamps.front(), timestampText(ahead));
  EXPECT_EQ(timestampText(countOfPractice()), stamps.back());
}

TEST_F(PostgresTest, ARowTheServerRefusesAtTheCommitFailsItsRequestStoresNothingAndTheNextWriteGoesOn) {
  auto server = startServer(data.path(), database);
  const PracticeAccount admin = server->createPractice("admin@praxis-a.test", "passwort-a-123");
  const QString token = signIn(*server, admin.email, admin.password);
  // The database itself refuses one name (as a constraint of its own would):
  // the rows' writes reach it only with the commit.
  PgConnection outside(database);
  outside.exec("CREATE FUNCTION refuse_nemo() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN"
               " IF NEW.data ->> 'first_name' = 'Nemo' THEN RAISE EXCEPTION 'refused' USING ERRCODE = '23514'; END IF;"
               " RETURN NEW; END $$;"
               "CREATE TRIGGER refuse_nemo BEFORE INSERT OR UPDATE ON r_patient FOR EACH ROW EXECUTE FUNCTION refuse_nemo()");
  auto post = [&](const Json& body) {
    return httpRequest(server->baseUrl(), server->anonKey(), "POST", "/rest/v1/patient", jsonText(body).toUtf8(), token,
                       {{"Prefer", "return=minimal"}});
  };
  ASSERT_EQ(post(Json{{"first_name", "Anna"}}).status, 201);
  const auto historyRows = [&] { return server->rows("audit_log").size(); };
  const std::size_t historyBefore = historyRows();
  struct Case {
    const char* what;
    Json body;
  };
  const Case cases[] = {
      {"one refused row", Json{{"first_name", "Nemo"}}},
      {"a refused row after an accepted one", Json::array({Json{{"first_name", "Bert"}}, Json{{"first_name", "Nemo"}}})},
      {"a refused row before an accepted one", Json::array({Json{{"first_name", "Nemo"}}, Json{{"first_name", "Cem"}}})},
  };
  for (const Case& c : cases) {
    const HttpResult refused = post(c.body);
    EXPECT_GE(refused.status, 400) << c.what << ": " << refused.body.toStdString();
    EXPECT_EQ(server->rows("patient").size(), 1u) << c.what;
    EXPECT_EQ(historyRows(), historyBefore) << c.what;
  }
  // A change refused the same way, then the practice's next writes go on.
  const qint64 anna = server->rows("patient")[0]["id"].get<qint64>();
  const HttpResult renamed = httpRequest(server->baseUrl(), server->anonKey(), "PATCH",
                                         QStringLiteral("/rest/v1/patient?id=eq.%1").arg(anna),
                                         jsonText(Json{{"first_name", "Nemo"}}).toUtf8(), token);
  EXPECT_GE(renamed.status, 400) << renamed.body.toStdString();
  EXPECT_EQ(str(server->rows("patient")[0], "first_name"), "Anna");
  ASSERT_EQ(post(Json::array({Json{{"first_name", "Dora"}}, Json{{"first_name", "Emil"}}})).status, 201);
  EXPECT_EQ(server->rows("patient").size(), 3u);
  EXPECT_EQ(historyRows(), historyBefore + 2);
}

TEST_F(PostgresTest, ATransactionWhoseConnectionWasLostFailsItsCommitAndWritesNothing) {
  {
    auto setUp = startServer(data.path(), database);  // the schema
  }
  struct Case {
    const char* what;
    bool sentLater;
  };
  for (const Case c : {Case{"a row written at once", false}, Case{"a row sent with the commit", true}}) {
    SqlDb db;
    db.openPostgres(database);
    auto pid = db.prepare(QStringLiteral("SELECT pg_backend_pid()"));
    ASSERT_TRUE(pid.step());
    const qint64 backend = pid.int64(0);
    db.begin();
    const QString insert = QStringLiteral("INSERT INTO r_room (id, office, data) VALUES (?, NULL, ?)");
    const qint64 id = c.sentLater ? 9002 : 9001;
    if (c.sentLater) db.runLater(insert, {id, QStringLiteral("{\"id\":9002}")});
    else db.prepare(insert).bindAll({id, QStringLiteral("{\"id\":9001}")}).run();
    // The server ends the session in the middle of the transaction.
    PgConnection outside(database);
    outside.exec(QStringLiteral("SELECT pg_terminate_backend(%1)").arg(backend).toLatin1().constData());
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    EXPECT_THROW(db.commit(), SqlError) << c.what;
    db.rollback();
    auto stored = outside.prepare(QStringLiteral("SELECT count(*) FROM r_room WHERE id = ?"));
    stored->bind(1, id);
    ASSERT_TRUE(stored->step());
    EXPECT_EQ(stored->int64(0), 0) << c.what;
    // The next transaction connects anew and writes.
    db.begin();
    db.prepare(insert).bindAll({id + 10, QStringLiteral("{}")}).run();
    db.commit();
    auto after = outside.prepare(QStringLiteral("SELECT count(*) FROM r_room WHERE id = ?"));
    after->bind(1, id + 10);
    ASSERT_TRUE(after->step());
    EXPECT_EQ(after->int64(0), 1) << c.what;
  }
}

// A statement a connection runs again and again answers as the table is
// at that moment: after another session added a column to it, after the
// server ended the connection's session, and inside a transaction, where
// nothing it ran before may fail it.
TEST_F(PostgresTest, AStatementRunAgainAnswersAsTheTableIsNowAfterAChangeOfItsColumnsAndInANewSession) {
  PgConnection db(database), outside(database);
  db.exec("CREATE TABLE seen (id bigint PRIMARY KEY, a text)");
  db.exec("INSERT INTO seen VALUES (1, 'eins')");
  // The first `columns` columns of the row, as texts.
  auto row = [&](qsizetype columns) {
    auto st = db.prepare(QStringLiteral("SELECT * FROM seen WHERE id = ?"));
    st->bind(1, SqlValue(qint64(1)));
    EXPECT_TRUE(st->step());
    QStringList texts;
    for (int col = 0; col < columns; ++col) texts << st->text(col);
    return texts;
  };
  struct Case {
    const char* what;
    const char* change;  // run by the other session
    bool inTransaction;
    QStringList expected;
  };
  const Case cases[] = {
      {"a column added", "ALTER TABLE seen ADD COLUMN b text DEFAULT 'zwei'", false, {"1", "eins", "zwei"}},
      {"the session ended", "SELECT pg_terminate_backend(%1)", false, {"1", "eins", "zwei"}},
      {"a column changed, then read in a transaction", "ALTER TABLE seen DROP COLUMN b", true, {"1", "eins"}},
  };
  for (const Case& c : cases) {
    for (int i = 0; i < 4; ++i) row(1);  // run often enough to be kept by the connection
    auto pid = db.prepare(QStringLiteral("SELECT pg_backend_pid()"));
    ASSERT_TRUE(pid->step());
    outside.exec(QString::fromLatin1(c.change).arg(pid->int64(0)).toLatin1().constData());
    if (QByteArray(c.change).startsWith("SELECT pg_terminate_backend"))
      std::this_thread::sleep_for(std::chrono::milliseconds(200));  // its end reaches the socket
    if (c.inTransaction) db.begin();
    QStringList got;
    EXPECT_NO_THROW(got = row(c.expected.size())) << c.what;
    if (c.inTransaction) db.commit();
    EXPECT_EQ(got, c.expected) << c.what;
  }
}

// What a connection runs again outside a transaction is prepared once on
// the server (its session's pg_prepared_statements shows it), also after
// more texts run once each than it keeps; in a transaction nothing is.
TEST_F(PostgresTest, AConnectionPreparesWhatItRunsAgainOutsideTransactionsAlsoAfterManyTextsRunOnce) {
  PgConnection db(database);
  auto preparedOf = [&](const QString& sql) {
    auto st = db.prepare(QStringLiteral("SELECT count(*) FROM pg_prepared_statements WHERE statement = ?"));
    st->bind(1, SqlValue(QString::fromUtf8(postgresStatementText(sql))));
    EXPECT_TRUE(st->step());
    return st->int64(0);
  };
  auto runTwice = [&](const QString& sql, bool inTransaction) {
    if (inTransaction) db.begin();
    for (int i = 0; i < 2; ++i) {
      auto st = db.prepare(sql);
      st->bind(1, SqlValue(qint64(i)));
      EXPECT_TRUE(st->step());
      EXPECT_EQ(st->int64(0), i);
    }
    if (inTransaction) db.commit();
  };
  struct Case {
    const char* what;
    int textsRunOnceBefore;  // of about 2 KB each
    bool inTransaction;
    qint64 prepared;
  };
  const Case cases[] = {
      {"run twice", 0, false, 1},
      {"run twice after 400 texts run once", 400, false, 1},
      {"run twice in a transaction", 0, true, 0},
  };
  int serial = 0;
  for (const Case& c : cases) {
    const QString padding(2000, QLatin1Char(' '));
    for (int i = 0; i < c.textsRunOnceBefore; ++i) {
      auto once = db.prepare(QStringLiteral("SELECT ?::bigint AS once%1%2").arg(++serial).arg(padding));
      once->bind(1, SqlValue(qint64(1)));
      EXPECT_TRUE(once->step());
    }
    // As long as those, so that it finds no room left beside them.
    const QString sql = QStringLiteral("SELECT ?::bigint AS case%1%2").arg(++serial).arg(padding);
    runTwice(sql, c.inTransaction);
    EXPECT_EQ(preparedOf(sql), c.prepared) << c.what;
  }
}

TEST_F(PostgresTest, AChangeOfAnotherProcessRightAfterARestartReachesTheSubscribersOrHasThemJoinAgain) {
  // A server of this test's own, stopped and started again.
  PrivatePostgres cluster;
  const QString db = cluster.createDatabase();
  auto listening = startServer(data.path(), db);
  const PracticeAccount admin = listening->createPractice("admin@praxis-a.test", "passwort-a-123");
  auto writing = startServer(data.path(), db);
  const QString token = signIn(*writing, admin.email, admin.password);

  QString url = listening->baseUrl();
  url.replace(QStringLiteral("http://"), QStringLiteral("ws://"));
  Ws ws(url + QStringLiteral("/realtime/v1/websocket?apikey=") + listening->anonKey() + QStringLiteral("&vsn=1.0.0"));
  ASSERT_EQ(ws.join("realtime:rooms", Json::array({binding("room")}), token, "1")["payload"]["status"], "ok");
  LogCapture logs(true);

  struct Outage {
    const char* mode;
    int downMs;  // how long the database stays down, the servers' event loops running
  };
  // Down long enough for the listening server's first tries to connect
  // again to fail, too.
  const Outage outages[] = {{"fast", 0}, {"immediate", 0}, {"fast", 3000}};
  for (const Outage& outage : outages) {
    const char* mode = outage.mode;
    PgConnection(db).exec("CHECKPOINT");
    cluster.stop(QLatin1String(mode));
    if (outage.downMs > 0) {
      QEventLoop loop;
      QTimer::singleShot(outage.downMs, &loop, &QEventLoop::quit);
      loop.exec();
    }
    cluster.start();
    // The listening server's own write after the outage reaches its
    // subscriber and the other servers.
    if (outage.downMs > 0) {
      HttpResult own;
      for (int i = 0; i < 50 && own.status != 201; ++i)
        own = httpRequest(listening->baseUrl(), listening->anonKey(), "POST", "/rest/v1/room",
                          jsonText(Json{{"name", "eigener"}}).toUtf8(), token, {{"Prefer", "return=representation"}});
      ASSERT_EQ(own.status, 201) << own.body.toStdString();
    }
    // At once after the restart, through the other server: its connection
    // comes back on this first use, before the listening one's.
    const std::string name = std::string("nach ") + mode + std::to_string(outage.downMs);
    HttpResult written;
    for (int i = 0; i < 50 && written.status != 201; ++i)
      written = httpRequest(writing->baseUrl(), writing->anonKey(), "POST", "/rest/v1/room",
                            jsonText(Json{{"name", name}}).toUtf8(), token, {{"Prefer", "return=representation"}});
    ASSERT_EQ(written.status, 201) << mode << ": " << written.body.toStdString();
    // The subscriber hears of the row, or is told that its channel failed
    // and joins again, after which a read has it.
    const Json heard = ws.next([&](const Json& m) {
      const std::string event = str(m, "event");
      return (event == "postgres_changes" && m["payload"]["data"]["record"].value("name", std::string()) == name) ||
             event == "phx_error";
    });
    ASSERT_FALSE(heard.is_null()) << mode << ": the change was lost to the subscriber";
    if (str(heard, "event") == "phx_error") {
      EXPECT_EQ(ws.join("realtime:rooms", Json::array({binding("room")}), token, QStringLiteral("2") + QLatin1String(mode))["payload"]["status"], "ok")
          << mode;
      const HttpResult read = httpRequest(listening->baseUrl(), listening->anonKey(), "GET",
                                          "/rest/v1/room?select=name", {}, token);
      EXPECT_NE(read.body.indexOf(QByteArray::fromStdString(name)), -1) << mode << ": " << read.body.toStdString();
    }
    // A later change comes as a change again.
    const HttpResult later = httpRequest(writing->baseUrl(), writing->anonKey(), "POST", "/rest/v1/room",
                                         jsonText(Json{{"name", std::string("später ") + mode}}).toUtf8(), token,
                                         {{"Prefer", "return=representation"}});
    ASSERT_EQ(later.status, 201) << later.body.toStdString();
    EXPECT_EQ(ws.next([&](const Json& m) {
      return str(m, "event") == "postgres_changes" && m["payload"]["data"]["record"] == later.json()[0];
    }).is_null(), false) << mode;
  }
  // A connection that could not be made again left none at all, and the
  // next change then went to a database that was never opened.
  for (const QString& line : logs.lines())
    EXPECT_FALSE(line.contains(QLatin1String("API misuse")) || line.contains(QLatin1String("not open")))
        << line.toStdString();
}

// The change mails read a practice's told appointments through a condition
// over the row table; on PostgreSQL that reads the same rows as on the file:
// a moved appointment the patient was told of is held in one change mail.
TEST_F(PostgresTest, AMovedAppointmentThePatientWasToldOfIsHeldInAChangeMail) {
  auto server = startServer(data.path(), database);
  const PracticeAccount admin = server->createPractice("admin@praxis-a.test", "passwort-a-123");
  const QString token = signIn(*server, admin.email, admin.password);
  const qint64 therapist =
      server->insertRow("therapist", Json{{"office_id", admin.officeId}, {"first_name", "Tina"}})["id"].get<qint64>();
  const qint64 patient = server->insertRow("patient", Json{{"office_id", admin.officeId}, {"first_name", "Eva"},
                                                           {"email", "eva@example.test"}, {"deleted", false}})["id"]
                             .get<qint64>();
  const qint64 appointment =
      server->insertRow("appointment", Json{{"office_id", admin.officeId}, {"patient_id", patient},
                                            {"therapist_id", therapist}, {"start", "2099-03-02T09:00:00Z"},
                                            {"end", "2099-03-02T09:30:00Z"}, {"status", "planned"},
                                            {"deleted", false}})["id"]
          .get<qint64>();
  const auto call = [&](const char* name, const Json& body) {
    return httpRequest(server->baseUrl(), server->anonKey(), "POST", QStringLiteral("/functions/v1/") + name,
                       jsonText(body).toUtf8(), token);
  };
  ASSERT_EQ(call("send_new_appointments_email", Json{{"patient_id", patient}, {"hold", true}}).status, 200);
  EXPECT_EQ(call("send_appointment_change_emails", Json::object()).json()["held_sent_email_ids"], Json::array());
  const auto moveTo = [&](const char* start, const char* end) {
    const HttpResult moved = httpRequest(server->baseUrl(), server->anonKey(), "PATCH",
                                         QStringLiteral("/rest/v1/appointment?id=eq.%1").arg(appointment),
                                         jsonText(Json{{"start", start}, {"end", end}}).toUtf8(), token);
    EXPECT_EQ(moved.status / 100, 2) << moved.body.toStdString();
  };
  moveTo("2099-03-02T11:00:00Z", "2099-03-02T11:30:00Z");
  const HttpResult changes = call("send_appointment_change_emails", Json::object());
  ASSERT_EQ(changes.status, 200) << changes.body.toStdString();
  ASSERT_EQ(changes.json()["held_sent_email_ids"].size(), 1u) << changes.body.toStdString();
  // A second move finds the held mail of the patient and extends it.
  moveTo("2099-03-03T11:00:00Z", "2099-03-03T11:30:00Z");
  EXPECT_EQ(call("send_appointment_change_emails", Json::object()).json()["held_sent_email_ids"],
            changes.json()["held_sent_email_ids"]);
}

}  // namespace
