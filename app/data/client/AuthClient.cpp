/*
 * Signs users in and out at the auth service, holds the current session and renews its access
 * token. Session changes that others should see go through setSession, which updates the store,
 * restarts the refresh timer and queues an event on changes_. Mail flows store a verifier first
 * and finish in exchangeCodeForSession when the link comes back. The timer, the start and ordinary
 * requests share refreshImpl, which lets one refresh run at a time. Coroutines that use the client
 * after a wait hold a QPointer to it and must test it first.
 */
#include "data/client/AuthClient.h"

#include "data/client/AuthErrors.h"
#include "data/client/BackendClient.h"
#include "data/client/BackendErrors.h"
#include "data/client/Pkce.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QUrlQuery>

#include <QCoro/QCoroSignal>
#include <QDateTime>

#include <cmath>

namespace tolvane {
namespace {

qint64 nowSeconds() { return QDateTime::currentSecsSinceEpoch(); }

// A missing key and a value of another type both read as empty, so callers need just one test.
QString str(const Json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end() || !it->is_string()) return {};
  return QString::fromStdString(it->get<std::string>());
}

std::optional<qint64> intOf(const Json& j, const char* key) {
  auto it = j.find(key);
  if (it == j.end()) return std::nullopt;
  if (it->is_number_integer()) return it->get<qint64>();
  if (it->is_number_unsigned()) return qint64(it->get<quint64>());
  // Fractions are cut toward zero, 3599.9 to 3599. Infinity and NaN count as missing, since
  // converting them to an integer is undefined.
  if (it->is_number_float()) {
    const double d = it->get<double>();
    if (!std::isfinite(d)) return std::nullopt;
    return qint64(std::trunc(d));
  }
  return std::nullopt;
}

// The refusal in a reply, with the weak-password kind and its reasons.
[[noreturn]] void throwAuthReply(int status, const QByteArray& body) {
  AuthException e = AuthException::fromReply(status, body);
  const Json j = parseJsonOrDiscarded(body);
  QString code = e.code();
  // A code that the exception did not pick up is taken from the reply's "code" field if that is
  // text; a number there is ignored. This has to happen before the test for the weak password.
  if (code.isEmpty() && !j.is_discarded() && j.is_object()) code = str(j, "code");
  if (code == QLatin1String("weak_password")) {
    QStringList reasons;
    if (!j.is_discarded() && j.is_object()) {
      auto weak = j.find("weak_password");
      if (weak != j.end() && weak->is_object()) {
        auto list = weak->find("reasons");
        if (list != weak->end() && list->is_array())
          for (const auto& r : *list)
            if (r.is_string()) reasons << QString::fromStdString(r.get<std::string>());
      }
    }
    throw AuthWeakPasswordException(e.message(), e.status(), reasons);
  }
  if (code != e.code()) throw AuthException(e.message(), e.status(), code);
  throw e;
}

QString redirectQuery() {
  return QStringLiteral("redirect_to=") +
         QString::fromLatin1(QUrl::toPercentEncoding(QLatin1String(AuthClient::kLoginCallbackUrl)));
}

Json withCaptcha(Json body) {
  body["gotrue_meta_security"] = Json{{"captcha_token", nullptr}};
  return body;
}

}  // namespace

// ---------------------------------------------------------------- values

AuthUser AuthUser::fromJson(const Json& j) {
  AuthUser u;
  if (!j.is_object()) return u;
  u.id = str(j, "id");
  if (auto it = j.find("email"); it != j.end() && it->is_string()) u.email = QString::fromStdString(it->get<std::string>());
  if (auto it = j.find("app_metadata"); it != j.end() && it->is_object()) u.appMetadata = *it;
  if (auto it = j.find("user_metadata"); it != j.end() && it->is_object()) u.userMetadata = *it;
  if (auto it = j.find("identities"); it != j.end() && it->is_array()) u.identities = *it;
  return u;
}

