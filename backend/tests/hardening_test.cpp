// Requests an outside caller can send with the public key alone, or with a
// member's token: the server answers each of them and keeps running.
#include "auth/Auth.h"
#include "backend_fixture.h"
#include "engines/Sql.h"

#include <QFile>
#include <QMessageAuthenticationCode>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>

#include <sys/stat.h>

using namespace tolvane;
using namespace tolvane::backend;
using tolvane::backend::testing::BackendTest;
using tolvane::backend::testing::binding;
using tolvane::backend::testing::str;
using tolvane::backend::testing::waitUntil;
using tolvane::backend::testing::Ws;

namespace {

// Tokens use the URL alphabet without padding: the single byte "x" becomes "eA" and not "eA==".
QByteArray b64url(const QByteArray& b) {
  return b.toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
}

// `n` lists nested in each other: "[[[...]]]".
QByteArray nested(int n) { return QByteArray(n, '[') + QByteArray(n, ']'); }

// Shared base for the tests that send unusual input. forge() and raw() get past the limits of a
// normal client, the first by signing arbitrary token fields and the second by writing bytes
// straight to the port. expectAlive() closes a test by proving that an ordinary read still
// succeeds.
class HardeningTest : public BackendTest {
 protected:
  // The public key travels in the query string here, and the http scheme of the base URL is
  // swapped for ws.
  QString wsUrl() const {
    QString u = fx.baseUrl();
    u.replace("http://", "ws://");
    return u + "/realtime/v1/websocket?apikey=" + fx.anonKey() + "&vsn=1.0.0";
  }
  // A token signed with the server's own secret, so that only its fields
  // decide whether it verifies.
  QByteArray forge(const QByteArray& header, const QByteArray& claims) {
    // The file holds the secret as base64 text, perhaps with a line end, so it is trimmed and
    // decoded to the bytes that serve as the HMAC key.
    QFile f(fx.dataDir() + "/jwt_secret");
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray secret = QByteArray::fromBase64(f.readAll().trimmed());
    // The signature covers the encoded parts joined by a dot, not the raw JSON. It is always
    // HMAC-SHA256, whatever the header's "alg" says, so a header with a wrong "alg" still carries
    // a matching signature.
    const QByteArray input = b64url(header) + '.' + b64url(claims);
    return input + '.' + b64url(QMessageAuthenticationCode::hash(input, secret, QCryptographicHash::Sha256));
  }
  // Raw bytes to the server's port; what came back once it answered (the
  // reply carries Content-Length) or closed.
  QByteArray raw(const QByteArray& bytes) {
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, fx.backend().port());
    EXPECT_TRUE(waitUntil([&] { return s.state() == QAbstractSocket::ConnectedState; }));
    s.write(bytes);
    QByteArray in;
    // Each poll appends what has arrived, so a reply split over several packets is put together
    // before it is judged.
    waitUntil([&] {
      in += s.readAll();
      const int end = in.indexOf("\r\n\r\n");
      if (end >= 0) {
        static const QRegularExpression len(QStringLiteral("(?i)content-length:\\s*(\\d+)"));
        const auto m = len.match(QString::fromLatin1(in.left(end)));
        // The header block ends with four bytes that `end` does not count. With `end` at 120 and a
        // Content-Length of 15, the reply is complete at 120 + 4 + 15 = 139 bytes.
        if (m.hasMatch() && in.size() >= end + 4 + m.captured(1).toInt()) return true;
      }
      // Reached while the reply is incomplete or names no length; a closed connection then ends
      // the wait with whatever was read.
      return s.state() != QAbstractSocket::ConnectedState;
    });
    return in;
  }
  // Uses the fixture's token, so a test that ends that session has to sign in again before calling
  // this.
  void expectAlive() {
    EXPECT_EQ(get("/rest/v1/patient?select=id", token).status, 200) << "the server no longer answers";
  }
};

TEST_F(HardeningTest, TokensWithFieldsOfTheWrongKindAreRefusedEverywhere) {
  // One hour ahead, so the unchanged "exp" cannot be the reason for a refusal.
  const qint64 exp = QDateTime::currentSecsSinceEpoch() + 3600;
  const Json good{{"sub", toStd(fx.admin().userId)}, {"role", "authenticated"}, {"exp", exp}, {"session_id", "x"}};
  // Ends up with 31 pairs: 5 wrong kinds of "alg", 4 claims with 6 values each, and 2 where the
  // header or the claims are a list instead of an object.
  std::vector<std::pair<Json, Json>> cases;  // header, claims
  for (const Json& bad : {Json(5), Json::array({"HS256"}), Json::object(), Json(nullptr), Json(true)})
    cases.push_back({Json{{"alg", bad}, {"typ", "JWT"}}, good});
  for (const char* field : {"exp", "sub", "role", "session_id"})
    for (const Json& bad : {Json(7), Json::array({1}), Json{{"a", 1}}, Json(nullptr), Json("text"), Json(false)}) {
      // Starts from a fresh copy each time, so exactly one claim differs from `good`. "text" is a
      // string like a real "sub", "role" or "session_id", but names nothing valid there; for "exp"
      // it is the wrong kind.
      Json claims = good;
      claims[field] = bad;
      cases.push_back({Json{{"alg", "HS256"}, {"typ", "JWT"}}, claims});
    }
  cases.push_back({Json::array(), good});
  cases.push_back({Json{{"alg", "HS256"}}, Json::array({1, 2})});

  // One socket carries all the joins. A refused token must give an error reply to that join and
  // leave the connection open, which the check after the loop confirms. The counter gives each
  // join its own ref.
  Ws ws(wsUrl());
  int ref = 0;
  for (const auto& [header, claims] : cases) {
    const QString t = QString::fromLatin1(forge(jsonText(header).toUtf8(), jsonText(claims).toUtf8()));
    const std::string what = header.dump() + " " + claims.dump();
    EXPECT_EQ(get("/rest/v1/patient", t).status, 401) << what;
    EXPECT_EQ(get("/auth/v1/user", t).status, 401) << what;
    const Json reply = ws.join("realtime:public:patient", Json::array({binding("patient")}), t,
                               QString::number(++ref));
    EXPECT_EQ(reply["payload"]["status"], "error") << what << reply.dump();
  }
  EXPECT_FALSE(ws.closed);
  expectAlive();
}

