/*
 * Exercises sign-in, token checks, refresh-token rotation and key files of the backend, mostly by
 * sending requests to a running server and judging the status and JSON that come back. Tests on
 * AuthTest share the server its base class holds in fx. Tests that need other options, a bare
 * database or several starts at once build their own fixture, SqlDb or Auth. The usual path is
 * sign in, take the access or refresh token out of the reply, change something on the server or in
 * the token, then present it again. Order matters in these tests: a token has to be obtained
 * before its session, profile or columns are taken away.
 */
#include "auth/Auth.h"
#include "backend_fixture.h"
#include "engines/Sql.h"
#include "rest/PracticeKeys.h"

#include <QDateTime>
#include <QFile>
#include <QMessageAuthenticationCode>
#include <QTemporaryDir>

#include <barrier>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

using namespace tolvane;
using namespace tolvane::backend;
using namespace tolvane::backend::testing;

namespace {

// Adds two shortcuts to the fixture: token() obtains a session from the server, claimsOf() opens
// the access token inside it. Tests that need different backend options use plain TEST with their
// own LocalBackendFixture.
class AuthTest : public BackendTest {
 protected:
  // The grant goes into the query string as it stands, so it has to be text that needs no URL
  // escaping, such as "password" or "refresh_token". The raw result is returned so that refusals
  // can be checked too.
  HttpResult token(const char* grant, const Json& body) {
    return fx.request("POST", QStringLiteral("/auth/v1/token?grant_type=") + QLatin1String(grant),
                      jsonText(body).toUtf8());
  }
  // Decodes the middle of the token's three dot-separated parts without checking the signature, so
  // it shows what the server wrote, not that the server would accept it. The reply must hold an
  // access_token; call it only on a successful sign-in or refresh.
  static Json claimsOf(const Json& session) {
    const QByteArray t = QByteArray::fromStdString(session["access_token"].get<std::string>());
    return Json::parse(QByteArray::fromBase64(t.split('.')[1], QByteArray::Base64UrlEncoding).toStdString());
  }
};

TEST_F(AuthTest, PasswordGrantGivesGoTrueSessionWithPracticeClaims) {
  // The address is typed with capitals on purpose: the sign-in must still find the account, and
  // the reply below must give the address in lower case.
  auto r = token("password", {{"email", "Admin@Praxis-A.test"}, {"password", "passwort-a-123"}});
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  const Json s = r.json();
  for (const char* key : {"access_token", "token_type", "expires_in", "expires_at", "refresh_token", "user"})
    EXPECT_TRUE(s.contains(key)) << key;
  EXPECT_EQ(s["token_type"], "bearer");
  EXPECT_EQ(s["user"]["email"], "admin@praxis-a.test");
  EXPECT_EQ(s["user"]["app_metadata"]["office_id"], fx.officeId());
  // The practice is checked twice, in the user object of the reply and in the signed claims, since
  // a client reads the first while a request carries only the second.
  const Json c = claimsOf(s);
  EXPECT_EQ(c["sub"], s["user"]["id"]);
  EXPECT_EQ(c["role"], "authenticated");
  EXPECT_EQ(c["aud"], "authenticated");
  EXPECT_EQ(c["app_metadata"]["office_id"], fx.officeId());
  EXPECT_EQ(c["exp"].get<qint64>() - c["iat"].get<qint64>(), 3600);

  // The token just issued is presented as the caller's own, which ties the reply's user to the
  // account the server finds from the token alone.
  auto user = fx.request("GET", "/auth/v1/user", {}, fromStd(s["access_token"].get<std::string>()));
  EXPECT_EQ(user.status, 200);
  EXPECT_EQ(user.json()["id"], s["user"]["id"]);
}

TEST_F(AuthTest, WrongCredentialsAndBadTokens) {
  // First a known address with a wrong password, then an unknown address with a password that fits
  // another account. Both must give the same status, code and message, so the answer does not tell
  // whether the address exists.
  for (const Json& body : {Json{{"email", "admin@praxis-a.test"}, {"password", "falsch"}},
                           Json{{"email", "nobody@x.test"}, {"password", "passwort-a-123"}}}) {
    auto r = token("password", body);
    EXPECT_EQ(r.status, 400);
    EXPECT_EQ(r.json()["error_code"], "invalid_credentials");
    EXPECT_EQ(r.json()["msg"], "Invalid login credentials");
  }
  // A token with a forged signature or payload is refused everywhere.
  QByteArray t = fx.signIn(fx.admin()).toUtf8();
  QList<QByteArray> parts = t.split('.');
  Json c = Json::parse(QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding).toStdString());
  // Only the payload is altered; header and signature stay those of the real token. The signature
  // covers header and payload together, so it no longer fits, whatever practice number is put in.
  c["app_metadata"]["office_id"] = 424242;
  // Token parts are base64url without padding. Leaving the equals signs in would make the token
  // malformed, and it could then be refused for its form instead of its signature.
  parts[1] = QByteArray::fromStdString(c.dump()).toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals);
  const QString forged = QString::fromLatin1(parts.join('.'));
  EXPECT_EQ(fx.request("GET", "/rest/v1/patient", {}, forged).status, 401);
  EXPECT_EQ(fx.request("GET", "/auth/v1/user", {}, forged).status, 401);
  // No or a wrong apikey.
  EXPECT_EQ(fx.request("GET", "/rest/v1/app_version", {}, {}, {{"apikey", "nope"}}).status, 401);
}

