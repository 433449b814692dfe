// The data-window watcher and its switch on a real locator with the local
// backend: the prompt waits for a running load and comes once per value, the
// switch runs once, a reverted value is not applied; and the start-up of the
// synchronisation's watchers in the registration table.

#include "access/AccessSessionService.h"
#include "access/session/DataWindowSwitch.h"
#include "access/session/SessionHandling.h"
#include "access/session/SessionRegistration.h"

#include "../../data/tests/RepositoryFixture.h"
#include "core/Log.h"
#include "data/client/RealtimeClient.h"
#include "data/repositories/DataWindowState.h"
#include "data/sync/ConnectivityWatch.h"
#include "data/sync/DataWindow.h"
#include "data/sync/SyncManager.h"
#include "shell/ServiceRegistration.h"
#include "ui/feedback/Toast.h"

#include <QWidget>

namespace tolvane::access {
namespace {

using tolvane::testing::await;
using tolvane::testing::runUntil;

class PromptToasts : public ui::ToastService {
 public:
  void showInfo(QPointer<QWidget>, const QString&, std::optional<QColor>) override {}
  void showWarning(QPointer<QWidget>, const QString&) override {}
  void showError(QPointer<QWidget>, const QString&, std::exception_ptr) override {}
  void showPermissionDenied(QPointer<QWidget>, const QString&) override {}
  void showInfoWithAction(QPointer<QWidget>, const QString& text, const QString& label, std::function<void()> onAction,
                          std::optional<QString>, std::function<void()>) override {
    texts << text;
    labels << label;
    actions.push_back(std::move(onAction));
  }
  QStringList texts, labels;
  std::vector<std::function<void()>> actions;
};

Office officeWithWindow(std::optional<qint64> years) {
  Office office;
  office.id = 1;
  office.appointmentWindowYears = years;
  return office;
}

class DataWindowSwitchTest : public tolvane::testing::RepositoryTest {
 protected:
  void SetUp() override {
    setDataWindowYears(2);
    wire();
    locator.registerSingleton<db::AppDatabase>(std::shared_ptr<db::AppDatabase>(database.get(), [](auto*) {}));
    toasts = std::make_shared<PromptToasts>();
    locator.registerSingleton<ui::ToastService>(toasts);
    host = std::make_unique<QWidget>();
    sessionHooks().currentContext = [this] { return host.get(); };
    watcher = std::make_unique<DataScopeWatcher>(locator);
    watcher->setRestart([this] { ++restarts; });
  }
  void TearDown() override {
    watcher.reset();
    sessionHooks() = SessionHooks{};
    if (manager) await(manager->waitForRunningLoad());
    await(client.realtime().removeAllChannels());
    fx.clearFaults();
    setDataWindowYears(2);
  }
  void tap(size_t index = 0) {
    ASSERT_LT(index, toasts->actions.size());
    toasts->actions[index]();
  }

  // Signed in, with the session area installed over a real connectivity
  // service and synchronisation.
  void startSessionArea() {
    signIn();
    shell::installArea(sessionArea());
    auto probe = std::make_shared<BackendConnectivityProbe>(
        &client, BackendConnectivityProbe::Options{std::chrono::milliseconds(2000), false});
    locator.registerSingleton<ConnectivityService>(std::make_shared<ConnectivityService>(probe));
    manager = std::make_shared<SyncManager>(locator);
    locator.registerSingleton<SyncManager>(manager);
  }

  // The session area with an access service of its own and the sync
  // triggers as the registration makes them, once they know the connection.
  std::shared_ptr<AccessSessionService> startTriggersBesideAccess(LogCapture& logs) {
    startSessionArea();
    auto access = std::make_shared<AccessSessionService>(AccessSessionService::Sources{});
    locator.registerSingleton<AccessSessionService>(access);
    for (const shell::RegistrationStep& s : shell::registrationSteps())
      if (s.type == QString::fromStdString(ServiceLocator::typeName(typeid(SyncTriggers)))) s.registerIn(locator, {});
    EXPECT_TRUE(runUntil([&] { return logs.contains(QStringLiteral("Initial connectivity: ")); }));
    return access;
  }

