#pragma once
// Authentication against the backend's auth service: password sign-in,
// token refresh (timed before expiry, and on demand before a request),
// sign-out, the current user and session change events.
//
// Further flows (login link with PKCE, recovery, registration) post to
// their endpoint and hand the reply to acceptSession() with their event.

#include "core/Json.h"
#include "core/Stream.h"
#include "data/client/SessionStore.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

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

class AuthClient : public QObject {
  Q_OBJECT
 public:
  // Storage key of the session.
  static constexpr const char* kSessionKey = "supabase.auth.token";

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

 Q_SIGNALS:
  void refreshFinished(bool ok);

 private:
  QCoro::Task<Json> postAuth(QString path, QString encodedQuery, Json body);
  void setSession(std::optional<AuthSession> session, AuthChangeEvent event);
  void scheduleRefresh();
  void onRefreshTimer();
  bool isDue(const AuthSession& s) const;
  static QCoro::Task<AuthSession> refreshImpl(QPointer<AuthClient> self);

  BackendClient* client_;
  std::shared_ptr<SessionStore> store_;
  std::optional<AuthSession> session_;
  std::chrono::seconds margin_{60};
  QTimer refreshTimer_;
  bool refreshing_ = false;
  QString lastRefreshError_;
  StreamController<AuthState> changes_;
};

}  // namespace tolvane