// A read of tables checks its caller as every request does, at each
// request: the session still there, the practice still holding the
// account's profile, the signature; a HEAD is checked the same way.
TEST_F(AuthTest, EveryReadOfTablesChecksTheSessionTheMembershipAndTheSignature) {
  fx.backend().insertRow("patient", Json{{"office_id", fx.officeId()}, {"first_name", "Ada"}});
  // A second account of the same practice, so that its profile can be removed later while the
  // administrator's own tokens keep working.
  const PracticeAccount member = fx.backend().createUser(fx.officeId(), QStringLiteral("lesend@praxis-a.test"),
                                                         QStringLiteral("Lese-Passwort-8"), QStringLiteral("admin"));
  const QString service = fx.serviceKey();
  const QString memberToken = fx.signIn(member);
  // A session of its own, ended at once by the logout below. The administrator tokens taken
  // afterwards belong to later sessions and are not touched by it.
  const QString signedOut = fx.signIn(fx.admin());
  ASSERT_EQ(fx.request("POST", "/auth/v1/logout?scope=local", {}, signedOut).status, 204);
  QByteArray forged = fx.signIn(fx.admin()).toUtf8();
  // Changes the last but one character, not the last. A 32-byte signature takes 43 base64url
  // characters, and the last of them carries only 4 bits of it, so a change there may decode to
  // the same bytes. The last but one carries 6 full bits, so swapping 'A' and 'B' alters the
  // signature for certain.
  forged[forged.size() - 2] = forged[forged.size() - 2] == 'A' ? 'B' : 'A';

  struct Case {
    const char* what;
    QByteArray method;
    QString token;
    int status;
    const char* code;  // the refusal's code, or the row read
  };
  const QString admin = fx.signIn(fx.admin());
  for (const Case& c : {Case{"signed in", "GET", admin, 200, "Ada"}, Case{"signed in, HEAD", "HEAD", admin, 200, ""},
                        Case{"signed out", "GET", signedOut, 401, "PGRST301"},
                        Case{"signed out, HEAD", "HEAD", signedOut, 401, ""},
                        Case{"forged signature", "GET", QString::fromLatin1(forged), 401, "PGRST301"},
                        Case{"member", "GET", memberToken, 200, "Ada"}}) {
    const HttpResult r = fx.request(c.method, QStringLiteral("/rest/v1/patient?select=first_name"), {}, c.token);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body.toStdString();
    // A reply to HEAD has no body, so the refusal's code cannot be read there; status and
    // emptiness are all that can be compared.
    if (c.method == "HEAD") {
      EXPECT_TRUE(r.body.isEmpty()) << c.what;
    } else if (c.status == 200) {
      // ASSERT, because the next line indexes the first row. One row also shows that the member
      // and the administrator see the same single patient.
      ASSERT_EQ(r.json().size(), 1u) << c.what << ": " << r.body.toStdString();
      EXPECT_EQ(r.json()[0]["first_name"], c.code) << c.what;
    } else {
      EXPECT_EQ(r.json()["code"], c.code) << c.what << ": " << r.body.toStdString();
    }
  }
  // The practice removed the account's profile: its token, still valid,
  // reads none of the practice's rows from the next request on.
  ASSERT_EQ(fx.request("DELETE", QStringLiteral("/rest/v1/user_profile?id=eq.%1").arg(member.profileId), {}, service,
                       {{"apikey", service.toUtf8()}})
                    .status /
                100,
            2);
  const HttpResult removed = fx.request("GET", QStringLiteral("/rest/v1/patient?select=first_name"), {}, memberToken);
  // Two outcomes are accepted: a refusal, or a 200 with an empty list. What must not come back is
  // a 200 with a patient in it.
  EXPECT_TRUE(removed.status != 200 || removed.json().empty()) << removed.status << " " << removed.body.toStdString();
}