  std::shared_ptr<PromptToasts> toasts;
  std::shared_ptr<SyncManager> manager;
  std::unique_ptr<QWidget> host;
  std::unique_ptr<DataScopeWatcher> watcher;
  int restarts = 0;
};

TEST_F(DataWindowSwitchTest, SettingsGiveTheirWindow) {
  EXPECT_EQ(dataWindowOfSetting(std::nullopt), 2);
  EXPECT_EQ(dataWindowOfSetting(5), 5);
  EXPECT_EQ(dataWindowOfSetting(0), std::nullopt);
  EXPECT_EQ(dataWindowOfSetting(-1), std::nullopt);
}

TEST_F(DataWindowSwitchTest, AChangeDuringAnInitialLoadIsPromptedOnlyAfterItAndOnce) {
  signIn();
  manager = std::make_shared<SyncManager>(locator);
  locator.registerSingleton<SyncManager>(manager);
  // The practice's rows answer slowly: the load is still running at the change.
  fx.addFault({QStringLiteral("^/rest/v1/patient"), QStringLiteral("GET"), 400, 0, false, -1});
  auto loading = manager->initialLoad(true);
  ASSERT_TRUE(manager->isLoadRunning());

  watcher->onOffices({officeWithWindow(5)});
  EXPECT_TRUE(watcher->hasPending());
  EXPECT_EQ(watcher->pendingYears(), 5);
  tolvane::testing::drainEvents();
  EXPECT_TRUE(toasts->texts.isEmpty());

  ASSERT_TRUE(runUntil([&] { return loading.isReady(); }));
  ASSERT_TRUE(runUntil([&] { return !toasts->texts.isEmpty(); }));
  EXPECT_EQ(toasts->texts, QStringList{kDataWindowChangedText});
  EXPECT_EQ(toasts->labels, QStringList{kDataWindowReloadLabel});

  // The same value again (another office change) prompts no more.
  watcher->onOffices({officeWithWindow(5)});
  tolvane::testing::drainEvents();
  EXPECT_EQ(toasts->texts.size(), 1);
}

TEST_F(DataWindowSwitchTest, TwoQuickTapsSwitchOnce) {
  watcher->onOffices({officeWithWindow(5)});
  ASSERT_TRUE(runUntil([&] { return toasts->actions.size() == 1; }));
  LogCapture logs;
  tap();
  tap();
  ASSERT_TRUE(runUntil([&] { return !watcher->switchRunning(); }));
  tolvane::testing::drainEvents();
  EXPECT_EQ(restarts, 1);
  EXPECT_EQ(dataWindowYears(), 5);
  EXPECT_EQ(logs.lines().count(QStringLiteral("🪟 DataWindow: Wechsel auf 5 Jahre — Anwendung wird neu geladen.")), 1);
  EXPECT_FALSE(watcher->hasPending());
  EXPECT_FALSE(watcher->hasPrompted());
}

TEST_F(DataWindowSwitchTest, AValueRevertedBeforeTheTapIsNotApplied) {
  watcher->onOffices({officeWithWindow(5)});
  ASSERT_TRUE(runUntil([&] { return toasts->actions.size() == 1; }));
  watcher->onOffices({officeWithWindow(std::nullopt)});  // back to the default 2
  EXPECT_FALSE(watcher->hasPending());
  tap();
  tolvane::testing::drainEvents();
  EXPECT_EQ(restarts, 0);
  EXPECT_EQ(dataWindowYears(), 2);
}

TEST_F(DataWindowSwitchTest, ZeroMeansNoWindowAndIsLoggedAsOff) {
  watcher->onOffices({officeWithWindow(0)});
  ASSERT_TRUE(runUntil([&] { return toasts->actions.size() == 1; }));
  LogCapture logs;
  tap();
  ASSERT_TRUE(runUntil([&] { return restarts == 1; }));
  EXPECT_TRUE(logs.contains(QStringLiteral("🪟 DataWindow: Wechsel auf aus — Anwendung wird neu geladen.")));
  EXPECT_EQ(dataWindowYears(), std::nullopt);
  EXPECT_EQ(dataWindowStart(), std::nullopt);
}

TEST_F(DataWindowSwitchTest, WithoutARootNavigatorTheNextChangePromptsAgain) {
  sessionHooks().currentContext = [] { return nullptr; };
  watcher->onOffices({officeWithWindow(5)});
  ASSERT_TRUE(runUntil([&] { return !watcher->hasPrompted(); }));
  EXPECT_TRUE(watcher->hasPending());
  EXPECT_TRUE(toasts->texts.isEmpty());

  sessionHooks().currentContext = [this] { return host.get(); };
  watcher->onOffices({officeWithWindow(5)});
  ASSERT_TRUE(runUntil([&] { return toasts->texts.size() == 1; }));
}

TEST_F(DataWindowSwitchTest, TheWatcherFollowsTheLocalPracticeRows) {
  watcher->start();
  ASSERT_TRUE(watcher->isWatching());
  locator.get<db::OfficeDao>()->insertOrReplace(officeWithWindow(3));
  ASSERT_TRUE(runUntil([&] { return watcher->hasPending(); }));
  EXPECT_EQ(watcher->pendingYears(), 3);
  watcher->stop();
  EXPECT_FALSE(watcher->isWatching());
}

TEST_F(DataWindowSwitchTest, TheRegistrationStartsTheSynchronisationWatchersAndTheDataWindowWatcher) {
  startSessionArea();
  LogCapture logs;
  QList<int> steps;
  for (const shell::RegistrationStep& s : shell::registrationSteps()) {
    if (s.type == QString::fromStdString(ServiceLocator::typeName(typeid(SyncTriggers))) ||
        s.type == QString::fromStdString(ServiceLocator::typeName(typeid(DataScopeWatcher)))) {
      steps << s.step;
      s.registerIn(locator, {});
    }
  }
  EXPECT_EQ(steps, (QList<int>{80, 82}));
  EXPECT_TRUE(logs.contains(QStringLiteral("--- Service Initialization Started ---")));
  // Signed in: the registration opened the tables' channels.
  EXPECT_TRUE(logs.contains(QStringLiteral("✅ All services initialized and subscribed successfully!")));
  EXPECT_TRUE(locator.get<ConnectivityService>()->isStarted());
  ASSERT_TRUE(runUntil([&] { return logs.contains(QStringLiteral("Initial connectivity: ")); }));
  EXPECT_TRUE(locator.get<DataScopeWatcher>()->isWatching());

  // Three breaks within a minute: one reload, 3 s after the first.
  auto& reloader = locator.get<SyncTriggers>()->reconnectCoalescer();
  for (int i = 0; i < 3; ++i) locator.get<SyncTriggers>()->realtimeReconnectHook()();
  EXPECT_EQ(reloader.scheduledDelay(), std::chrono::milliseconds(3000));
  reloader.cancel();
  locator.reset();
}

// What tells the triggers that the device came back goes through the
// registration: a minimised and restored window rebuilds the channels, the
// end of a PIN lock examines them.
TEST_F(DataWindowSwitchTest, TheRegistrationTellsTheTriggersOfAMinimisedWindowAndTheEndOfALock) {
  LogCapture logs;
  auto access = startTriggersBesideAccess(logs);
  auto triggers = locator.get<SyncTriggers>();

  QWidget window;
  window.show();
  window.setWindowState(Qt::WindowMinimized);
  EXPECT_TRUE(triggers->wasInBackground());
  window.setWindowState(Qt::WindowNoState);
  EXPECT_FALSE(triggers->wasInBackground());
  EXPECT_TRUE(runUntil([&] { return logs.contains(QStringLiteral("🔄 App resumed - force-restarting all realtime subscriptions.")); }));

  ActiveAccess locked = access->current();
  locked.locked = true;
  access->publish(locked);
  ActiveAccess open = locked;
  open.locked = false;
  access->publish(open);
  EXPECT_TRUE(runUntil([&] { return logs.contains(QStringLiteral("🔓 Entsperrt — Realtime-Kanaele werden geprueft.")); }));
  if (manager) await(manager->waitForRunningLoad());
  locator.reset();
}

// The start holds the access locked until the account's profile row is
// known; that hold is no lock of the device, so its end neither examines the
// channels nor begins a resync (the load waits for the calendar's first
// view). A PIN lock that follows it ends as a lock does.
TEST_F(DataWindowSwitchTest, TheStartsHoldForTheProfileIsNoLockOfTheDevice) {
  LogCapture logs;
  auto access = startTriggersBesideAccess(logs);
  const QString unlocked = QStringLiteral("🔓 Entsperrt — Realtime-Kanaele werden geprueft.");

  struct Step {
    bool locked;
    bool profilePending;
    bool examines;  // the channels examined on this value
  };
  // The start as the access service publishes it: held for the profile, then
  // the profile's answer (open, or locked by its PIN), then the PIN's end.
  const Step steps[] = {
      {true, true, false}, {false, false, false}, {true, true, false}, {true, false, false}, {false, false, true}};
  for (const Step& step : steps) {
    const qsizetype before = logs.lines().count(unlocked);
    ActiveAccess next = access->current();
    next.locked = step.locked;
    next.profilePending = step.profilePending;
    access->publish(next);
    tolvane::testing::drainEvents();
    EXPECT_EQ(logs.lines().count(unlocked) - before, step.examines ? 1 : 0)
        << "locked " << step.locked << ", pending " << step.profilePending;
    if (!step.examines) EXPECT_FALSE(manager->lastLoadStartedAt().has_value());
  }
  if (manager) await(manager->waitForRunningLoad());
  locator.reset();
}

}  // namespace
}  // namespace tolvane::access
