#pragma once
// Authentication against the backend's auth service: password sign-in,
// token refresh (timed before expiry, and on demand before a request),
// sign-out, the current user and session change events; and the account
// flows of the sign-in pages: the mailed login link, registration, the
// second confirmation mail, the password mail and the password change.
//
// Mailed links run the PKCE flow (Pkce.h): every mail request stores a new
// verifier in the session store beside the session, and the link's code
// comes back through handleLoginCallback() to be exchanged with it.
// Failures: AuthException (the service refused: code, status, message),
// AuthWeakPasswordException (AuthErrors.h), NetworkException (no answer).

#include "core/Json.h"
#include "core/Stream.h"
#include "data/client/SessionStore.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>

#include <chrono>
#include <memory>
#include <optional>

namespace tolvane {

class BackendClient;

struct AuthUser {
  QString id;  // uuid (token `sub`)
  std::optional<QString> email;
  Json appMetadata = Json::object();
  Json userMetadata = Json::object();
  // The account's identities; a registration of an address that already
  // has an account answers with none.
  Json identities = Json::array();

  static AuthUser fromJson(const Json& j);
  Json toJson() const;
  // app_metadata.office_id: an integer (other numbers truncated, decimal
  // text parsed); nothing otherwise.
  std::optional<qint64> officeId() const;
};

struct AuthSession {
  QString accessToken;
  QString refreshToken;
  QString tokenType = QStringLiteral("bearer");
  qint64 expiresIn = 0;
  qint64 expiresAt = 0;  // seconds since the epoch
  AuthUser user;

  // From a token reply; throws AuthException when the reply lacks a token.
  static AuthSession fromJson(const Json& j);
  Json toJson() const;
};

enum class AuthChangeEvent { InitialSession, SignedIn, SignedOut, TokenRefreshed, UserUpdated, PasswordRecovery };
QString authChangeEventName(AuthChangeEvent event);

struct AuthState {
  AuthChangeEvent event = AuthChangeEvent::InitialSession;
  std::optional<AuthSession> session;
};

enum class SignOutScope { Local, Global, Others };

// The answer to a registration: the user, and a session when the account
// was confirmed at once (none while its confirmation mail is out, and none
// for an address that already has an account: then `identities` is empty).
struct SignUpResult {
  AuthUser user;
  std::optional<AuthSession> session;
};

class AuthClient : public QObject {
  Q_OBJECT
 public:
  // Storage key of the session.
  static constexpr const char* kSessionKey = "supabase.auth.token";
  // Storage key of the PKCE verifier; a password mail's verifier carries
  // the suffix kRecoveryMarker.
  static constexpr const char* kCodeVerifierKey = "supabase.auth.token-code-verifier";
  static constexpr const char* kRecoveryMarker = "/passwordRecovery";
  // Where mailed links lead back to: the application's own URL scheme.
  static constexpr const char* kLoginCallbackUrl = "de.velmor.praxis://login-callback";
  // The error code of a refresh refused because the practice signed this
  // device out (its sessions were ended by the backend).
  static constexpr const char* kSessionRevokedCode = "session_revoked";

  AuthClient(BackendClient* client, std::shared_ptr<SessionStore> store);
  ~AuthClient() override;

  const std::optional<AuthSession>& currentSession() const { return session_; }
  std::optional<AuthUser> currentUser() const;
  bool hasSession() const { return session_.has_value(); }

  // Refresh this long before the access token expires (timer and on demand).
  void setRefreshMargin(std::chrono::seconds margin);
  std::chrono::seconds refreshMargin() const { return margin_; }

  // Reads a stored session (refreshing it when it is due) and signals
  // InitialSession with it or with none.
  QCoro::Task<void> restoreSession();
  QCoro::Task<AuthSession> signInWithPassword(QString email, QString password);
  // Exchanges the refresh token for a new session (single flight: callers
  // during a running refresh share its outcome). A refused refresh token
  // ends the session (SignedOut).
  QCoro::Task<AuthSession> refreshSession();
  // Mails a login link (creating an account for an unknown address with
  // the metadata `data`).
  QCoro::Task<void> signInWithOtp(QString email, Json data = Json{{"role", "staff"}});
  // Registers an account; a session comes only when it was confirmed at once
  // (then SignedIn is signalled).
  QCoro::Task<SignUpResult> signUp(QString email, QString password, Json data = Json{{"role", "staff"}});
  // Sends the registration's confirmation mail again.
  QCoro::Task<void> resendSignupConfirmation(QString email);
  // Mails a link for setting a new password; its exchange signals
  // PasswordRecovery.
  QCoro::Task<void> resetPasswordForEmail(QString email);
  // Exchanges a link's code with the stored verifier (removed afterwards)
  // and signals SignedIn, or PasswordRecovery after a password mail.
  QCoro::Task<AuthSession> exchangeCodeForSession(QString authCode);
  // Sets the signed-in account's password; replaces the stored user and
  // signals UserUpdated. Without a session it fails at once ("Auth session
  // missing!", status 400).
  QCoro::Task<AuthUser> updatePassword(QString password);
  // A link of the application's scheme handed over by the host: its code is
  // exchanged; an error in its query or fragment (an expired link) arrives
  // as an AuthException on changes(). Other URLs are ignored. Never throws.
  QCoro::Task<void> handleLoginCallback(QUrl url);

  // Ends the session here (the stored session is removed and SignedOut
  // signalled even when the service cannot be reached).
  QCoro::Task<void> signOut(SignOutScope scope = SignOutScope::Local);

  // The bearer token for a request: the access token (refreshed first
  // when it expires within the margin), or empty without a session.
  QCoro::Task<QString> accessTokenForRequest();

  // Stores a session from a token reply and signals the event.
  AuthSession acceptSession(const Json& tokenReply, AuthChangeEvent event);

  // Session changes (signedIn, tokenRefreshed, signedOut, …), delivered
  // from the event loop after the state changed.
  Stream<AuthState> changes() const { return changes_.stream(); }

  // The last session ended because the practice signed this device out
  // (a refresh refused with kSessionRevokedCode), until the next sign-in.
  bool sessionWasRevoked() const { return sessionRevoked_; }

 Q_SIGNALS:
  void refreshFinished(bool ok);
  // A refresh was refused with kSessionRevokedCode; the session has ended
  // (SignedOut was signalled before).
  void sessionRevoked();

 private:
  QCoro::Task<Json> postAuth(QString path, QString encodedQuery, Json body);
  // A mail request with a new PKCE verifier (stored with `verifierSuffix`).
  QCoro::Task<void> postMailRequest(QString path, Json body, QString verifierSuffix = {});
  void setSession(std::optional<AuthSession> session, AuthChangeEvent event);
  void scheduleRefresh();
  void onRefreshTimer();
  bool isDue(const AuthSession& s) const;
  static QCoro::Task<AuthSession> refreshImpl(QPointer<AuthClient> self);
  // At the program's close: a refresh that is out is waited for (at most
  // kRefreshWaitAtClose), so that its answer is stored.
  void awaitRefreshAtClose();
  static constexpr std::chrono::seconds kRefreshWaitAtClose{5};

  BackendClient* client_;
  std::shared_ptr<SessionStore> store_;
  std::optional<AuthSession> session_;
  std::chrono::seconds margin_{60};
  QTimer refreshTimer_{this};
  bool refreshing_ = false;
  QString lastRefreshError_;
  bool sessionRevoked_ = false;
  StreamController<AuthState> changes_;
};

}  // namespace tolvane