// With one request thread, one connection answers every read's token
// check, and the server's own connection every other request's: each
// answer is the one of its own token, whatever the token before it was
// (the statements the checks keep must never answer with an earlier
// token's session, account or practice).
TEST(AuthOneConnection, EachTokenCheckInARowAnswersForItsOwnToken) {
  // The callback adjusts the options of this fixture's backend. One request thread makes the
  // checks run one after the other on the same kept statements, which is the condition under test.
  LocalBackendFixture fx([](LocalBackendOptions& o) { o.limits.requestThreads = 1; });
  fx.backend().insertRow("patient", Json{{"office_id", fx.officeId()}, {"first_name", "Ada"}});
  // A second practice with a patient of its own: "Ada" or "Bea" in a reply then tells at once
  // whose token was answered.
  const PracticeAccount other =
      fx.createPractice(QStringLiteral("admin@praxis-b.test"), QStringLiteral("passwort-b-123"));
  fx.backend().insertRow("patient", Json{{"office_id", other.officeId}, {"first_name", "Bea"}});
  const PracticeAccount member = fx.backend().createUser(fx.officeId(), QStringLiteral("lesend@praxis-a.test"),
                                                         QStringLiteral("Lese-Passwort-8"), QStringLiteral("admin"));
  const QString admin = fx.signIn(fx.admin());
  const QString otherAdmin = fx.signIn(other);
  const QString removed = fx.signIn(member);
  const QString signedOut = fx.signIn(fx.admin());
  ASSERT_EQ(fx.request("POST", "/auth/v1/logout?scope=local", {}, signedOut).status, 204);
  const QString service = fx.serviceKey();
  // The removal uses the service key and takes place after the member signed in, so the token
  // stays well signed and its session stays in place while the profile is gone. Dividing the
  // status by 100 accepts 200 as well as 204.
  ASSERT_EQ(fx.request("DELETE", QStringLiteral("/rest/v1/user_profile?id=eq.%1").arg(member.profileId), {}, service,
                       {{"apikey", service.toUtf8()}})
                    .status /
                100,
            2);
  // Signed with the server's own secret, so that only the claims decide.
  auto resigned = [&](const QString& token, const std::function<void(Json&)>& change) {
    // Reads the secret from the server's own data folder; the file holds it as base64 text, so it
    // is trimmed and decoded before use as the HMAC key.
    QFile f(fx.dataDir() + QStringLiteral("/jwt_secret"));
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray secret = QByteArray::fromBase64(f.readAll().trimmed());
    const auto url = QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals;
    const QList<QByteArray> parts = token.toUtf8().split('.');
    Json claims = Json::parse(QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding).toStdString());
    change(claims);
    // The original header is kept and the signature is computed anew over header, dot and changed
    // payload, which is the input an HMAC-SHA256 token is signed over.
    const QByteArray input = parts[0] + '.' + QByteArray::fromStdString(claims.dump()).toBase64(url);
    return QString::fromLatin1(
        input + '.' + QMessageAuthenticationCode::hash(input, secret, QCryptographicHash::Sha256).toBase64(url));
  };
  // The account id of the other practice's administrator, taken from that token's own claims.
  const std::string otherSub =
      Json::parse(QByteArray::fromBase64(otherAdmin.toUtf8().split('.')[1], QByteArray::Base64UrlEncoding)
                      .toStdString())["sub"];
  // Sixty seconds past its end, but with a session that still exists: the separate code PGRST303
  // expected for it can therefore come only from the expiry.
  const QString expired = resigned(admin, [](Json& c) { c["exp"] = QDateTime::currentSecsSinceEpoch() - 60; });
  // Well formed as an id, but no sign-in created it, so the lookup of the session has to come back
  // empty.
  const QString noSession =
      resigned(admin, [](Json& c) { c["session_id"] = "00000000-0000-4000-8000-000000000000"; });
  // Session and account both exist, but the session is the first administrator's and the account
  // the other's. A check that looked up each by itself would let this pair through.
  const QString otherAccount = resigned(admin, [&](Json& c) { c["sub"] = otherSub; });

  struct Case {
    const char* what;
    QString token;
    int status;         // of the read of patients
    const char* reads;  // the one patient read, "" for none, or the refusal's code
    const char* email;  // of /auth/v1/user, "" for a refusal
  };
  // The profile case differs from the refusals: the account and its session remain, so
  // /auth/v1/user still answers with the address, while the read of patients gives 200 and no
  // rows.
  const std::vector<Case> cases = {
      {"signed in", admin, 200, "Ada", "admin@praxis-a.test"},
      {"expired", expired, 401, "PGRST303", ""},
      {"another practice's", otherAdmin, 200, "Bea", "admin@praxis-b.test"},
      {"signed out", signedOut, 401, "PGRST301", ""},
      {"profile removed", removed, 200, "", "lesend@praxis-a.test"},
      {"malformed", QStringLiteral("abc.def"), 401, "PGRST301", ""},
      {"a session that never was", noSession, 401, "PGRST301", ""},
      {"another account's session", otherAccount, 401, "PGRST301", ""},
  };
  // Every case after every other one: rounds through the list in steps of
  // one to seven.
  for (size_t step = 1; step < cases.size(); ++step) {
    // Each round begins at the first case and wraps round the list of eight. With step 3 the order
    // is 0, 3, 6, 1, 4, 7, 2, 5, so "signed in" is followed by "signed out" and not by "expired".
    for (size_t i = 0, at = 0; i < cases.size(); ++i, at = (at + step) % cases.size()) {
      const Case& c = cases[at];
      const std::string what = std::string(c.what) + " (step " + std::to_string(step) + ")";
      const HttpResult r = fx.request("GET", QStringLiteral("/rest/v1/patient?select=first_name"), {}, c.token);
      ASSERT_EQ(r.status, c.status) << what << ": " << r.body.toStdString();
      if (c.status != 200) {
        EXPECT_EQ(r.json()["code"], c.reads) << what;
      } else if (*c.reads) {
        ASSERT_EQ(r.json().size(), 1u) << what << ": " << r.body.toStdString();
        EXPECT_EQ(r.json()[0]["first_name"], c.reads) << what;
      } else {
        EXPECT_TRUE(r.json().empty()) << what << ": " << r.body.toStdString();
      }
      // The same token is then put to a request that is not a table read, so both connections go
      // through the same changing row of tokens.
      const HttpResult user = fx.request("GET", "/auth/v1/user", {}, c.token);
      if (*c.email) {
        ASSERT_EQ(user.status, 200) << what << ": " << user.body.toStdString();
        EXPECT_EQ(user.json()["email"], c.email) << what;
      } else {
        EXPECT_EQ(user.status, 401) << what << ": " << user.body.toStdString();
      }
    }
  }
}

