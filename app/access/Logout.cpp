/*
 * Takes the device from a signed-in session back to the login page. Both logout paths raise the
 * blocker, tear down realtime and end in finishAtLoginPage, which clears local data, shows the
 * login page and lowers the blocker. They differ in order: logout signs out at the server before
 * the local clean-up, logoutAfterRemoteRequest after it. Failures in the teardown, the server
 * sign-out and the single clean-up steps are caught and logged so that the rest still runs.
 * Services fetched through logoutRegistered may be unregistered and are then passed over.
 */
#include "access/Logout.h"

#include "access/device/DeviceSessionService.h"
#include "core/Log.h"
#include "core/OwnedCoroutine.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/repositories/ChildRepositories.h"
#include "data/repositories/DataWindowState.h"
#include "data/repositories/EntityRepository.h"
#include "data/services/PracticeKeyService.h"
#include "data/sync/RealtimeChannels.h"
#include "data/sync/SyncManager.h"
#include "data/sync/SyncSession.h"
#include "db/AppDatabase.h"
#include "db/InvoiceSeenStateStore.h"
#include "shell/AppRoot.h"
#include "shell/ProcessState.h"
#include "shell/info/LogoutOverlay.h"
#include "ui/feedback/Toast.h"
#include "ui/images/ImageFileCache.h"

#include <QApplication>
#include <QEvent>
#include <QHash>
#include <QPixmapCache>
#include <QTimer>
#include <QCoro/QCoroTimer>

namespace tolvane::access {

LogoutHooks& logoutHooks() {
  static LogoutHooks hooks;
  return hooks;
}

// ---------------------------------------------------------------------------
// The blocker

namespace {

QWidget* shellAppOnScreen() {
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (!top->isVisible()) continue;
    if (auto* shell = qobject_cast<shell::ShellApp*>(top)) return shell;
    for (auto* shell : top->findChildren<shell::ShellApp*>())
      if (shell->isVisible()) return shell;
  }
  return nullptr;
}

}  // namespace

void showLogoutBlocker() {
  if (shell::logoutOverlay()) return;
  shell::showLogoutOverlay(logoutHooks().blockerHost ? logoutHooks().blockerHost() : shellAppOnScreen());
}

void hideLogoutBlocker() { shell::hideLogoutOverlay(); }

QWidget* logoutBlocker() { return shell::logoutOverlay(); }

// ---------------------------------------------------------------------------

