// The mailed-link flows of the auth service against the real server: the
// outbox, PKCE, registration and its confirmation, provisioning,
// recovery, the password rules and the rate limits.
#include "backend_fixture.h"

#include <QCryptographicHash>
#include <QUrlQuery>

using namespace tolvane;
using namespace tolvane::backend;
using namespace tolvane::backend::testing;

namespace {

// The example pair of RFC 7636, appendix B.
const char* const kVerifier = "dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk";
// The S256 challenge of kVerifier, that is the unpadded base64url form of its SHA-256 hash. The
// two belong together: mailRequest() sends this one, exchange() sends the verifier, and changing
// one alone turns the default exchanges into bad_code_verifier.
const char* const kChallenge = "E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM";
const char* const kCallback = "de.velmor.praxis://login-callback";

// A clock the test moves by hand.
struct ManualClock {
  // Milliseconds since the epoch, here a moment in June 2025. The invitations below that write out
  // a created_at in January 2025 are therefore older than any mail sent by this clock.
  qint64 ms = 1'750'000'000'000;
  std::function<qint64()> fn() {
    // Captures the object, not the value: each call reads the current ms, so a test that adds to
    // it moves the service's time at the next reading. The clock must therefore stay at its
    // address for as long as the function is in use.
    return [this] { return ms; };
  }
};

// Gives each test its own server, data and clock. The helpers send the HTTP requests a client
// would send, while rowsWhere() looks into the backend directly, so a test can compare what the
// service answers with what it stored.
class AuthFlowTest : public ::testing::Test {
 protected:
  // The default argument lets gtest build the plain fixture. The derived fixtures pass other
  // options here because the server takes them at construction. The clock is set in the body, when
  // fx exists, so the start-up of fx itself does not run on it.
  explicit AuthFlowTest(const AuthOptions& options = AuthOptions{}) : fx(options) {
    fx.backend().setAuthClock(clock.fn());
  }

  // The destination is percent-encoded whole, giving
  // "?redirect_to=de.velmor.praxis%3A%2F%2Flogin-callback", so that its own colon and slashes
  // cannot be read as part of the request. The result starts with the question mark and fits only
  // behind a path without a query.
  QString redirectQuery(const QString& to = QString::fromLatin1(kCallback)) {
    return QStringLiteral("?redirect_to=") + QString::fromLatin1(QUrl::toPercentEncoding(to));
  }
  // A mail request as the application sends it.
  HttpResult mailRequest(const char* path, const QString& email, Json extra = Json::object()) {
    // What the caller passes wins over the PKCE defaults, which fill in only missing keys. That is
    // how a test sends a stranger's challenge. The address is the exception: the parameter
    // overwrites an "email" in extra.
    Json body = std::move(extra);
    body["email"] = toStd(email);
    if (!body.contains("code_challenge")) body["code_challenge"] = kChallenge;
    if (!body.contains("code_challenge_method")) body["code_challenge_method"] = "s256";
    body["gotrue_meta_security"] = Json{{"captcha_token", nullptr}};
    return fx.request("POST", QStringLiteral("/auth/v1/") + QLatin1String(path) + redirectQuery(),
                      jsonText(body).toUtf8());
  }
  // The role in "data" is only a wish of the client, sent along so that the tests show it has no
  // effect: the founder of a practice still becomes admin, and an invited person gets the role of
  // the invitation.
  HttpResult signup(const QString& email, const QString& password) {
    return mailRequest("signup", email, Json{{"password", toStd(password)}, {"data", {{"role", "staff"}}}});
  }
  // The default verifier fits the default challenge of mailRequest(). A code obtained with another
  // challenge needs its own verifier, and one failed attempt uses the code up, so a test cannot
  // try twice with the same code.
  HttpResult exchange(const QString& code, const QString& verifier = QString::fromLatin1(kVerifier)) {
    return fx.request("POST", "/auth/v1/token?grant_type=pkce",
                      jsonText(Json{{"auth_code", toStd(code)}, {"code_verifier", toStd(verifier)}}).toUtf8());
  }
  HttpResult password(const QString& email, const QString& pw) {
    return fx.request("POST", "/auth/v1/token?grant_type=password",
                      jsonText(Json{{"email", toStd(email)}, {"password", toStd(pw)}}).toUtf8());
  }
  // Opens the newest link to the address; the code of its redirect.
  QString codeFromLink(const QString& email) {
    const QString link = fx.lastLink(email);
    // EXPECT and not ASSERT, since the fatal gtest macros return without a value and so do not
    // compile in a function that returns a QString.
    EXPECT_FALSE(link.isEmpty()) << email.toStdString();
    const HttpResult r = fx.openLink(link);
    EXPECT_EQ(r.status, 303) << r.body.toStdString();
    const QUrl location(QString::fromUtf8(r.header("Location")));
    // Compares the destination without its query, where the code or the error stands. If the link
    // was refused there is no code item, the returned string is empty, and the exchange the caller
    // makes with it fails.
    EXPECT_EQ(location.toString(QUrl::RemoveQuery), QString::fromLatin1(kCallback));
    return QUrlQuery(location).queryItemValue(QStringLiteral("code"));
  }
  // A JWT is header.payload.signature, so the part at index 1 is the claims, in base64url without
  // padding. The signature is not checked here. The session must hold an access_token, as a const
  // Json has no answer for a missing key.
  static Json claimsOf(const Json& session) {
    const QByteArray t = QByteArray::fromStdString(session["access_token"].get<std::string>());
    return Json::parse(QByteArray::fromBase64(t.split('.')[1], QByteArray::Base64UrlEncoding).toStdString());
  }
  std::vector<Json> rowsWhere(const char* table, const char* key, const Json& value) {
    std::vector<Json> out;
    // The rows come from the backend in-process, not over REST, so no access rule of a signed-in
    // user narrows them. The contains() test comes first because operator[] on a const Json must
    // not be given a key that is absent. The matches are copied and outlive the scan.
    for (const Json& r : fx.backend().rows(QLatin1String(table)))
      if (r.contains(key) && r[key] == value) out.push_back(r);
    return out;
  }