Json AuthUser::toJson() const {
  Json j = Json::object();
  j["id"] = id.toStdString();
  j["email"] = jsonOrNull(email);
  j["app_metadata"] = appMetadata;
  j["user_metadata"] = userMetadata;
  return j;
}

std::optional<qint64> AuthUser::officeId() const {
  // The id may come as a number or as text: 12, 12.0 and " 12 " give 12, while "12a" gives
  // nothing.
  auto it = appMetadata.find("office_id");
  if (it == appMetadata.end()) return std::nullopt;
  if (it->is_number()) return intOf(appMetadata, "office_id");
  if (it->is_string()) {
    bool ok = false;
    const qint64 v = QString::fromStdString(it->get<std::string>()).trimmed().toLongLong(&ok);
    if (ok) return v;
  }
  return std::nullopt;
}

AuthSession AuthSession::fromJson(const Json& j) {
  AuthSession s;
  if (!j.is_object()) throw AuthException(QStringLiteral("Invalid session reply"));
  s.accessToken = str(j, "access_token");
  if (s.accessToken.isEmpty()) throw AuthException(QStringLiteral("Session reply without access token"));
  s.refreshToken = str(j, "refresh_token");
  if (QString t = str(j, "token_type"); !t.isEmpty()) s.tokenType = t;
  s.expiresIn = intOf(j, "expires_in").value_or(0);
  // The absolute time is preferred; otherwise it is counted from now: at 1000 with expires_in 3600
  // it becomes 4600. With neither value the session expires at the moment it is read. toJson
  // writes expires_at, so a stored session keeps its original time.
  s.expiresAt = intOf(j, "expires_at").value_or(nowSeconds() + s.expiresIn);
  if (auto it = j.find("user"); it != j.end()) s.user = AuthUser::fromJson(*it);
  return s;
}

Json AuthSession::toJson() const {
  Json j = Json::object();
  j["access_token"] = accessToken.toStdString();
  j["token_type"] = tokenType.toStdString();
  j["expires_in"] = expiresIn;
  j["expires_at"] = expiresAt;
  j["refresh_token"] = refreshToken.toStdString();
  j["user"] = user.toJson();
  return j;
}

QString authChangeEventName(AuthChangeEvent event) {
  switch (event) {
    case AuthChangeEvent::InitialSession: return QStringLiteral("initialSession");
    case AuthChangeEvent::SignedIn: return QStringLiteral("signedIn");
    case AuthChangeEvent::SignedOut: return QStringLiteral("signedOut");
    case AuthChangeEvent::TokenRefreshed: return QStringLiteral("tokenRefreshed");
    case AuthChangeEvent::UserUpdated: return QStringLiteral("userUpdated");
    case AuthChangeEvent::PasswordRecovery: return QStringLiteral("passwordRecovery");
  }
  return {};
}

// ---------------------------------------------------------------- client

AuthClient::AuthClient(BackendClient* client, std::shared_ptr<SessionStore> store)
    : QObject(client), client_(client), store_(std::move(store)) {
  // With no store given the session lives in memory, so store_ can be used below without a null
  // test.
  if (!store_) store_ = std::make_shared<MemorySessionStore>();
  refreshTimer_.setSingleShot(true);
  connect(&refreshTimer_, &QTimer::timeout, this, &AuthClient::onRefreshTimer);
  // A refresh still out when the program closes (the start's own, a few
  // hundred milliseconds after the window shows, or the timed one) is
  // waited for a little while: the service has already rotated the stored
  // token, and a program ended before it stores the answer starts next time
  // with the rotated-away token, which the service takes for a stolen copy
  // and ends the session for (the user has to sign in again).
  if (QCoreApplication::instance())
    connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &AuthClient::awaitRefreshAtClose);
}

void AuthClient::awaitRefreshAtClose() {
  if (!refreshing_) return;
  // A local event loop lets the reply arrive while the program closes. refreshFinished is emitted
  // after success and failure alike, and the timer ends the wait when neither comes in time.
  QEventLoop wait;
  connect(this, &AuthClient::refreshFinished, &wait, &QEventLoop::quit);
  QTimer::singleShot(kRefreshWaitAtClose, &wait, &QEventLoop::quit);
  wait.exec();
}