namespace {

template <class T>
std::shared_ptr<T> logoutRegistered(ServiceLocator& locator) {
  return locator.isRegistered<T>() ? locator.get<T>() : nullptr;
}

// Resumes from the event loop, not within the current call: the zero timer fires once control is
// back in the loop, which gives a newly shown page its turn. A hook replaces the timer.
QCoro::Task<void> nextFrame() {
  if (logoutHooks().waitForNextFrame) {
    QCoro::Task<void> waiting = logoutHooks().waitForNextFrame();
    co_await std::move(waiting);
    co_return;
  }
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(0);
  co_await timer;
}

QHash<QString, QList<std::function<void(ServiceLocator&)>>>& addedStepBodies() {
  static QHash<QString, QList<std::function<void(ServiceLocator&)>>> bodies;
  return bodies;
}

// Wraps a plain function as a coroutine step. The added bodies are looked up when the step runs,
// not when it is built, so one added after the list was made still runs. They follow the step's
// own body in the order of adding, and a throw from an earlier one skips the rest of this step
// only. value() hands back a copy, so an addition during the loop does not disturb it.
CleanupStep syncStep(const char* name, std::function<void(ServiceLocator&)> body) {
  const QString stepName = QString::fromUtf8(name);
  return CleanupStep{stepName, ownedCoroutine([stepName, body = std::move(body)](ServiceLocator& l) -> QCoro::Task<void> {
                       body(l);
                       for (const auto& added : addedStepBodies().value(stepName)) added(l);
                       co_return;
                     })};
}

QList<CleanupStep> buildCleanupSteps() {
  QList<CleanupStep> steps;
  // This step is a coroutine of its own and does not go through syncStep, so bodies added under
  // its name are not run.
  steps << CleanupStep{QStringLiteral("Praxis-Kanal"), &shell::endPracticeChannelStep};
  steps << syncStep("Datenbank", [](ServiceLocator& l) {
    if (auto db = logoutRegistered<db::AppDatabase>(l)) db->wipeLocalData();
    // The practice's key leaves the device with its data.
    if (auto keys = logoutRegistered<PracticeKeyService>(l)) keys->forget();
  });
  steps << syncStep("Basis-Load", &shell::resetBaseLoadStep);
  // The patient-app overview cache comes with the statistics area.
  steps << syncStep("Terminübersicht Patienten-App", [](ServiceLocator&) {});
  steps << syncStep("Demo-Status", &shell::resetDemoStatusStep);
  // The help assistant's chat history comes with the help area.
  steps << syncStep("Hilfe-Verlauf", [](ServiceLocator&) {});
  steps << syncStep("Hinweise der Hilfe-Figur", &shell::resetAssistantHintsStep);
  steps << syncStep("Gesehen-Merker Rechnungen", [](ServiceLocator& l) {
    if (auto seen = logoutRegistered<db::InvoiceSeenStateStore>(l)) {
      seen->ensureLoaded();
      seen->clear();
    }
  });
  steps << syncStep("Berichts-Entwürfe", &shell::removeReportDraftsStep);
  steps << syncStep("Kalender-Zwischenablage", &shell::clearCalendarClipboardStep);
  steps << syncStep("Bild-Zwischenspeicher", &shell::clearImageCachesStep);
  steps << syncStep("Qt-Bild-Cache", [](ServiceLocator&) { QPixmapCache::clear(); });
  steps << syncStep("Bild-Cache auf der Platte", [](ServiceLocator&) { ui::ImageFileCache::instance().clear(); });
  steps << syncStep("Untersuchungs-Aufnahmen", &shell::deleteExaminationRecordingsStep);
  steps << syncStep("Fehlversuche Sperrbildschirm", &shell::clearLockAttemptRecordsStep);
  // The calendar adds its therapist selection here (addCleanupStepBody).
  steps << syncStep("Kalender-Filter", [](ServiceLocator&) {});
  return steps;
}

}  // namespace

// The name must match a step's text exactly, as in "Kalender-Filter"; a body under any other name
// is kept but not run. Nothing removes or replaces a body: adding the same one twice runs it
// twice.
void addCleanupStepBody(const QString& stepName, std::function<void(ServiceLocator&)> body) {
  addedStepBodies()[stepName].append(std::move(body));
}

const QList<CleanupStep>& localCleanupSteps() {
  static const QList<CleanupStep> steps = buildCleanupSteps();
  return steps;
}

// Runs the steps strictly one after another. The list is taken by value so that the coroutine
// keeps its own copy while suspended; the locator is only a pointer and must outlive the run. An
// exception from a step ends at that step, so the caller sees normal completion even when steps
// failed.
QCoro::Task<void> runCleanupSteps(ServiceLocator* locator, QList<CleanupStep> steps) {
  for (const CleanupStep& step : steps) {
    std::exception_ptr failure;
    try {
      QCoro::Task<void> running = step.run(*locator);
      co_await std::move(running);
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) log(QStringLiteral("⚠️ Aufräumen (") + step.name + QStringLiteral(") fehlgeschlagen: ") + exceptionText(failure));
  }
}

QCoro::Task<void> clearLocalDataOnLogout(ServiceLocator* locator) {
  SyncSession::advanceGeneration();
  shell::lastNameFirst().emit(false);
  QCoro::Task<void> running = runCleanupSteps(locator, localCleanupSteps());
  co_await std::move(running);
}