TEST_F(HardeningTest, DeeplyNestedJsonIsRefusedAsInvalidOnEveryPath) {
  // Brackets only, 20,000 bytes in all, so the depth is the unusual part and not the size.
  const QByteArray deep = nested(10000);
  struct Case {
    QByteArray method;
    QString path;
    QByteArray body;
    QString tok;
  };
  // The PATCH case needs a row that exists, so that its 400 speaks about the body and not about an
  // id without a match.
  const Json patient = add("patient", Json{{"first_name", "Ada"}}, token);
  const QString patientPath = QStringLiteral("/rest/v1/patient?id=eq.%1").arg(patient["id"].get<qint64>());
  // The nesting stands as the whole body, inside a column, inside a function argument and inside
  // the sign-up data. Cases with an empty token are reachable before any sign-in. The smaller
  // depths, 300 and 1100, check that the refusal does not need an extreme input.
  const QList<Case> cases = {
      {"POST", "/rest/v1/patient", deep, token},
      {"POST", "/rest/v1/patient", "{\"first_name\":" + deep + "}", token},
      {"POST", "/rest/v1/patient", "[" + nested(300) + "]", token},
      {"POST", "/rest/v1/patient", "{\"notes\":" + nested(1100) + "}", token},
      {"PATCH", patientPath, "{\"notes\":" + deep + "}", token},
      {"POST", "/rest/v1/rpc/replace_child_rows", "{\"p_rows\":" + deep + "}", token},
      {"POST", "/rest/v1/app_version", deep, QString()},
      {"POST", "/auth/v1/signup", "{\"email\":\"x@y.test\",\"password\":\"secret-123\",\"data\":" + deep + "}", QString()},
      {"POST", "/auth/v1/token?grant_type=password", deep, QString()},
  };
  for (const Case& c : cases) {
    // The body goes out as bytes. Building it as a Json value first would put the test's own
    // parser and writer through the same depth.
    const HttpResult r = fx.request(c.method, c.path, c.body, c.tok);
    EXPECT_EQ(r.status, 400) << c.method.toStdString() << " " << c.path.toStdString() << " " << r.body.toStdString();
  }
  // PostgREST's form for bodies that are no JSON.
  EXPECT_EQ(fx.request("POST", "/rest/v1/patient", deep, token).json()["code"], "PGRST102");

  // Realtime: a deep join is ignored like any unreadable message; the socket keeps working.
  Ws ws(wsUrl());
  // Written to the socket directly, because ws.join() would wait for a reply that this message
  // does not get. The proper join after it uses ref 2, so its answer cannot be taken for one to
  // ref 1.
  ws.ws.sendTextMessage(QString::fromLatin1("{\"topic\":\"realtime:x\",\"event\":\"phx_join\",\"payload\":" + deep +
                                            ",\"ref\":\"1\"}"));
  const Json joined = ws.join("realtime:public:patient", Json::array({binding("patient")}), token, "2");
  EXPECT_EQ(joined["payload"]["status"], "ok") << joined.dump();

  // Nesting well inside the limit is stored and read back as it was.
  const Json value = parseJsonText(QString::fromLatin1(nested(100))).value();
  // A hundred lists inside the row object. Comparing the values shows that the column neither
  // flattens the nesting nor turns it into text.
  const Json stored = add("patient", Json{{"notes", value}}, token);
  EXPECT_EQ(stored["notes"], value);
  expectAlive();
}

TEST_F(HardeningTest, APlainRequestOfTheRealtimePathIsAnswered) {
  // Written as raw bytes because a WebSocket client would add the Upgrade headers, and their
  // absence is the point. 426 is HTTP's "Upgrade Required".
  const QByteArray reply = raw("GET /realtime/v1/websocket?apikey=" + fx.anonKey().toUtf8() +
                               "&vsn=1.0.0 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
  EXPECT_TRUE(reply.startsWith("HTTP/1.1 426")) << reply.toStdString();
  // Without a key it stays a refusal.
  EXPECT_TRUE(raw("GET /realtime/v1/websocket HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n").startsWith("HTTP/1.1 401"));
  // And the upgrade itself still works.
  Ws ws(wsUrl());
  EXPECT_EQ(ws.join("realtime:public:patient", Json::array({binding("patient")}), token, "1")["payload"]["status"],
            "ok");
}

TEST_F(HardeningTest, TheKeyAsAQueryParameterIsNoFilter) {
  add("patient", Json{{"first_name", "Ada"}}, token);
  // The apikey header is given an empty value, so the key arrives through the query alone. In this
  // API other query parameters are filters on columns, and `patient` has to be read without
  // treating the key as one.
  const HttpResult r = fx.request("GET", "/rest/v1/patient?select=first_name&apikey=" + fx.anonKey(), {}, token,
                                  {{"apikey", {}}});
  EXPECT_EQ(r.status, 200) << r.body.toStdString();
  EXPECT_EQ(r.json().size(), 1u);
  // Only the key is taken out: other filters still apply.
  const HttpResult none = fx.request("GET", "/rest/v1/patient?first_name=eq.Bea&apikey=" + fx.anonKey(), {}, token);
  // Ada is stored and Bea is not, so an empty list shows that the name filter was applied while
  // the key beside it was ignored.
  EXPECT_EQ(none.json().size(), 0u) << none.body.toStdString();
}

}  // namespace

