#pragma once
// The logout and the local clean-up of a practice device: tear down
// everything that talks to the backend, end the backend session, remove the
// practice's data and every per-user trace from the device, show the login
// page. The same clean-up, and the reset of the session scope, run when
// another account signs in than the one that used the device last.
//
// The local steps never depend on the backend: a failing device mark,
// channel removal or server sign-out is logged and the logout goes on (the
// auth client removes the local session in every case).
//
// UI thread only.

#include "data/client/AuthClient.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

namespace tolvane::shell {
struct AreaOffer;
}

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::access {

// What the logout needs of the application's frame; the application root
// sets them (unset: no navigation and no toast).
struct LogoutHooks {
  // Replaces the root navigator's stack by the login page (LoginRoute
  // without an e-mail); answers a widget of the new page for the toast, or
  // null when there is no root navigator yet.
  std::function<QWidget*()> showLoginPage;
  // A widget of the root navigator's current page, or null.
  std::function<QWidget*()> currentContext;
  // Waits until the next frame has been drawn; unset: one turn of the event loop.
  std::function<QCoro::Task<void>()> waitForNextFrame;
  // The widget the blocker covers; unset: the ShellApp on screen (none: no blocker).
  std::function<QWidget*()> blockerHost;
};
LogoutHooks& logoutHooks();

// The whole logout; no failure of its steps reaches the caller.
QCoro::Task<void> logout(ServiceLocator* locator, SignOutScope scope = SignOutScope::Local);

// The logout after an administrator asked for this device's sign-out: the
// local data goes first (teardown, clean-up), then `markSignedOut` runs
// while the session is still valid, then the session ends (local scope)
// and the login page shows. So the request is never answered for a device
// that still holds the data. No failure reaches the caller.
QCoro::Task<void> logoutAfterRemoteRequest(ServiceLocator* locator, std::function<QCoro::Task<void>()> markSignedOut);
// What the login page says after it: the user did not sign out, so it says
// why the device did and what left it.
inline constexpr const char* kRemoteSignOutDoneText =
    "Die Praxis hat den Zugang dieses Geräts beendet (Gerät abgemeldet oder Benutzer entfernt). Die Praxisdaten "
    "und der Praxisschlüssel wurden von diesem Gerät gelöscht.";

// The backend subscriptions of the synchronisation, before the session ends.
QCoro::Task<void> tearDownRealtime(ServiceLocator* locator);

// One named step of the clean-up.
struct CleanupStep {
  QString name;  // as logged
  std::function<QCoro::Task<void>(ServiceLocator&)> run;
};
// The sixteen steps in their order.
const QList<CleanupStep>& localCleanupSteps();
// Adds a body to the step of that name, run after the step's own body (in
// the order added): how the areas above this one clear what they keep
// (the calendar's values and its stored therapist selection).
void addCleanupStepBody(const QString& stepName, std::function<void(ServiceLocator&)> body);
// The row of an area's entry that adds `body` to the step `stepName`.
shell::AreaOffer cleanupOffer(const char* stepName, std::function<void(ServiceLocator&)> body);
// A new session generation, last names first off, then every step in order,
// each in its own guard ("⚠️ Aufräumen (<name>) fehlgeschlagen: …"). Never fails.
QCoro::Task<void> clearLocalDataOnLogout(ServiceLocator* locator);
QCoro::Task<void> runCleanupSteps(ServiceLocator* locator, QList<CleanupStep> steps);

// A new session scope: a new generation, the data window back to its
// default, the repositories' cached streams dropped, the practice channel ended.
QCoro::Task<void> resetSessionScope(ServiceLocator* locator);

// The full-window layer that takes all input while the logout runs; at most one.
void showLogoutBlocker();
void hideLogoutBlocker();
QWidget* logoutBlocker();

}  // namespace tolvane::access
