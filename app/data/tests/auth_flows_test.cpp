// The auth client's account flows against the real local backend: the
// mailed login link with PKCE, registration, recovery and password change.
#include "data/client/AuthErrors.h"
#include "data/client/BackendClient.h"
#include "data/client/BackendErrors.h"
#include "data/client/Pkce.h"

#include "server/LocalBackendFixture.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>
#include <QUrlQuery>
#include <gtest/gtest.h>

#include "core/tests/TaskWait.h"

namespace tolvane {
namespace {

// Session events and errors of the client's change stream.
struct AuthLog {
  // Both lambdas hold the address of this log, so it must stay where it was built; a copied or
  // moved log would leave the events going to the old object.
  explicit AuthLog(AuthClient& auth)
      : sub(auth.changes().listen([this](const AuthState& s) { events << s.event; },
                                  [this](std::exception_ptr e) { errors.push_back(e); })) {}
  // Call this before looking at events or errors. Several passes let an event posted during one
  // pass arrive in the next.
  void settle() {
    // The stream delivers from the event loop.
    for (int i = 0; i < 3; ++i) QCoreApplication::processEvents();
  }
  QList<AuthChangeEvent> events;
  std::vector<std::exception_ptr> errors;
  // Declared last, so both containers exist before listen() is called and are destroyed after the
  // subscription.
  Subscription sub;
};

// GoogleTest builds a new fixture object for each test, so no mails, accounts or stored verifiers
// carry over between tests. The store is created here and shared with the client, which lets a
// test see what the client writes to it.
class AuthFlowsClientTest : public ::testing::Test {
 protected:
  // The members are initialised in the order of their declaration, and the client needs both
  // earlier ones: the address and key of the running backend, and the store.
  AuthFlowsClientTest()
      : store(std::make_shared<MemorySessionStore>()),
        client(BackendSettings{QUrl(fx.baseUrl()), fx.anonKey(), std::chrono::milliseconds(30000)}, store) {}

  AuthClient& auth() { return client.auth(); }
  std::optional<QString> storedVerifier() { return store->read(QString::fromLatin1(AuthClient::kCodeVerifierKey)); }
  // Opens the newest mailed link to the address and hands its redirect to the client.
  void followLink(const QString& email) {
    // The link must have been requested through this fixture's client, because the exchange needs
    // the verifier in its store. A failed ASSERT leaves just this helper and the calling test goes
    // on, so callers check the outcome themselves.
    const QString link = fx.lastLink(email);
    ASSERT_FALSE(link.isEmpty());
    const backend::HttpResult r = fx.openLink(link);
    ASSERT_EQ(r.status, 303) << r.body.toStdString();
    // The redirect is not followed over HTTP. Its Location is the URL the app would be opened
    // with, and it goes straight to the callback handler.
    testing::await(auth().handleLoginCallback(QUrl(QString::fromUtf8(r.header("Location")))));
  }
  // Turns a logged exception back into a typed value. The pointer must not be null, and an
  // exception that is not an E leaves this function and fails the test.
  template <class E>
  static E caught(const std::exception_ptr& p) {
    try {
      std::rethrow_exception(p);
    } catch (const E& e) {
      return e;
    }
  }