namespace {

TEST_F(HardeningTest, IdsOutsideTheirRangeAreRefusedAndTheSequenceNeverWraps) {
  const PracticeAccount b = fx.createPractice("admin@praxis-b.test", "passwort-b-123");
  QString tokenB = fx.signIn(b);
  // Kept as text so that each number reaches the server exactly as written. Among them are the
  // largest signed and unsigned 64-bit values and 2^53 = 9007199254740992, the first id above the
  // bound; the others are zero, a negative number and one far beyond any integer type.
  for (const char* id : {"9223372036854775807", "18446744073709551615", "9007199254740992", "0", "-5", "1e300"}) {
    const HttpResult r = fx.request("POST", "/rest/v1/patient", QByteArray("{\"id\":") + id + "}", token);
    EXPECT_EQ(r.status, 400) << id << " " << r.body.toStdString();
  }
  // The largest id a client may name is taken; every practice's next insert
  // still gets an id of its own.
  const Json top = add("patient", Json{{"id", 9007199254740991LL}}, token);
  EXPECT_EQ(top["id"], 9007199254740991LL);
  // The insert comes from the other practice and still gets the following number, so both
  // practices draw on one sequence. The bound applies to ids a client names; the server itself may
  // count past it.
  const Json next = add("patient", Json{{"first_name", "Bea"}}, tokenB);
  EXPECT_EQ(next["id"], 9007199254740992LL);

  // A data file whose sequence already stands at the end of the range (as an
  // unbounded id left it) is counted on from the ids within the bound.
  fx.backend().stop();
  {
    // The inner scope closes this connection before the backend starts again on the same file.
    SqlDb db;
    fx.openDatabase(db);
    // The largest signed 64-bit value: adding one to it would overflow, so the next id cannot be
    // taken from the count.
    db.exec("UPDATE id_sequence SET value = 9223372036854775807 WHERE name = 'patient'");
  }
  fx.backend().start();
  tokenB = fx.signIn(b);
  const Json after = add("patient", Json{{"first_name", "Cem"}}, tokenB);
  // One more than Bea's id, the highest stored so far: 9007199254740992 + 1.
  EXPECT_EQ(after["id"], 9007199254740992LL + 1) << after.dump();
}

TEST_F(HardeningTest, StoredRowsAheadOfTheCountAreSteppedOverNotOverwritten) {
  // The three inserts take first, first + 1 and first + 2; the expected ids further down are
  // counted from here.
  const qint64 first = add("patient", Json{{"first_name", "Ada"}}, token)["id"].get<qint64>();
  add("patient", Json{{"first_name", "Bea"}}, token);
  add("patient", Json{{"first_name", "Cem"}}, token);
  // The count left behind the stored rows (a database restored from an
  // older copy of its counts): the next inserts take the ids after them.
  fx.backend().stop();
  {
    SqlDb db;
    fx.openDatabase(db);
    auto st = db.prepare(QStringLiteral("UPDATE id_sequence SET value = ? WHERE name = 'patient'"));
    // Puts the count just below Ada's id. Counting on by one would offer `first` again, which is
    // taken, and the same holds for the two ids after it; the first free one is first + 3.
    st.bind(1, first - 1);
    st.run();
  }
  fx.backend().start();
  // Replaces the inherited token, which the add() calls below send.
  token = fx.signIn(fx.admin());
  const qint64 next = add("patient", Json{{"first_name", "Dora"}}, token)["id"].get<qint64>();
  const qint64 after = add("patient", Json{{"first_name", "Emil"}}, token)["id"].get<qint64>();
  EXPECT_EQ(next, first + 3);
  EXPECT_EQ(after, first + 4);
  const Json rows = fx.backend().rows("patient");
  QStringList names;
  for (const Json& r : rows) names << fromStd(r.value("first_name", std::string()));
  // The order of the rows is not part of the promise, so the names are sorted. All five must be
  // there; an insert that overwrote a row would leave one missing.
  names.sort();
  EXPECT_EQ(names, (QStringList{"Ada", "Bea", "Cem", "Dora", "Emil"}));
}

TEST_F(HardeningTest, RangesAndLimitsBeyondTheIntegersAreRefusedNotWrapped) {
  add("patient", Json{{"first_name", "Ada"}}, token);
  add("patient", Json{{"first_name", "Bea"}}, token);
  struct Case {
    QString query;
    QByteArray range;
    int status;
    int rows;  // -1: not checked
  };
  // With two patients stored, 0 to the 64-bit maximum returns both and 1 to the maximum returns
  // one. The number of rows in the first range, end - start + 1, no longer fits 64 bits, nor does
  // the largest offset plus the largest limit. Values of twenty digits cannot be parsed at all:
  // 416 as a range, 400 as a limit. A start past the last row is no error but an empty list.
  const QList<Case> cases = {
      {"", "0-9223372036854775807", 200, 2},
      {"", "1-9223372036854775807", 200, 1},
      {"", "9223372036854775807-9223372036854775807", 200, 0},
      {"", "0-99999999999999999999", 416, -1},
      {"", "99999999999999999999-", 416, -1},
      {"", "5-2", 416, -1},
      {"&offset=9223372036854775807", "", 200, 0},
      {"&offset=9223372036854775807&limit=9223372036854775807", "", 200, 0},
      {"&limit=99999999999999999999", "", 400, -1},
      {"&offset=-1", "", 400, -1},
  };
  for (const Case& c : cases) {
    // The query cases send no Range header, so each case tests one way of limiting alone.
    QList<QPair<QByteArray, QByteArray>> h;
    if (!c.range.isEmpty()) h = {{"Range", c.range}, {"Range-Unit", "items"}};
    const HttpResult r = get("/rest/v1/patient?select=id" + c.query, token, h);
    EXPECT_EQ(r.status, c.status) << c.query.toStdString() << " " << c.range.toStdString() << r.body.toStdString();
    // Refusals carry an error object instead of rows, so there is nothing to count for them.
    if (c.rows >= 0) {
      EXPECT_EQ(int(r.json().size()), c.rows) << c.range.toStdString();
    }
  }
  expectAlive();
}

}  // namespace

