#pragma once
// The synchronisation manager: one operation, initialLoad, brings every
// mirrored table in step with the backend. Per-table stamps make it a delta
// load; a table without a stamp loads completely. Around the per-table
// loads it decides the import pause, the data reset after a server-side
// import, the weekly full synchronisation, whether and how progress is
// shown, the single retry of failed tables and the report of tables that
// still failed. It also starts the realtime channels of all mirrored tables
// and fills in the practice's federal state when the backend lacks it.
//
// One load at a time: a call while a load of the same session runs joins
// it; a call after a sign-out/sign-in waits for the old load and then
// starts a fresh one. Nothing is locked against the sign-out: the loads
// compare the session generation and drop their results.
//
// UI thread only. Created once at start-up and kept for the whole run.

#include "core/DateTime.h"
#include "core/Json.h"
#include "core/StateHolder.h"
#include "data/sync/ConnectivityWatch.h"
#include "model/StoredEnums.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tolvane::db {
class AppDatabase;
class SyncStateRepository;
}  // namespace tolvane::db

namespace tolvane {

class BackendClient;
class ChildTableRepository;
class DataImportMonitor;
class EntityRepository;
class JoinTableRepository;
class OfficeService;
class RealtimeChannelManager;
class RealtimeTableHandler;
class RemoteTableLoader;
class ServiceLocator;
class SyncProgressNotifier;

// ---------------------------------------------------------------------------
// Pure rules of the failure report and the federal-state backfill.

// The error text carries one of the network markers ("SocketException",
// "TimeoutException", "Connection refused", …; case-sensitive).
bool isNetworkError(const QString& error);
// The metadata is a map with an "office_id" entry that is not null.
bool hasOfficeId(const Json& metadata);
// Whether failed tables are worth an error event: not without labels or
// without a practice in the metadata; yes when some failure left no error
// text; otherwise yes when some error is not a network error.
bool shouldReportSyncFailures(const QStringList& labels, const QHash<QString, QString>& errors,
                              const Json& metadata);
// "Einige Daten konnten nicht geladen werden (A, B, C, …). Die
// Synchronisation wird automatisch wiederholt." — at most three labels.
QString syncFailureWarningText(const QStringList& labels);
// Why those tables failed, in a user's words ("Grund: …"), from the load
// errors of the tables; empty without an error text.
QString syncFailureReasonText(const QStringList& tables, const QHash<QString, QString>& errors);

// True while a realtime channel of the synchronisation waits several
// seconds to join again (RealtimeChannelManager::waitingLong): other
// devices' changes come late. Process-wide, as the one synchronisation is.
StateHolder<bool>& liveChangesLate();

// federalStateForZip and federalStateCodeForZip are the model's (model/StoredEnums.h).

// ---------------------------------------------------------------------------

// One table's part of a load: the label users see and the load itself
// (true when it worked).
struct TableLoader {
  QString label;
  QString table;
  std::function<QCoro::Task<bool>()> load;
};

// The error event sent when tables stayed unloaded after the retry.
struct SyncFailureEvent {
  QString message;  // "Abgleich: N Tabelle(n) auch im zweiten Versuch nicht geladen"
  QStringList tables;
  QHash<QString, QString> errors;
};

// liveness: the locator holds the sync manager until the process ends.
class SyncManager : public QObject, public SyncTrigger {
  Q_OBJECT
 public:
  static constexpr int kLoaderCount = 42;
  // When after a load's end its freed heap is handed back.
  static constexpr std::array<int, 2> kFreedHeapAfterLoadMs = {3000, 10000};
  struct LoaderEntry {
    const char* label;
    const char* table;
  };
  // Label and backend table of every loader, in load order ("Praxisdaten"/office first).
  static const std::array<LoaderEntry, kLoaderCount>& loaderEntries();

  static inline const QString kProgressCounting = QStringLiteral("Datenmenge wird ermittelt…");
  static inline const QString kProgressLoading = QStringLiteral("Daten werden geladen…");
  static inline const QString kProgressChanges = QStringLiteral("Änderungen werden geladen…");

  struct Options {
    // Wait before the failed tables of a load are tried once more.
    std::chrono::milliseconds retryDelay{5000};
    // A load without a progress display shows one when it still runs this long.
    std::chrono::milliseconds delayedProgressAfter{1500};
    // Age of the last full synchronisation after which all stamps are cleared.
    std::chrono::seconds fullSyncInterval{7 * 24 * 3600};
    // The current time; the system clock when empty.
    std::function<DateTime()> clock;
  };

  // Raised on the error-reporting service (a failure of the call is ignored).
  using ErrorEventSink = std::function<void(const SyncFailureEvent&)>;
  // Shows the warning toast where a screen is mounted (does nothing otherwise).
  using WarningToast = std::function<void(const QString&)>;

