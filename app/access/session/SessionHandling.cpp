#include "access/session/SessionHandling.h"

#include "access/Logout.h"
#include "access/device/DeviceSessionService.h"
#include "core/Launch.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/client/BackendErrors.h"
#include "data/services/PublicConfigService.h"
#include "data/sync/SyncManager.h"
#include "data/sync/SyncSession.h"
#include "shell/PreferenceStore.h"
#include "shell/routing/RouteObject.h"
#include "ui/feedback/Toast.h"

#include <QCoro/QCoroSignal>

namespace tolvane::access {

namespace {

template <class T>
std::shared_ptr<T> sessionRegistered(ServiceLocator& locator) {
  return locator.isRegistered<T>() ? locator.get<T>() : nullptr;
}

std::unique_ptr<SessionHandler>& processHandler() {
  static std::unique_ptr<SessionHandler> handler;
  return handler;
}

QCoro::Task<void> defaultClearLocalData(ServiceLocator& locator) {
  QCoro::Task<void> scope = resetSessionScope(&locator);
  co_await std::move(scope);
  QCoro::Task<void> clearing = clearLocalDataOnLogout(&locator);
  co_await std::move(clearing);
}

bool isExpiredLinkError(std::exception_ptr error) {
  try {
    std::rethrow_exception(error);
  } catch (const AuthException& e) {
    return e.code() == QLatin1String("access_denied") || e.code() == QLatin1String("otp_expired") ||
           e.statusText() == QLatin1String("otp_expired");
  } catch (...) {
    // Nothing is lost: any other error is not an expired link; the caller handles it as such.
  }
  return false;
}

}  // namespace

SessionHooks& sessionHooks() {
  static SessionHooks hooks;
  return hooks;
}

SessionHandler::SessionHandler(ServiceLocator& locator, QObject* parent)
    : QObject(parent), locator_(locator), loadStamp_(SyncSession::generation()) {}

SessionHandler::~SessionHandler() = default;

QWidget* SessionHandler::context() const {
  return sessionHooks().currentContext ? sessionHooks().currentContext() : nullptr;
}

void SessionHandler::install() {
  if (installed_) return;
  installed_ = true;
  AuthClient& auth = locator_.get<BackendClient>()->auth();
  const std::optional<AuthSession> stored = auth.currentSession();
  if (!stored) {
    log(QStringLiteral("🔒 No existing session on startup – staying on login screen"));
  } else {
    log(QStringLiteral("🔐 Existing session found on startup: ") + stored->user.id);
  }
  lastToken_.reset();
  loadedUser_.reset();
  loadDone_ = false;
  loadRunning_ = false;
  loadStamp_ = SyncSession::generation();

  if (stored) {
    launch([](QPointer<SessionHandler> handler, AuthSession s) -> QCoro::Task<void> {
      try {
        QCoro::Task<void> handling = handler->handleSession(std::move(s), true);
        co_await std::move(handling);
      } catch (...) {
        // C++ exceptions carry no stack trace; the line goes without one.
        log(QStringLiteral("❌ Startup handleSession failed: ") + exceptionText(std::current_exception()));
      }
    }(QPointer<SessionHandler>(this), *stored), this);
  }

  QPointer<SessionHandler> self(this);
  connect(&auth, &AuthClient::sessionRevoked, this, &SessionHandler::onSessionRevoked);
  // Revoked while the program was not running: the stored session's
  // refresh at the start was refused.
  if (!stored && auth.sessionWasRevoked()) onSessionRevoked();
  changes_ = auth.changes().listen(
      [self](const AuthState& state) {
        if (self) self->onAuthState(state);
      },
      [self](std::exception_ptr error) {
        if (self) self->onAuthError(error);
      });
}

void SessionHandler::onAuthState(const AuthState& state) {
  try {
    const QString name = authChangeEventName(state.event);
    log(QStringLiteral("🔄 Auth state change: ") + name);
    switch (state.event) {
      case AuthChangeEvent::SignedOut:
        loadDone_ = false;
        loadedUser_.reset();
        lastToken_.reset();
        return;
      case AuthChangeEvent::PasswordRecovery:
        if (context() && sessionHooks().replaceRootStack) sessionHooks().replaceRootStack(shell::SetPasswordRoute());
        return;
      case AuthChangeEvent::TokenRefreshed:
      case AuthChangeEvent::InitialSession:
        log(QStringLiteral("⏭️ ") + name + QStringLiteral(" – skipping (handled at startup or irrelevant)."));
        return;
      case AuthChangeEvent::SignedIn:
      case AuthChangeEvent::UserUpdated:
        break;
    }
    if (!state.session) return;
    QPointer<SessionHandler> self(this);
    launch([](QPointer<SessionHandler> handler, AuthSession session) -> QCoro::Task<void> {
      try {
        QCoro::Task<void> handling = handler->handleSession(std::move(session), true);
        co_await std::move(handling);
      } catch (...) {
        log(QStringLiteral("❌ Unhandled error in auth state change handler: ") +
            exceptionText(std::current_exception()));
      }
    }(self, *state.session), this);
  } catch (...) {
    log(QStringLiteral("❌ Unhandled error in auth state change handler: ") + exceptionText(std::current_exception()));
  }
}

void SessionHandler::onSessionRevoked() {
  if (revocationRunning_) return;
  // While the device's session service runs, it carries the sign-out out
  // (as a request read from the device's row); this handles the start.
  if (auto devices = sessionRegistered<DeviceSessionService>(locator_);
      devices && (devices->isActive() || devices->remoteSignOutRunning()))
    return;
  revocationRunning_ = true;
  log(QStringLiteral("🔒 Fernabmeldung angefordert — Gerät wird abgemeldet."));
  launch([](QPointer<SessionHandler> handler, ServiceLocator* locator) -> QCoro::Task<void> {
    try {
      // The row can no longer be read nor marked: the session is gone.
      QCoro::Task<void> signingOut = logoutAfterRemoteRequest(locator, {});
      co_await std::move(signingOut);
    } catch (...) {
      log(QStringLiteral("❌ Fernabmeldung fehlgeschlagen: ") + exceptionText(std::current_exception()));
    }
    if (handler) handler->revocationRunning_ = false;
  }(QPointer<SessionHandler>(this), &locator_), this);
}

void SessionHandler::onAuthError(std::exception_ptr error) {
  // An expired or refused link is the server's answer, shown in the toast
  // below: a refusal, not an error of the program.
  if (!isExpiredLinkError(error)) {
    log(QStringLiteral("❌ Auth state change error: ") + exceptionText(error));
    return;
  }
  log(QStringLiteral("⚠️ Login-Link abgelehnt: ") + exceptionText(error));
  QWidget* page = context();
  if (!page) return;
  if (auto toasts = sessionRegistered<ui::ToastService>(locator_)) toasts->showWarning(QPointer<QWidget>(page), kExpiredLinkWarning);
}

QCoro::Task<bool> SessionHandler::userSwitchCleanup(QString userId) {
  QPointer<SessionHandler> self(this);
  if (pending_ && pending_->userId == userId) {
    std::shared_ptr<CleanupRun> run = pending_;
    if (!run->done) co_await qCoro(run.get(), &CleanupRun::finished);
    co_return run->ok;
  }
  auto run = std::make_shared<CleanupRun>();
  run->userId = userId;
  pending_ = run;
  QCoro::Task<bool> clearing = clearLocalDataOnUserSwitch(userId);
  const bool ok = co_await std::move(clearing);
  if (self && self->pending_ == run) self->pending_.reset();
  run->complete(ok);
  co_return ok;
}

QCoro::Task<bool> SessionHandler::clearLocalDataOnUserSwitch(QString userId) {
  ServiceLocator& locator = locator_;
  try {
    auto preferences = locator.get<shell::PreferenceStore>();
    const QString key = QString::fromLatin1(kLastAuthenticatedUserIdKey);
    const std::optional<QString> last = preferences->text(key);
    if (last && *last == userId) co_return true;
    if (last && !last->isEmpty()) {
      log(QStringLiteral("🧹 Anderer Zugang als zuletzt (") + *last + QStringLiteral(" → ") + userId +
          QStringLiteral(") — lokalen Cache leeren."));
      auto clear = sessionHooks().clearLocalData ? sessionHooks().clearLocalData : defaultClearLocalData;
      QCoro::Task<void> clearing = clear(locator);
      co_await std::move(clearing);
    }
    preferences->setText(key, userId);
    co_return true;
  } catch (...) {
    log(QStringLiteral("⚠️ Cache-Aufraeumen beim Kontowechsel fehlgeschlagen: ") +
        exceptionText(std::current_exception()));
  }
  co_return false;
}

bool SessionHandler::navigateAfterSignIn(bool keepShownCalendar) {
  const SessionHooks& hooks = sessionHooks();
  const bool navigable = hooks.canNavigate ? hooks.canNavigate() : context() != nullptr;
  if (!navigable || !hooks.replaceRootStack) return false;
  const QString top = hooks.topRouteName ? hooks.topRouteName() : QString();
  if (top == QLatin1String(shell::InviteAcceptedRoute::kName)) {
    log(QStringLiteral("🛑 ") + top + QStringLiteral(" aktiv — Auto-Navigation unterdrückt."));
    return false;
  }
  log(QStringLiteral("🧭 Navigating to Praxis CalendarRoute"));
  const shell::RouteObject calendar = shell::MainScaffold({shell::CalendarRoute()});
  if (keepShownCalendar && hooks.rootStackHoldsOnly && hooks.rootStackHoldsOnly(calendar)) return true;
  hooks.replaceRootStack(calendar);
  return true;
}

QCoro::Task<void> SessionHandler::handleSession(AuthSession session, bool navigate) {
  QPointer<SessionHandler> self(this);
  ServiceLocator& locator = locator_;
  const QString userId = session.user.id;
  log(QStringLiteral("handle session"));
  log(QStringLiteral("🔐 Authenticated user: ") + userId);

  QCoro::Task<bool> cleaning = userSwitchCleanup(userId);
  const bool clean = co_await std::move(cleaning);
  if (!self) co_return;
  if (!clean) {
    // The local database may still hold the previous account's practice:
    // neither the calendar nor a load under this account.
    AuthClient& auth = locator.get<BackendClient>()->auth();
    QCoro::Task<void> signingOut = auth.signOut(SignOutScope::Local);
    co_await std::move(signingOut);
    if (!self) co_return;
    if (QWidget* page = self->context()) {
      if (auto toasts = sessionRegistered<ui::ToastService>(locator))
        toasts->showError(QPointer<QWidget>(page), kUserSwitchCleanupFailed);
    }
    co_return;
  }

  const bool navigated = navigate && navigateAfterSignIn();

  if (lastToken_ && *lastToken_ == session.accessToken) {
    log(QStringLiteral("⏭️ Session already handled — skipping one-time work."));
    co_return;
  }
  lastToken_ = session.accessToken;

  BackendClient& client = *locator.get<BackendClient>();
  std::exception_ptr invitationFailure;
  try {
    QCoro::Task<Json> accepting = client.rpc(QStringLiteral("accept_office_invitation_by_email"));
    co_await std::move(accepting);
  } catch (...) {
    invitationFailure = std::current_exception();
  }
  if (invitationFailure)
    log(QStringLiteral("ℹ️ accept_office_invitation_by_email: ") + exceptionText(invitationFailure));
  if (!self) co_return;

  const std::optional<AuthSession>& current = client.auth().currentSession();
  if (current && !current->refreshToken.isEmpty()) {
    std::optional<AuthException> refused;
    try {
      QCoro::Task<AuthSession> refreshing = client.auth().refreshSession();
      co_await std::move(refreshing);
    } catch (const NetworkException& e) {
      log(QStringLiteral("📴 Session refresh übersprungen (offline): ") + QString::fromUtf8(e.what()));
    } catch (const AuthException& e) {
      refused = e;
    }
    if (refused) {
      log(QStringLiteral("❌ Session refresh failed: ") + refused->message() + QStringLiteral(" (") +
          refused->statusText() + QStringLiteral(")"));
      QCoro::Task<void> signingOut = client.auth().signOut(SignOutScope::Local);
      co_await std::move(signingOut);
      co_return;
    }
    if (!self) co_return;
  }
  if (navigate) navigateAfterSignIn(navigated);

  if (auto config = sessionRegistered<PublicConfigService>(locator)) launch(config->load(), this);

  QCoro::Task<void> loading = runInitialLoad(userId);
  co_await std::move(loading);
}

QCoro::Task<void> SessionHandler::runInitialLoad(QString userId) {
  const qint64 generation = SyncSession::generation();
  if (loadRunning_ && generation == loadStamp_) {
    log(QStringLiteral("⏳ Initial load already in progress, skipping."));
    co_return;
  }
  if (loadDone_ && loadedUser_ == userId && generation == loadStamp_) co_return;
  auto manager = sessionRegistered<SyncManager>(locator_);
  if (!manager) co_return;
  loadRunning_ = true;
  loadStamp_ = generation;
  loadedUser_ = userId;
  QPointer<SessionHandler> self(this);
  if (sessionHooks().beforeInitialLoad) {
    manager.reset();  // taken again after the wait: the services may have been replaced
    QCoro::Task<void> waiting = sessionHooks().beforeInitialLoad();
    co_await std::move(waiting);
    if (!self) co_return;
    // Signed out or switched meanwhile: this load is no longer wanted.
    if (SyncSession::generation() != generation) {
      if (loadStamp_ == generation) loadRunning_ = false;
      co_return;
    }
    manager = sessionRegistered<SyncManager>(locator_);
    if (!manager) {
      loadRunning_ = false;
      co_return;
    }
  }
  std::exception_ptr failure;
  try {
    QCoro::Task<void> loading = manager->initialLoad(false);
    co_await std::move(loading);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!self) co_return;
  if (failure) {
    if (SyncSession::generation() == loadStamp_) loadRunning_ = false;
    std::rethrow_exception(failure);
  }
  if (SyncSession::generation() == generation) loadDone_ = true;
  if (loadStamp_ == generation) loadRunning_ = false;
}

SessionHandler& installSessionHandling(ServiceLocator& locator) {
  auto& handler = processHandler();
  if (!handler) {
    handler = std::make_unique<SessionHandler>(locator);
    handler->install();
  }
  return *handler;
}

SessionHandler* sessionHandler() { return processHandler().get(); }

void endSessionHandling() { processHandler().reset(); }

}  // namespace tolvane::access