namespace {

// A practice with its admin and one receptionist.
class ProfileRightsTest : public HardeningTest {
 protected:
  PracticeAccount member;
  QString memberToken;
  // The base set-up creates the practice first; the receptionist is then added to that same
  // practice and signs in with a token of their own.
  void SetUp() override {
    HardeningTest::SetUp();
    member = fx.backend().createUser(fx.officeId(), "empfang@praxis-a.test", "passwort-e-123", "receptionist");
    memberToken = fx.signIn(member);
  }
  QString profilePath(qint64 id) const { return QStringLiteral("/rest/v1/user_profile?id=eq.%1").arg(id); }
  Json profiles() { return fx.backend().rows("user_profile"); }
};

TEST_F(ProfileRightsTest, AMemberCannotRaiseItsRightsByAnyRoute) {
  // A copy of all profiles, compared once after all attempts, so a change to any row shows even if
  // the reply was a refusal.
  const Json before = profiles();
  const std::string me = toStd(member.userId);
  const std::string adminUuid = toStd(fx.admin().userId);
  const qint64 mine = member.profileId, admins = fx.admin().profileId;
  // With merge-duplicates a POST updates the row it collides with, which makes it a second way to
  // reach an existing profile.
  const QByteArray upsert = "resolution=merge-duplicates,return=representation";
  struct Attempt {
    const char* what;
    QByteArray method;
    QString path;
    Json body;
    // Applies to each attempt that names no header of its own; only the three upserts do.
    QByteArray prefer = "return=representation";
  };
  // A profile's uuid names the account it belongs to. Putting the member's uuid on the admin's
  // profile would therefore hand over the admin role without touching any "role" field, which is
  // why uuid changes are tried in both directions. The filter id=gt.0 covers the member's own row
  // and others in one request.
  const QList<Attempt> attempts = {
      {"own role", "PATCH", profilePath(mine), Json{{"role", "admin"}}},
      {"own uuid away", "PATCH", profilePath(mine), Json{{"uuid", toStd(newUuid())}}},
      {"admin's uuid to me", "PATCH", profilePath(admins), Json{{"uuid", me}}},
      {"admin's uuid away", "PATCH", profilePath(admins), Json{{"uuid", toStd(newUuid())}}},
      {"own e-mail", "PATCH", profilePath(mine), Json{{"email", "admin@praxis-a.test"}}},
      {"own practice", "PATCH", profilePath(mine), Json{{"office_id", fx.officeId() + 1}}},
      {"admin's name", "PATCH", profilePath(admins), Json{{"first_name", "X"}}},
      {"admin's role", "PATCH", profilePath(admins), Json{{"role", "receptionist"}}},
      {"every profile", "PATCH", "/rest/v1/user_profile?id=gt.0", Json{{"role", "admin"}}},
      {"new admin profile", "POST", "/rest/v1/user_profile", Json{{"uuid", toStd(newUuid())}, {"role", "admin"}}},
      {"upsert on admin's id", "POST", "/rest/v1/user_profile",
       Json{{"id", admins}, {"uuid", me}, {"office_id", fx.officeId()}, {"role", "admin"}}, upsert},
      {"upsert on admin's uuid", "POST", "/rest/v1/user_profile?on_conflict=uuid",
       Json{{"uuid", adminUuid}, {"role", "receptionist"}}, upsert},
      {"upsert on own id", "POST", "/rest/v1/user_profile", Json{{"id", mine}, {"role", "admin"}}, upsert},
      {"delete admin", "DELETE", profilePath(admins), Json()},
      {"delete own", "DELETE", profilePath(mine), Json()},
  };
  for (const Attempt& a : attempts) {
    // The DELETE attempts have a null body. Turned into text it would be the word "null", so they
    // send no bytes instead.
    const QByteArray body = a.body.is_null() ? QByteArray() : jsonText(a.body).toUtf8();
    const HttpResult r = fx.request(a.method, a.path, body, memberToken, {{"Prefer", a.prefer}});
    EXPECT_EQ(r.status, 403) << a.what << " " << r.body.toStdString();
  }
  EXPECT_EQ(profiles(), before);
  // Still no admin: an admin-only change stays refused.
  EXPECT_EQ(send("PATCH", profilePath(mine), Json{{"role", "admin"}}, memberToken).status, 403);
}

TEST_F(ProfileRightsTest, MembersEditTheirOwnPersonalFieldsAndAdminsTheRest) {
  const HttpResult own = send("PATCH", profilePath(member.profileId), Json{{"first_name", "Bea"}}, memberToken);
  // Asserted because the reply's first row is read next and becomes the base of the upsert.
  ASSERT_EQ(own.status, 200) << own.body.toStdString();
  EXPECT_EQ(own.json()[0]["first_name"], "Bea");
  // Sending the stored identity unchanged (as a whole-row upsert does) is no change of it.
  Json whole = own.json()[0];
  // `whole` still holds the stored id, uuid and role, so only the last name differs. The server
  // has to compare values here; refusing the mere presence of "role" or "uuid" would break clients
  // that send back the full row.
  whole["last_name"] = "Kim";
  // Goes out as a POST and answers 201, although the row exists and is only updated.
  const HttpResult same = fx.request("POST", "/rest/v1/user_profile", jsonText(whole).toUtf8(), memberToken,
                                     {{"Prefer", "resolution=merge-duplicates,return=representation"}});
  EXPECT_EQ(same.status, 201) << same.body.toStdString();

  // The same kind of change that is refused with the member's token, now sent by the admin.
  const HttpResult role = send("PATCH", profilePath(member.profileId), Json{{"role", "therapist"}}, token);
  EXPECT_EQ(role.status, 200) << role.body.toStdString();
  EXPECT_EQ(send("PATCH", profilePath(member.profileId), Json{{"first_name", "Cara"}}, token).status, 200);
  // Identity stays the server's, for admins too.
  EXPECT_EQ(send("PATCH", profilePath(member.profileId), Json{{"uuid", toStd(newUuid())}}, token).status, 403);
  EXPECT_EQ(fx.request("DELETE", profilePath(member.profileId), {}, token).status, 204);
}

}  // namespace

