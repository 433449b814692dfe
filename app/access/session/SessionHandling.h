#pragma once
// What happens when a user session exists: at start (a session stored from
// the last run) and at every change of the auth client's state. The handler
// makes sure the local data belong to the signed-in user, accepts the
// practice invitation of the user's e-mail, refreshes the session, moves to
// the calendar and starts the practice's initial load — the one-time work
// once per access token, the load once per user and session generation,
// also when two auth events arrive at once.
//
// When the local data of the previous account cannot be removed, the
// handling stops there: no navigation and no load, the session ends on this
// device and an error toast says so — the new user must never see the
// previous user's practice data.
//
// UI thread only.

#include "data/client/AuthClient.h"
#include "core/Stream.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::shell {
struct RouteObject;
}

namespace tolvane::access {

inline constexpr const char* kLastAuthenticatedUserIdKey = "last_authenticated_user_id";

inline const QString kExpiredLinkWarning = QStringLiteral(
    "Der Login-Link ist abgelaufen oder wurde bereits verwendet. Bitte fordere einen neuen Link an.");
inline const QString kUserSwitchCleanupFailed =
    QStringLiteral("Die Daten des vorigen Kontos konnten nicht entfernt werden. Bitte starte Tolvane neu.");

// What the handling needs of the application's frame; the application root
// sets them (unset: no navigation, no toast).
struct SessionHooks {
  // A widget of the root navigator's current page, or null without one.
  std::function<QWidget*()> currentContext;
  // The name of the route on top of the root navigator's stack.
  std::function<QString()> topRouteName;
  // Replaces the root navigator's whole stack by the route.
  std::function<void(const shell::RouteObject&)> replaceRootStack;
  // True when there is a root navigator to navigate, also before its first
  // frame (unset: when there is a context).
  std::function<bool()> canNavigate;
  // True when the root navigator's stack holds the route alone (unset: never).
  std::function<bool(const shell::RouteObject&)> rootStackHoldsOnly;
  // Test seam: the removal of the previous account's local data; unset:
  // resetSessionScope, then clearLocalDataOnLogout.
  std::function<QCoro::Task<void>(ServiceLocator&)> clearLocalData;
  // Awaited before the initial load begins (unset: it begins at once). The
  // session frame waits for the calendar's first view: the load's writes,
  // and the long debounce its lists run under, would hold that view back.
  std::function<QCoro::Task<void>()> beforeInitialLoad;
};
SessionHooks& sessionHooks();

// One running user-switch clean-up, shared by every handleSession of the
// same user that arrives while it runs.
class CleanupRun : public QObject {
  Q_OBJECT
 public:
  QString userId;
  bool done = false;
  bool ok = false;
  void complete(bool result) {
    ok = result;
    done = true;
    Q_EMIT finished(result);
  }
 Q_SIGNALS:
  void finished(bool ok);
};

class SessionHandler : public QObject {
  Q_OBJECT
 public:
  explicit SessionHandler(ServiceLocator& locator, QObject* parent = nullptr);
  ~SessionHandler() override;

  // Logs whether a session exists, handles a stored one at once and follows
  // the auth client's changes. Once. The stored session's handling runs up
  // to its first wait inside this call: at start its navigation replaces the
  // root view's first page before that page is laid out or drawn, so the
  // first frame already shows the calendar it opens.
  void install();

  // Failures propagate to the caller, which logs them.
  QCoro::Task<void> handleSession(AuthSession session, bool navigate = true);
  // True when the local data belong to the user afterwards; a failure is
  // logged and keeps the stored user id.
  QCoro::Task<bool> clearLocalDataOnUserSwitch(QString userId);
  // Opens the calendar alone on the root stack; true when it did. With
  // `keepShownCalendar` a stack that holds only the calendar already (the
  // page the same handling opened before its refresh) is kept: building it
  // again would cost a whole first layout to show the same page.
  bool navigateAfterSignIn(bool keepShownCalendar = false);
  // An error delivered by the auth client's change stream.
  void onAuthError(std::exception_ptr error);

  // The handler's state.
  const std::optional<QString>& lastHandledAccessToken() const { return lastToken_; }
  const std::optional<QString>& loadedUserId() const { return loadedUser_; }
  bool loadDone() const { return loadDone_; }
  bool loadRunning() const { return loadRunning_; }
  qint64 loadStamp() const { return loadStamp_; }
  bool cleanupPending() const { return bool(pending_); }

  // The practice signed this device out and ended its sessions (a refresh
  // refused as revoked, also at the start): the practice's data are
  // removed from the device, as for a sign-out request read from its row.
  void onSessionRevoked();

 private:
  void onAuthState(const AuthState& state);
  QCoro::Task<bool> userSwitchCleanup(QString userId);
  QCoro::Task<void> runInitialLoad(QString userId);
  QWidget* context() const;

  ServiceLocator& locator_;
  Subscription changes_;
  bool installed_ = false;
  bool revocationRunning_ = false;
  std::optional<QString> lastToken_;
  std::optional<QString> loadedUser_;
  bool loadDone_ = false;
  bool loadRunning_ = false;
  qint64 loadStamp_ = 0;
  std::shared_ptr<CleanupRun> pending_;
};

// The process-wide handler: created and installed on the first call (the
// last step of the start-up), the same one afterwards.
SessionHandler& installSessionHandling(ServiceLocator& locator);
// The installed handler, or null.
SessionHandler* sessionHandler();
// Drops the process-wide handler, so that a program started anew in the
// same process (a journey test's next case) installs its own.
void endSessionHandling();

}  // namespace tolvane::access
