#pragma once
// Noticing the moments after which the local data may lag behind the
// backend — the connection comes back, a realtime channel reconnects, the
// window returns to the foreground, a PIN lock ends, a data import starts or
// ends — and asking the synchronisation for a delta load and fresh
// realtime subscriptions. UI thread only.
//
// `ConnectivityService` polls every 15 s whether the configured backend
// answers (not whether some internet is reachable: a practice may run its
// own backend on the local network) and also follows the system's network
// change events. `SyncTriggers` turns the moments into calls on a
// `SyncTrigger`, the part of the synchronisation manager these watchers
// need.

#include "core/DateTime.h"
#include "core/Stream.h"
#include "model/FeatureEnums.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tolvane {

class BackendClient;
class DataImportMonitor;

// ---------------------------------------------------------------------------
// Connectivity

enum class ConnectionKind { None, Ethernet, Wifi, Mobile, Bluetooth, Vpn, Other };
using ConnectionKinds = QList<ConnectionKind>;

// Online when at least one entry is not None.
bool isOnline(const ConnectionKinds& kinds);
// "[wifi, ethernet]".
QString connectionKindsText(const ConnectionKinds& kinds);

// Where the connection state comes from: a current-state query and change
// events (consecutive equal lists may repeat; the service drops repeats).
class ConnectivityProbe {
 public:
  virtual ~ConnectivityProbe() = default;
  virtual QCoro::Task<ConnectionKinds> check() = 0;
  virtual Stream<ConnectionKinds> changes() = 0;
};

// Asks the configured backend: any HTTP answer means reachable, no answer
// (refused, dropped, timed out) gives [none]. A reachable backend reports
// the system's transport medium when the system tells it, else [other].
// With `followSystemNetwork` the system's network change events (Qt's
// network information backend, when one loads) each start a check whose
// result is a change event, from `followAfter` after the probe is made on:
// loading that backend (a plugin and the system's network monitor) is work
// the start's first frame does not need, and until then the polls and
// checks tell the state as they do on a system without such a backend.
class BackendConnectivityProbe : public QObject, public ConnectivityProbe {
  Q_OBJECT
 public:
  struct Options {
    std::chrono::milliseconds timeout{5000};
    bool followSystemNetwork = true;
    // After the first frame, also on a loaded machine.
    std::chrono::milliseconds followAfter{5000};
  };
  explicit BackendConnectivityProbe(BackendClient* client, QObject* parent = nullptr);
  BackendConnectivityProbe(BackendClient* client, Options options, QObject* parent = nullptr);
  ~BackendConnectivityProbe() override;

  QCoro::Task<ConnectionKinds> check() override;
  Stream<ConnectionKinds> changes() override { return changes_.stream(); }

 private:
  QCoro::Task<void> checkAndPublish();
  void followSystemNetwork();

  QPointer<BackendClient> client_;
  Options options_;
  StreamController<ConnectionKinds> changes_;
};

class ConnectivityService : public QObject {
  Q_OBJECT
 public:
  static constexpr std::chrono::milliseconds kPollInterval{15000};

  explicit ConnectivityService(std::shared_ptr<ConnectivityProbe> probe,
                               std::chrono::milliseconds pollInterval = kPollInterval, QObject* parent = nullptr);
  ~ConnectivityService() override;

  // Follows the probe's change events, checks once, and polls periodically.
  // Starting twice is a programming error (std::logic_error).
  void start();
  bool isStarted() const { return started_; }

  // The first check: publishes the state, offline when the check fails.
  QCoro::Task<void> checkInitial();
  // Publishes the current state when it differs from the last known one; a
  // failure is logged and publishes nothing.
  QCoro::Task<void> poll();
  // The application came back to the foreground: poll at once.
  void onAppResumed();

  void setOnline(bool online);
  // Every published state (no replay: read `isOnline` for the current one).
  Stream<bool> onlineListenable() const { return online_.stream(); }
  // None until the first check.
  std::optional<bool> isOnline() const { return isOnline_; }

 private:
  void onPlatformChange(const ConnectionKinds& kinds);

  std::shared_ptr<ConnectivityProbe> probe_;
  StreamController<bool> online_;
  std::optional<bool> isOnline_;
  QTimer timer_{this};
  Subscription platform_;
  bool started_ = false;
};

// ---------------------------------------------------------------------------
// What the watchers need of the synchronisation manager.

class SyncTrigger {
 public:
  virtual ~SyncTrigger() = default;
  virtual bool hasBackendSession() const = 0;
  // Starts the practice's realtime subscriptions; forced, rebuilds joined
  // channels too. Runs on by itself.
  virtual void startRealtime(bool force) = 0;
  // Ends the table channels and their buffers (the practice channel stays).
  virtual void stopRealtime() = 0;
  // The (delta) load; joins a load that runs already. Failures reach the caller.
  virtual QCoro::Task<void> initialLoad(bool silent) = 0;
  // Completes when the load running now has ended (at once when none runs).
  virtual QCoro::Task<void> waitForRunningLoad() = 0;
  // When the latest load started; none before the first.
  virtual std::optional<DateTime> lastLoadStartedAt() const = 0;
};

// The application's lifecycle as the window reports it (a minimised window
// is hidden).
enum class AppLifecycle { Resumed, Inactive, Hidden, Paused, Detached };
AppLifecycle appLifecycleFromQt(Qt::ApplicationState state);