namespace {

QCoro::Task<void> removeSyncChannels(ServiceLocator* locator) {
  auto sync = logoutRegistered<SyncManager>(*locator);
  if (!sync) co_return;
  // Pending realtime batches of every table are dropped with their timers.
  for (RealtimeTableHandler* handler : sync->findChildren<RealtimeTableHandler*>()) handler->clear();
  // Found by its object name: if the manager were named differently, the lookup would give null
  // and the channels would stay without a message.
  QPointer<RealtimeChannelManager> channels = sync->findChild<RealtimeChannelManager*>(QStringLiteral("table-channels"));
  if (!channels) co_return;
  // Each channel on its own: a failure is logged and the rest go on.
  QCoro::Task<void> removing = channels->removeAll();
  co_await std::move(removing);
}

void dropRepositoryStreams(ServiceLocator& locator) {
  // The cached streams and their keep-alive listeners, in the order entity,
  // join-table, child-table repository.
  if (auto r = logoutRegistered<EntityRepository>(locator)) r->resetStreams();
  if (auto r = logoutRegistered<JoinTableRepository>(locator)) r->resetStreams();
  if (auto r = logoutRegistered<ChildTableRepository>(locator)) r->resetStreams();
}

}  // namespace

// The generation and the data window change before the first await, so code that runs while the
// channels close already meets the new state. The repository streams go only after the channels. A
// failure of the practice channel is logged here; an earlier one goes to the caller, which in a
// logout is guardedTeardown.
QCoro::Task<void> tearDownRealtime(ServiceLocator* locator) {
  SyncSession::advanceGeneration();
  resetDataWindow();
  QCoro::Task<void> channels = removeSyncChannels(locator);
  co_await std::move(channels);
  dropRepositoryStreams(*locator);
  std::exception_ptr failure;
  try {
    QCoro::Task<void> practice = shell::endPracticeChannelStep(*locator);
    co_await std::move(practice);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) log(QStringLiteral("⚠️ Praxis-Kanal ließ sich nicht beenden: ") + exceptionText(failure));
  // The patient-attention values join here with that service.
}

// Leaves the sync channels alone, unlike tearDownRealtime, and drops the streams before the first
// await. A failure of the practice channel is not caught and reaches the caller.
QCoro::Task<void> resetSessionScope(ServiceLocator* locator) {
  SyncSession::advanceGeneration();
  resetDataWindow();
  dropRepositoryStreams(*locator);
  QCoro::Task<void> practice = shell::endPracticeChannelStep(*locator);
  co_await std::move(practice);
}

// ---------------------------------------------------------------------------

namespace {

void showInfoToast(ServiceLocator& locator, QWidget* context, const QString& text) {
  if (!context) return;
  if (auto toasts = logoutRegistered<ui::ToastService>(locator)) toasts->showInfo(QPointer<QWidget>(context), text);
}

}  // namespace