AuthClient::~AuthClient() = default;

std::optional<AuthUser> AuthClient::currentUser() const {
  if (!session_) return std::nullopt;
  return session_->user;
}

void AuthClient::setRefreshMargin(std::chrono::seconds margin) {
  margin_ = margin;
  scheduleRefresh();
}

// With expiry at 4600 and a margin of 60 seconds, a session is due from 4540 on, while its token
// is still valid.
bool AuthClient::isDue(const AuthSession& s) const { return s.expiresAt - nowSeconds() <= margin_.count(); }

// Takes the session by value, so a caller may pass session_ itself. Store, timer and event are
// kept in step here; an empty session also removes the stored one.
void AuthClient::setSession(std::optional<AuthSession> session, AuthChangeEvent event) {
  session_ = std::move(session);
  if (session_) {
    store_->write(QString::fromLatin1(kSessionKey), jsonText(session_->toJson()));
  } else {
    store_->remove(QString::fromLatin1(kSessionKey));
  }
  scheduleRefresh();
  // The stream delivers from the event loop, never inside this call.
  changes_.add(AuthState{event, session_});
}

// fromJson throws on an unusable reply before anything is changed, so the old session stays. Only
// the SignedIn event clears the mark of a revoked session; a refresh leaves it as it is.
AuthSession AuthClient::acceptSession(const Json& tokenReply, AuthChangeEvent event) {
  AuthSession s = AuthSession::fromJson(tokenReply);
  if (event == AuthChangeEvent::SignedIn) sessionRevoked_ = false;
  setSession(s, event);
  return s;
}

void AuthClient::scheduleRefresh() {
  refreshTimer_.stop();
  if (!session_ || session_->refreshToken.isEmpty()) return;
  // At least a few seconds apart, so a margin longer than the token's
  // lifetime cannot make the timer spin.
  const qint64 wait = std::max<qint64>(session_->expiresAt - margin_.count() - nowSeconds(), 5);
  // At 1000 with expiry 4600 and margin 60 the timer waits 3540 seconds; a margin of 4000 would
  // give -400, which becomes 5. The cap of a day keeps the milliseconds within the timer's range,
  // and a token that lives longer is refreshed early.
  refreshTimer_.start(std::chrono::milliseconds(std::min<qint64>(wait, 24 * 3600) * 1000));
}

void AuthClient::onRefreshTimer() {
  if (!session_) return;
  QPointer<AuthClient> self(this);
  // The client goes in as a parameter, not a capture: the lambda object is gone at the end of this
  // statement, while parameters are kept in the coroutine's frame.
  [](QPointer<AuthClient> self) -> QCoro::Task<void> {
    try {
      co_await refreshImpl(self);
    } catch (const NetworkException&) {
      // Offline: try again a little later; the token may still be valid.
      if (self && self->session_) self->refreshTimer_.start(std::chrono::seconds(10));
    } catch (const std::exception&) {
      // A refused refresh token already ended the session.
    }
  }(self);
}

// Common path of the calls to the auth service that work without a session. A refusal is thrown by
// throwAuthReply, an empty body gives a null Json, and a body that is not JSON throws too.
QCoro::Task<Json> AuthClient::postAuth(QString path, QString encodedQuery, Json body) {
  QPointer<BackendClient> client(client_);
  HttpRequest req;
  req.method = "POST";
  req.url = client->serviceUrl(QStringLiteral("/auth/v1") + path, encodedQuery);
  req.headers.append(HeaderPair("Content-Type", "application/json"));
  req.headers.append(HeaderPair("Accept", "application/json"));
  req.body = QByteArray::fromStdString(body.dump());
  req.timeout = client->settings().requestTimeout;
  HttpResponse resp = co_await BackendClient::send(client, std::move(req), /*withSession=*/false);
  if (!resp.ok()) throwAuthReply(resp.status, resp.body);
  if (resp.body.trimmed().isEmpty()) co_return Json(nullptr);
  Json j = parseJsonOrDiscarded(resp.body);
  if (j.is_discarded()) throw AuthException(QStringLiteral("Invalid reply of the auth service"), resp.status);
  co_return j;
}