// How long the PIN lock lasted: a short lock only re-examines the realtime
// channels, a long one rebuilds them.
class UnlockTracker {
 public:
  static constexpr std::chrono::milliseconds kThreshold{5 * 60 * 1000};

  explicit UnlockTracker(std::chrono::milliseconds threshold = kThreshold, std::function<DateTime()> clock = {});

  LockResumeAction update(bool locked);
  bool lastLocked() const { return lastLocked_; }
  const std::optional<DateTime>& lockedSince() const { return lockedSince_; }
  std::optional<std::chrono::milliseconds> lastLockDuration() const { return lastLockDuration_; }

 private:
  DateTime now() const { return clock_ ? clock_() : DateTime::now(); }

  std::chrono::milliseconds threshold_;
  std::function<DateTime()> clock_;
  bool lastLocked_ = false;
  std::optional<DateTime> lockedSince_;
  std::optional<std::chrono::milliseconds> lastLockDuration_;
};

// Makes one resync of a burst of channel reconnects: the first run at
// least `minDelay` after the trigger, at most one run at a time (a trigger
// during a run is served after it), and runs at least `minInterval` apart.
class ReconnectCoalescer : public QObject {
  Q_OBJECT
 public:
  using Action = std::function<QCoro::Task<void>()>;
  static constexpr std::chrono::milliseconds kMinDelay{3000};
  static constexpr std::chrono::milliseconds kMinInterval{60000};

  explicit ReconnectCoalescer(Action action, std::chrono::milliseconds minDelay = kMinDelay,
                              std::chrono::milliseconds minInterval = kMinInterval,
                              std::function<DateTime()> clock = {}, QObject* parent = nullptr);

  void trigger();
  // Drops the scheduled run and a pending trigger (a run going on ends normally).
  void cancel();

  bool isScheduled() const { return timer_.isActive(); }
  bool isRunning() const { return running_; }
  bool isPending() const { return pending_; }
  std::optional<std::chrono::milliseconds> scheduledDelay() const;
  const std::optional<DateTime>& lastRunAt() const { return lastRun_; }

  // minDelay without an earlier run; else until minInterval after it, but
  // at least minDelay.
  static std::chrono::milliseconds delayFor(const std::optional<DateTime>& lastRun, const DateTime& now,
                                            std::chrono::milliseconds minDelay, std::chrono::milliseconds minInterval);

 private:
  QCoro::Task<void> run();
  DateTime now() const { return clock_ ? clock_() : DateTime::now(); }

  Action action_;
  std::chrono::milliseconds minDelay_;
  std::chrono::milliseconds minInterval_;
  std::function<DateTime()> clock_;
  QTimer timer_{this};
  bool running_ = false;
  bool pending_ = false;
  std::optional<DateTime> lastRun_;
};

// The triggers of the synchronisation. The SyncTrigger, the connectivity
// service and the import monitor must outlive this object.
class SyncTriggers : public QObject {
  Q_OBJECT
 public:
  struct Options {
    // A return to the foreground loads only when the latest load started
    // at least this long ago.
    std::chrono::milliseconds resumeResyncAge{15 * 60 * 1000};
    std::chrono::milliseconds unlockThreshold = UnlockTracker::kThreshold;
    std::chrono::milliseconds reconnectMinDelay = ReconnectCoalescer::kMinDelay;
    std::chrono::milliseconds reconnectMinInterval = ReconnectCoalescer::kMinInterval;
    std::function<DateTime()> clock;
  };

  SyncTriggers(SyncTrigger& sync, ConnectivityService& connectivity, DataImportMonitor* imports,
               QObject* parent = nullptr);
  SyncTriggers(SyncTrigger& sync, ConnectivityService& connectivity, DataImportMonitor* imports, Options options,
               QObject* parent = nullptr);
  ~SyncTriggers() override;

  // Starts the connectivity watch and follows its states; once (a second
  // call does nothing).
  void startLifecycle();

  // Offline → online: a forced realtime rebuild and a load.
  void onConnectivity(bool online);
  QCoro::Task<void> resyncAfterReconnect();

  // Each published access state with its PIN-lock flag.
  void onAccessChanged(bool locked);
  // The import monitor says an import started or ended.
  void onImportStateChanged();

  // For the realtime channels: called whenever a channel subscribed again.
  std::function<void()> realtimeReconnectHook();
  // The coalesced reaction to reconnected channels: a silent delta load
  // for the gap, unless signed out or an import runs.
  QCoro::Task<void> onRealtimeReconnected();

  void onAppLifecycleChanged(AppLifecycle state);
  // Back in the foreground, or unlocked.
  QCoro::Task<void> onResume();

  bool wasInBackground() const { return wasInBackground_; }
  bool resyncInProgress() const { return resyncInProgress_; }
  ReconnectCoalescer& reconnectCoalescer() { return *coalescer_; }
  const UnlockTracker& unlockTracker() const { return unlock_; }

 private:
  DateTime now() const { return options_.clock ? options_.clock() : DateTime::now(); }
  bool importRunning() const;

  SyncTrigger& sync_;
  ConnectivityService& connectivity_;
  QPointer<DataImportMonitor> imports_;
  Options options_;
  UnlockTracker unlock_;
  ReconnectCoalescer* coalescer_;
  Subscription online_;
  std::optional<bool> previousOnline_;
  bool lifecycleStarted_ = false;
  bool wasInBackground_ = false;
  bool resyncInProgress_ = false;
};

}  // namespace tolvane
