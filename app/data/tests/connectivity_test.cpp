// The connectivity watch and the synchronisation triggers.
#include "data/sync/ConnectivityWatch.h"

#include "core/Log.h"
#include "data/client/BackendClient.h"
#include "data/sync/DataWindow.h"

#include "core/tests/TaskWait.h"
#include "server/LocalBackendFixture.h"

#include <QCoreApplication>
#include <QCoro/QCoroTimer>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QNetworkInformation>
#include <QTcpServer>
#include <gtest/gtest.h>

#include <stdexcept>

namespace tolvane {
namespace {

using namespace std::chrono_literals;

// Pumps the event loop of the test's own thread, because timers, coroutine resumptions and queued
// signals on it run nowhere else while a test waits. Gives up after 10 s, so a condition that
// never comes true fails the test instead of hanging it.
template <class F>
bool spinConnectivity(F done) {
  QDeadlineTimer limit(10s);
  while (!done() && !limit.hasExpired()) QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
  // Asks once more, so a condition that came true in the last pass before the limit still counts.
  return done();
}
// Lets queued deliveries and zero-delay work run.
void settleConnectivity() {
  // Several passes, because work done in one pass can queue more for the next. Tests call it
  // before checking that nothing further happened; it does not wait for timers that are due later.
  for (int i = 0; i < 5; ++i) QCoreApplication::processEvents();
}

// A probe whose answer, failure and change events the test sets by hand. The service shares it by
// shared_ptr, so a test can change current or fail while the service is running.
struct FakeProbe : ConnectivityProbe {
  ConnectionKinds current{ConnectionKind::Wifi};
  bool fail = false;
  int checks = 0;
  StreamController<ConnectionKinds> events;
  QCoro::Task<ConnectionKinds> check() override {
    ++checks;
    // Thrown inside a coroutine, so the exception is kept in the task and reaches the caller when
    // it awaits the result, not when it calls check().
    if (fail) throw std::runtime_error("kein Netz");
    co_return current;
  }
  Stream<ConnectionKinds> changes() override { return events.stream(); }
};

// Records each published online state in order. The listener captures this, so an object must stay
// where it was built. seen is declared before sub: it exists before the first delivery, and the
// subscription ends before the list is destroyed.
struct States {
  explicit States(ConnectivityService& s) : sub(s.onlineListenable().listen([this](bool v) { seen << v; })) {}
  QList<bool> seen;
  Subscription sub;
};

// One real kind is enough to be online, even next to None: [none, wifi] is online, while [none]
// and the empty list are offline. The text keeps the order of the list.
TEST(ConnectivityTest, OnlineRuleAndText) {
  using K = ConnectionKind;
  struct Case {
    ConnectionKinds kinds;
    bool online;
    const char* text;
  };
  for (const Case& c : {Case{{}, false, "[]"}, Case{{K::None}, false, "[none]"}, Case{{K::None, K::Wifi}, true, "[none, wifi]"},
                        Case{{K::Ethernet}, true, "[ethernet]"}, Case{{K::Mobile, K::Vpn}, true, "[mobile, vpn]"}}) {
    EXPECT_EQ(isOnline(c.kinds), c.online) << c.text;
    EXPECT_EQ(connectionKindsText(c.kinds), QString::fromUtf8(c.text));
  }
}

// The state is unknown (nullopt) until the first check has finished, which is something other than
// offline. In the third case the probe would answer Wifi but throws, and a failing first check is
// published as offline with its own log line.
TEST(ConnectivityTest, StartPublishesTheFirstStateAndRefusesASecondStart) {
  struct Case {
    bool fail;
    ConnectionKinds kinds;
    bool online;
    const char* line;
  };
  for (const Case& c : {Case{false, {ConnectionKind::Wifi}, true, "Initial connectivity: true"},
                        Case{false, {ConnectionKind::None}, false, "Initial connectivity: false"},
                        Case{true, {ConnectionKind::Wifi}, false, "Überprüfen der Verbindung fehlgeschlagen."}}) {
    SCOPED_TRACE(c.line);
    auto probe = std::make_shared<FakeProbe>();
    probe->fail = c.fail;
    probe->current = c.kinds;
    // The poll interval of one hour keeps the periodic poll out of the test, so what is published
    // comes from start() alone.
    ConnectivityService s(probe, 1h);
    EXPECT_EQ(s.isOnline(), std::nullopt);
    // Listens before start(), so the first state cannot be missed.
    States states(s);
    LogCapture capture;
    s.start();
    ASSERT_TRUE(spinConnectivity([&] { return s.isOnline().has_value(); }));
    EXPECT_EQ(s.isOnline(), c.online);
    settleConnectivity();
    // Compared after settling: the first state is published once and not repeated.
    EXPECT_EQ(states.seen, QList<bool>{c.online});
    EXPECT_EQ(capture.lines(), QStringList{QString::fromUtf8(c.line)});
    // The second start is refused in the failing case too: a failed first check still leaves the
    // service started.
    EXPECT_THROW(s.start(), std::logic_error);
  }
}

// Drives poll() by hand, without start(). The state is set to true before States listens, so seen
// holds what the polls publish and nothing from the setup.
TEST(ConnectivityTest, PollPublishesOnlyChanges) {
  auto probe = std::make_shared<FakeProbe>();
  ConnectivityService s(probe, 1h);
  s.setOnline(true);
  States states(s);
  LogCapture capture;

  testing::await(s.poll());  // same state: nothing
  probe->current = {ConnectionKind::None};
  testing::await(s.poll());
  // A check that throws inside a poll is absorbed: the await returns normally, the state stays
  // false, and the failure shows up as a log line alone.
  probe->fail = true;
  testing::await(s.poll());
  settleConnectivity();
  EXPECT_EQ(states.seen, QList<bool>{false});
  EXPECT_EQ(s.isOnline(), false);
  EXPECT_EQ(capture.lines(), (QStringList{QStringLiteral("Connectivity poll changed state: false"),
                                          QStringLiteral("Connectivity poll failed: kein Netz")}));
}

// Repeats are judged by the list of kinds, not by the online state. The start gives true, the
// first [wifi] event gives true again, the second [wifi] is dropped and [none] gives false, so
// three values arrive from one start and three events.
TEST(ConnectivityTest, PlatformEventsAreLoggedAndPublishedOncePerChange) {
  auto probe = std::make_shared<FakeProbe>();
  ConnectivityService s(probe, 1h);
  States states(s);
  s.start();
  ASSERT_TRUE(spinConnectivity([&] { return s.isOnline().has_value(); }));
  // Opened after the first state is known, so the line written by the start is not among the
  // captured ones.
  LogCapture capture;
  probe->events.add({ConnectionKind::Wifi});  // unchanged state, new list: published
  probe->events.add({ConnectionKind::Wifi});  // repeated list: dropped
  probe->events.add({ConnectionKind::None});
  ASSERT_TRUE(spinConnectivity([&] { return states.seen.size() == 3; }));
  // The wait ends at the third value; settling gives a wrongly published fourth one the chance to
  // appear before the exact comparison.
  settleConnectivity();
  EXPECT_EQ(states.seen, (QList<bool>{true, true, false}));
  EXPECT_EQ(capture.lines(), (QStringList{QStringLiteral("Connectivity changed: [wifi] (connected: true)"),
                                          QStringLiteral("Connectivity changed: [none] (connected: false)")}));
}

// Two ways to notice a change for which the platform sent no event: the short poll interval, and
// the app coming back to the foreground.
TEST(ConnectivityTest, PeriodicPollAndResumeNoticeChanges) {
  auto probe = std::make_shared<FakeProbe>();
  ConnectivityService s(probe, 5ms);
  s.start();
  ASSERT_TRUE(spinConnectivity([&] { return s.isOnline() == true; }));
  probe->current = {ConnectionKind::None};
  ASSERT_TRUE(spinConnectivity([&] { return s.isOnline() == false; }));

  // This service is never started and has an interval of one hour, so onAppResumed() is what makes
  // it check. Setting it offline first makes the later true a real change.
  ConnectivityService slow(probe, 1h);
  slow.setOnline(false);
  probe->current = {ConnectionKind::Ethernet};
  slow.onAppResumed();
  EXPECT_TRUE(spinConnectivity([&] { return slow.isOnline() == true; }));
}

// The same kind of probe is asked twice: with a running backend behind it and with a local address
// where the connection fails.
TEST(ConnectivityTest, BackendProbeAsksTheConfiguredBackend) {
  backend::LocalBackendFixture fx;
  BackendClient reachable(BackendSettings{QUrl(fx.baseUrl()), fx.anonKey(), 30000ms});
  BackendConnectivityProbe up(&reachable, {2000ms, false});
  EXPECT_TRUE(isOnline(testing::await(up.check())));

  // A port that was free a moment ago: nobody answers.
  QTcpServer server;
  // Port 0 lets the system choose a free port.
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  // Read before close(), because a server that no longer listens reports port 0.
  const quint16 port = server.serverPort();
  server.close();
  BackendClient unreachable(
      BackendSettings{QUrl(QStringLiteral("http://127.0.0.1:%1").arg(port)), fx.anonKey(), 30000ms});
  BackendConnectivityProbe down(&unreachable, {2000ms, false});
  // The failed request becomes the answer None; it does not leave check() as an exception.
  EXPECT_EQ(testing::await(down.check()), ConnectionKinds{ConnectionKind::None});
}

// Whether Qt's network information plugins are mapped into this process
// (Qt keeps a plugin it loaded, whether or not its backend then started).
bool networkInformationPluginsMapped() {
  // Where this file does not exist or cannot be opened, the answer is false, the same as for a
  // plugin that is not loaded.
  QFile maps(QStringLiteral("/proc/self/maps"));
  if (!maps.open(QIODevice::ReadOnly)) return false;
  return maps.readAll().contains("/networkinformation/");
}

// Qt's network information backend is loaded by the probe only after its
// delay: a probe gone before then (the start's version check) loads none,
// and once loaded its change events start checks whose results are the
// probe's change events (where a backend starts on this system). What is
// loaded stays for the process: only the first test of the process to get
// here can see it unloaded.
TEST(ConnectivityTest, TheSystemNetworkIsFollowedOnlyFromTheProbesDelayOn) {
  // Both skips concern the machine or the process, not the probe: without a plugin nothing could
  // be loaded, and with one already mapped the checks for the unloaded state would say nothing.
  const QDir plugins(QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/networkinformation"));
  if (plugins.isEmpty(QDir::Files)) GTEST_SKIP() << "no network information plugin here";
  if (networkInformationPluginsMapped()) GTEST_SKIP() << "the system's network information was loaded before";
  backend::LocalBackendFixture fx;
  BackendClient client(BackendSettings{QUrl(fx.baseUrl()), fx.anonKey(), 30000ms});

  { BackendConnectivityProbe gone(&client, {2000ms, true, 0ms}); }
  // The probe above was destroyed at its closing brace, before the event loop ran. These passes
  // would fire its 0 ms delay if it were still waiting.
  settleConnectivity();
  EXPECT_FALSE(networkInformationPluginsMapped());

  BackendConnectivityProbe probe(&client, {2000ms, true, 0ms});
  // Even a delay of 0 ms needs the event loop, so the constructor alone has not loaded anything
  // yet.
  EXPECT_FALSE(networkInformationPluginsMapped());
  QList<ConnectionKinds> changes;
  // sub is declared after changes, so the listener is gone before the list it writes to.
  Subscription sub = probe.changes().listen([&](const ConnectionKinds& kinds) { changes << kinds; });
  ASSERT_TRUE(spinConnectivity([] { return networkInformationPluginsMapped(); }));
  settleConnectivity();
  // Loading the backend is no change by itself; an event has to follow before the probe publishes
  // something.
  EXPECT_TRUE(changes.isEmpty());

  QNetworkInformation* info = QNetworkInformation::instance();
  if (!info) return;  // no backend starts here (no network manager on the system bus)
  // Raises the system's signal by hand with its present value, since a test cannot switch the
  // machine's network. The probe takes the signal as a reason to ask the backend again, and the
  // fixture is there to answer, so the first result is online.
  Q_EMIT info->reachabilityChanged(info->reachability());
  ASSERT_TRUE(spinConnectivity([&] { return !changes.isEmpty(); }));
  EXPECT_TRUE(isOnline(changes.first()));
}

// ---------------------------------------------------------------------------

struct ConnectivityClock {
  // Stands still until a test moves it, so durations come out exact. fn() hands out a callable
  // that points at this object: the clock must outlive whatever was given it and must not be
  // moved.
  DateTime now = DateTime::utc(2026, 2, 1, 12);
  std::function<DateTime()> fn() {
    return [this] { return now; };
  }
};

// The limit itself belongs to the rebuild: 4 min 59 s still gives check, 5 min gives forceRestart.
// Locking never asks for an action, and neither does an unlock without a lock before it.
TEST(UnlockTrackerTest, LockDurationDecidesBetweenCheckAndRebuild) {
  struct Case {
    std::chrono::milliseconds locked;
    LockResumeAction action;
  };
  for (const Case& c : {Case{0ms, LockResumeAction::check}, Case{4min + 59s, LockResumeAction::check},
                        Case{5min, LockResumeAction::forceRestart}, Case{2h, LockResumeAction::forceRestart}}) {
    ConnectivityClock clock;
    UnlockTracker t(UnlockTracker::kThreshold, clock.fn());
    EXPECT_EQ(t.update(false), LockResumeAction::none);  // unlocked after unlocked
    EXPECT_EQ(t.update(true), LockResumeAction::none);
    clock.now = clock.now.addMilliseconds(30000);
    EXPECT_EQ(t.update(true), LockResumeAction::none);  // keeps the first locked-since time
    // Takes off the 30 s already passed, so the total since the first lock is c.locked: for 5 min
    // it adds 4 min 30 s. For 0 ms it turns the clock back 30 s to the moment of locking.
    clock.now = clock.now.addMilliseconds(c.locked.count() - 30000);
    EXPECT_EQ(t.update(false), c.action);
    EXPECT_EQ(t.lastLockDuration(), c.locked);
    // Unlocking clears the start of the lock, which is why the next update(false) gives none
    // instead of repeating the action. The last duration stays readable.
    EXPECT_EQ(t.lockedSince(), std::nullopt);
    EXPECT_EQ(t.update(false), LockResumeAction::none);
  }
}

// The delay is what is left of the 60 s since the last run, but at least 3 s. A run 20 s ago
// leaves 40 s; one 58 s ago leaves 2 s, raised to 3 s; one 600 s ago, or none at all, gives 3 s;
// one just now gives the full 60 s.
TEST(ReconnectCoalescerTest, DelayRule) {
  const DateTime now = DateTime::utc(2026, 2, 1, 12);
  struct Case {
    std::optional<DateTime> lastRun;
    std::chrono::milliseconds delay;
  };
  for (const Case& c : {Case{std::nullopt, 3s}, Case{now.addSeconds(-20), 40s}, Case{now.addSeconds(-58), 3s},
                        Case{now.addSeconds(-600), 3s}, Case{now, 60s}}) {
    EXPECT_EQ(ReconnectCoalescer::delayFor(c.lastRun, now, 3s, 60s), c.delay);
  }
}

TEST(ReconnectCoalescerTest, ABurstGivesOneRunAndLaterTriggersWaitForTheInterval) {
  ConnectivityClock clock;
  int runs = 0;
  bool release = true;
  // The run and the clock are used by reference, so clock, runs and release are declared before
  // the coalescer and outlive it.
  ReconnectCoalescer c(
      [&]() -> QCoro::Task<void> {
        ++runs;
        while (!release) co_await QCoro::sleepFor(1ms);
      },
      1ms, 60s, clock.fn());
  // No event loop pass lies between the triggers, so the 1 ms timer cannot fire until all ten are
  // in and they share one scheduled run.
  for (int i = 0; i < 10; ++i) c.trigger();
  EXPECT_EQ(c.scheduledDelay(), 1ms);
  ASSERT_TRUE(spinConnectivity([&] { return runs == 1 && !c.isRunning(); }));
  EXPECT_FALSE(c.isScheduled());
  EXPECT_EQ(runs, 1);
  // The test clock has not moved, so the time noted for the run equals now. The next delay is
  // counted from it: 60 s minus 20 s gives 40 s.
  EXPECT_EQ(c.lastRunAt(), clock.now);

  // 20 s after that run: waits until 60 s after it.
  clock.now = clock.now.addSeconds(20);
  c.trigger();
  EXPECT_EQ(c.scheduledDelay(), 40s);
  c.cancel();
  EXPECT_FALSE(c.isScheduled());
}

// While a run is going on, triggers are only remembered. The two made here collapse into a single
// follow-up run, which is why runs stops at 2.
TEST(ReconnectCoalescerTest, ATriggerDuringARunIsServedAfterIt) {
  ConnectivityClock clock;
  int runs = 0;
  bool release = false;
  ReconnectCoalescer c(
      [&]() -> QCoro::Task<void> {
        ++runs;
        while (!release) co_await QCoro::sleepFor(1ms);
        // Each run of this test ends in an exception once released, which shows that a failure
        // neither leaves the coalescer running nor loses the remembered trigger.
        throw std::runtime_error("Zeitüberschreitung");
      },
      1ms, 1ms, clock.fn());
  LogCapture capture;
  c.trigger();
  ASSERT_TRUE(spinConnectivity([&] { return c.isRunning(); }));
  c.trigger();
  c.trigger();
  EXPECT_TRUE(c.isPending());
  // Pending and scheduled are different states: the timer for the follow-up is set when the
  // present run has ended.
  EXPECT_FALSE(c.isScheduled());
  release = true;
  ASSERT_TRUE(spinConnectivity([&] { return runs == 2 && !c.isRunning(); }));
  EXPECT_FALSE(c.isPending());
  EXPECT_FALSE(c.isScheduled());
  // Twice, once for the first run and once for the follow-up.
  EXPECT_EQ(capture.lines().count(QStringLiteral("⚠️ Nachladen nach Realtime-Abriss fehlgeschlagen: Zeitüberschreitung")), 2);

  // Cancelling during a run drops the pending trigger.
  release = false;
  c.trigger();
  ASSERT_TRUE(spinConnectivity([&] { return c.isRunning(); }));
  c.trigger();
  c.cancel();
  release = true;
  ASSERT_TRUE(spinConnectivity([&] { return !c.isRunning(); }));
  // The third run is the one that was going on when cancel() came. It is allowed to finish, and no
  // fourth follows.
  EXPECT_EQ(runs, 3);
  EXPECT_FALSE(c.isScheduled());
}

// ---------------------------------------------------------------------------

struct FakeSync : SyncTrigger {
  // Stands in for the real synchronisation: the flags passed in are recorded as lists, so tests
  // can check the number, order and kind of calls at once.
  bool session = true;
  QList<bool> realtimeStarts;  // force flags
  int realtimeStops = 0;
  QList<bool> loads;  // silent flags
  int waits = 0;
  // Keeps loads unfinished until a test clears it, to look at what happens while one is running.
  bool holdLoads = false;
  bool failLoads = false;
  std::optional<DateTime> lastStart;

  bool hasBackendSession() const override { return session; }
  void startRealtime(bool force) override { realtimeStarts << force; }
  void stopRealtime() override { ++realtimeStops; }
  QCoro::Task<void> initialLoad(bool silent) override {
    // Noted before the first suspension, so a load that is still held already counts as started.
    loads << silent;
    while (holdLoads) co_await QCoro::sleepFor(1ms);
    // Read after the hold, so a test can decide while the load is running that it shall fail.
    if (failLoads) throw std::runtime_error("Server antwortet nicht");
  }
  QCoro::Task<void> waitForRunningLoad() override {
    ++waits;
    co_return;
  }
  std::optional<DateTime> lastLoadStartedAt() const override { return lastStart; }
};

class SyncTriggersTest : public ::testing::Test {
 protected:
  // triggers is given sync, connectivity, imports and the clock, so it is declared last: built
  // after them and destroyed before them. Moving it up would hand it members that do not exist
  // yet. The import monitor gets a null argument; tests set its mark through setRunningSince().
  SyncTriggersTest()
      : probe(std::make_shared<FakeProbe>()),
        connectivity(probe, 1h),
        imports(nullptr),
        triggers(sync, connectivity, &imports, {15min, 5min, 1ms, 60s, clock.fn()}) {}

  ConnectivityClock clock;
  FakeSync sync;
  std::shared_ptr<FakeProbe> probe;
  ConnectivityService connectivity;
  DataImportMonitor imports;
  SyncTriggers triggers;
};

// A resync needs the step from offline to online. The events None, Ethernet, Wifi contain one such
// step, so they give one load that is not silent and one forced realtime start; changing from
// Ethernet to Wifi gives nothing.
TEST_F(SyncTriggersTest, OnlyOfflineToOnlineResyncs) {
  LogCapture capture;
  triggers.startLifecycle();
  // Were the second call to listen again, the load and the log line about the restored connection
  // would come twice.
  triggers.startLifecycle();  // once
  ASSERT_TRUE(spinConnectivity([&] { return connectivity.isOnline() == true; }));
  settleConnectivity();
  EXPECT_TRUE(sync.loads.isEmpty());  // the first state does nothing

  probe->events.add({ConnectionKind::None});
  probe->events.add({ConnectionKind::Ethernet});
  probe->events.add({ConnectionKind::Wifi});  // online after online
  ASSERT_TRUE(spinConnectivity([&] { return sync.loads.size() == 1; }));
  settleConnectivity();
  EXPECT_EQ(sync.loads, QList<bool>{false});
  EXPECT_EQ(sync.realtimeStarts, QList<bool>{true});
  EXPECT_EQ(capture.lines().count(QStringLiteral("🌐 Connectivity restored — running delta sync + restarting subscriptions.")), 1);

  // Signed out: only the line about the missing session.
  sync.session = false;
  capture.clear();
  // Called directly, without the probe. The false is needed first, because the last known state is
  // online and a true alone would be no step. The line about the restored connection comes before
  // the session is looked at, so it is written for a signed-out user too.
  triggers.onConnectivity(false);
  triggers.onConnectivity(true);
  settleConnectivity();
  EXPECT_EQ(sync.loads.size(), 1);
  EXPECT_EQ(capture.lines(),
            (QStringList{QStringLiteral("🌐 Connectivity restored — running delta sync + restarting subscriptions."),
                         QStringLiteral("🌐 Connectivity restored, but no active session — skipping resync.")}));

  // A failing load is logged and absorbed.
  sync.session = true;
  sync.failLoads = true;
  capture.clear();
  // Awaiting would rethrow an exception that got out, so returning here already shows that it was
  // absorbed.
  testing::await(triggers.resyncAfterReconnect());
  EXPECT_TRUE(capture.contains(QStringLiteral("⚠️ Delta resync after reconnect failed: Server antwortet nicht")));
}

// Two independent decisions: a lock of 5 min or more forces the rebuild of the channels, and a
// last load 15 min old or more brings a new one. After 4 min 59 s with a load 15 min old, the
// channels are merely checked but the data is loaded.
TEST_F(SyncTriggersTest, UnlockChecksOrRebuildsAndLoadsOnlyWhenTheLastLoadIsOld) {
  struct Case {
    std::chrono::milliseconds locked;
    std::chrono::milliseconds sinceLastLoad;
    const char* line;
    bool forced;
    bool loads;
  };
  const Case cases[] = {
      {4min + 59s, 1min, "🔓 Entsperrt — Realtime-Kanaele werden geprueft.", false, false},
      {4min + 59s, 15min, "🔓 Entsperrt — Realtime-Kanaele werden geprueft.", false, true},
      {5min, 1min, "🔓 Entsperrt nach 5 min — alle Realtime-Kanaele werden neu aufgebaut.", true, false},
      {73min, 20min, "🔓 Entsperrt nach 73 min — alle Realtime-Kanaele werden neu aufgebaut.", true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.line);
    sync.realtimeStarts.clear();
    sync.loads.clear();
    triggers.onAccessChanged(true);
    clock.now = clock.now.addMilliseconds(c.locked.count());
    // Set after the clock was moved, so it is the age of the last load at the moment of unlocking,
    // whatever the length of the lock.
    sync.lastStart = clock.now.addMilliseconds(-c.sinceLastLoad.count());
    LogCapture capture;
    triggers.onAccessChanged(false);
    settleConnectivity();
    // A resync still running here would keep the next case from loading, so the loop must stop.
    ASSERT_FALSE(triggers.resyncInProgress());
    EXPECT_EQ(capture.lines().value(0), QString::fromUtf8(c.line));
    EXPECT_EQ(sync.realtimeStarts, QList<bool>{c.forced});
    // (sizes: comparing two empty QList<bool> trips UBSan inside Qt 6.4)
    EXPECT_EQ(sync.loads.size(), c.loads ? 1 : 0);
    if (c.loads) {
      // The load after unlocking is not a silent one.
      EXPECT_FALSE(sync.loads.first());
    }
    EXPECT_FALSE(triggers.wasInBackground());
  }
}

// Hidden and Paused count as having been in the background and force the rebuild on return; after
// Inactive or Detached the channels are just checked. The return must use the flag up: Inactive
// follows Paused in this list and would otherwise be forced as well.
TEST_F(SyncTriggersTest, LifecycleDecidesBetweenRebuildAndCheck) {
  struct Case {
    AppLifecycle before;
    bool forced;
  };
  sync.lastStart = clock.now;  // recent: no load
  for (const Case& c : {Case{AppLifecycle::Hidden, true}, Case{AppLifecycle::Paused, true},
                        Case{AppLifecycle::Inactive, false}, Case{AppLifecycle::Detached, false}}) {
    sync.realtimeStarts.clear();
    triggers.onAppLifecycleChanged(c.before);
    triggers.onAppLifecycleChanged(AppLifecycle::Resumed);
    settleConnectivity();
    EXPECT_EQ(sync.realtimeStarts, QList<bool>{c.forced});
  }
  EXPECT_TRUE(sync.loads.isEmpty());
  EXPECT_EQ(appLifecycleFromQt(Qt::ApplicationHidden), AppLifecycle::Hidden);
  EXPECT_EQ(appLifecycleFromQt(Qt::ApplicationActive), AppLifecycle::Resumed);

  // Signed out: the flag is still consumed, nothing is started.
  sync.session = false;
  sync.realtimeStarts.clear();
  triggers.onAppLifecycleChanged(AppLifecycle::Hidden);
  LogCapture capture;
  // Awaited directly instead of going through the lifecycle change, so it is finished when the
  // checks run. Were the flag kept, a resume after the next sign-in would force a rebuild for a
  // stay in the background long past.
  testing::await(triggers.onResume());
  EXPECT_FALSE(triggers.wasInBackground());
  EXPECT_TRUE(sync.realtimeStarts.isEmpty());
  EXPECT_EQ(capture.lines(), QStringList{QStringLiteral("🔄 No active session - skipping resubscribe on resume.")});
}

// The guard covers the load, not the channels: a second resume during a held load starts no second
// load but still calls startRealtime(). No last load time is set, so a load is due from the start.
TEST_F(SyncTriggersTest, OneResumeResyncAtATime) {
  sync.holdLoads = true;
  LogCapture capture;
  triggers.onAppLifecycleChanged(AppLifecycle::Resumed);
  ASSERT_TRUE(spinConnectivity([&] { return triggers.resyncInProgress(); }));
  triggers.onAppLifecycleChanged(AppLifecycle::Resumed);
  settleConnectivity();
  EXPECT_EQ(sync.loads.size(), 1);
  EXPECT_EQ(sync.realtimeStarts.size(), 2);  // the channels are still checked

  // Both flags change before the event loop runs again, so the held load wakes up straight into
  // the failure.
  sync.failLoads = true;
  sync.holdLoads = false;
  // The mark must also be cleared when the load throws, or no later resume could load again.
  ASSERT_TRUE(spinConnectivity([&] { return !triggers.resyncInProgress(); }));
  EXPECT_TRUE(capture.contains(QStringLiteral("🔄 Resyncing base data from remote after resume...")));
  EXPECT_TRUE(capture.contains(QStringLiteral("Resync failed: Server antwortet nicht")));
  EXPECT_FALSE(capture.contains(QStringLiteral("✅ Resync completed.")));
}

// The hook goes through the coalescer, so ten calls in a row end in one run. That run first waits
// for a load already going on, once, and then does one silent load, unlike the loads after a
// resume or a restored connection.
TEST_F(SyncTriggersTest, TenReconnectsGiveOneSilentLoad) {
  auto hook = triggers.realtimeReconnectHook();
  LogCapture capture;
  for (int i = 0; i < 10; ++i) hook();
  ASSERT_TRUE(spinConnectivity([&] { return sync.loads.size() == 1 && !triggers.reconnectCoalescer().isRunning(); }));
  EXPECT_FALSE(triggers.reconnectCoalescer().isScheduled());
  EXPECT_EQ(sync.loads, QList<bool>{true});
  EXPECT_EQ(sync.waits, 1);
  EXPECT_EQ(capture.lines(), QStringList{QStringLiteral("🔄 Realtime-Kanal wieder verbunden — Delta-Sync fuer die Luecke.")});
}

TEST_F(SyncTriggersTest, AnImportPausesAndItsEndReloads) {
  LogCapture capture;
  // Leaves a reconnect run scheduled. No event loop pass follows before the import starts, so the
  // import's start has to cancel it.
  triggers.realtimeReconnectHook()();
  // Takes effect within the call: the stop and the cancelled run are checked without letting the
  // event loop run.
  imports.setRunningSince(clock.now);  // the import starts
  EXPECT_EQ(sync.realtimeStops, 1);
  EXPECT_FALSE(triggers.reconnectCoalescer().isScheduled());
  EXPECT_TRUE(capture.contains(QStringLiteral("⏸️ Datenimport laeuft — Realtime pausiert, kein Abgleich.")));

  // Renewing the mark changes nothing; a reconnect during the import does not load.
  imports.setRunningSince(clock.now.addSeconds(5));
  EXPECT_EQ(sync.realtimeStops, 1);
  // Goes past the coalescer to the run itself, which has to look for a running import on its own.
  testing::await(triggers.onRealtimeReconnected());
  EXPECT_TRUE(sync.loads.isEmpty());

  // The end of the import makes good what was held back: a forced realtime start and a load that
  // is not silent.
  imports.setRunningSince(std::nullopt);  // the import ends
  settleConnectivity();
  EXPECT_EQ(sync.realtimeStarts, QList<bool>{true});
  EXPECT_EQ(sync.loads, QList<bool>{false});
  EXPECT_TRUE(capture.contains(QStringLiteral("▶️ Datenimport beendet — Daten werden neu geladen.")));

  // Signed out, a reconnect does not load either.
  sync.session = false;
  testing::await(triggers.onRealtimeReconnected());
  // Still the one load from the end of the import.
  EXPECT_EQ(sync.loads.size(), 1);
}

}  // namespace
}  // namespace tolvane