// A statement the connection keeps holds no read open between its uses
// (a write of another connection is seen at the next), takes no value of
// its last use, and a second use while one is held gets one of its own.
TEST(KeptStatement, GivenBackItHoldsNoReadAndNoValueAndASecondUseGetsItsOwn) {
  QTemporaryDir dir;
  const QString path = dir.path() + QStringLiteral("/kept.sqlite");
  SqlDb db;
  db.open(path);
  db.exec("CREATE TABLE t (k TEXT PRIMARY KEY, v INTEGER); INSERT INTO t VALUES ('a', 1), ('b', 2)");
  // A second connection to the same file. Its update is what would expose a read left open on the
  // first.
  SqlDb writer;
  writer.open(path);
  const QString read = QStringLiteral("SELECT v FROM t WHERE k = ?");
  // The handle goes out of scope on both return paths, and that is what gives the statement back.
  // Parameters count from 1 and columns from 0. An absent key gives nullopt, kept apart from a
  // stored number.
  auto valueOf = [&](const char* key) -> std::optional<qint64> {
    auto st = db.prepareKept(read);
    st.bind(1, QString::fromLatin1(key));
    if (!st.step()) return std::nullopt;
    return st.int64(0);
  };
  EXPECT_EQ(valueOf("a"), 1);
  writer.exec("UPDATE t SET v = 10 WHERE k = 'a'");
  // The first use stopped on its row without stepping to the end. Had the statement stayed active
  // after being given back, its read would still be open here and the other connection's 10 could
  // be blocked or missed.
  EXPECT_EQ(valueOf("a"), 10);
  EXPECT_EQ(valueOf("b"), 2);
  EXPECT_EQ(valueOf("c"), std::nullopt);
  // A text that does not prepare is refused each time and kept nowhere.
  for (int i = 0; i < 2; ++i) EXPECT_THROW(db.prepareKept(QStringLiteral("SELECT v FROM nowhere")), SqlError);
  {
    // Unbound, the value is null: nothing of the use before answers.
    auto st = db.prepareKept(read);
    EXPECT_FALSE(st.step());
  }
  {
    auto held = db.prepareKept(read);
    held.bind(1, QStringLiteral("a"));
    ASSERT_TRUE(held.step());
    // Same SQL text while the first handle stands on its row. If both shared one statement,
    // binding "b" would move the held one, and the next line would no longer read 10.
    EXPECT_EQ(valueOf("b"), 2);
    EXPECT_EQ(held.int64(0), 10);
    // Closed while held: the handle finishes the statement itself.
    db.close();
  }
  // The same object is opened again after the close. Statements of the old connection are gone
  // with it, so the read must be prepared afresh and find the value stored in the file.
  db.open(path);
  EXPECT_EQ(valueOf("a"), 10);
}