  // Members are destroyed in reverse order: declared before fx, the clock outlives the server that
  // was given its function. Swapping the two lines would leave that function with a dangling
  // pointer while the server shuts down.
  ManualClock clock;
  LocalBackendFixture fx;
};

TEST_F(AuthFlowTest, LoginLinkRoundTripCreatesThePracticeOfANewAddress) {
  const QString email = QStringLiteral("neu@praxis-b.test");
  ASSERT_EQ(mailRequest("otp", email, Json{{"data", {{"role", "staff"}}}, {"create_user", true}}).status, 200);

  const QList<OutboxMail> mails = fx.outbox();
  ASSERT_EQ(mails.size(), 1);
  const OutboxMail& mail = mails.first();
  EXPECT_EQ(mail.to, email);
  EXPECT_EQ(mail.kind, QStringLiteral("magiclink"));
  EXPECT_FALSE(mail.subject.isEmpty());
  EXPECT_FALSE(mail.from.isEmpty());
  EXPECT_FALSE(mail.date.isEmpty());
  // Three groups of 8, 6 and 3 digits followed by the kind of the mail:
  // 20250615-150640-000-magiclink.eml would match.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^\\d{8}-\\d{6}-\\d{3}-magiclink\\.eml$")).match(mail.fileName).hasMatch())
      << mail.fileName.toStdString();
  EXPECT_TRUE(mail.link.startsWith(fx.baseUrl() + QStringLiteral("/auth/v1/verify?token="))) << mail.link.toStdString();
  EXPECT_EQ(QUrlQuery(QUrl(mail.link)).queryItemValue(QStringLiteral("type")), QStringLiteral("magiclink"));

  const QString code = codeFromLink(email);
  ASSERT_FALSE(code.isEmpty());
  const HttpResult session = exchange(code);
  ASSERT_EQ(session.status, 200) << session.body.toStdString();
  const Json claims = claimsOf(session.json());
  ASSERT_TRUE(claims["app_metadata"].contains("office_id")) << claims.dump();
  const qint64 office = claims["app_metadata"]["office_id"].get<qint64>();
  // The address was unknown and not invited, so its account must land in a practice of its own and
  // not in the one the fixture set up.
  EXPECT_NE(office, fx.officeId());
  const auto offices = rowsWhere("office", "id", office);
  ASSERT_EQ(offices.size(), 1u);
  EXPECT_EQ(offices[0]["name"], "Meine Praxis");
  // Booking request confirmations go out by themselves, invoices wait for
  // release: written out, as an empty column reads the other way round.
  EXPECT_EQ(offices[0].value("auto_send_booking_request_mails", Json()), Json(true));
  EXPECT_EQ(offices[0].value("auto_send_invoice_mails", Json()), Json(false));
  // Its own public id, which the booking link names.
  ASSERT_TRUE(offices[0].value("public_id", Json()).is_string());
  EXPECT_EQ(offices[0]["public_id"].get<std::string>().size(), 32u);
  EXPECT_NE(offices[0]["public_id"], rowsWhere("office", "id", fx.officeId()).at(0).value("public_id", Json()));
  // Its own key, which the new admin's session receives.
  const QString key = fx.practiceKey(office);
  // 64 lower-case hex digits, which is a key of 32 bytes.
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[0-9a-f]{64}$")).match(key).hasMatch()) << key.toStdString();
  const HttpResult held = fx.request("POST", "/rest/v1/rpc/get_practice_key", "{}",
                                     fromStd(session.json()["access_token"].get<std::string>()));
  // The extra parentheses are needed: the preprocessor does not treat braces as grouping, so the
  // comma between key and value would otherwise split the macro's arguments.
  EXPECT_EQ(held.json(), (Json{{"key", toStd(key)}})) << held.body.toStdString();
  const auto profiles = rowsWhere("user_profile", "uuid", session.json()["user"]["id"]);
  ASSERT_EQ(profiles.size(), 1u);
  EXPECT_EQ(profiles[0]["role"], "admin");
  EXPECT_EQ(profiles[0]["email"], toStd(email));
  EXPECT_EQ(profiles[0]["office_id"], office);
  // The metadata the request named is kept and grants nothing.
  EXPECT_EQ(session.json()["user"]["user_metadata"]["role"], "staff");

  // Link and code are single use.
  EXPECT_EQ(exchange(code).json()["error_code"], "flow_state_not_found");
  const HttpResult again = fx.openLink(fx.lastLink(email));
  // A spent link still redirects to the application, which learns of the failure from the query.
  // What matters is that no code comes with it.
  EXPECT_EQ(again.status, 303);
  const QUrlQuery error(QUrl(QString::fromUtf8(again.header("Location"))));
  EXPECT_EQ(error.queryItemValue(QStringLiteral("error")), QStringLiteral("access_denied"));
  EXPECT_EQ(error.queryItemValue(QStringLiteral("error_code")), QStringLiteral("otp_expired"));
  EXPECT_FALSE(error.hasQueryItem(QStringLiteral("code")));
  // A second sign-in of the account makes no second practice.
  clock.ms += 61'000;
  ASSERT_EQ(mailRequest("otp", email, Json{{"create_user", true}}).status, 200);
  EXPECT_EQ(claimsOf(exchange(codeFromLink(email)).json())["app_metadata"]["office_id"], office);
  // The practice of the fixture and the one created above; the second sign-in added none.
  EXPECT_EQ(fx.backend().rows("office").size(), 2u);
}

TEST_F(AuthFlowTest, ExpiredAndWronglyVerifiedLinksAreRefused) {
  const QString email = fx.admin().email;
  ASSERT_EQ(mailRequest("otp", email, Json{{"create_user", true}}).status, 200);
  const QString first = fx.lastLink(email);
  // Exactly 3,600,000 ms after the mail, so the limit itself already counts as expired. The hour
  // also puts the next mail request well past the interval between two mails.
  clock.ms += 3600'000;  // one hour later
  const HttpResult expired = fx.openLink(first);
  EXPECT_EQ(expired.status, 303);
  EXPECT_TRUE(expired.header("Location").contains("error_code=otp_expired")) << expired.header("Location").toStdString();

  // A wrong verifier spends the code; a code is good for five minutes.
  ASSERT_EQ(mailRequest("otp", email, Json{{"create_user", true}}).status, 200);
  const QString code = codeFromLink(email);
  // 43 characters is the shortest verifier PKCE permits, so the value is well-formed and is
  // refused for its hash, not for its length.
  const HttpResult wrong = exchange(code, QStringLiteral("x").repeated(43));
  EXPECT_EQ(wrong.status, 400);
  EXPECT_EQ(wrong.json()["error_code"], "bad_code_verifier");
  // Now with the right verifier, and still not found: the failed attempt above removed the code,
  // which leaves nobody a second guess at it.
  EXPECT_EQ(exchange(code).status, 404);
  clock.ms += 61'000;
  ASSERT_EQ(mailRequest("otp", email, Json{{"create_user", true}}).status, 200);
  const QString late = codeFromLink(email);
  // The code is issued when the link is opened, so its five minutes run from there and not from
  // the mail. At exactly 300,000 ms it is expired, and the answer names that, unlike the unknown
  // code above.
  clock.ms += 300'000;
  EXPECT_EQ(exchange(late).json()["error_code"], "flow_state_expired");

  // A made-up token leads back with the error, never to a session.
  const HttpResult bogus = fx.openLink(fx.baseUrl() + QStringLiteral("/auth/v1/verify?token=abc&type=magiclink") +
                                       redirectQuery().replace(0, 1, QLatin1Char('&')));
  EXPECT_EQ(bogus.status, 303);
  EXPECT_TRUE(bogus.header("Location").startsWith(QByteArray(kCallback) + "?error=access_denied"));
}

TEST_F(AuthFlowTest, MailRequestsNeedPkceAValidAddressAndAnAllowedDestination) {
  struct Case {
    const char* what;
    QString path;
    Json body;
    int status;
    const char* code;
  };
  const QString ok = redirectQuery();
  // Each case spoils one part of the request and leaves the rest valid, so that the expected error
  // can come only from that part. The foreign destination also writes the method as "S256", where
  // mailRequest() sends "s256".
  const QList<Case> cases = {
      {"no challenge", "/auth/v1/otp" + ok, Json{{"email", "a@b.test"}}, 400, "validation_failed"},
      {"plain method", "/auth/v1/otp" + ok,
       Json{{"email", "a@b.test"}, {"code_challenge", kChallenge}, {"code_challenge_method", "plain"}}, 400,
       "validation_failed"},
      {"foreign destination", "/auth/v1/otp" + redirectQuery(QStringLiteral("https://evil.test/")),
       Json{{"email", "a@b.test"}, {"code_challenge", kChallenge}, {"code_challenge_method", "S256"}}, 400,
       "validation_failed"},
      {"invalid address", "/auth/v1/recover" + ok,
       Json{{"email", "kein-at-zeichen"}, {"code_challenge", kChallenge}, {"code_challenge_method", "s256"}}, 400,
       "email_address_invalid"},
      {"signup without challenge", "/auth/v1/signup" + ok, Json{{"email", "c@d.test"}, {"password", "Gut-genug-42"}},
       400, "validation_failed"},
  };
  for (const Case& c : cases) {
    // Sent directly and not through mailRequest(), which would add the missing challenge by
    // itself.
    const HttpResult r = fx.request("POST", c.path, jsonText(c.body).toUtf8());
    EXPECT_EQ(r.status, c.status) << c.what;
    EXPECT_EQ(r.json()["error_code"], c.code) << c.what << " " << r.body.toStdString();
    // The error must not repeat the address that was sent.
    EXPECT_FALSE(r.body.contains("a@b.test")) << c.what;
  }
  EXPECT_TRUE(fx.outbox().isEmpty());

  // A link whose destination is off the list is not followed, whatever its token.
  ASSERT_EQ(mailRequest("otp", QStringLiteral("a@b.test"), Json{{"create_user", true}}).status, 200);
  QUrl link(fx.lastLink(QStringLiteral("a@b.test")));
  QUrlQuery q(link);
  q.removeQueryItem(QStringLiteral("token"));
  q.addQueryItem(QStringLiteral("token"), QStringLiteral("verbraucht"));
  q.removeQueryItem(QStringLiteral("redirect_to"));
  // Given already percent-encoded, as QUrlQuery expects. The value the server reads is the foreign
  // address itself.
  q.addQueryItem(QStringLiteral("redirect_to"), QStringLiteral("https%3A%2F%2Fevil.test%2F"));
  link.setQuery(q);
  const HttpResult r = fx.openLink(link.toString());
  // Compare the made-up token with the permitted callback, which gets a 303 carrying the error.
  // Here even the error must not be sent on, or the service would redirect to whatever address a
  // link names.
  EXPECT_EQ(r.status, 400);
  EXPECT_TRUE(r.header("Location").isEmpty());
  // /verify alone goes without key; the rest of the auth service does not.
  EXPECT_EQ(fx.request("POST", "/auth/v1/otp" + ok, "{}", {}, {{"apikey", "falsch"}}).status, 401);
}

// With the default options and no invitation, signup answers with a session straight away. The
// sign of a new registration is the one entry in "identities"; for a taken address the list is
// empty, and the later tests rely on this difference.
TEST_F(AuthFlowTest, RegistrationIsConfirmedAtOnceAndASecondOneLearnsNothing) {
  const QString email = QStringLiteral("gruenderin@praxis-c.test");
  const HttpResult r = signup(email, QStringLiteral("Gruenderin-2025"));
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  const Json s = r.json();
  ASSERT_TRUE(s.contains("access_token"));
  EXPECT_EQ(s["user"]["identities"].size(), 1u);
  EXPECT_EQ(s["user"]["identities"][0]["provider"], "email");
  const qint64 office = claimsOf(s)["app_metadata"]["office_id"].get<qint64>();
  EXPECT_EQ(rowsWhere("user_profile", "office_id", office).size(), 1u);
  EXPECT_TRUE(fx.outbox().isEmpty());

  // Again, even with another password: no identity, no session, no mail.
  const HttpResult again = signup(email, QStringLiteral("Anderes-Passwort-9"));
  ASSERT_EQ(again.status, 200) << again.body.toStdString();
  EXPECT_FALSE(again.json().contains("access_token"));
  EXPECT_TRUE(again.json()["identities"].empty());
  // The id in the answer is not that of the existing account, so the caller does not get hold of
  // it.
  EXPECT_NE(again.json()["id"], s["user"]["id"]);
  EXPECT_TRUE(fx.outbox().isEmpty());
  EXPECT_EQ(password(email, QStringLiteral("Gruenderin-2025")).status, 200);
  // The second signup must not have changed the password: the first one still signs in, the one
  // sent with the repeat does not.
  EXPECT_EQ(password(email, QStringLiteral("Anderes-Passwort-9")).status, 400);
}

TEST_F(AuthFlowTest, WeakPasswordsAreRefusedWithTheirReasons) {
  struct Case {
    const char* password;
    std::vector<std::string> reasons;
  };
  // The reasons are compared as a list, so their order counts: length before characters,
  // characters before pwned. "Ab1" has upper case, lower case and a digit and fails by length
  // alone; "Passwort123" meets both formal rules and fails only as a known password; "passwort123"
  // lacks upper case as well and gets two reasons.
  const std::vector<Case> cases = {
      {"Ab1", {"length"}},
      {"nurkleinbuchstaben", {"characters"}},
      {"ÄÖÜäöü1234", {"characters"}},  // ASCII letters only
      {"passwort123", {"characters", "pwned"}},
      {"Passwort123", {"pwned"}},
      {"", {"length", "characters"}},
  };
  for (const Case& c : cases) {
    // The same address goes through all cases without the clock moving: a refused password leaves
    // no registration behind and does not start the interval between mails.
    const HttpResult r = signup(QStringLiteral("schwach@praxis.test"), QString::fromUtf8(c.password));
    EXPECT_EQ(r.status, 422) << c.password;
    EXPECT_EQ(r.json()["error_code"], "weak_password") << c.password;
    EXPECT_EQ(r.json()["weak_password"]["reasons"].get<std::vector<std::string>>(), c.reasons) << c.password;
    // Every text contains the empty string, so the last case would fail this check whatever the
    // answer says.
    if (*c.password) {
      EXPECT_FALSE(r.body.contains(c.password)) << c.password;
    }
  }
  EXPECT_TRUE(rowsWhere("user_profile", "email", "schwach@praxis.test").empty());
}

TEST_F(AuthFlowTest, AnInvitedAddressJoinsThePracticeOnlyAfterItsLink) {
  const QString email = QStringLiteral("therapeutin@praxis-a.test");
  // Written in-process, since over REST even the admin of the practice may not create the row, as
  // the end of the test shows. The returned row supplies the id with which accepted_at is looked
  // up afterwards.
  const Json invitation = fx.backend().insertRow(
      "office_invitation", Json{{"office_id", fx.officeId()}, {"email", toStd(email)}, {"role", "therapist"},
                                {"first_name", "Tara"}, {"last_name", "Ost"}, {"created_at", "2025-01-01T10:00:00Z"}});
  const HttpResult r = signup(email, QStringLiteral("Therapie-Start-7"));
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  // The default options would confirm a registration at once, but an open invitation changes that:
  // the session waits for the link, or anyone who knows the address could sign up into the
  // practice.
  EXPECT_FALSE(r.json().contains("access_token"));
  EXPECT_EQ(r.json()["identities"].size(), 1u);
  // Knowing the address and a password is not enough.
  EXPECT_EQ(password(email, QStringLiteral("Therapie-Start-7")).json()["error_code"], "email_not_confirmed");
  EXPECT_TRUE(rowsWhere("user_profile", "email", toStd(email)).empty());

  ASSERT_EQ(fx.outbox().size(), 1);
  EXPECT_EQ(fx.outbox().first().kind, QStringLiteral("signup"));
  // The exchange of the code, not the opening of the link, completes the registration. It creates
  // the profile with the role and names of the invitation and marks the invitation as accepted.
  const HttpResult session = exchange(codeFromLink(email));
  ASSERT_EQ(session.status, 200) << session.body.toStdString();
  EXPECT_EQ(claimsOf(session.json())["app_metadata"]["office_id"], fx.officeId());
  const auto profiles = rowsWhere("user_profile", "email", toStd(email));
  ASSERT_EQ(profiles.size(), 1u);
  EXPECT_EQ(profiles[0]["role"], "therapist");
  EXPECT_EQ(profiles[0]["first_name"], "Tara");
  EXPECT_EQ(profiles[0]["office_id"], fx.officeId());
  EXPECT_FALSE(rowsWhere("office_invitation", "id", invitation["id"])[0]["accepted_at"].is_null());
  // Still just the practice of the fixture: an invited person joins it and does not found one.
  EXPECT_EQ(fx.backend().rows("office").size(), 1u);
  EXPECT_EQ(password(email, QStringLiteral("Therapie-Start-7")).status, 200);

  // What an invitation grants is not a practice member's to write.
  const QString admin = fx.signIn(fx.admin());
  const HttpResult own = fx.request("POST", "/rest/v1/office_invitation",
                                    jsonText(Json{{"office_id", fx.officeId()}, {"email", "x@y.test"},
                                                  {"role", "admin"}, {"created_at", "2025-01-02T10:00:00Z"}})
                                        .toUtf8(),
                                    admin);
  EXPECT_EQ(own.status, 403) << own.body.toStdString();
}

TEST_F(AuthFlowTest, TheInvitationProcedureJoinsAConfirmedAccountOnce) {
  const QString email = QStringLiteral("spaet@praxis-x.test");
  ASSERT_EQ(signup(email, QStringLiteral("Spaet-Eingeladen-3")).status, 200);  // own practice at once
  const PracticeAccount other = fx.createPractice(QStringLiteral("chefin@praxis-y.test"), QStringLiteral("Chefin-123x"));
  // Signed in before the invitation is written, so the procedure has to go by the stored
  // invitation and not by anything in the token.
  const QString loner = fromStd(password(email, QStringLiteral("Spaet-Eingeladen-3")).json()["access_token"].get<std::string>());
  // An account with a practice keeps it.
  fx.backend().insertRow("office_invitation", Json{{"office_id", other.officeId}, {"email", toStd(email)},
                                                   {"role", "receptionist"}, {"created_at", "2025-01-01T10:00:00Z"}});
  const HttpResult kept = fx.request("POST", "/rest/v1/rpc/accept_office_invitation_by_email", "{}", loner);
  ASSERT_EQ(kept.status, 200) << kept.body.toStdString();
  // The call succeeds all the same and names the account's own practice: an invitation elsewhere
  // does not move a person who has one.
  EXPECT_NE(kept.json()["office_id"], other.officeId);

  // An account without practice (registration closed at the time) waits
  // for its link, and joins an invitation made later only through a mail
  // sent after it.
  AuthOptions closedRegistration;
  closedRegistration.registrationOpen = false;
  // A second server with its own data, because the options of fx are fixed when it is built.
  // Nothing registered with fx exists here, so the same address starts afresh.
  LocalBackendFixture closed(closedRegistration);
  ManualClock closedClock;
  closed.backend().setAuthClock(closedClock.fn());
  auto closedMail = [&](const char* path, Json body) {
    body["email"] = toStd(email);
    body["code_challenge"] = kChallenge;
    body["code_challenge_method"] = "s256";
    return closed.request("POST", QStringLiteral("/auth/v1/") + QLatin1String(path) + redirectQuery(),
                          jsonText(body).toUtf8());
  };
  // Opens the newest link to the address and trades its code. If the link is refused, the code is
  // empty and the exchange fails, which the callers see in the status.
  auto closedExchange = [&] {
    const HttpResult opened = closed.openLink(closed.lastLink(email));
    const QString code = QUrlQuery(QUrl(QString::fromUtf8(opened.header("Location")))).queryItemValue("code");
    return closed.request("POST", "/auth/v1/token?grant_type=pkce",
                          jsonText(Json{{"auth_code", toStd(code)}, {"code_verifier", kVerifier}}).toUtf8());
  };
  const HttpResult s = closedMail("signup", Json{{"password", "Spaet-Eingeladen-3"}});
  ASSERT_EQ(s.status, 200) << s.body.toStdString();
  EXPECT_FALSE(s.json().contains("access_token"));
  const HttpResult confirmed = closedExchange();
  ASSERT_EQ(confirmed.status, 200) << confirmed.body.toStdString();
  // The confirmed account can sign in but belongs to nothing: with registration closed, no
  // practice is created for it.
  EXPECT_FALSE(confirmed.json()["user"]["app_metadata"].contains("office_id"));
  EXPECT_EQ(closed.backend().rows("office").size(), 1u);
  // This token predates the invitation and is used for each call to the procedure below. The
  // answer changes from null to the practice, so it depends on stored state and not on the claims
  // in the token.
  const QString token = fromStd(confirmed.json()["access_token"].get<std::string>());
  closed.backend().insertRow("office_invitation", Json{{"office_id", closed.officeId()}, {"email", toStd(email)},
                                                       {"role", "receptionist"}});
  const HttpResult early = closed.request("POST", "/rest/v1/rpc/accept_office_invitation_by_email", "{}", token);
  ASSERT_EQ(early.status, 200) << early.body.toStdString();
  // Having nothing to join is no error: the status is 200 and office_id is null. A test of the
  // status alone would miss the difference.
  EXPECT_TRUE(early.json()["office_id"].is_null());
  // The login link the invitation mail points to proves the address anew.
  closedClock.ms += 60'000;
  ASSERT_EQ(closedMail("otp", Json::object()).status, 200);
  ASSERT_EQ(closedExchange().status, 200);
  // Called twice to show that repeating it is harmless: the second call names the same practice,
  // and the count below finds one profile and not two.
  for (int i = 0; i < 2; ++i) {
    const HttpResult joined = closed.request("POST", "/rest/v1/rpc/accept_office_invitation_by_email", "{}", token);
    ASSERT_EQ(joined.status, 200) << joined.body.toStdString();
    EXPECT_EQ(joined.json()["office_id"], closed.officeId());
  }
  int profiles = 0;
  for (const Json& p : closed.backend().rows("user_profile")) profiles += p["email"] == toStd(email);
  EXPECT_EQ(profiles, 1);
  EXPECT_EQ(closed.request("POST", "/rest/v1/rpc/accept_office_invitation_by_email", "{}").status, 401);
}

TEST_F(AuthFlowTest, RecoveryMailSetsANewPassword) {
  const PracticeAccount& admin = fx.admin();
  ASSERT_EQ(mailRequest("recover", admin.email).status, 200);
  ASSERT_EQ(mailRequest("recover", QStringLiteral("unbekannt@praxis.test")).status, 200);
  // Both requests are answered with 200, so the response does not reveal which address has an
  // account. Only the outbox shows it.
  ASSERT_EQ(fx.outbox().size(), 1);  // nothing for the unknown address
  EXPECT_EQ(fx.outbox().first().kind, QStringLiteral("recovery"));
  const HttpResult s = exchange(codeFromLink(admin.email));
  ASSERT_EQ(s.status, 200) << s.body.toStdString();
  const QString token = fromStd(s.json()["access_token"].get<std::string>());

  // A session from a recovery link is held to the same password rules as a registration. The
  // refusal does not use the session up: the next request succeeds with the same token.
  const HttpResult weak = fx.request("PUT", "/auth/v1/user", R"({"password":"kurz"})", token);
  EXPECT_EQ(weak.status, 422);
  EXPECT_EQ(weak.json()["error_code"], "weak_password");
  const HttpResult changed = fx.request("PUT", "/auth/v1/user", R"({"password":"Neues-Passwort-8"})", token);
  ASSERT_EQ(changed.status, 200) << changed.body.toStdString();
  EXPECT_EQ(changed.json()["id"], toStd(admin.userId));
  EXPECT_EQ(password(admin.email, QStringLiteral("Neues-Passwort-8")).status, 200);
  EXPECT_EQ(password(admin.email, admin.password).json()["error_code"], "invalid_credentials");
  // Without a user's token there is no account to change, whatever the password.
  EXPECT_EQ(fx.request("PUT", "/auth/v1/user", R"({"password":"Neues-Passwort-9"})").json()["error_code"],
            "no_authorization");
}

TEST_F(AuthFlowTest, AnOfficeIdInUserMetadataChangesNothing) {
  const PracticeAccount other = fx.createPractice(QStringLiteral("b@praxis-b.test"), QStringLiteral("Praxis-B-123"));
  const QString token = fx.signIn(fx.admin());
  const HttpResult r = fx.request("PUT", "/auth/v1/user",
                                  jsonText(Json{{"data", {{"office_id", other.officeId}, {"theme", "hell"}}}}).toUtf8(),
                                  token);
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  // Only office_id is dropped from the metadata; "theme", sent in the same object, is kept. The
  // practice stands in app_metadata, which this request does not alter.
  EXPECT_FALSE(r.json()["user_metadata"].contains("office_id"));
  EXPECT_EQ(r.json()["user_metadata"]["theme"], "hell");
  EXPECT_EQ(r.json()["app_metadata"]["office_id"], fx.officeId());
  // Uses a new sign-in, so the token is issued after the attempt. Had the metadata reached the
  // claims, the other practice would show up here.
  const Json offices = fx.request("GET", "/rest/v1/office?select=id", {}, fx.signIn(fx.admin())).json();
  ASSERT_EQ(offices.size(), 1u);
  EXPECT_EQ(offices[0]["id"], fx.officeId());
}

TEST_F(AuthFlowTest, MailAndSignInRateLimits) {
  const QString email = fx.admin().email;
  ASSERT_EQ(mailRequest("otp", email, Json{{"create_user", true}}).status, 200);
  // 60,000 - 30,200 leaves 29,800 ms. The message says 30 seconds, so the rest is rounded up;
  // rounding down would announce 29 and invite a request that is refused again. The mail before
  // was a login link and this is a recovery: the kinds share one interval per address.
  clock.ms += 30'200;
  const HttpResult soon = mailRequest("recover", email);
  EXPECT_EQ(soon.status, 429);
  EXPECT_EQ(soon.json()["error_code"], "over_email_send_rate_limit");
  EXPECT_EQ(soon.json()["msg"], "For security purposes, you can only request this after 30 seconds.");
  // Unknown addresses are limited alike, so the answer tells nothing.
  ASSERT_EQ(mailRequest("recover", QStringLiteral("leer@praxis.test")).status, 200);
  EXPECT_EQ(mailRequest("recover", QStringLiteral("leer@praxis.test")).status, 429);
  // Now 60,200 ms after the first mail but only 30,000 after the refused request. The 200 shows
  // that a refusal does not start the interval anew.
  clock.ms += 30'000;
  EXPECT_EQ(mailRequest("recover", email).status, 200);
  // The login link and the second recovery request. The unknown address was limited like a known
  // one but got no mail.
  EXPECT_EQ(fx.outbox().size(), 2);

  // Repeated wrong passwords stop further grants of the address for a while.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(password(email, QStringLiteral("falsch")).status, 400);
  // The sixth attempt has the right password and is refused all the same: the limit is checked
  // ahead of the password, so a guesser cannot tell a hit from a miss while it lasts.
  const HttpResult locked = password(email, fx.admin().password);
  EXPECT_EQ(locked.status, 429);
  EXPECT_EQ(locked.json()["error_code"], "over_request_rate_limit");
  // The count belongs to the address: another one still gets the ordinary 400 for a wrong sign-in.
  EXPECT_EQ(password(QStringLiteral("someone@else.test"), QStringLiteral("x")).status, 400);
  clock.ms += 301'000;
  EXPECT_EQ(password(email, fx.admin().password).status, 200);
}

// Runs the inherited helpers against a server on which each registration has to be confirmed by
// mail, with or without an invitation.
class ConfirmByMailTest : public AuthFlowTest {
 protected:
  ConfirmByMailTest() : AuthFlowTest(confirming()) {}
  // Static, because it is called to build the argument for the base constructor, when no member of
  // the object exists yet.
  static AuthOptions confirming() {
    AuthOptions o;
    o.confirmByMail = true;
    return o;
  }
};

TEST_F(ConfirmByMailTest, RegistrationWaitsForItsLinkThenGetsThePractice) {
  const QString email = QStringLiteral("vorsichtig@praxis-d.test");
  const HttpResult r = signup(email, QStringLiteral("Vorsicht-Ist-1"));
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  EXPECT_FALSE(r.json().contains("access_token"));
  EXPECT_EQ(r.json()["identities"].size(), 1u);
  // The password is the right one. The error names the missing confirmation, which sets this state
  // apart from invalid_credentials.
  EXPECT_EQ(password(email, QStringLiteral("Vorsicht-Ist-1")).json()["error_code"], "email_not_confirmed");
  // The practice is not created at registration but with the confirmation, so an abandoned sign-up
  // leaves none behind.
  EXPECT_EQ(fx.backend().rows("office").size(), 1u);

  // The second mail: only after the interval, and again a signup link.
  EXPECT_EQ(mailRequest("resend", email, Json{{"type", "signup"}}).status, 429);
  // Exactly the interval since the first mail, which is enough: the limit refuses up to 60,000 ms,
  // not at it.
  clock.ms += 60'000;
  ASSERT_EQ(mailRequest("resend", email, Json{{"type", "signup"}}).status, 200);
  ASSERT_EQ(fx.outbox().size(), 2);
  EXPECT_EQ(fx.outbox().last().kind, QStringLiteral("signup"));

  const HttpResult s = exchange(codeFromLink(email));
  ASSERT_EQ(s.status, 200) << s.body.toStdString();
  const qint64 office = claimsOf(s.json())["app_metadata"]["office_id"].get<qint64>();
  EXPECT_EQ(rowsWhere("office", "id", office).size(), 1u);
  EXPECT_EQ(password(email, QStringLiteral("Vorsicht-Ist-1")).status, 200);
  // Confirmed: a resend mails nothing.
  clock.ms += 60'000;
  // The answer is the same as for a waiting account; that nothing was sent shows only in the
  // outbox, still at two mails.
  EXPECT_EQ(mailRequest("resend", email, Json{{"type", "signup"}}).status, 200);
  EXPECT_EQ(fx.outbox().size(), 2);
}

// ---- nobody takes over an invited or registered address ---------------------

// A second requester's PKCE pair (the stranger's device).
const char* const kStrangerVerifier = "strangers-own-verifier-strangers-own-verifier-0123";

// The S256 method of PKCE: the 32 bytes of the SHA-256 hash in base64url, which without padding is
// 43 characters. The padding has to go, as a trailing "=" would make a different challenge. For
// kVerifier the result is kChallenge.
QString challengeOf(const char* verifier) {
  return QString::fromLatin1(
      QCryptographicHash::hash(QByteArray(verifier), QCryptographicHash::Sha256)
          .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
}

TEST_F(AuthFlowTest, AStrangersSignUpWithAnInvitedAddressNeverGetsItsAccount) {
  const QString email = QStringLiteral("eingeladen@praxis-a.test");
  fx.backend().insertRow("office_invitation",
                         Json{{"office_id", fx.officeId()}, {"email", toStd(email)}, {"role", "admin"}});
  // The stranger registers the address first, with its own password and challenge.
  const HttpResult stranger = mailRequest(
      "signup", email, Json{{"password", "Fremdes-Passwort-1"}, {"code_challenge", toStd(challengeOf(kStrangerVerifier))}});
  ASSERT_EQ(stranger.status, 200) << stranger.body.toStdString();
  // Kept now, since lastLink() gives the newest mail and the owner's registration is about to send
  // another.
  const QString strangersLink = fx.lastLink(email);
  // The owner registers a minute later: the account stays as it was.
  clock.ms += 61'000;
  const HttpResult owner = signup(email, QStringLiteral("Eigenes-Passwort-2"));
  ASSERT_EQ(owner.status, 200) << owner.body.toStdString();
  EXPECT_EQ(owner.json()["identities"].size(), 1u);
  // The stranger's password is recognised, hence this error and not invalid_credentials: the
  // owner's sign-up has not replaced it. The owner's password takes effect only when the link of
  // that sign-up is used.
  EXPECT_EQ(password(email, QStringLiteral("Fremdes-Passwort-1")).json()["error_code"], "email_not_confirmed");

  // The owner opens the stranger's mail first: its code is bound to the
  // stranger's verifier, so the owner's device cannot use it and nothing is confirmed.
  const HttpResult opened = fx.openLink(strangersLink);
  const QString strangersCode = QUrlQuery(QUrl(QString::fromUtf8(opened.header("Location")))).queryItemValue("code");
  // exchange() sends the owner's verifier, while the code came from a request with the stranger's
  // challenge. Without this binding, an owner who opens the wrong mail would confirm an account
  // that has the stranger's password.
  EXPECT_EQ(exchange(strangersCode).json()["error_code"], "bad_code_verifier");
  EXPECT_TRUE(rowsWhere("user_profile", "email", toStd(email)).empty());

  // The owner's own mail confirms the owner's registration with its password.
  ASSERT_EQ(exchange(codeFromLink(email)).status, 200);
  const auto profiles = rowsWhere("user_profile", "email", toStd(email));
  ASSERT_EQ(profiles.size(), 1u);
  EXPECT_EQ(profiles[0]["role"], "admin");
  // After the confirmation the stranger's password is simply wrong, no longer merely waiting. The
  // link decides which of the competing registrations counts, not the order in which they arrived.
  EXPECT_EQ(password(email, QStringLiteral("Fremdes-Passwort-1")).json()["error_code"], "invalid_credentials");
  EXPECT_EQ(password(email, QStringLiteral("Eigenes-Passwort-2")).status, 200);
}

// The reverse order of the test before: here the owner registers first and the stranger second,
// and the owner confirms through the older mail.
TEST_F(AuthFlowTest, ALaterSignUpNeverReplacesTheWaitingOrConfirmedPassword) {
  const QString email = QStringLiteral("wartend@praxis-a.test");
  fx.backend().insertRow("office_invitation",
                         Json{{"office_id", fx.officeId()}, {"email", toStd(email)}, {"role", "therapist"}});
  ASSERT_EQ(signup(email, QStringLiteral("Eigenes-Passwort-3")).status, 200);
  // Has to be kept before the stranger's request, after which lastLink() returns the stranger's
  // mail.
  const QString ownersLink = fx.lastLink(email);
  clock.ms += 61'000;
  ASSERT_EQ(mailRequest("signup", email,
                        Json{{"password", "Fremdes-Passwort-4"},
                             {"code_challenge", toStd(challengeOf(kStrangerVerifier))}})
                .status,
            200);
  // The owner confirms through the first mail; the stranger's link is void.
  const HttpResult opened = fx.openLink(ownersLink);
  ASSERT_EQ(exchange(QUrlQuery(QUrl(QString::fromUtf8(opened.header("Location")))).queryItemValue("code")).status, 200);
  const HttpResult strangers = fx.openLink(fx.lastLink(email));
  // The newest link has not expired and was not opened before, yet it gives no code: once one
  // registration is confirmed, the link of the competing one is worthless, even with the matching
  // verifier.
  EXPECT_FALSE(QUrlQuery(QUrl(QString::fromUtf8(strangers.header("Location")))).hasQueryItem("code"));
  EXPECT_EQ(password(email, QStringLiteral("Eigenes-Passwort-3")).status, 200);
  EXPECT_EQ(password(email, QStringLiteral("Fremdes-Passwort-4")).status, 400);
  // Confirmed: another sign-up answers as for any taken address and mails nothing.
  clock.ms += 61'000;
  const int mails = int(fx.outbox().size());
  const HttpResult later = signup(email, QStringLiteral("Fremdes-Passwort-5"));
  ASSERT_EQ(later.status, 200);
  EXPECT_TRUE(later.json()["identities"].empty());
  EXPECT_EQ(int(fx.outbox().size()), mails);
  EXPECT_EQ(password(email, QStringLiteral("Eigenes-Passwort-3")).status, 200);
}

// On this server a registration without invitation founds no practice, which makes accounts
// possible that are confirmed and belong to none.
class ClosedRegistrationTest : public AuthFlowTest {
 protected:
  ClosedRegistrationTest() : AuthFlowTest(closed()) {}
  static AuthOptions closed() {
    AuthOptions o;
    o.registrationOpen = false;
    return o;
  }
};

TEST_F(ClosedRegistrationTest, AnAddressRegisteredBeforeItsInvitationCannotAcceptIt) {
  const QString email = QStringLiteral("ziel@praxis-a.test");
  // Without invitation, a registration gets no session until its link is used.
  const HttpResult early = mailRequest("signup", email, Json{{"password", "Fremdes-Passwort-6"},
                                                             {"code_challenge", toStd(challengeOf(kStrangerVerifier))}});
  ASSERT_EQ(early.status, 200) << early.body.toStdString();
  EXPECT_FALSE(early.json().contains("access_token"));
  EXPECT_EQ(password(email, QStringLiteral("Fremdes-Passwort-6")).json()["error_code"], "email_not_confirmed");

  // An account confirmed before the invitation existed (here made in-process)
  // does not join it by the procedure.
  const PracticeAccount before = fx.backend().createAccount(QStringLiteral("frueher@praxis-a.test"),
                                                            QStringLiteral("Frueher-Passwort-7"));
  const QString beforeToken = fx.signIn(before);
  fx.backend().insertRow("office_invitation",
                         Json{{"office_id", fx.officeId()}, {"email", "frueher@praxis-a.test"}, {"role", "admin"}});
  const HttpResult refused =
      fx.request("POST", "/rest/v1/rpc/accept_office_invitation_by_email", "{}", beforeToken);
  ASSERT_EQ(refused.status, 200) << refused.body.toStdString();
  EXPECT_TRUE(refused.json()["office_id"].is_null());
  // The refusal holds for the data too: without a practice, the token reads an empty list of
  // patients.
  EXPECT_TRUE(fx.request("GET", "/rest/v1/patient?select=id", {}, beforeToken).json().empty());
  // A login link mailed after the invitation proves the address: then it joins.
  ASSERT_EQ(mailRequest("otp", QStringLiteral("frueher@praxis-a.test")).status, 200);
  // The exchange does the joining by itself. The claims of the new session already name the
  // practice, without a call to the procedure.
  const HttpResult joined = exchange(codeFromLink(QStringLiteral("frueher@praxis-a.test")));
  ASSERT_EQ(joined.status, 200) << joined.body.toStdString();
  EXPECT_EQ(claimsOf(joined.json())["app_metadata"]["office_id"], fx.officeId());
}

}  // namespace

namespace {

// A member removed by deleting the profile row (not through
// delete_office_user) keeps its account: it belongs to no practice then,
// the procedure does not answer the old one, and a new invitation is
// joined like any other.
TEST_F(AuthFlowTest, AnAccountWhoseProfileWasRemovedBelongsToNoPracticeAndJoinsANewInvitation) {
  const QString email = QStringLiteral("weg@praxis-a.test");
  const PracticeAccount removed =
      fx.backend().createUser(fx.officeId(), email, QStringLiteral("Weg-Passwort-8"), QStringLiteral("therapist"));
  // Deleting the row takes the service key, sent both as bearer token and as apikey. The integer
  // division by 100 accepts any 2xx status, for example 204 / 100 = 2.
  const QString service = fx.serviceKey();
  ASSERT_EQ(fx.request("DELETE", QStringLiteral("/rest/v1/user_profile?id=eq.%1").arg(removed.profileId), {}, service,
                       {{"apikey", service.toUtf8()}})
                    .status /
                100,
            2);
  auto accept = [&](const QString& tok) {
    return fx.request("POST", "/rest/v1/rpc/accept_office_invitation_by_email", "{}", tok);
  };
  // The sign-in still works, as only the profile is gone and not the account. The token is new, so
  // nothing in it stems from the time before the removal.
  const QString afterRemoval = fx.signIn(removed);
  const HttpResult none = accept(afterRemoval);
  ASSERT_EQ(none.status, 200) << none.body.toStdString();
  EXPECT_TRUE(none.json()["office_id"].is_null()) << none.body.toStdString();
  EXPECT_TRUE(rowsWhere("user_profile", "uuid", Json(toStd(removed.userId))).empty());
  // The default covers a claim that is absent as well as one that is null; either one means no
  // practice.
  EXPECT_TRUE(claimsOf(password(email, QStringLiteral("Weg-Passwort-8")).json())["app_metadata"]
                  .value("office_id", Json(nullptr))
                  .is_null());

  // Another practice invites the address; the login link mailed after it
  // proves the address, and the account joins that practice.
  const PracticeAccount other = fx.createPractice(QStringLiteral("chefin@praxis-b.test"), QStringLiteral("Chefin-123x"));
  fx.backend().insertRow("office_invitation",
                         Json{{"office_id", other.officeId}, {"email", toStd(email)}, {"role", "receptionist"}});
  ASSERT_EQ(mailRequest("otp", email).status, 200);
  const HttpResult joined = exchange(codeFromLink(email));
  ASSERT_EQ(joined.status, 200) << joined.body.toStdString();
  EXPECT_EQ(claimsOf(joined.json())["app_metadata"]["office_id"], other.officeId);
  // The account has already joined with the exchange. The procedure then finds a member and names
  // the same practice, without a second profile.
  const HttpResult again = accept(fromStd(joined.json()["access_token"].get<std::string>()));
  EXPECT_EQ(again.json()["office_id"], other.officeId) << again.body.toStdString();
  // Looked up by the account and not by the address: the same user has one new profile. Its role
  // is the one of the new invitation, not the "therapist" of the deleted row.
  const std::vector<Json> profiles = rowsWhere("user_profile", "uuid", Json(toStd(removed.userId)));
  ASSERT_EQ(profiles.size(), 1u);
  EXPECT_EQ(profiles[0]["office_id"], other.officeId);
  EXPECT_EQ(profiles[0]["role"], "receptionist");
}

}  // namespace