namespace {

QCoro::Task<void> guardedTeardown(ServiceLocator* locator) {
  std::exception_ptr failure;
  try {
    QCoro::Task<void> teardown = tearDownRealtime(locator);
    co_await std::move(teardown);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) log(QStringLiteral("⚠️ Echtzeit-Abbau fehlgeschlagen: ") + exceptionText(failure));
}

QCoro::Task<void> guardedServerSignOut(ServiceLocator* locator, SignOutScope scope) {
  std::exception_ptr failure;
  try {
    if (auto client = logoutRegistered<BackendClient>(*locator)) {
      QCoro::Task<void> signingOut = client->auth().signOut(scope);
      co_await std::move(signingOut);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) log(QStringLiteral("⚠️ Abmelden beim Server fehlgeschlagen: ") + exceptionText(failure));
}

// The login page with its toast (`doneText`); the blocker goes in every case.
QCoro::Task<void> finishAtLoginPage(ServiceLocator* locator, std::function<QCoro::Task<void>()> clearing,
                                    QString doneText = QStringLiteral("Erfolgreich ausgeloggt.")) {
  // Everything up to the toast shares one try: if clearing throws, the login page is not shown and
  // the failure toast goes to the current context instead. Failures of single clean-up steps do
  // not count, since runCleanupSteps has caught them.
  std::exception_ptr failure;
  try {
    QCoro::Task<void> running = clearing();
    co_await std::move(running);
    log(QStringLiteral("✅ Logout completed: subscriptions torn down + session + local cache cleared"));
    QWidget* page = logoutHooks().showLoginPage ? logoutHooks().showLoginPage() : nullptr;
    if (page) {
      // The page may be deleted during the wait; the QPointer then turns null and showInfoToast
      // does nothing.
      QPointer<QWidget> context(page);
      QCoro::Task<void> frame = nextFrame();
      co_await std::move(frame);
      showInfoToast(*locator, context, doneText);
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    log(QStringLiteral("❌ Logout failed: ") + exceptionText(failure));
    QWidget* context = logoutHooks().currentContext ? logoutHooks().currentContext() : nullptr;
    // An exception from the toast would skip the last line, so the blocker is lowered before it is
    // passed on.
    try {
      showInfoToast(*locator, context, QStringLiteral("Ausloggen fehlgeschlagen."));
    } catch (...) {
      hideLogoutBlocker();
      throw;
    }
  }
  hideLogoutBlocker();
}

}  // namespace

QCoro::Task<void> logout(ServiceLocator* locator, SignOutScope scope) {
  showLogoutBlocker();
  // The device is marked signed out before the server sign-out is asked for, and the service is
  // stopped only after that mark is through.
  if (auto devices = logoutRegistered<DeviceSessionService>(*locator)) {
    QCoro::Task<void> marking = devices->markSignedOut();
    co_await std::move(marking);
    devices->stop();
  }
  // The backend steps: each failure is logged, and the local clean-up runs anyway.
  QCoro::Task<void> teardown = guardedTeardown(locator);
  co_await std::move(teardown);
  QCoro::Task<void> signingOut = guardedServerSignOut(locator, scope);
  co_await std::move(signingOut);
  // This lambda is no coroutine itself: it returns the task of a free function that holds the
  // pointer in its own frame, so the lambda's captures need not outlast the call.
  QCoro::Task<void> finishing = finishAtLoginPage(locator, [locator] { return clearLocalDataOnLogout(locator); });
  co_await std::move(finishing);
}

QCoro::Task<void> logoutAfterRemoteRequest(ServiceLocator* locator, std::function<QCoro::Task<void>()> markSignedOut) {
  showLogoutBlocker();
  if (auto devices = logoutRegistered<DeviceSessionService>(*locator)) devices->stop();
  QCoro::Task<void> teardown = guardedTeardown(locator);
  co_await std::move(teardown);
  // Here the local data goes first, then the mark and the server sign-out. The lambda is a
  // coroutine that reads its captures after suspending, and a coroutine frame holds no copy of
  // them, so the lambda object must live until it ends.
  QCoro::Task<void> finishing = finishAtLoginPage(locator, ownedCoroutine([locator, markSignedOut]() -> QCoro::Task<void> {
    QCoro::Task<void> clearing = clearLocalDataOnLogout(locator);
    co_await std::move(clearing);
    std::exception_ptr failure;
    // An empty markSignedOut is passed over, and a failing one is only logged, because the
    // sign-out below must still run.
    try {
      if (markSignedOut) {
        QCoro::Task<void> marking = markSignedOut();
        co_await std::move(marking);
      }
    } catch (...) {
      failure = std::current_exception();
    }
    if (failure) log(QStringLiteral("⚠️ office_device sign_out_at failed: ") + exceptionText(failure));
    QCoro::Task<void> signingOut = guardedServerSignOut(locator, SignOutScope::Local);
    co_await std::move(signingOut);
  }), QString::fromUtf8(kRemoteSignOutDoneText));
  co_await std::move(finishing);
}

}  // namespace tolvane::access