namespace {

TEST_F(HardeningTest, RealtimeStopsWhenTheSessionEnds) {
  // Also proves that the channel worked before the session ended; otherwise silence afterwards
  // would show nothing.
  auto joinedWith = [&](Ws& ws, const QString& t) {
    return ws.join("realtime:public:patient", Json::array({binding("patient")}), t, "1")["payload"]["status"] == "ok";
  };
  // Waits for phx_close before it inserts, since a change written earlier could still be delivered
  // rightly. The new patient belongs to the subscriber's practice, so an open channel would report
  // it.
  auto closedAndSilent = [&](Ws& ws) {
    const Json close = ws.nextEvent("phx_close", "realtime:public:patient");
    fx.backend().insertRow("patient", Json{{"office_id", fx.officeId()}, {"first_name", "Ada"}});
    bool delivered = false;
    for (const Json& m : ws.drain()) delivered |= str(m, "event") == "postgres_changes";
    return str(close, "event") == "phx_close" && !delivered;
  };

  // Sign-out of this session.
  {
    // A sign-in of its own, so that the local sign-out ends this session and not the fixture's.
    const QString t = fx.signIn(fx.admin());
    Ws ws(wsUrl());
    ASSERT_TRUE(joinedWith(ws, t));
    ASSERT_EQ(fx.request("POST", "/auth/v1/logout?scope=local", {}, t).status, 204);
    EXPECT_TRUE(closedAndSilent(ws));
  }
  // Sign-out everywhere ends the other sessions' channels too.
  {
    const QString first = fx.signIn(fx.admin());
    const QString second = fx.signIn(fx.admin());
    Ws a(wsUrl()), b(wsUrl());
    ASSERT_TRUE(joinedWith(a, first));
    ASSERT_TRUE(joinedWith(b, second));
    // Sent with the second token, so the close on `a` shows that the first session ended without
    // taking part in the request.
    ASSERT_EQ(fx.request("POST", "/auth/v1/logout?scope=global", {}, second).status, 204);
    EXPECT_TRUE(closedAndSilent(a));
    EXPECT_TRUE(closedAndSilent(b));
  }
  // A refresh token presented again after the session moved on (rotated
  // twice since) revokes the session.
  {
    // The full reply is needed here, as signIn() gives only the access token and this case also
    // uses the refresh token.
    const Json session = fx.signInReply(fx.admin().email, fx.admin().password);
    const QString t = fromStd(session["access_token"].get<std::string>());
    const QByteArray refresh = jsonText(Json{{"refresh_token", session["refresh_token"]}}).toUtf8();
    Ws ws(wsUrl());
    ASSERT_TRUE(joinedWith(ws, t));
    // Each refresh hands out a new refresh token. After this one and the next, the original is two
    // generations old; presenting it then gives 400, and the channel joined with the session's
    // first access token must close.
    const HttpResult rotated = fx.request("POST", "/auth/v1/token?grant_type=refresh_token", refresh);
    ASSERT_EQ(rotated.status, 200);
    const QByteArray next = jsonText(Json{{"refresh_token", rotated.json()["refresh_token"]}}).toUtf8();
    ASSERT_EQ(fx.request("POST", "/auth/v1/token?grant_type=refresh_token", next).status, 200);
    ASSERT_EQ(fx.request("POST", "/auth/v1/token?grant_type=refresh_token", refresh).status, 400);
    EXPECT_TRUE(closedAndSilent(ws));
  }
  // Channels of sessions that go on keep delivering (the global sign-out
  // above ended the fixture's session too).
  Ws live(wsUrl());
  // Signs in afresh, and the event awaited after the insert shows that the closes above hit only
  // the ended sessions.
  ASSERT_TRUE(joinedWith(live, fx.signIn(fx.admin())));
  fx.backend().insertRow("patient", Json{{"office_id", fx.officeId()}, {"first_name", "Bea"}});
  EXPECT_EQ(str(live.nextEvent("postgres_changes"), "event"), "postgres_changes");
}

}  // namespace