QCoro::Task<void> AuthClient::postMailRequest(QString path, Json body, QString verifierSuffix) {
  // A new verifier for every mail: the link of an earlier mail no longer
  // exchanges on this device.
  const QString verifier = pkce::generateVerifier();
  // Stored before the request goes out, so that it is there whenever the link comes back. The
  // suffix is kept on the device; the challenge is made from the bare verifier.
  store_->write(QString::fromLatin1(kCodeVerifierKey), verifier + verifierSuffix);
  body["code_challenge"] = pkce::challengeS256(verifier).toStdString();
  body["code_challenge_method"] = "s256";
  auto request = postAuth(std::move(path), redirectQuery(), withCaptcha(std::move(body)));
  co_await std::move(request);
}

QCoro::Task<void> AuthClient::signInWithOtp(QString email, Json data) {
  Json body = Json::object();
  body["email"] = email.trimmed().toStdString();
  body["data"] = data.is_object() ? data : Json::object();
  // Asks the service to create an account for an address it does not know, so this call serves
  // sign-up as well as sign-in.
  body["create_user"] = true;
  auto request = postMailRequest(QStringLiteral("/otp"), std::move(body));
  co_await std::move(request);
}

QCoro::Task<SignUpResult> AuthClient::signUp(QString email, QString password, Json data) {
  QPointer<AuthClient> self(this);
  const QString verifier = pkce::generateVerifier();
  // Does by itself what postMailRequest does, because the reply is needed here; the verifier is
  // likewise stored before the request.
  store_->write(QString::fromLatin1(kCodeVerifierKey), verifier);
  Json body = Json::object();
  body["email"] = email.trimmed().toStdString();
  body["password"] = password.toStdString();
  body["data"] = data.is_object() ? data : Json::object();
  body["code_challenge"] = pkce::challengeS256(verifier).toStdString();
  body["code_challenge_method"] = "s256";
  auto request = postAuth(QStringLiteral("/signup"), redirectQuery(), withCaptcha(std::move(body)));
  Json reply = co_await std::move(request);
  if (!self) throw AuthException(QStringLiteral("auth client closed"));
  SignUpResult result;
  // The reply has one of three shapes: a session when the address needs no confirmation, an object
  // with the user inside, or the bare user. In the last two result.session stays empty.
  if (reply.is_object() && reply.contains("access_token")) {
    // Confirmed at once: no link will come for this verifier.
    self->store_->remove(QString::fromLatin1(kCodeVerifierKey));
    result.session = self->acceptSession(reply, AuthChangeEvent::SignedIn);
    result.user = result.session->user;
  } else if (reply.is_object() && reply.contains("user") && reply["user"].is_object()) {
    result.user = AuthUser::fromJson(reply["user"]);
  } else {
    result.user = AuthUser::fromJson(reply);
  }
  co_return result;
}

QCoro::Task<void> AuthClient::resendSignupConfirmation(QString email) {
  Json body = Json::object();
  body["email"] = email.trimmed().toStdString();
  body["type"] = "signup";
  auto request = postMailRequest(QStringLiteral("/resend"), std::move(body));
  co_await std::move(request);
}

QCoro::Task<void> AuthClient::resetPasswordForEmail(QString email) {
  Json body = Json::object();
  body["email"] = email.trimmed().toStdString();
  // The marker after the verifier is what exchangeCodeForSession later recognises, so that the new
  // session is reported as PasswordRecovery.
  auto request = postMailRequest(QStringLiteral("/recover"), std::move(body), QString::fromLatin1(kRecoveryMarker));
  co_await std::move(request);
}

