/*
 * Turns network, window, lock and import events into calls on the synchronisation. The probe asks
 * the backend over HTTP, the service publishes the answers as online or offline, and
 * `SyncTriggers` meets a change from offline to online with a realtime restart and a load.
 * Unlocking and returning to the foreground share `onResume()`, while channel reconnects pass
 * through the coalescer first. An object may be gone when its coroutine continues, so after a wait
 * the code checks a `QPointer` or touches no member.
 */
#include "data/sync/ConnectivityWatch.h"

#include "core/Launch.h"
#include "core/Log.h"
#include "core/OwnedCoroutine.h"
#include "data/client/BackendClient.h"
#include "data/client/BackendErrors.h"
#include "data/sync/DataWindow.h"

#include <QNetworkInformation>

#include <stdexcept>
#include <utility>

namespace tolvane {

namespace {

QString kindName(ConnectionKind kind) {
  switch (kind) {
    case ConnectionKind::None: return QStringLiteral("none");
    case ConnectionKind::Ethernet: return QStringLiteral("ethernet");
    case ConnectionKind::Wifi: return QStringLiteral("wifi");
    case ConnectionKind::Mobile: return QStringLiteral("mobile");
    case ConnectionKind::Bluetooth: return QStringLiteral("bluetooth");
    case ConnectionKind::Vpn: return QStringLiteral("vpn");
    case ConnectionKind::Other: return QStringLiteral("other");
  }
  return QStringLiteral("other");
}

// Gives Other, not None, when the system tells nothing: the caller has already had an answer from
// the backend, and None would turn that into offline.
ConnectionKind systemMedium() {
  auto* info = QNetworkInformation::instance();
  if (!info) return ConnectionKind::Other;
  switch (info->transportMedium()) {
    case QNetworkInformation::TransportMedium::Ethernet: return ConnectionKind::Ethernet;
    case QNetworkInformation::TransportMedium::WiFi: return ConnectionKind::Wifi;
    case QNetworkInformation::TransportMedium::Cellular: return ConnectionKind::Mobile;
    case QNetworkInformation::TransportMedium::Bluetooth: return ConnectionKind::Bluetooth;
    default: return ConnectionKind::Other;
  }
}

}  // namespace

// An empty list is offline; [none, wifi] is online.
bool isOnline(const ConnectionKinds& kinds) {
  for (ConnectionKind k : kinds)
    if (k != ConnectionKind::None) return true;
  return false;
}

QString connectionKindsText(const ConnectionKinds& kinds) {
  QStringList names;
  for (ConnectionKind k : kinds) names << kindName(k);
  return QLatin1Char('[') + names.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// ---------------------------------------------------------------------------

BackendConnectivityProbe::BackendConnectivityProbe(BackendClient* client, QObject* parent)
    : BackendConnectivityProbe(client, Options{}, parent) {}

BackendConnectivityProbe::BackendConnectivityProbe(BackendClient* client, Options options, QObject* parent)
    : QObject(parent), client_(client), options_(options) {
  if (!options_.followSystemNetwork) return;
  // A probe gone before then (the start's version check makes one for a
  // single check) loads nothing.
  QTimer::singleShot(options_.followAfter, this, [this] { followSystemNetwork(); });
}

void BackendConnectivityProbe::followSystemNetwork() {
  // The instance is one per process and may exist already. Loading can fail, hence the second look
  // below; without an instance no change events come and the polls alone tell the state.
  if (!QNetworkInformation::instance()) QNetworkInformation::loadDefaultBackend();
  if (auto* info = QNetworkInformation::instance()) {
    // What the system reports is not used as the state, it only prompts a check: the question is
    // whether the backend answers, which a local network without internet can still give.
    connect(info, &QNetworkInformation::reachabilityChanged, this, [this] { launch(checkAndPublish(), this); });
    connect(info, &QNetworkInformation::transportMediumChanged, this, [this] { launch(checkAndPublish(), this); });
  }
}

BackendConnectivityProbe::~BackendConnectivityProbe() = default;

QCoro::Task<ConnectionKinds> BackendConnectivityProbe::check() {
  // Not the same as [none]: `checkInitial()` turns this exception into offline, while `poll()`
  // logs it and keeps the last state.
  if (!client_) throw std::runtime_error("no backend client");
  HttpRequest request;
  request.url = client_->serviceUrl(QStringLiteral("/auth/v1/health"));
  request.headers = client_->standardHeaders(client_->settings().publicKey);
  request.timeout = options_.timeout;
  try {
    QNetworkAccessManager* network = client_->network();
    QCoro::Task<HttpResponse> sending = sendHttp(network, std::move(request));
    co_await std::move(sending);
  } catch (const NetworkException&) {
    co_return ConnectionKinds{ConnectionKind::None};
  }
  // Any status: the backend answered.
  co_return ConnectionKinds{systemMedium()};
}

QCoro::Task<void> BackendConnectivityProbe::checkAndPublish() {
  QPointer<BackendConnectivityProbe> self(this);
  ConnectionKinds kinds;
  try {
    QCoro::Task<ConnectionKinds> checking = check();
    kinds = co_await std::move(checking);
  } catch (...) {
    co_return;  // the next poll tells
  }
  // Nothing after the wait in `check()` uses a member, so the probe may be deleted during the
  // request; this is the first access that needs it.
  if (self) self->changes_.add(kinds);
}

// ---------------------------------------------------------------------------

ConnectivityService::ConnectivityService(std::shared_ptr<ConnectivityProbe> probe,
                                         std::chrono::milliseconds pollInterval, QObject* parent)
    : QObject(parent), probe_(std::move(probe)) {
  // The timer is only set up here; it runs from `start()` on, with its first tick one interval
  // later, by default after 15 s.
  timer_.setInterval(pollInterval);
  connect(&timer_, &QTimer::timeout, this, [this] { launch(poll(), this); });
}

ConnectivityService::~ConnectivityService() = default;

void ConnectivityService::start() {
  if (started_) throw std::logic_error("ConnectivityService started twice");
  started_ = true;
  QPointer<ConnectivityService> self(this);
  // Subscribed before the first check, so a change event during that check is not missed.
  // `distinct()` drops a list equal to the one before it, but [wifi] followed by [ethernet] passes
  // and publishes online again.
  platform_ = probe_->changes().distinct().listen([self](const ConnectionKinds& kinds) {
    if (self) self->onPlatformChange(kinds);
  });
  launch(checkInitial(), this);
  timer_.start();
}

QCoro::Task<void> ConnectivityService::checkInitial() {
  QPointer<ConnectivityService> self(this);
  // A shared copy, which keeps the probe alive until the check has ended even when the service is
  // deleted first.
  auto probe = probe_;
  bool online = false;
  try {
    QCoro::Task<ConnectionKinds> checking = probe->check();
    const ConnectionKinds kinds = co_await std::move(checking);
    online = tolvane::isOnline(kinds);
  } catch (...) {
    if (!self) co_return;
    log(QStringLiteral("Überprüfen der Verbindung fehlgeschlagen."));
    // A check that cannot decide counts as offline here, because there is no earlier state to
    // keep. A later successful poll then counts as a restored connection.
    self->setOnline(false);
    co_return;
  }
  if (!self) co_return;
  self->setOnline(online);
  logf(QStringLiteral("Initial connectivity: %1"), online);
}

QCoro::Task<void> ConnectivityService::poll() {
  QPointer<ConnectivityService> self(this);
  auto probe = probe_;
  bool online = false;
  try {
    QCoro::Task<ConnectionKinds> checking = probe->check();
    const ConnectionKinds kinds = co_await std::move(checking);
    online = tolvane::isOnline(kinds);
  } catch (...) {
    log(QStringLiteral("Connectivity poll failed: ") + exceptionText(std::current_exception()));
    co_return;
  }
  // An empty `isOnline_` differs from both true and false, so a poll that ends before the first
  // check still publishes its result.
  if (!self || self->isOnline_ == online) co_return;
  logf(QStringLiteral("Connectivity poll changed state: %1"), online);
  self->setOnline(online);
}

void ConnectivityService::onAppResumed() { launch(poll(), this); }

// Compares nothing: a repeated state is published again. `poll()` filters beforehand, and
// `SyncTriggers::onConnectivity()` ignores repeats on its side.
void ConnectivityService::setOnline(bool online) {
  online_.add(online);
  isOnline_ = online;
}

void ConnectivityService::onPlatformChange(const ConnectionKinds& kinds) {
  const bool online = tolvane::isOnline(kinds);
  logf(QStringLiteral("Connectivity changed: %1 (connected: %2)"), connectionKindsText(kinds), online);
  setOnline(online);
}

// ---------------------------------------------------------------------------

AppLifecycle appLifecycleFromQt(Qt::ApplicationState state) {
  // Qt has no counterpart to Detached, so that state does not come from here. A value outside the
  // four becomes Inactive, to which `SyncTriggers` does not react.
  switch (state) {
    case Qt::ApplicationActive: return AppLifecycle::Resumed;
    case Qt::ApplicationInactive: return AppLifecycle::Inactive;
    case Qt::ApplicationHidden: return AppLifecycle::Hidden;
    case Qt::ApplicationSuspended: return AppLifecycle::Paused;
  }
  return AppLifecycle::Inactive;
}

UnlockTracker::UnlockTracker(std::chrono::milliseconds threshold, std::function<DateTime()> clock)
    : threshold_(threshold), clock_(std::move(clock)) {}

// Acts only on the step from locked to unlocked. With the default threshold of 300000 ms, a lock
// from 10:00:00 to 10:04:59 (299000 ms) gives check, and one to 10:05:00 gives forceRestart, since
// exactly the threshold no longer counts as short.
LockResumeAction UnlockTracker::update(bool locked) {
  if (locked) {
    lastLocked_ = true;
    // Repeated locked reports keep the first time, so the duration covers the whole lock.
    if (!lockedSince_) lockedSince_ = now();
    return LockResumeAction::none;
  }
  // Repeated unlocked reports end here, as does a first report that is already unlocked.
  if (!lastLocked_) return LockResumeAction::none;
  lastLocked_ = false;
  std::chrono::milliseconds duration{0};
  if (lockedSince_) duration = std::chrono::milliseconds(now().millisecondsSinceEpoch() - lockedSince_->millisecondsSinceEpoch());
  lastLockDuration_ = duration;
  lockedSince_.reset();
  return duration < threshold_ ? LockResumeAction::check : LockResumeAction::forceRestart;
}

// ---------------------------------------------------------------------------

ReconnectCoalescer::ReconnectCoalescer(Action action, std::chrono::milliseconds minDelay,
                                       std::chrono::milliseconds minInterval, std::function<DateTime()> clock,
                                       QObject* parent)
    : QObject(parent), action_(std::move(action)), minDelay_(minDelay), minInterval_(minInterval),
      clock_(std::move(clock)) {
  timer_.setSingleShot(true);
  connect(&timer_, &QTimer::timeout, this, [this] { launch(run(), this); });
}

std::chrono::milliseconds ReconnectCoalescer::delayFor(const std::optional<DateTime>& lastRun, const DateTime& now,
                                                       std::chrono::milliseconds minDelay,
                                                       std::chrono::milliseconds minInterval) {
  // With 3000 and 60000 ms: a last run 10 s ago gives 50000, one 59 s ago leaves 1000 and is
  // raised to 3000, and one two minutes ago gives -60000 and so 3000 too.
  if (!lastRun) return minDelay;
  const std::chrono::milliseconds untilInterval =
      minInterval - std::chrono::milliseconds(now.millisecondsSinceEpoch() - lastRun->millisecondsSinceEpoch());
  return std::max(untilInterval, minDelay);
}

void ReconnectCoalescer::trigger() {
  if (running_) {
    pending_ = true;
    return;
  }
  // The waiting run serves this trigger as well. The timer is not started anew, so a steady row of
  // reconnects cannot keep pushing the run back.
  if (timer_.isActive()) return;
  timer_.start(delayFor(lastRun_, now(), minDelay_, minInterval_));
}

// Leaves `running_` alone; with the pending mark gone, a run going on schedules no successor when
// it ends.
void ReconnectCoalescer::cancel() {
  timer_.stop();
  pending_ = false;
}

// The full delay chosen when the run was scheduled, not the time left.
std::optional<std::chrono::milliseconds> ReconnectCoalescer::scheduledDelay() const {
  if (!timer_.isActive()) return std::nullopt;
  return std::chrono::milliseconds(timer_.interval());
}

QCoro::Task<void> ReconnectCoalescer::run() {
  QPointer<ReconnectCoalescer> self(this);
  timer_.stop();
  running_ = true;
  // Set at the start, so the interval runs from start to start and a failed run counts too. With
  // the default 60 s, a trigger during a 20 s run is served 40 s after that run ends.
  lastRun_ = now();
  // A copy in the coroutine's own frame: the callable must stay alive while its coroutine runs,
  // even when this object is deleted in the meantime.
  auto action = action_;
  try {
    if (action) {
      QCoro::Task<void> running = action();
      co_await std::move(running);
    }
  } catch (...) {
    log(QStringLiteral("⚠️ Nachladen nach Realtime-Abriss fehlgeschlagen: ") +
        exceptionText(std::current_exception()));
  }
  if (!self) co_return;
  // Must come before `trigger()`, which would otherwise just set the pending mark again and
  // schedule nothing.
  self->running_ = false;
  if (self->pending_) {
    self->pending_ = false;
    self->trigger();
  }
}

// ---------------------------------------------------------------------------

SyncTriggers::SyncTriggers(SyncTrigger& sync, ConnectivityService& connectivity, DataImportMonitor* imports,
                           QObject* parent)
    : SyncTriggers(sync, connectivity, imports, Options{}, parent) {}

// `unlock_` has to read the member `options_`, since the parameter has been moved from by then;
// this relies on `options_` being declared before `unlock_`.
SyncTriggers::SyncTriggers(SyncTrigger& sync, ConnectivityService& connectivity, DataImportMonitor* imports,
                           Options options, QObject* parent)
    : QObject(parent), sync_(sync), connectivity_(connectivity), imports_(imports), options_(std::move(options)),
      unlock_(options_.unlockThreshold, options_.clock) {
  QPointer<SyncTriggers> self(this);
  // Deleted with this object as its QObject child.
  coalescer_ = new ReconnectCoalescer(
      ownedCoroutine([self]() -> QCoro::Task<void> {
        if (!self) co_return;
        QCoro::Task<void> reacting = self->onRealtimeReconnected();
        co_await std::move(reacting);
      }),
      options_.reconnectMinDelay, options_.reconnectMinInterval, options_.clock, this);
  if (imports) connect(imports, &DataImportMonitor::runningChanged, this, &SyncTriggers::onImportStateChanged);
}

SyncTriggers::~SyncTriggers() = default;

// Without a monitor, or once it has been deleted, no import counts as running.
bool SyncTriggers::importRunning() const { return imports_ && imports_->isImportRunning(); }

void SyncTriggers::startLifecycle() {
  if (lifecycleStarted_) return;
  lifecycleStarted_ = true;
  // Listening before the start, so that the first state is seen too.
  QPointer<SyncTriggers> self(this);
  online_ = connectivity_.onlineListenable().listen([self](bool online) {
    if (self) self->onConnectivity(online);
  });
  // The service may have been started elsewhere, and a second `start()` throws.
  if (!connectivity_.isStarted()) connectivity_.start();
}

void SyncTriggers::onConnectivity(bool online) {
  // The new state is stored whatever follows. An empty previous state is not false, so a first
  // report of online starts nothing; of the possible steps only false to true goes on.
  const std::optional<bool> previous = std::exchange(previousOnline_, online);
  if (previous != false || !online) return;
  log(QStringLiteral("🌐 Connectivity restored — running delta sync + restarting subscriptions."));
  launch(resyncAfterReconnect(), this);
}

QCoro::Task<void> SyncTriggers::resyncAfterReconnect() {
  if (!sync_.hasBackendSession()) {
    log(QStringLiteral("🌐 Connectivity restored, but no active session — skipping resync."));
    co_return;
  }
  // Forced, because channels that still count as joined from before the outage have to be rebuilt
  // too.
  sync_.startRealtime(true);
  try {
    QCoro::Task<void> loading = sync_.initialLoad(false);
    co_await std::move(loading);
  } catch (...) {
    // C++ exceptions carry no stack trace; the line goes without one.
    log(QStringLiteral("⚠️ Delta resync after reconnect failed: ") + exceptionText(std::current_exception()));
  }
}

void SyncTriggers::onAccessChanged(bool locked) {
  switch (unlock_.update(locked)) {
    case LockResumeAction::none:
      return;
    case LockResumeAction::forceRestart: {
      // The cast cuts off: a lock of 5 min 59 s is logged as 5 min.
      const auto minutes =
          std::chrono::duration_cast<std::chrono::minutes>(unlock_.lastLockDuration().value_or(std::chrono::milliseconds(0)));
      log(QStringLiteral("🔓 Entsperrt nach ") + QString::number(minutes.count()) +
          QStringLiteral(" min — alle Realtime-Kanaele werden neu aufgebaut."));
      // The long lock is passed to `onResume()` as if the window had been in the background, which
      // makes it force the rebuild. A short lock leaves the flag as it was.
      wasInBackground_ = true;
      break;
    }
    case LockResumeAction::check:
      log(QStringLiteral("🔓 Entsperrt — Realtime-Kanaele werden geprueft."));
      break;
  }
  launch(onResume(), this);
}

void SyncTriggers::onImportStateChanged() {
  if (!importRunning()) {
    log(QStringLiteral("▶️ Datenimport beendet — Daten werden neu geladen."));
    sync_.startRealtime(true);
    // `sync` is a parameter and not a capture: parameters are kept in the coroutine's frame, while
    // captures live in the lambda object, a temporary that is gone after this statement although
    // the load may still run.
    launch([](SyncTrigger& sync) -> QCoro::Task<void> {
      try {
        QCoro::Task<void> loading = sync.initialLoad(false);
        co_await std::move(loading);
      } catch (...) {
        log(QStringLiteral("⚠️ Neuladen nach Datenimport fehlgeschlagen: ") + exceptionText(std::current_exception()));
        // The load reports its own failures.
      }
    }(sync_), this);
    return;
  }
  log(QStringLiteral("⏸️ Datenimport laeuft — Realtime pausiert, kein Abgleich."));
  // A resync still waiting would load in the middle of the import. Dropping it loses nothing, as
  // the end of the import starts a load of its own.
  coalescer_->cancel();
  sync_.stopRealtime();
}

// The returned function may outlive this object; calls after its deletion do nothing.
std::function<void()> SyncTriggers::realtimeReconnectHook() {
  QPointer<SyncTriggers> self(this);
  return [self] {
    if (self) self->coalescer_->trigger();
  };
}

QCoro::Task<void> SyncTriggers::onRealtimeReconnected() {
  // Asked when the coalesced run begins, not at the trigger: up to a minute may lie between them
  // by default, time enough to sign out or start an import.
  if (!sync_.hasBackendSession() || importRunning()) co_return;
  QPointer<SyncTriggers> self(this);
  SyncTrigger& sync = sync_;
  try {
    // `initialLoad()` joins a load that is already running, and one begun before the reconnect may
    // have read its data too early to cover the gap. Waiting for its end makes the call below
    // start afresh.
    QCoro::Task<void> waiting = sync.waitForRunningLoad();
    co_await std::move(waiting);
  } catch (...) {
    // Nothing is lost: the load reports its own failure; only its end matters here.
  }
  if (!self) co_return;
  log(QStringLiteral("🔄 Realtime-Kanal wieder verbunden — Delta-Sync fuer die Luecke."));
  // Not caught here: a failure reaches `ReconnectCoalescer::run()`, which logs it.
  QCoro::Task<void> loading = sync.initialLoad(true);
  co_await std::move(loading);
}

void SyncTriggers::onAppLifecycleChanged(AppLifecycle state) {
  switch (state) {
    case AppLifecycle::Resumed:
      launch(onResume(), this);
      break;
    case AppLifecycle::Paused:
    case AppLifecycle::Hidden:
      // Only remembered; the work waits for Resumed. Inactive leaves the flag unset, so a window
      // that merely lost the focus gets its channels checked and not rebuilt.
      wasInBackground_ = true;
      break;
    case AppLifecycle::Inactive:
    case AppLifecycle::Detached:
      break;
  }
}

QCoro::Task<void> SyncTriggers::onResume() {
  // Read and cleared in one step, so one stay in the background forces one rebuild.
  const bool wasInBackground = std::exchange(wasInBackground_, false);
  if (!sync_.hasBackendSession()) {
    log(QStringLiteral("🔄 No active session - skipping resubscribe on resume."));
    co_return;
  }
  log(wasInBackground ? QStringLiteral("🔄 App resumed - force-restarting all realtime subscriptions.")
                      : QStringLiteral("🔄 Window focused - checking realtime subscriptions."));
  // Done on each resume with a session; the limits below hold back only the load.
  sync_.startRealtime(wasInBackground);
  if (resyncInProgress_) co_return;
  if (const auto last = sync_.lastLoadStartedAt()) {
    const qint64 ageMs = now().millisecondsSinceEpoch() - last->millisecondsSinceEpoch();
    // The age counts from the start of the latest load. With the default of 900000 ms, a load
    // begun 14 min ago (840000) is recent enough and ends this here, while one begun 15 min ago is
    // repeated. Without an earlier load the check is passed over and the load runs.
    if (ageMs < qint64(options_.resumeResyncAge.count())) co_return;
  }
  QPointer<SyncTriggers> self(this);
  SyncTrigger& sync = sync_;
  // No wait lies between the test of this flag and its setting, so two resumes in quick succession
  // cannot both start a load.
  resyncInProgress_ = true;
  log(QStringLiteral("🔄 Resyncing base data from remote after resume..."));
  try {
    QCoro::Task<void> loading = sync.initialLoad(false);
    co_await std::move(loading);
    log(QStringLiteral("✅ Resync completed."));
  } catch (...) {
    log(QStringLiteral("Resync failed: ") + exceptionText(std::current_exception()));
  }
  // Reached after success and failure alike, since the catch above swallows the exception; a flag
  // left set would block every later load on resume.
  if (self) self->resyncInProgress_ = false;
}

}  // namespace tolvane