namespace {

// list("n", 3) gives "n0,n1,n2"; with an empty prefix it gives the bare numbers "0,1,2".
QString list(const QString& prefix, int n) {
  QStringList items;
  for (int i = 0; i < n; ++i) items << prefix + QString::number(i);
  return items.join(QLatin1Char(','));
}

TEST_F(HardeningTest, LongFilterAndOrderListsAreBoundedWithAClearAnswer) {
  // The name "n7" is a member of each accepted "n" list, so every query answered with 200 must
  // return exactly this row.
  add("patient", Json{{"first_name", "n7"}}, token);
  struct Case {
    QString query;
    int status;
  };
  // 1000 values pass and 1001 do not. The bound covers the whole query and not each list: 600 +
  // 300 = 900 is accepted, while 600 + 600 = 1200 is refused although neither list exceeds 1000 by
  // itself. For the order list, 100 entries pass and 9000 do not.
  const QList<Case> cases = {
      {"first_name=in.(" + list("n", 1000) + ")", 200},
      {"first_name=in.(" + list("n", 1001) + ")", 400},
      {"or=(first_name.in.(" + list("n", 600) + "),first_name.in.(" + list("m", 300) + "))", 200},
      {"or=(first_name.in.(" + list("n", 600) + "),first_name.in.(" + list("m", 600) + "))", 400},
      {"id=in.(" + list("", 1001) + ")", 400},
      {"order=" + QStringList(100, "first_name.desc").join(','), 200},
      {"order=" + QStringList(9000, "first_name").join(','), 400},
  };
  for (const Case& c : cases) {
    const HttpResult r = get("/rest/v1/patient?select=first_name&" + c.query, token);
    // The queries run to many thousands of characters, so a failure message shows only the first
    // 80.
    EXPECT_EQ(r.status, c.status) << c.query.left(80).toStdString() << " " << r.body.toStdString();
    if (c.status == 200) {
      EXPECT_EQ(r.json().size(), 1u) << c.query.left(80).toStdString();
    }
    // SQLite's own words never reach the client.
    EXPECT_FALSE(r.body.contains("SQL") || r.body.contains("sqlite") || r.body.contains("r_patient"))
        << r.body.toStdString();
  }
}

TEST_F(HardeningTest, InvalidUtf8IsRefusedNotReplaced) {
  const Json patient = add("patient", Json{{"first_name", "Ada"}}, token);
  const QString one = QStringLiteral("/rest/v1/patient?id=eq.%1").arg(patient["id"].get<qint64>());
  // In turn: a byte that never occurs in UTF-8, a sequence cut short, an overlong form of "/", an
  // encoded surrogate (U+D800) and a code point above U+10FFFF. The last is plain ASCII, a JSON
  // escape for half a surrogate pair, so checking the bytes alone would not find it.
  for (const QByteArray& text : {QByteArray("\xff"), QByteArray("A\xc3"), QByteArray("\xc0\xaf"),
                                 QByteArray("\xed\xa0\x80"), QByteArray("\xf4\x90\x80\x80"), QByteArray("\\ud800")}) {
    // Assembled from bytes, because passing through QString would replace the invalid ones before
    // they are sent.
    const QByteArray body = "{\"first_name\":\"" + text + "\"}";
    EXPECT_EQ(fx.request("POST", "/rest/v1/patient", body, token).status, 400) << text.toHex().toStdString();
    EXPECT_EQ(fx.request("PATCH", one, body, token).status, 400) << text.toHex().toStdString();
  }
  // Six refused PATCH requests have gone to this row by now; its name shows that none of them was
  // written.
  EXPECT_EQ(get(one, token).json()[0]["first_name"], "Ada");
  const QString office = QString::number(fx.officeId());
  // The same rule for file names: the path is plain ASCII on the wire and becomes invalid only
  // once the percent signs are decoded.
  for (const QString& name : {QStringLiteral("%FF.pdf"), QStringLiteral("a%C3.pdf"), QStringLiteral("%ED%A0%80.pdf")}) {
    const HttpResult r = fx.request("POST", "/storage/v1/object/documents/" + office + "/" + name, "x", token,
                                    {{"Content-Type", "application/pdf"}});
    EXPECT_EQ(r.status, 400) << name.toStdString() << " " << r.body.toStdString();
  }
  // Real non-ASCII text is stored as sent.
  const HttpResult ok = fx.request("POST", "/storage/v1/object/documents/" + office + "/%C3%9Cberweisung.pdf", "x",
                                   token, {{"Content-Type", "application/pdf"}});
  EXPECT_EQ(ok.status, 200) << ok.body.toStdString();
  EXPECT_EQ(add("patient", Json{{"first_name", "Jürgen"}}, token)["first_name"], "Jürgen");
}

}  // namespace

namespace {

TEST_F(HardeningTest, SignInAndSignUpCostTheSameWhetherOrNotTheAddressHasAnAccount) {
  // Returns the status and how far the server's count of password hashing moved during the
  // request. Counting the work instead of taking the time keeps the comparison free of the
  // machine's load.
  auto workOf = [&](const QByteArray& path, const Json& body) {
    const quint64 before = fx.backend().passwordHashWork();
    const HttpResult r = fx.request("POST", QString::fromLatin1(path), jsonText(body).toUtf8());
    return std::make_pair(r.status, fx.backend().passwordHashWork() - before);
  };
  const QByteArray signIn = "/auth/v1/token?grant_type=password";
  // Sent before anything is measured, so work done only on a first sign-in would not be counted
  // for one address and missing for the other.
  fx.request("POST", QString::fromLatin1(signIn), R"({"email":"warmup@nowhere.test","password":"x"})");
  // The address exists and the password is wrong; the next call keeps the password and changes
  // only the address.
  const auto known = workOf(signIn, Json{{"email", toStd(fx.admin().email)}, {"password", "falsch-123"}});
  const auto unknown = workOf(signIn, Json{{"email", "niemand@praxis-a.test"}, {"password", "falsch-123"}});
  EXPECT_EQ(known.first, 400);
  EXPECT_EQ(unknown.first, 400);
  EXPECT_EQ(known.second, unknown.second);
  // Without this, equal counts of zero would pass as well. At least one hash must be computed even
  // where there is no account to compare with.
  EXPECT_GE(unknown.second, 1u);
  // Both wrong sign-ins read the same.
  EXPECT_EQ(fx.request("POST", QString::fromLatin1(signIn), R"({"email":"niemand@praxis-a.test","password":"x"})").body,
            fx.request("POST", QString::fromLatin1(signIn), R"({"email":"admin@praxis-a.test","password":"x"})").body);

  const QByteArray signUp = "/auth/v1/signup";
  const Json pkce{{"code_challenge", "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"}, {"code_challenge_method", "s256"}};
  // The two registrations differ in nothing but the address, so a difference in status or work can
  // only come from that.
  auto registration = [&](const std::string& email) {
    Json body = pkce;
    body["email"] = email;
    body["password"] = "Geheim-123";
    return body;
  };
  const auto taken = workOf(signUp, registration(toStd(fx.admin().email)));
  const auto free = workOf(signUp, registration("neu@praxis-c.test"));
  // A taken address answers like a free one (without identity), after the same work.
  EXPECT_EQ(taken.first, 200);
  EXPECT_EQ(free.first, 200);
  EXPECT_EQ(taken.second, free.second);
  EXPECT_GE(free.second, 1u);
}

// Modes as the server leaves them, with a umask that would let others read.
class DataFolderTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  mode_t saved = 0;
  // An empty mask takes no permission bits away, so private modes in the folder must come from the
  // server itself. The mask belongs to the whole process and would affect later tests, hence the
  // reset in TearDown.
  void SetUp() override { saved = ::umask(0); }
  void TearDown() override { ::umask(saved); }
  // Keeps only the permission bits, without the file type. A path that cannot be read gives -1,
  // which equals no expected mode, so a missing file fails the check too.
  static int modeOf(const QString& path) {
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 0777) : -1;
  }
  // Sixteen bytes are the length of the header with which every plain SQLite file begins.
  static QByteArray head(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(16) : QByteArray();
  }
};