QCoro::Task<AuthSession> AuthClient::exchangeCodeForSession(QString authCode) {
  QPointer<AuthClient> self(this);
  const QString key = QString::fromLatin1(kCodeVerifierKey);
  const std::optional<QString> stored = store_->read(key);
  if (!stored || stored->isEmpty())
    throw AuthException(QStringLiteral("Code verifier could not be found in local storage."));
  QString verifier = *stored;
  const bool recovery = verifier.endsWith(QLatin1String(kRecoveryMarker));
  if (recovery) verifier.chop(int(qstrlen(kRecoveryMarker)));
  // One exchange per verifier, whatever its outcome.
  store_->remove(key);
  Json body = Json::object();
  body["auth_code"] = authCode.toStdString();
  body["code_verifier"] = verifier.toStdString();
  auto request = postAuth(QStringLiteral("/token"), QStringLiteral("grant_type=pkce"), withCaptcha(std::move(body)));
  Json reply = co_await std::move(request);
  if (!self) throw AuthException(QStringLiteral("auth client closed"));
  co_return self->acceptSession(reply, recovery ? AuthChangeEvent::PasswordRecovery : AuthChangeEvent::SignedIn);
}

QCoro::Task<AuthUser> AuthClient::updatePassword(QString password) {
  QPointer<AuthClient> self(this);
  if (!session_) throw AuthException(QStringLiteral("Auth session missing!"), 400);
  QPointer<BackendClient> client(client_);
  HttpRequest req;
  req.method = "PUT";
  req.url = client->serviceUrl(QStringLiteral("/auth/v1/user"));
  req.headers.append(HeaderPair("Content-Type", "application/json"));
  req.headers.append(HeaderPair("Accept", "application/json"));
  req.body = QByteArray::fromStdString(withCaptcha(Json{{"password", password.toStdString()}}).dump());
  req.timeout = client->settings().requestTimeout;
  // Unlike postAuth this goes out with the session, as the service changes the user whom the token
  // names.
  HttpResponse resp = co_await BackendClient::send(client, std::move(req), /*withSession=*/true);
  if (!resp.ok()) throwAuthReply(resp.status, resp.body);
  const Json reply = parseJsonOrDiscarded(resp.body);
  if (reply.is_discarded() || !reply.is_object())
    throw AuthException(QStringLiteral("Invalid reply of the auth service"), resp.status);
  if (!self) throw AuthException(QStringLiteral("auth client closed"));
  AuthUser user = AuthUser::fromJson(reply);
  // The session may have ended or been refreshed during the request. It is read again here, so the
  // updated copy carries the current tokens and a sign-out is not undone.
  if (!self->session_) throw AuthException(QStringLiteral("Auth session missing!"), 400);
  AuthSession updated = *self->session_;
  updated.user = user;
  self->setSession(updated, AuthChangeEvent::UserUpdated);
  co_return user;
}

QCoro::Task<void> AuthClient::handleLoginCallback(QUrl url) {
  QPointer<AuthClient> self(this);
  const QUrl callback(QString::fromLatin1(kLoginCallbackUrl));
  // Links with another scheme, host or path are ignored without an error. Failures of real
  // callbacks are delivered as errors on changes_, not thrown to the caller.
  if (url.scheme() != callback.scheme() || url.host() != callback.host() ||
      !(url.path().isEmpty() || url.path() == QLatin1String("/")))
    co_return;
  // The service names errors in the query or, for older flows, the fragment.
  QUrlQuery params(url.query(QUrl::FullyEncoded));
  // Values from the fragment fill gaps; where both name a key, the query wins.
  for (const auto& [k, v] : QUrlQuery(url.fragment(QUrl::FullyEncoded)).queryItems(QUrl::FullyEncoded))
    if (!params.hasQueryItem(k)) params.addQueryItem(k, v);
  auto value = [&](const char* key) {
    // QUrlQuery leaves a plus sign as it is, so link+has+expired is turned into words here. The
    // code further down is read without this step, because a plus there would be part of it.
    return params.queryItemValue(QLatin1String(key), QUrl::FullyDecoded).replace(QLatin1Char('+'), QLatin1Char(' '));
  };
  const QString error = value("error");
  const QString errorCode = value("error_code");
  const QString description = value("error_description");
  if (!error.isEmpty() || !errorCode.isEmpty() || !description.isEmpty()) {
    const QString message = !description.isEmpty() ? description : !error.isEmpty() ? error : errorCode;
    changes_.addError(std::make_exception_ptr(AuthException(message, std::nullopt,
                                                            !errorCode.isEmpty() ? errorCode : error)));
    co_return;
  }
  const QString code = params.queryItemValue(QStringLiteral("code"), QUrl::FullyDecoded);
  if (code.isEmpty()) co_return;
  std::exception_ptr failure;
  try {
    auto exchange = exchangeCodeForSession(code);
    co_await std::move(exchange);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure && self) self->changes_.addError(failure);
}