  // The locator must hold BackendClient, db::AppDatabase, OfficeService and
  // the three repositories; db::SyncStateRepository, SyncProgressNotifier and
  // DataImportMonitor are used when registered (the first two are made
  // here otherwise; without an import monitor no import is noticed). The
  // repositories' table loads are routed through this manager's loader.
  explicit SyncManager(ServiceLocator& locator, QObject* parent = nullptr);
  SyncManager(ServiceLocator& locator, Options options, QObject* parent = nullptr);
  ~SyncManager() override;

  // ---- SyncTrigger ----
  bool hasBackendSession() const override;
  // One channel per mirrored table of the three repositories; forced,
  // joined channels are rebuilt too. Nothing without a session.
  void startRealtime(bool force) override;
  void stopRealtime() override;
  // Without a session: returns at once. Does not fail because tables
  // failed; fails only when an unexpected error escapes the load.
  QCoro::Task<void> initialLoad(bool silent) override;
  QCoro::Task<void> waitForRunningLoad() override;
  std::optional<DateTime> lastLoadStartedAt() const override { return lastLoadStartedAt_; }

  // The manual "Daten neu laden": repairs the schema, clears the per-table
  // stamps (the data-reset mark stays, so only a real reset on the backend
  // empties the local store) and loads with a progress display.
  QCoro::Task<void> forceFullResync();

  // ---- resume handling (delegated to the triggers when attached) ----
  void setTriggers(SyncTriggers* triggers);
  void onAppLifecycleChanged(AppLifecycle state);
  QCoro::Task<void> onResume();
  bool resyncInProgress() const;
  bool wasInBackground() const;

  // ---- pieces of the load, callable on their own ----
  QCoro::Task<bool> isImportRunning();
  QCoro::Task<bool> isNewPractice();
  bool isWeeklyFullSyncDue() const;
  bool isFirstRun() const;
  // Never fails.
  QCoro::Task<void> backfillFederalState();
  // The 41 loaders, built fresh (rows 2 to 41 on the repository that
  // registered the table).
  QList<TableLoader> buildLoaders();

  // ---- state ----
  StateHolder<bool>& initialLoadFinished() { return initialLoadFinished_; }
  StateHolder<bool>& newPracticeLoading() { return newPracticeLoading_; }
  bool forcedResyncPending() const { return forcedResyncPending_; }
  bool isLoadRunning() const { return static_cast<bool>(inflight_); }
  // The sign-out clean-up: both flags back to false.
  void resetSessionState();

  void setErrorEventSink(ErrorEventSink sink) { errorEvents_ = std::move(sink); }
  void setWarningToast(WarningToast toast) { warningToast_ = std::move(toast); }
  void setRetryDelay(std::chrono::milliseconds delay) { options_.retryDelay = delay; }

  RemoteTableLoader& tableLoader() { return *loader_; }
  SyncProgressNotifier& progress() { return *progress_; }
  db::SyncStateRepository& stamps() { return *stamps_; }

 private:
  struct RunState;
  struct InFlight {
    std::shared_ptr<QCoro::Task<void>> task;
    qint64 generation = 0;
    quint64 id = 0;
  };

  DateTime now() const;
  QCoro::Task<void> singleFlight(bool silent);
  QCoro::Task<void> runLoad(bool silent, quint64 id);
  QCoro::Task<void> loadBody(bool silent);
  QCoro::Task<bool> applyDataResetIfNeeded(qint64 generation);
  QCoro::Task<void> countPendingRows(std::shared_ptr<RunState> run);
  QCoro::Task<void> showDelayedProgress(std::shared_ptr<RunState> run);
  QCoro::Task<QList<int>> retryFailedLoaders(QList<int> failed, QList<TableLoader> loaders, qint64 generation);
  void reportFailures(const QStringList& labels, qint64 generation);
  QCoro::Task<qint64> sumRemoteCounts(bool includeReconciled);
  void installRowsLoadedCallback();

  ServiceLocator& locator_;
  Options options_;
  QPointer<BackendClient> client_;
  std::shared_ptr<db::AppDatabase> database_;
  std::shared_ptr<db::SyncStateRepository> stamps_;
  std::shared_ptr<SyncProgressNotifier> progress_;
  std::shared_ptr<RemoteTableLoader> loader_;
  QPointer<DataImportMonitor> imports_;
  QPointer<SyncTriggers> triggers_;

  StateHolder<bool> initialLoadFinished_{false};
  StateHolder<bool> newPracticeLoading_{false};
  std::optional<DateTime> lastLoadStartedAt_;
  bool forcedResyncPending_ = false;
  std::optional<InFlight> inflight_;
  quint64 loadCounter_ = 0;

  ErrorEventSink errorEvents_;
  WarningToast warningToast_;

  RealtimeChannelManager* channels_ = nullptr;
  // The practice row's channel, apart from the tables': a data import
  // pauses the tables' channels and leaves this one.
  RealtimeChannelManager* officeChannels_ = nullptr;
  void subscribeOfficeChannel(bool force);
  QList<RealtimeTableHandler*> handlers_;
};

}  // namespace tolvane