  // Destruction runs in reverse order, so the client is gone before the backend it talks to.
  backend::LocalBackendFixture fx;
  std::shared_ptr<MemorySessionStore> store;
  BackendClient client;
};

TEST(PkceTest, VerifierAndChallengeFollowRfc7636) {
  // This pair is the worked example of the RFC. The challenge is the SHA-256 digest in unpadded
  // base64url, so its 32 bytes become 43 characters.
  EXPECT_EQ(pkce::challengeS256(QStringLiteral("dBjftJeZ4CVP-mB92K27uhbUJU1p1r_wW1gFWFOEjXk")),
            QStringLiteral("E9Melhoa2OwvFrEMTJguCHaoeK1t8URWbuGJSstw-cM"));
  const QRegularExpression unreserved(QStringLiteral("^[A-Za-z0-9._~-]+$"));
  for (int asked : {0, 43, 64, 128, 500}) {
    const QString v = pkce::generateVerifier(asked);
    // Requests outside the permitted range are clamped, not refused: 0 gives 43 characters and 500
    // gives 128.
    EXPECT_EQ(v.size(), std::clamp(asked, 43, 128));
    EXPECT_TRUE(unreserved.match(v).hasMatch()) << v.toStdString();
  }
  EXPECT_NE(pkce::generateVerifier(), pkce::generateVerifier());
}

TEST_F(AuthFlowsClientTest, LoginLinkSignsInWithThePracticeOfTheNewAccount) {
  AuthLog log(auth());
  const QString email = QStringLiteral("neu@praxis-n.test");
  testing::await(auth().signInWithOtp(email));
  // Asking for the link already stores the verifier, while the session comes only with the
  // redirect.
  const auto verifier = storedVerifier();
  ASSERT_TRUE(verifier.has_value());
  EXPECT_GE(verifier->size(), 43);
  EXPECT_FALSE(auth().hasSession());

  followLink(email);
  log.settle();
  ASSERT_TRUE(auth().hasSession());
  // Comparing the whole list also catches a second or an extra event.
  EXPECT_EQ(log.events, QList<AuthChangeEvent>{AuthChangeEvent::SignedIn});
  EXPECT_TRUE(log.errors.empty());
  const auto office = auth().currentUser()->officeId();
  ASSERT_TRUE(office.has_value());
  // The new account has a practice of its own, not the one the fixture set up.
  EXPECT_NE(*office, fx.officeId());
  // A successful exchange uses the verifier up, which also sets the stage for the failing exchange
  // at the end.
  EXPECT_FALSE(storedVerifier().has_value());
  // The session reaches the new practice's rows.
  const Json offices = testing::await(client.from("office").select("id,name").execute());
  ASSERT_EQ(offices.size(), 1u);
  EXPECT_EQ(offices[0]["name"], "Meine Praxis");

  // Without a stored verifier there is nothing to exchange with.
  EXPECT_THROW(
      {
        try {
          testing::await(auth().exchangeCodeForSession(QStringLiteral("irgendwas")));
        } catch (const AuthException& e) {
          EXPECT_EQ(e.message(), QStringLiteral("Code verifier could not be found in local storage."));
          // Rethrown so that EXPECT_THROW still sees the exception after its message was checked.
          throw;
        }
      },
      AuthException);
}

TEST_F(AuthFlowsClientTest, ErrorLinksArriveOnTheChangeStreamAndOtherUrlsAreIgnored) {
  AuthLog log(auth());
  // The error may stand in the query, as here, or in the fragment, as in the next call. Neither
  // call throws; the error goes to the stream. The last two URLs carry a code, but one has a
  // foreign scheme and the other a foreign host.
  testing::await(auth().handleLoginCallback(QUrl(QStringLiteral(
      "de.velmor.praxis://login-callback?error=access_denied&error_code=otp_expired&error_description=Email+link+is+invalid+or+has+expired"))));
  testing::await(auth().handleLoginCallback(
      QUrl(QStringLiteral("de.velmor.praxis://login-callback#error=server_error&error_description=kaputt"))));
  testing::await(auth().handleLoginCallback(QUrl(QStringLiteral("https://example.test/?code=abc"))));
  testing::await(auth().handleLoginCallback(QUrl(QStringLiteral("de.velmor.praxis://anderes?code=abc"))));
  log.settle();
  ASSERT_EQ(log.errors.size(), 2u);
  const AuthException expired = caught<AuthException>(log.errors[0]);
  EXPECT_EQ(expired.code(), QStringLiteral("otp_expired"));
  // The plus signs of the query arrive as spaces.
  EXPECT_EQ(expired.message(), QStringLiteral("Email link is invalid or has expired"));
  // The error was read from a URL and not from an HTTP reply, so there is no status.
  EXPECT_FALSE(expired.status().has_value());
  EXPECT_EQ(caught<AuthException>(log.errors[1]).code(), QStringLiteral("server_error"));
  EXPECT_TRUE(log.events.isEmpty());

  // A used link comes back as the expired-link error, and no session.
  const QString email = fx.admin().email;
  testing::await(auth().signInWithOtp(email));
  const QString link = fx.lastLink(email);
  // The first opening uses the link up. Its redirect is not handed to the client, so the client
  // stays signed out.
  ASSERT_EQ(fx.openLink(link).status, 303);
  const backend::HttpResult reused = fx.openLink(link);
  testing::await(auth().handleLoginCallback(QUrl(QString::fromUtf8(reused.header("Location")))));
  log.settle();
  ASSERT_EQ(log.errors.size(), 3u);
  EXPECT_EQ(caught<AuthException>(log.errors[2]).code(), QStringLiteral("otp_expired"));
  EXPECT_FALSE(auth().hasSession());
}

TEST_F(AuthFlowsClientTest, RecoveryLinkSignalsPasswordRecoveryAndTheNewPasswordCounts) {
  AuthLog log(auth());
  const backend::PracticeAccount& admin = fx.admin();
  testing::await(auth().resetPasswordForEmail(admin.email));
  ASSERT_TRUE(storedVerifier().has_value());
  // The suffix marks the verifier as belonging to a recovery. The same followLink() that yields
  // SignedIn after a login link yields PasswordRecovery here.
  EXPECT_TRUE(storedVerifier()->endsWith(QLatin1String("/passwordRecovery")));
  followLink(admin.email);
  log.settle();
  EXPECT_EQ(log.events, QList<AuthChangeEvent>{AuthChangeEvent::PasswordRecovery});
  EXPECT_FALSE(storedVerifier().has_value());

  try {
    testing::await(auth().updatePassword(QStringLiteral("abcdefgh")));
    ADD_FAILURE() << "weak password accepted";
  } catch (const AuthWeakPasswordException& e) {
    EXPECT_EQ(e.status(), 422);
    // Eight lowercase letters fail for their character mix alone; length is not among the reasons.
    EXPECT_EQ(e.reasons(), QStringList{QStringLiteral("characters")});
  }
  const AuthUser user = testing::await(auth().updatePassword(QStringLiteral("Neu-Und-Sicher-5")));
  EXPECT_EQ(user.id, admin.userId);
  log.settle();
  EXPECT_EQ(log.events.last(), AuthChangeEvent::UserUpdated);

  // A separate client without the first one's store, so the sign-in rests on the password alone.
  BackendClient other(BackendSettings{QUrl(fx.baseUrl()), fx.anonKey(), std::chrono::milliseconds(30000)});
  EXPECT_TRUE(testing::await(other.auth().signInWithPassword(admin.email, QStringLiteral("Neu-Und-Sicher-5")))
                  .user.officeId() == fx.officeId());
  try {
    // The fixture's account record still holds the password from before the change.
    testing::await(other.auth().signInWithPassword(admin.email, admin.password));
    ADD_FAILURE() << "old password still accepted";
  } catch (const AuthException& e) {
    EXPECT_EQ(e.code(), QStringLiteral("invalid_credentials"));
  }
}

TEST_F(AuthFlowsClientTest, PasswordChangeWithoutSessionFailsAtOnce) {
  try {
    // The recovery test has this same password accepted, so the missing session is the one reason
    // for the refusal.
    testing::await(auth().updatePassword(QStringLiteral("Neu-Und-Sicher-5")));
    ADD_FAILURE() << "no error";
  } catch (const AuthException& e) {
    EXPECT_EQ(e.message(), QStringLiteral("Auth session missing!"));
    EXPECT_EQ(e.statusText(), QStringLiteral("400"));
  }
}

TEST_F(AuthFlowsClientTest, RegistrationGetsInAtOnceAndATakenAddressHasNoIdentity) {
  AuthLog log(auth());
  const QString email = QStringLiteral("gruenderin@praxis-g.test");
  const SignUpResult first = testing::await(auth().signUp(email, QStringLiteral("Gruenderin-2025")));
  ASSERT_TRUE(first.session.has_value());
  EXPECT_EQ(first.user.identities.size(), 1u);
  EXPECT_TRUE(first.user.officeId().has_value());
  // Registration needs no mailed link here, and no verifier is left behind.
  EXPECT_FALSE(storedVerifier().has_value());
  log.settle();
  EXPECT_EQ(log.events, QList<AuthChangeEvent>{AuthChangeEvent::SignedIn});

  BackendClient other(BackendSettings{QUrl(fx.baseUrl()), fx.anonKey(), std::chrono::milliseconds(30000)});
  // A taken address raises no error, even with the right password. Callers have to recognise it by
  // the empty identities and the missing session.
  const SignUpResult again = testing::await(other.auth().signUp(email, QStringLiteral("Gruenderin-2025")));
  EXPECT_FALSE(again.session.has_value());
  EXPECT_TRUE(again.user.identities.empty());
  EXPECT_FALSE(other.auth().hasSession());

  try {
    // The address is new, so the refusal can come only from the password.
    testing::await(other.auth().signUp(QStringLiteral("x@praxis-g.test"), QStringLiteral("Passwort123")));
    ADD_FAILURE() << "common password accepted";
  } catch (const AuthWeakPasswordException& e) {
    EXPECT_EQ(e.code(), QStringLiteral("weak_password"));
    EXPECT_EQ(e.reasons(), QStringList{QStringLiteral("pwned")});
  }
}

TEST_F(AuthFlowsClientTest, ASecondMailWithinTheIntervalIsARateLimitRefusal) {
  const QString email = QStringLiteral("eilig@praxis-e.test");
  testing::await(auth().signInWithOtp(email));
  try {
    // A different call to the same address still runs into the interval begun by the login mail.
    testing::await(auth().resendSignupConfirmation(email));
    ADD_FAILURE() << "no refusal";
  } catch (const AuthException& e) {
    EXPECT_EQ(e.status(), 429);
    EXPECT_EQ(e.code(), QStringLiteral("over_email_send_rate_limit"));
    // The waiting time is read from the message text, which must therefore keep a number followed
    // by its unit.
    const auto m = QRegularExpression(QStringLiteral("(\\d+)\\s*(second|minute|hour)")).match(e.message());
    ASSERT_TRUE(m.hasMatch()) << e.message().toStdString();
    EXPECT_GT(m.captured(1).toInt(), 0);
    EXPECT_LE(m.captured(1).toInt(), 60);
  }
  // The refused request sent no mail.
  EXPECT_EQ(fx.outbox().size(), 1);
}

}  // namespace
}  // namespace tolvane