TEST(AuthSchema, ASessionsTokensAreFoundByTheirSessionAlsoInAFileMadeBeforeTheIndex) {
  QTemporaryDir dir;
  const QString path = dir.path() + QStringLiteral("/auth.sqlite");
  {
    // A file of a build before the index: the table as it stood then.
    SqlDb old;
    // The inner scope closes this connection before the file is opened the way a server start
    // would do it.
    old.open(path);
    old.exec("CREATE TABLE auth_refresh_tokens (token_hash TEXT PRIMARY KEY, user_id TEXT NOT NULL,"
             " session_id TEXT NOT NULL, parent TEXT, used INTEGER NOT NULL DEFAULT 0, created_at TEXT NOT NULL);"
             "INSERT INTO auth_refresh_tokens (token_hash, user_id, session_id, created_at)"
             " VALUES ('h1', 'u', 's1', 'now'), ('h2', 'u', 's2', 'now');");
  }
  SqlDb db;
  db.open(path);
  // Empty secrets are enough here: the test only creates the schema and issues no token.
  Auth auth(db, Secrets{}, true, 3600);
  // Runs on a table that already exists with rows in it, so it has to add the index to that table
  // and leave the two tokens alone.
  auth.createSchema();
  const char* reads[] = {"UPDATE auth_refresh_tokens SET used = 1 WHERE session_id = 's1'",
                         "DELETE FROM auth_refresh_tokens WHERE session_id IN (SELECT 's1')",
                         "SELECT 1 FROM auth_refresh_tokens WHERE session_id = 's1' AND used = 1 LIMIT 1"};
  for (const char* read : reads) {
    // EXPLAIN QUERY PLAN describes the statement without running it, so the UPDATE and DELETE
    // change nothing and both rows are still there for the count at the end. Column 3 is the
    // readable detail, where SQLite names the index it uses.
    auto plan = db.prepare(QStringLiteral("EXPLAIN QUERY PLAN ") + QString::fromLatin1(read));
    QString steps;
    while (plan.step()) steps += plan.text(3) + QLatin1Char('\n');
    EXPECT_TRUE(steps.contains(QLatin1String("auth_refresh_tokens_session"))) << read << "\n" << steps.toStdString();
  }
  auto count = db.prepare(QStringLiteral("SELECT count(*) FROM auth_refresh_tokens"));
  ASSERT_TRUE(count.step());
  EXPECT_EQ(count.int64(0), 2);
}

TEST_F(AuthTest, SignUpThenRefreshRotatesAndLogoutRevokes) {
  // A piece of JSON without braces, spliced into each sign-up body after the password's comma.
  const QByteArray pkce = R"("code_challenge":"E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM","code_challenge_method":"s256")";
  auto su = fx.request("POST", "/auth/v1/signup", R"({"email":"neu@praxis.test","password":"Geheim-123",)" + pkce + "}");
  ASSERT_EQ(su.status, 200) << su.body.toStdString();
  EXPECT_EQ(su.json()["user"]["email"], "neu@praxis.test");
  // A taken address answers like a new one, without identity or session.
  auto taken = fx.request("POST", "/auth/v1/signup", R"({"email":"neu@praxis.test","password":"Geheim-123",)" + pkce + "}");
  EXPECT_EQ(taken.status, 200);
  EXPECT_TRUE(taken.json()["identities"].empty());
  EXPECT_FALSE(taken.json().contains("access_token"));
  // Three characters are too few for a password; the refusal is told by its code, not by the
  // status.
  EXPECT_EQ(fx.request("POST", "/auth/v1/signup", R"({"email":"kurz@praxis.test","password":"123",)" + pkce + "}")
                .json()["error_code"],
            "weak_password");

  qint64 clockMs = QDateTime::currentMSecsSinceEpoch();
  // The clock is read through a reference, so adding to clockMs moves the backend's time on
  // without any waiting.
  fx.backend().setAuthClock([&clockMs] { return clockMs; });
  const Json s1 = token("password", {{"email", "neu@praxis.test"}, {"password", "Geheim-123"}}).json();
  const std::string rt1 = s1["refresh_token"];
  auto r2 = token("refresh_token", {{"refresh_token", rt1}});
  ASSERT_EQ(r2.status, 200);
  const std::string rt2 = r2.json()["refresh_token"];
  EXPECT_NE(rt1, rt2);
  // The used token, after the reuse interval, is refused, and its reuse
  // ends the session.
  clockMs += 60'000;
  auto reuse = token("refresh_token", {{"refresh_token", rt1}});
  EXPECT_EQ(reuse.status, 400);
  EXPECT_EQ(reuse.json()["error_code"], "refresh_token_already_used");
  // This token was not used before and would have been good by itself. It is refused because the
  // reuse of its predecessor ended the session both belong to.
  EXPECT_EQ(token("refresh_token", {{"refresh_token", rt2}}).status, 400);

  // The earlier session is gone, so logout needs a new one. Afterwards the refresh token and the
  // access token must both fail, although the latter has not reached its expiry.
  const Json s3 = token("password", {{"email", "neu@praxis.test"}, {"password", "Geheim-123"}}).json();
  const QString access = fromStd(s3["access_token"].get<std::string>());
  EXPECT_EQ(fx.request("GET", "/auth/v1/user", {}, access).status, 200);
  EXPECT_EQ(fx.request("POST", "/auth/v1/logout", {}, access).status, 204);
  EXPECT_EQ(token("refresh_token", {{"refresh_token", s3["refresh_token"]}}).status, 400);
  EXPECT_EQ(fx.request("GET", "/auth/v1/user", {}, access).status, 401);
}