QCoro::Task<void> AuthClient::restoreSession() {
  QPointer<AuthClient> self(this);
  std::optional<AuthSession> stored;
  if (auto text = store_->read(QString::fromLatin1(kSessionKey))) {
    if (auto j = parseJsonText(*text)) {
      try {
        stored = AuthSession::fromJson(*j);
      } catch (const AuthException&) {
        // A stored session that lacks what fromJson requires is removed, and the start goes on as
        // signed out.
        store_->remove(QString::fromLatin1(kSessionKey));
      }
    }
  }
  if (!stored) {
    setSession(std::nullopt, AuthChangeEvent::InitialSession);
    co_return;
  }
  // Set directly, not through setSession: refreshImpl needs a session to work with, and this way
  // no event is queued for a session that may be refused next.
  session_ = stored;
  if (isDue(*stored)) {
    try {
      co_await refreshImpl(self);
    } catch (const NetworkException&) {
      // Keep the stored session; the timer tries again.
    } catch (const std::exception&) {
      // refreshImpl ended the session when the token was refused.
    }
    if (!self) co_return;
  }
  // Reports what the refresh left: the new session, the old one when offline, or none when
  // refused. The events queued by the refresh itself, TokenRefreshed or SignedOut, come before
  // this one.
  setSession(self->session_, AuthChangeEvent::InitialSession);
}

QCoro::Task<AuthSession> AuthClient::signInWithPassword(QString email, QString password) {
  QPointer<AuthClient> self(this);
  Json body = Json::object();
  body["email"] = email.trimmed().toStdString();
  body["password"] = password.toStdString();
  body["gotrue_meta_security"] = Json{{"captcha_token", nullptr}};
  Json reply = co_await postAuth(QStringLiteral("/token"), QStringLiteral("grant_type=password"), std::move(body));
  if (!self) throw AuthException(QStringLiteral("auth client closed"));
  co_return self->acceptSession(reply, AuthChangeEvent::SignedIn);
}

QCoro::Task<AuthSession> AuthClient::refreshSession() { return refreshImpl(QPointer<AuthClient>(this)); }