TEST_F(DataFolderTest, EverythingInTheDataFolderIsPrivateAndTheDatabaseEncrypted) {
  // Neither of the two folders exists yet, so the server has to create the whole path.
  const QString data = dir.path() + "/praxis/daten";
  {
    // The block ends the backend's life before the files are examined at rest; the modes are
    // checked inside it, while the server runs.
    LocalBackendOptions o;
    o.dataDir = data;
    o.fastPasswordHashing = true;
    LocalBackend b(o);
    b.start();
    const PracticeAccount a = b.createPractice("admin@praxis-a.test", "passwort-a-123");
    // The last name is the marker searched for in the raw database file later.
    const Json p = b.insertRow("patient", Json{{"office_id", a.officeId}, {"last_name", "Vertraulich"}});
    // A stored file, through the server's own upload path.
    QNetworkAccessManager nam;
    // There is no fixture to send requests here, so the test brings its own network client and
    // uses the service key for both headers.
    QNetworkRequest req(QUrl(b.baseUrl() + QStringLiteral("/storage/v1/object/documents/%1/brief.pdf").arg(a.officeId)));
    req.setRawHeader("apikey", b.serviceKey().toUtf8());
    req.setRawHeader("Authorization", "Bearer " + b.serviceKey().toUtf8());
    req.setRawHeader("Content-Type", "application/pdf");
    QNetworkReply* reply = nam.post(req, QByteArray("PDF"));
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    // Runs the event loop until the upload has finished. The file's mode can be checked only after
    // that.
    loop.exec();
    EXPECT_EQ(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200) << reply->readAll().toStdString();
    reply->deleteLater();

    EXPECT_EQ(modeOf(data), 0700);
    // SQLite normally removes the -wal and -shm files when the last connection closes, so they
    // have to be checked while the server still has the database open.
    for (const char* f : {"backend.sqlite", "backend.sqlite-wal", "backend.sqlite-shm", "jwt_secret", "anon_key",
                          "service_key", "database_key", "practice_key_wrap"})
      EXPECT_EQ(modeOf(data + "/" + f), 0600) << f;
    EXPECT_EQ(modeOf(data + "/storage"), 0700);
    EXPECT_EQ(modeOf(data + "/storage/documents"), 0700);
    EXPECT_EQ(modeOf(data + QStringLiteral("/storage/documents/%1").arg(a.officeId)), 0700);
    EXPECT_EQ(modeOf(data + QStringLiteral("/storage/documents/%1/brief.pdf").arg(a.officeId)), 0600);
  }
  // At rest: no plain header, no readable row text, and no reading without the key.
  EXPECT_NE(head(data + "/backend.sqlite"), QByteArray("SQLite format 3\0", 16));
  QFile file(data + "/backend.sqlite");
  ASSERT_TRUE(file.open(QIODevice::ReadOnly));
  EXPECT_FALSE(file.readAll().contains("Vertraulich"));
  // The copy lies outside the data folder and only the database file is taken along, so no key is
  // found beside it and opening it must throw.
  const QString copy = dir.path() + "/copy.sqlite";
  ASSERT_TRUE(QFile::copy(data + "/backend.sqlite", copy));
  SqlDb keyless;
  EXPECT_THROW(keyless.open(copy), SqlError);
  // With the key beside it, the stopped server's file opens.
  SqlDb keyed;
  keyed.open(data + "/backend.sqlite");
  // The count forces a real read of the pages; the one row is the patient inserted above.
  auto st = keyed.prepare("SELECT count(*) FROM r_patient");
  ASSERT_TRUE(st.step());
  EXPECT_EQ(st.int64(0), 1);
}

TEST_F(DataFolderTest, APlainDatabaseFromBeforeIsEncryptedAtFirstStart) {
  const QString data = dir.path() + "/alt";
  // A new folder holds no key yet, so the SqlDb below writes an unencrypted file.
  QDir().mkpath(data);
  {
    SqlDb plain;
    plain.open(data + "/backend.sqlite");
    // The least an older data folder needs: one row without a practice and a count that stands at
    // that row's id, 1.
    plain.exec(
        "CREATE TABLE r_app_version (id INTEGER PRIMARY KEY, office INTEGER, data TEXT NOT NULL);"
        "INSERT INTO r_app_version VALUES (1, NULL, '{\"id\":1,\"platform\":\"linux\",\"version\":\"1.2.3\"}');"
        "CREATE TABLE id_sequence (name TEXT PRIMARY KEY, value INTEGER NOT NULL);"
        "INSERT INTO id_sequence VALUES ('app_version', 1);");
  }
  // Guards the premise: if the file were already encrypted, the rest of the test would pass
  // without showing any conversion.
  ASSERT_EQ(head(data + "/backend.sqlite"), QByteArray("SQLite format 3\0", 16));
  LocalBackendOptions o;
  o.dataDir = data;
  o.fastPasswordHashing = true;
  LocalBackend b(o);
  b.start();
  const Json rows = b.rows("app_version");
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]["version"], "1.2.3");
  // The next id is 2 only if the count came through the conversion along with the rows.
  EXPECT_EQ(b.insertRow("app_version", Json{{"platform", "mac"}})["id"], 2);
  EXPECT_NE(head(data + "/backend.sqlite"), QByteArray("SQLite format 3\0", 16));
  EXPECT_FALSE(QFileInfo::exists(data + "/backend.sqlite.encrypting"));
  EXPECT_EQ(modeOf(data + "/backend.sqlite"), 0600);
  // Stopped explicitly because `b` lives to the end of the test, and the second backend is to open
  // the same folder.
  b.stop();
  // And it opens again under the same key.
  LocalBackend again(o);
  again.start();
  // The row from the plain file and the one inserted after the conversion.
  EXPECT_EQ(again.rows("app_version").size(), 2u);
}