// A device that ended after the backend rotated its refresh token but
// before it kept the answer presents the rotated token at its next start.
TEST_F(AuthTest, ARotatedRefreshTokenComingAgainWithinTheReuseIntervalGetsTheSessionsCurrentTokens) {
  qint64 clockMs = QDateTime::currentMSecsSinceEpoch();
  fx.backend().setAuthClock([&clockMs] { return clockMs; });
  auto refresh = [&](const std::string& t) { return token("refresh_token", {{"refresh_token", t}}); };
  struct Case {
    const char* what;
    int rotationsSince;  // of the presented token
    qint64 laterMs;      // after the last rotation
    bool continues;
  };
  // The interval is ten seconds with its end included: 10'000 ms still continues, 10'001 ms does
  // not. After two rotations the presented token is refused even with no time passed, since its
  // successor has been used as well.
  const Case cases[] = {
      {"at once", 1, 0, true},
      {"at the interval's end", 1, 10'000, true},
      {"after the interval", 1, 10'001, false},
      {"rotated twice since", 2, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case signs in anew, because the refused ones end their session and would spoil the next
    // case.
    const Json signedIn = fx.signInReply(fx.admin().email, fx.admin().password);
    const std::string presented = signedIn["refresh_token"];
    std::string current = presented;
    Json last;
    // With two rotations the chain is presented, second, third: current ends as the third and last
    // holds the reply that brought it. The count must be at least 1, or last stays null and has no
    // access token to read below.
    for (int i = 0; i < c.rotationsSince; ++i) {
      const HttpResult r = refresh(current);
      ASSERT_EQ(r.status, 200) << r.body.toStdString();
      last = r.json();
      current = last["refresh_token"];
    }
    // The clock is not set back between cases. That does no harm, as the time counts from this
    // case's own last rotation.
    clockMs += c.laterMs;
    const HttpResult again = refresh(presented);
    const QString lastAccess = fromStd(last["access_token"].get<std::string>());
    if (c.continues) {
      ASSERT_EQ(again.status, 200) << again.body.toStdString();
      // The repeated request is given the token already current, not a further one. A new one here
      // would leave two tokens for one session.
      EXPECT_EQ(again.json()["refresh_token"], current);
      EXPECT_EQ(claimsOf(again.json())["session_id"], claimsOf(signedIn)["session_id"]);
      const QString access = fromStd(again.json()["access_token"].get<std::string>());
      EXPECT_EQ(fx.request("GET", "/auth/v1/user", {}, access).status, 200);
      // The session goes on with the current token.
      EXPECT_EQ(refresh(current).status, 200);
    } else {
      EXPECT_EQ(again.status, 400);
      EXPECT_EQ(again.json()["error_code"], "refresh_token_already_used");
      // The refusal reaches past the old token: the current one and the last access token are dead
      // too.
      EXPECT_EQ(refresh(current).status, 400);
      EXPECT_EQ(fx.request("GET", "/auth/v1/user", {}, lastAccess).status, 401);
    }
  }
}

TEST(AuthReuseInterval, WithoutOneARotatedTokenComingAgainEndsTheSession) {
  AuthOptions options;
  // Zero has to mean no interval at all. The second request follows at once, possibly within the
  // same millisecond, and must still count as reuse.
  options.refreshTokenReuseSeconds = 0;
  LocalBackendFixture strict(options);
  const Json signedIn = strict.signInReply(strict.admin().email, strict.admin().password);
  const QByteArray body = jsonText(Json{{"refresh_token", signedIn["refresh_token"]}}).toUtf8();
  const HttpResult rotated = strict.request("POST", "/auth/v1/token?grant_type=refresh_token", body);
  ASSERT_EQ(rotated.status, 200) << rotated.body.toStdString();
  const HttpResult again = strict.request("POST", "/auth/v1/token?grant_type=refresh_token", body);
  EXPECT_EQ(again.status, 400);
  EXPECT_EQ(again.json()["error_code"], "refresh_token_already_used");
  const QString access = fromStd(rotated.json()["access_token"].get<std::string>());
  EXPECT_EQ(strict.request("GET", "/auth/v1/user", {}, access).status, 401);
}

// A data folder from before the rotations were kept: the columns come at
// the start, its sessions go on, and a token rotated before then is reuse.
TEST(AuthUpgrade, ATokenRotatedBeforeTheRotationsWereKeptIsReuseAndOtherSessionsGoOn) {
  QTemporaryDir dir;
  const Secrets secrets = Secrets::loadOrCreate(dir.path());
  SqlDb db;
  db.open(dir.path() + QStringLiteral("/backend.sqlite"));
  std::string rotated;
  std::string untouched;
  {
    // Both Auth objects work on one database with the same secrets, so the missing columns are the
    // only difference between before and after.
    Auth before(db, secrets, true, 3600);
    before.createSchema();
    const QString id = fromStd(before.createUser(QStringLiteral("alt@praxis.test"), QStringLiteral("Geheim-123"),
                                                 Json::object(), Json::object())["id"].get<std::string>());
    // Two sessions of one account: one is rotated before the columns go, the other is left unused.
    rotated = before.newSession(id)["refresh_token"];
    untouched = before.newSession(id)["refresh_token"];
    (void)before.refreshGrant(fromStd(rotated));
  }
  // Brings the table back to its older shape and drops what was noted about the rotation; only the
  // mark that the token was used remains.
  db.exec("ALTER TABLE auth_refresh_tokens DROP COLUMN rotated_ms;"
          "ALTER TABLE auth_refresh_tokens DROP COLUMN child_sealed;");
  Auth after(db, secrets, true, 3600);
  // Must add the columns again to a table that already holds tokens.
  after.createSchema();
  EXPECT_FALSE(after.refreshGrant(fromStd(untouched))["refresh_token"].get<std::string>().empty());
  try {
    (void)after.refreshGrant(fromStd(rotated));
    // Reached only when the call did not throw, which would otherwise pass unnoticed.
    ADD_FAILURE() << "a token rotated before the upgrade came again and was taken";
  } catch (const AuthError& e) {
    EXPECT_EQ(e.errorCode, QStringLiteral("refresh_token_already_used"));
  }
}

TEST_F(AuthTest, SecretsAreGeneratedPrivateAndKept) {
  // The mask keeps the group and other bits, and none may be set. The owner's bits are left out of
  // the comparison.
  for (const char* f : {"jwt_secret", "anon_key", "service_key"}) {
    QFileInfo info(fx.dataDir() + QLatin1Char('/') + QLatin1String(f));
    ASSERT_TRUE(info.exists()) << f;
    EXPECT_EQ(info.permissions() & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup |
                                    QFileDevice::WriteOther),
              QFileDevice::Permissions()) << f;
  }
  EXPECT_NE(fx.anonKey(), fx.serviceKey());
  // A second server on the same folder keeps the keys and the accounts.
  const QString anon = fx.anonKey();
  // The first server is stopped before another starts on the same folder and database.
  fx.backend().stop();
  LocalBackendOptions o;
  o.dataDir = fx.dataDir();
  o.database = fx.database();
  o.fastPasswordHashing = true;
  LocalBackend again(o);
  again.start();
  EXPECT_EQ(again.anonKey(), anon);
  EXPECT_EQ(again.rows("office").size(), 1u);
}

TEST(SecretsFirstStart, ServersStartingTogetherOnAnEmptyFolderAgreeOnEveryKey) {
  // Several rounds, each on a folder of its own: the race is one of timing.
  for (int round = 0; round < 10; ++round) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // A subfolder that does not exist yet, so the starts also compete to create it.
    const QString folder = dir.path() + QStringLiteral("/daten");
    constexpr int kStarts = 6;
    // Holds every thread until all six have arrived, then lets them go together, which makes a
    // collision likely.
    std::barrier together(kStarts);
    std::vector<std::optional<Secrets>> seen(kStarts);
    std::vector<std::string> failures(kStarts);
    std::vector<std::thread> starts;
    for (int i = 0; i < kStarts; ++i)
      starts.emplace_back([&, i] {
        together.arrive_and_wait();
        // An exception leaving a thread would terminate the whole test program, so it is caught
        // here and kept as text. Each thread writes only its own slot, hence no lock.
        try {
          seen[i] = Secrets::loadOrCreate(folder);
        } catch (const std::exception& e) {
          failures[i] = e.what();
        }
      });
    for (auto& t : starts) t.join();
    // Loaded once more after all threads have ended, so the comparison is with what the folder
    // holds, not just among the threads.
    const Secrets kept = Secrets::loadOrCreate(folder);
    for (int i = 0; i < kStarts; ++i) {
      ASSERT_TRUE(seen[i]) << "round " << round << ", start " << i << ": " << failures[i];
      EXPECT_EQ(seen[i]->jwtSecret, kept.jwtSecret) << "round " << round << ", start " << i;
      EXPECT_EQ(seen[i]->anonKey, kept.anonKey) << "round " << round << ", start " << i;
      EXPECT_EQ(seen[i]->serviceKey, kept.serviceKey) << "round " << round << ", start " << i;
      EXPECT_EQ(seen[i]->databaseKey, kept.databaseKey) << "round " << round << ", start " << i;
      EXPECT_EQ(seen[i]->pinCopyKey, kept.pinCopyKey) << "round " << round << ", start " << i;
    }
    // Only the secrets themselves are left in the folder, each private.
    const QStringList names = QDir(folder).entryList(QDir::Files | QDir::Hidden);
    // entryList sorts by name, so the order is fixed. Hidden files are listed as well, which would
    // reveal a temporary file left by a start that lost the race.
    EXPECT_EQ(names, (QStringList{"anon_key", "database_key", "jwt_secret", "service_key", "unlock_pin_key"}));
    for (const QString& name : names)
      EXPECT_EQ(QFileInfo(folder + QLatin1Char('/') + name).permissions() &
                    (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
                QFileDevice::Permissions())
          << name.toStdString();
    // EXPECT does not leave the test, so the rounds are stopped here; otherwise one failure could
    // be repeated ten times.
    if (HasFailure()) break;
  }
}

// The key the practices' keys are sealed under is made with the empty
// store: of servers starting together on one folder exactly one writes it,
// and every one of them reads that one.
TEST(SecretsFirstStart, ServersStartingTogetherOnAnEmptyStoreAgreeOnThePracticeKeyWrap) {
  for (int round = 0; round < 10; ++round) {
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString folder = dir.path() + QStringLiteral("/daten");
    (void)Secrets::loadOrCreate(folder);
    {
      // The empty table is made beforehand and this connection closed, so that the threads compete
      // only over the key.
      SqlDb db;
      db.open(folder + QStringLiteral("/backend.sqlite"));
      PracticeKeys::createSchema(db);
    }
    constexpr int kStarts = 6;
    std::barrier together(kStarts);
    std::vector<QByteArray> seen(kStarts);
    std::vector<std::string> failures(kStarts);
    // Each its own connection, opened one after the other (opening sets
    // the file's journal up).
    std::vector<std::unique_ptr<SqlDb>> dbs;
    for (int i = 0; i < kStarts; ++i) {
      dbs.push_back(std::make_unique<SqlDb>());
      dbs.back()->open(folder + QStringLiteral("/backend.sqlite"));
    }
    std::vector<std::thread> starts;
    for (int i = 0; i < kStarts; ++i)
      starts.emplace_back([&, i] {
        together.arrive_and_wait();
        try {
          // Each thread uses its own connection, so agreement has to come through the folder and
          // the database file, not through a shared object.
          seen[i] = loadPracticeKeyWrap(folder, *dbs[i]);
        } catch (const std::exception& e) {
          failures[i] = e.what();
        }
      });
    for (auto& t : starts) t.join();
    for (int i = 0; i < kStarts; ++i) {
      // A start that threw leaves an empty array, so the size check fails and prints its message.
      // Without it, six empty results would count as equal.
      ASSERT_EQ(seen[i].size(), 32) << "round " << round << ", start " << i << ": " << failures[i];
      EXPECT_EQ(seen[i], seen[0]) << "round " << round << ", start " << i;
    }
    EXPECT_EQ(QFileInfo(folder + QStringLiteral("/practice_key_wrap")).permissions() &
                  (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::WriteGroup | QFileDevice::WriteOther),
              QFileDevice::Permissions());
    if (HasFailure()) break;
  }
}

}  // namespace