QCoro::Task<AuthSession> AuthClient::refreshImpl(QPointer<AuthClient> self) {
  if (!self) throw AuthException(QStringLiteral("auth client closed"));
  // One refresh at a time: the service rotates the refresh token, so a second request with the
  // same one could end the session. Later callers wait for the signal and share the outcome of the
  // first.
  if (self->refreshing_) {
    const bool ok = co_await qCoro(self.data(), &AuthClient::refreshFinished);
    if (!self) throw AuthException(QStringLiteral("auth client closed"));
    // Waiters get an AuthException with just the text of the failure, whatever type of error the
    // first caller gets.
    if (!ok || !self->session_) throw AuthException(self->lastRefreshError_);
    // A copy: a co_return of the held session itself would move it out of
    // the client (the task's promise moves any lvalue it is given).
    const AuthSession current = *self->session_;
    co_return current;
  }
  if (!self->session_ || self->session_->refreshToken.isEmpty()) {
    throw AuthException(QStringLiteral("Auth session missing!"), std::nullopt, QStringLiteral("session_missing"));
  }
  // Set before the first wait, so no second caller can slip in between. While the client lives,
  // the ways out below have to clear it and emit refreshFinished, or waiters would hang.
  self->refreshing_ = true;
  std::exception_ptr failure;
  try {
    Json body = Json{{"refresh_token", self->session_->refreshToken.toStdString()}};
    Json reply = co_await self->postAuth(QStringLiteral("/token"), QStringLiteral("grant_type=refresh_token"),
                                         std::move(body));
    if (!self) throw AuthException(QStringLiteral("auth client closed"));
    AuthSession s = self->acceptSession(reply, AuthChangeEvent::TokenRefreshed);
    // Cleared before the signal, because a caller resumed by it may want to start a refresh of its
    // own.
    self->refreshing_ = false;
    Q_EMIT self->refreshFinished(true);
    co_return s;
  } catch (...) {
    failure = std::current_exception();
  }
  if (self) {
    self->refreshing_ = false;
    try {
      std::rethrow_exception(failure);
    } catch (const AuthException& e) {
      // A status from 400 to 499 ends the session below; a 503 or an error without a status keeps
      // it, so a later try can still succeed.
      self->lastRefreshError_ = e.message();
      // The service refused the refresh token: the session is over.
      if (e.status() && *e.status() >= 400 && *e.status() < 500) {
        const bool revoked = e.code() == QLatin1String(kSessionRevokedCode);
        // The flag is set before the event is queued, so a listener of SignedOut can already see
        // that the session was revoked.
        if (revoked) self->sessionRevoked_ = true;
        self->setSession(std::nullopt, AuthChangeEvent::SignedOut);
        if (revoked) Q_EMIT self->sessionRevoked();
      }
    } catch (const std::exception& e) {
      self->lastRefreshError_ = QString::fromUtf8(e.what());
    }
    Q_EMIT self->refreshFinished(false);
  }
  std::rethrow_exception(failure);
}

QCoro::Task<QString> AuthClient::accessTokenForRequest() {
  QPointer<AuthClient> self(this);
  if (!session_) co_return QString();
  // Without a refresh token the held access token is handed out even when due; the service then
  // decides.
  if (isDue(*session_) && !session_->refreshToken.isEmpty()) {
    try {
      AuthSession s = co_await refreshImpl(self);
      co_return s.accessToken;
    } catch (const NetworkException&) {
      // Fall through: the old token may still be accepted.
    } catch (const AuthException&) {
      // A refused refresh ended the session; otherwise keep the old token.
    }
    if (!self) co_return QString();
  }
  // The refresh may have ended the session, so it is looked up again; an empty string means there
  // is no token to send.
  co_return self->session_ ? self->session_->accessToken : QString();
}

QCoro::Task<void> AuthClient::signOut(SignOutScope scope) {
  QPointer<AuthClient> self(this);
  if (!session_) {
    // Listeners get SignedOut even when there was no session, and a leftover in the store is
    // removed.
    setSession(std::nullopt, AuthChangeEvent::SignedOut);
    co_return;
  }
  // Copied before setSession drops the session; the logout request below needs it for its headers.
  const QString token = session_->accessToken;
  // The session ends on this device first; telling the service is best effort.
  setSession(std::nullopt, AuthChangeEvent::SignedOut);
  const char* scopeText = scope == SignOutScope::Global ? "global" : scope == SignOutScope::Others ? "others" : "local";
  QPointer<BackendClient> client(client_);
  HttpRequest req;
  req.method = "POST";
  req.url = client->serviceUrl(QStringLiteral("/auth/v1/logout"), QStringLiteral("scope=") + QLatin1String(scopeText));
  req.headers = client->standardHeaders(token);
  req.headers.append(HeaderPair("Content-Type", "application/json"));
  req.body = QByteArray("{}");
  req.timeout = client->settings().requestTimeout;
  try {
    // The answer is not looked at: the device is already signed out, whatever the service says.
    co_await sendHttp(client->network(), std::move(req));
  } catch (const NetworkException&) {
    // Offline: the token simply runs out.
  }
}

}  // namespace tolvane