// ---- membership, the last administrator, control characters ---------------

Json profileOf(LocalBackendFixture& fx, const QString& userId) {
  // Finds a profile by the account it belongs to, across all practices. Without one the result is
  // JSON null, which a caller can tell apart with is_object().
  for (const Json& p : fx.backend().rows(QStringLiteral("user_profile")))
    if (p["uuid"] == toStd(userId)) return p;
  return nullptr;
}

TEST_F(HardeningTest, AMemberWhoseProfileWasRemovedNoLongerReachesThePractice) {
  add("patient", {{"first_name", "Anna"}}, token);
  const PracticeAccount member = fx.backend().createUser(fx.officeId(), QStringLiteral("weg@praxis-a.test"),
                                                         QStringLiteral("passwort-w-123"), QStringLiteral("receptionist"));
  const QString memberToken = fx.signIn(member);
  // Shows that this token could read the patient before the removal, so the empty list afterwards
  // is due to the missing profile.
  ASSERT_EQ(get("/rest/v1/patient?select=id", memberToken).json().size(), 1u);
  const Json profile = profileOf(fx, member.userId);
  ASSERT_EQ(fx.request("DELETE", QStringLiteral("/rest/v1/user_profile?id=eq.%1").arg(profile["id"].get<qint64>()), {},
                       token)
                .status,
            204);
  // The same token, still signed and unexpired, reads and writes nothing.
  EXPECT_EQ(get("/rest/v1/patient?select=id", memberToken).json(), Json::array());
  // Reading gives an empty list while writing is refused with 403, both with a token whose
  // signature and lifetime are unchanged.
  EXPECT_EQ(send("POST", "/rest/v1/patient", Json{{"first_name", "Neu"}}, memberToken).status, 403);
}

TEST_F(HardeningTest, ThePracticeKeepsItsLastAdministrator) {
  const Json own = profileOf(fx, fx.admin().userId);
  const QString path = QStringLiteral("/rest/v1/user_profile?id=eq.%1").arg(own["id"].get<qint64>());
  // The answer is 409 and not 403: the admin has the right to change roles, but the practice's
  // present state does not allow this change.
  EXPECT_EQ(send("PATCH", path, Json{{"role", "receptionist"}}, token).status, 409);
  EXPECT_EQ(fx.request("DELETE", path, {}, token).status, 409);
  EXPECT_EQ(profileOf(fx, fx.admin().userId)["role"], "admin");
  // With a second administrator the first may step down.
  fx.backend().createUser(fx.officeId(), QStringLiteral("zweite@praxis-a.test"), QStringLiteral("passwort-z-123"),
                          QStringLiteral("admin"));
  // The very request refused above, now accepted because another profile holds the admin role.
  EXPECT_EQ(send("PATCH", path, Json{{"role", "receptionist"}}, token).status, 200);
}

TEST_F(HardeningTest, ControlCharactersAreRefusedInFiltersIdsAndAddresses) {
  const Json patient = add("patient", {{"first_name", "Anna"}}, token);
  const qint64 id = patient["id"].get<qint64>();
  const QString n = QString::number(id);
  // %00 decodes to NUL and %07 to the bell character. Code that stops reading at a NUL would take
  // "5%00junk" for the id 5 and match a real row.
  for (const QString& filter : {"id=eq." + n + "%00junk", QStringLiteral("first_name=eq.An%07na"),
                                "id=in.(" + n + ",%00)"}) {
    const HttpResult r = get("/rest/v1/patient?select=id&" + filter, token);
    EXPECT_EQ(r.status, 400) << filter.toStdString() << " " << r.body.toStdString();
  }
  // Matters more than the read: cut off at the NUL, the filter would name Anna's row and delete
  // it, so the row count is checked next.
  EXPECT_EQ(fx.request("DELETE", "/rest/v1/patient?id=eq." + n + "%00junk", {}, token).status, 400);
  EXPECT_EQ(fx.backend().rows("patient").size(), 1u);

  const PracticeAccount member = fx.backend().createUser(fx.officeId(), QStringLiteral("bleibt@praxis-a.test"),
                                                         QStringLiteral("passwort-b-123"), QStringLiteral("therapist"));
  const qint64 profileId = profileOf(fx, member.userId)["id"].get<qint64>();
  // The explicit length 5 keeps the leading NUL. Built from the literal alone, the string would
  // end at once and the id would be the valid one.
  const std::string junkId = std::to_string(profileId) + std::string("\0junk", 5);
  const HttpResult removal =
      fx.request("POST", "/functions/v1/delete_office_user", jsonText(Json{{"user_id", junkId}}).toUtf8(), token);
  EXPECT_EQ(removal.status, 400) << removal.body.toStdString();
  // The member's profile is still there, so the text in front of the NUL was not used as the id.
  EXPECT_TRUE(profileOf(fx, member.userId).is_object());

  // The first address needs its length of 16 for the same reason as above, as it would otherwise
  // end after "nu"; the second contains the bell character, which ends no string.
  for (const std::string& address : {std::string("nu\0l@praxis.test", 16), std::string("be\al@praxis.test")}) {
    const Json body{{"email", address}, {"password", "Ein-gutes-Passwort-1"},
                    {"code_challenge", "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"}, {"code_challenge_method", "s256"}};
    EXPECT_EQ(fx.request("POST", "/auth/v1/signup", jsonText(body).toUtf8()).status, 400);
    // Sent with the admin's token, unlike the sign-up before it, so the invitation is judged by
    // its address and not by missing rights.
    const Json invitation{{"email", address}, {"office_id", fx.officeId()}, {"role", "therapist"}};
    EXPECT_EQ(fx.request("POST", "/functions/v1/invite_user_to_office", jsonText(invitation).toUtf8(), token).status,
              400);
  }
  EXPECT_TRUE(fx.backend().rows("office_invitation").empty());
}

}  // namespace
