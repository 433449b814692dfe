/*
 * Keeps the local database in step with the backend for one signed-in session. A load passes from
 * `initialLoad` through `singleFlight` and `runLoad` to `loadBody`, which checks key, import and
 * reset state, starts the table loaders together, retries a partial failure once and then writes
 * the markers that later loads read. Live changes take a second path: channels opened by
 * `startRealtime` hand rows to handlers that write through the same table configurations. Both
 * paths compare the session generation, so that work begun under one sign-in is not carried on
 * under another. Coroutines hold a QPointer to the manager and check it again after waiting, since
 * the manager may be destroyed meanwhile.
 */
#include "data/sync/SyncManager.h"

#include "core/Allocator.h"
#include "core/Launch.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "core/Stream.h"
#include "data/client/BackendClient.h"
#include "data/repositories/ChildRepositories.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/sync/DataWindow.h"
#include "data/services/DefaultEmailTemplates.h"
#include "data/services/PracticeKeyService.h"
#include "data/repositories/EntityRepository.h"
#include "data/sync/RealtimeChannels.h"
#include "data/client/RealtimeClient.h"
#include "data/sync/RemoteLoad.h"
#include "data/repositories/StreamCombiner.h"
#include "data/sync/SyncProgress.h"
#include "data/sync/SyncSession.h"
#include "db/AppDatabase.h"
#include "db/SyncStateStore.h"
#include "db/TableDaos.h"

#include <QCoro/QCoroTimer>
#include <QElapsedTimer>
#include <QRegularExpression>
#include <QTimer>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>
#include <any>
#include <limits>
#include <utility>
#include <vector>

namespace tolvane {

namespace {

// Every awaited call below is first made into a named task and then
// awaited with std::move: GCC 12 destroys the temporaries of a co_await
// expression (arguments, query builders, the task itself) twice.

const QStringList& networkMarkers() {
  // Matched as case-sensitive substrings, so a marker is found behind a prefix too: "Exception:
  // SocketException: ..." counts as a network error.
  static const QStringList markers = {
      QStringLiteral("TimeoutException"),      QStringLiteral("SocketException"),
      QStringLiteral("ClientException"),       QStringLiteral("HandshakeException"),
      QStringLiteral("Connection closed"),     QStringLiteral("Connection reset"),
      QStringLiteral("Connection refused"),    QStringLiteral("Failed host lookup"),
      QStringLiteral("Network is unreachable"), QStringLiteral("XMLHttpRequest error"),
      QStringLiteral("Failed to fetch")};
  return markers;
}

// A realtime sink over an untyped registration: rows stay JSON until the
// batch write, which converts them with the table's own reader.
class RegisteredTableSink : public RealtimeTableSink {
 public:
  explicit RegisteredTableSink(const TableConfigBase* config) : config_(config) {}
  QStringList backendKeys() const override { return {}; }
  // Nothing is parsed here, so an unreadable row shows up as an error in `write` and not when the
  // event arrives.
  std::any convert(const Json& row) const override { return std::any(row); }
  void write(const std::vector<std::any>& entities) override {
    Json rows = Json::array();
    // The cast throws for anything but a Json, so `write` must be given what `convert` produced.
    for (const auto& e : entities) rows.push_back(std::any_cast<const Json&>(e));
    try {
      // The whole batch goes in one call first; the row-by-row path below runs when that call
      // throws.
      config_->storeBackendRows(rows);
    } catch (...) {
      // One unreadable row must not hold back the others of the batch.
      for (const Json& row : rows) {
        try {
          // Each row is wrapped in an array of its own because the store call takes a list. With
          // one bad row among five, the other four are still handed over and the bad one is logged
          // and dropped.
          config_->storeBackendRows(Json::array({row}));
        } catch (...) {
          logf(QStringLiteral("⚠️ Realtime: Zeile von %1 nicht lesbar: %2"), config_->tableName,
               exceptionText(std::current_exception()));
        }
      }
    }
  }
  void deleteIds(const QList<qint64>& ids) override { config_->deleteLocalIds(ids); }

 private:
  // Not owned: the repository's registration must outlive the sink and the handler that holds it.
  const TableConfigBase* config_;
};

// One table's load on the repository that registered it. The parameters
// are copies so that the objects stay alive until the load has ended.
QCoro::Task<bool> loadRegisteredTable(std::shared_ptr<RemoteTableLoader> loader,
                                      std::shared_ptr<EntityRepository> repository, QString table) {
  // A table without a registration gives a failed load rather than an exception, so it ends up in
  // the caller's list of failed tables.
  const TableConfigBase* config = repository->configForTable(table);
  if (!config) {
    logf(QStringLiteral("⚠️ %1 ist nicht registriert — nicht geladen."), table);
    co_return false;
  }
  QCoro::Task<bool> loading = loader->loadTable(*repository, *config);
  const bool loaded = co_await std::move(loading);
  co_return loaded;
}

QCoro::Task<bool> loadOfficeRow(std::shared_ptr<OfficeService> offices) {
  QCoro::Task<std::optional<qint64>> loading = offices->loadOffice();
  // An empty id means that no practice row could be loaded; the table then counts as failed.
  const std::optional<qint64> id = co_await std::move(loading);
  // The practice row is part of the pre-counted total like every other
  // table's rows; without this the record count would never reach it.
  if (id) SyncSession::notifyRowsLoaded(QStringLiteral("office"), 1);
  co_return id.has_value();
}

// As this is a coroutine, the error for a service already gone is kept in the returned task and
// reaches whoever awaits it, not the code that makes the call.
QCoro::Task<qint64> currentOfficeIdOf(std::weak_ptr<OfficeService> weak) {
  auto offices = weak.lock();
  if (!offices) throw NoCurrentOfficeError();
  co_return offices->currentOfficeId();
}

// A loader's outcome; an escaping error counts as a failed table.
QCoro::Task<bool> outcomeOf(QCoro::Task<bool> task, QString table) {
  // Catching here lets `loadBody` and `retryFailedLoaders` await many tasks in a row: one table's
  // exception becomes a `false` and does not cut off the wait for the rest.
  try {
    const bool ok = co_await std::move(task);
    co_return ok;
  } catch (...) {
    const QString text = exceptionText(std::current_exception());
    logf(QStringLiteral("❌ Laden von %1 fehlgeschlagen: %2"), table, text);
    // Stored under the table name because `reportFailures` later looks up the reason for the
    // warning by table.
    SyncSession::loadErrorsByTable().insert(table, QStringLiteral("Exception: ") + text);
    co_return false;
  }
}

constexpr qint64 kMicrosPerSecond = 1000000;

}  // namespace

// ---------------------------------------------------------------------------
// Pure rules

bool isNetworkError(const QString& error) {
  for (const QString& marker : networkMarkers())
    if (error.contains(marker)) return true;
  return false;
}

bool hasOfficeId(const Json& metadata) {
  if (!metadata.is_object()) return false;
  const auto it = metadata.find("office_id");
  // An office_id that is present but null counts as none.
  return it != metadata.end() && !it->is_null();
}

bool shouldReportSyncFailures(const QStringList& labels, const QHash<QString, QString>& errors,
                              const Json& metadata) {
  // An account that belongs to no practice has nothing it could load, so its failures are not
  // reported.
  if (labels.isEmpty() || !hasOfficeId(metadata)) return false;
  // Fewer errors than failed tables means that at least one table failed without recording why,
  // which cannot be put down to the network. Three labels with two errors are reported, whatever
  // the two errors say.
  if (errors.size() < labels.size()) return true;
  // With enough errors recorded, a single one that is not a network error is enough to report. Two
  // failed tables that both carry "Connection refused" stay unreported.
  for (const QString& e : errors)
    if (!isNetworkError(e)) return true;
  return false;
}

QString syncFailureWarningText(const QStringList& labels) {
  // At most three labels are spelled out. Four failed tables give the first three followed by ",
  // …"; exactly three give no ellipsis.
  return QStringLiteral("Einige Daten konnten nicht geladen werden (") + labels.mid(0, 3).join(QStringLiteral(", ")) +
         (labels.size() > 3 ? QStringLiteral(", …") : QString()) +
         QStringLiteral("). Die Synchronisation wird automatisch wiederholt.");
}

QString syncFailureReasonText(const QStringList& tables, const QHash<QString, QString>& errors) {
  QString first;
  for (const QString& table : tables) {
    const QString error = errors.value(table);
    if (error.isEmpty()) continue;
    // An encryption error decides the text at once, even when an earlier table failed for another
    // reason; for the other kinds the first error in the order of `tables` decides.
    if (error.contains(QLatin1String("encrypted field")) || error.contains(QLatin1String("encrypted file")))
      return QStringLiteral("Grund: Die Daten sind mit einem Schlüssel verschlüsselt, den dieses Gerät nicht hat.");
    if (first.isEmpty()) first = error;
  }
  // No recorded error gives an empty text, which `reportFailures` leaves out of the toast together
  // with its separating space.
  if (first.isEmpty()) return {};
  if (isNetworkError(first)) return QStringLiteral("Grund: Der Server ist gerade nicht erreichbar.");
  if (first.startsWith(QLatin1String("PostgrestException")))
    return QStringLiteral("Grund: Der Server hat das Laden abgelehnt.");
  return QStringLiteral("Grund: Einige Einträge ließen sich nicht lesen.");
}

// ---------------------------------------------------------------------------

const std::array<SyncManager::LoaderEntry, SyncManager::kLoaderCount>& SyncManager::loaderEntries() {
  // The position in this list is a loader's identity during a load: lists of failed loaders hold
  // these indexes. Labels must be unique as well, because `reportFailures` finds the tables again
  // by label. A new table needs an entry here and `kLoaderCount` raised with it.
  static const std::array<LoaderEntry, kLoaderCount> entries = {{
      {"Praxisdaten", "office"},
      {"Benutzer", "user_profile"},
      {"Einladungen", "office_invitation"},
      {"Therapeuten", "therapist"},
      {"Leistungen", "treatment"},
      {"Leistungsblöcke", "heilpraktiker_service_block"},
      {"Patienten", "patient"},
      {"Patientenbilder", "patient_images"},
      {"Rezepte", "prescription"},
      {"Termine", "appointment"},
      {"Rechnungen", "invoice"},
      {"Kontoeingänge", "bank_transaction"},
      {"Tagesnotizen", "calendar_day_note"},
      {"E-Mail-Vorlagen", "email_templates"},
      {"Praxisdokumente", "office_document"},
      {"Unterschriften", "patient_signature"},
      {"Versendete E-Mails", "sent_email"},
      {"Beschwerden", "pain_areas"},
      {"Räume", "room"},
      {"Berufsgenossenschaften", "accident_insurer"},
      {"Anamnesebögen", "anamnesis_form"},
      {"Untersuchungen", "examination"},
      {"Zeiterfassung", "working_time_entry"},
      {"Abgeschlossene Monate", "working_time_month_close"},
      {"Erste Anmeldungen", "therapist_first_unlock"},
      {"Warteliste", "waitlist_entries"},
      {"Briefservice", "letter_dispatch"},
      {"Empfehlungen", "patient_referral"},
      {"Therapeut-Leistungen", "therapist_treatment"},
      {"Rezept-Leistungen", "prescription_treatment"},
      {"Termin-Leistungen", "appointment_treatment"},
      {"Abwesenheiten", "therapist_absence"},
      {"Meetings", "therapist_meetings"},
      {"Arbeitszeiten", "therapist_working_hours"},
      {"Dienstplan", "therapist_shifts"},
      {"Rechnungsposten", "invoice_item"},
      {"Leistungsblock-Positionen", "heilpraktiker_service_block_item"},
      {"Termin-Heilpraktiker-Positionen", "appointment_heilpraktiker_item"},
      {"Kostenträger", "health_insurer"},
      {"GKV-Tarife", "gkv_tariff"},
      {"GKV-Abrechnungsläufe", "gkv_billing_run"},
      {"Mahnstufen", "invoice_dunning_step"},
  }};
  return entries;
}

// What one load shares with its delayed progress display.
struct SyncManager::RunState {
  // Set by `finish` in `loadBody`. A delayed count that returns after the load's end sees it and
  // opens no display.
  bool done = false;
  // Tells `finish` that a display was opened, by either route, and has to be closed.
  bool progressShown = false;
};

SyncManager::SyncManager(ServiceLocator& locator, QObject* parent) : SyncManager(locator, Options{}, parent) {}

SyncManager::SyncManager(ServiceLocator& locator, Options options, QObject* parent)
    : QObject(parent), locator_(locator), options_(std::move(options)) {
  client_ = locator.get<BackendClient>().get();
  database_ = locator.get<db::AppDatabase>();
  // Registered services are shared with the rest of the application; otherwise the manager creates
  // its own, so it also works in a locator that lacks them.
  if (locator.isRegistered<db::SyncStateRepository>()) {
    stamps_ = locator.get<db::SyncStateRepository>();
  } else {
    stamps_ = std::make_shared<db::SyncStateRepository>(*locator.get<db::SyncStateDao>());
  }
  if (locator.isRegistered<SyncProgressNotifier>()) {
    progress_ = locator.get<SyncProgressNotifier>();
  } else {
    progress_ = std::make_shared<SyncProgressNotifier>();
  }
  if (locator.isRegistered<DataImportMonitor>()) imports_ = locator.get<DataImportMonitor>().get();
  loader_ = std::make_shared<RemoteTableLoader>(*stamps_);

  // Every table load of the repositories (also the reload of the
  // foreign-key repair) goes through the one loader.
  std::weak_ptr<RemoteTableLoader> weakLoader = loader_;
  auto wire = [&](std::shared_ptr<EntityRepository> repository) {
    // The repository stores the runner set below. A shared pointer to the repository inside that
    // runner would form a cycle and keep it alive for good.
    std::weak_ptr<EntityRepository> weakRepo = repository;
    repository->setSyncStateRepository(stamps_.get());
    repository->setTableLoadRunner([weakLoader, weakRepo](const TableConfigBase& config) -> QCoro::Task<bool> {
      auto loader = weakLoader.lock();
      auto repo = weakRepo.lock();
      // Loader or repository may be gone when the runner is called; the load then reports failure.
      // The inner lambda captures nothing, so its coroutine does not depend on the closure object,
      // which is destroyed right after the call.
      if (!loader || !repo) return []() -> QCoro::Task<bool> { co_return false; }();
      return loadRegisteredTable(loader, repo, config.tableName);
    });
  };
  wire(locator.get<EntityRepository>());
  wire(locator.get<JoinTableRepository>());
  wire(locator.get<ChildTableRepository>());

  // The practice load compares the same generation and reports into the
  // same error map as the table loads.
  auto offices = locator.get<OfficeService>();
  // The generation is read at each call and not copied once, so the service notices a session
  // change during its own load.
  offices->setSessionGeneration([] { return quint64(SyncSession::generation()); });
  offices->setLoadErrorSink([](const QString& table, std::optional<QString> error) {
    if (error) {
      SyncSession::loadErrorsByTable().insert(table, *error);
    } else {
      // A call without an error clears the table's entry, so a practice load that succeeds later
      // takes back the failure recorded before.
      SyncSession::loadErrorsByTable().remove(table);
    }
  });
}

SyncManager::~SyncManager() {
  for (RealtimeTableHandler* h : std::as_const(handlers_)) h->clear();
  if (channels_) launch(channels_->removeAll(), this);
}

DateTime SyncManager::now() const { return options_.clock ? options_.clock() : DateTime::now(); }

bool SyncManager::hasBackendSession() const { return client_ && client_->auth().hasSession(); }

void SyncManager::resetSessionState() {
  // With this state back at false, the next load asks again whether the practice is new; while it
  // is true, `loadBody` skips that question.
  initialLoadFinished_.emit(false);
  newPracticeLoading_.emit(false);
}

// ---------------------------------------------------------------------------
// Realtime

StateHolder<bool>& liveChangesLate() {
  // One holder for the whole process, created on first use. It is fed by the manager of the table
  // channels; the separate manager of the practice channel is not connected to it.
  static StateHolder<bool> late{false};
  return late;
}

void SyncManager::subscribeOfficeChannel(bool force) {
  if (!officeChannels_) {
    // The callbacks below can run long after this call, so they hold a QPointer and answer null or
    // false once the client is gone.
    QPointer<BackendClient> client = client_;
    officeChannels_ = new RealtimeChannelManager(
        [client]() -> RealtimeClient* { return client ? &client->realtime() : nullptr; },
        [client] { return client && client->auth().hasSession(); }, {}, this);
    officeChannels_->setObjectName(QStringLiteral("office-channel"));
  }
  std::shared_ptr<OfficeService> office = locator_.isRegistered<OfficeService>() ? locator_.get<OfficeService>() : nullptr;
  if (!office) return;
  QPointer<OfficeService> target(office.get());
  officeChannels_->subscribe(
      QStringLiteral("office"),
      [target](RealtimeClient& realtime) -> RealtimeChannel* {
        // Taken when the channel is opened, not when an event arrives. Events of this channel are
        // dropped from the moment the session changes, until the channel is opened anew and
        // captures the new generation.
        const qint64 generation = SyncSession::generation();
        RealtimeChannel* ch = realtime.channel(QStringLiteral("public:office"));
        ch->onPostgresChanges(ChangeFilter{QStringLiteral("*"), QStringLiteral("public"), QStringLiteral("office"), QString()},
                              [target, generation](const RealtimeChange& change) {
                                // An event of an earlier sign-in is never written.
                                if (!target || SyncSession::generation() != generation) return;
                                target->onOfficeEvent(change.type, change.record);
                              });
        return ch;
      },
      force);
}

namespace {

// The order the tables' channels are opened in: the profiles and the
// calendar's own data first, the link and child tables last. Tables not
// named here follow in their registration order.
const QStringList& realtimeTableOrder() {
  // The names must match the registered table names exactly; a misspelt one does not fail, its
  // table just moves to the end.
  static const QStringList order = {
      // EntityRepository
      "user_profile", "office_invitation", "appointment", "therapist", "treatment", "heilpraktiker_service_block",
      "patient", "patient_images", "prescription", "pain_areas", "bank_transaction", "calendar_day_note",
      // JoinTableRepository
      "therapist_treatment", "prescription_treatment", "appointment_treatment",
      // EntityRepository
      "invoice", "email_templates", "office_document", "patient_signature", "room", "accident_insurer",
      "anamnesis_form", "examination", "working_time_entry", "working_time_month_close", "therapist_first_unlock",
      "waitlist_entries", "letter_dispatch", "patient_referral", "sent_email", "health_insurer", "gkv_tariff",
      "gkv_billing_run",
      // ChildTableRepository
      "therapist_absence", "therapist_working_hours", "therapist_meetings", "therapist_shifts", "invoice_item",
      "heilpraktiker_service_block_item", "appointment_heilpraktiker_item"};
  return order;
}

}  // namespace

void SyncManager::startRealtime(bool force) {
  if (!hasBackendSession()) {
    log(QStringLiteral("📡 Keine Anmeldung — Realtime-Kanaele warten auf den Login."));
    return;
  }
  subscribeOfficeChannel(force);
  if (!channels_) {
    QPointer<BackendClient> client = client_;
    channels_ = new RealtimeChannelManager(
        [client]() -> RealtimeClient* { return client ? &client->realtime() : nullptr; },
        [client] { return client && client->auth().hasSession(); }, {}, this);
    channels_->setObjectName(QStringLiteral("table-channels"));
    connect(channels_, &RealtimeChannelManager::waitingLongChanged, this,
            [](bool waiting) { liveChangesLate().emit(waiting); });
  }
  // The handlers are built on the first call with a session and kept. Later calls, also those
  // after `stopRealtime`, subscribe the same objects again.
  if (handlers_.isEmpty()) {
    const std::shared_ptr<EntityRepository> repositories[] = {
        locator_.get<EntityRepository>(), locator_.get<JoinTableRepository>(), locator_.get<ChildTableRepository>()};
    for (const auto& repository : repositories) {
      QPointer<EntityRepository> repo(repository.get());
      // One set of trackers per repository, copied into each of its handlers. They connect live
      // events with the repository's own records of changes, deletions and writes under way, so
      // that an event caused by this device can be recognised as its echo.
      RealtimeTrackers trackers;
      trackers.recordStamp = [repo](const QString& t, const Json& row) {
        if (repo) repo->changeStamps().record(t, row);
      };
      trackers.recordDelete = [repo](const QString& t, qint64 id) {
        if (repo) repo->changeStamps().recordDelete(t, id);
      };
      trackers.isEcho = [repo](const QString& t, const Json& row) { return repo && repo->ownWrites().isEcho(t, row); };
      trackers.ownWriteSending = [repo](const QString& t) { return repo && repo->ownWrites().isSending(t); };
      for (const TableConfigBase* config : repository->registrations()) {
        // The practice row has its channel of its own (subscribeOfficeChannel).
        if (config->tableName == QLatin1String("office")) continue;
        handlers_.append(new RealtimeTableHandler(config->tableName, std::make_shared<RegisteredTableSink>(config),
                                                  [] { return SyncSession::generation(); }, trackers,
                                                  RealtimeTableHandler::backendRefetch(client_), this));
      }
    }
    const QStringList& order = realtimeTableOrder();
    auto rank = [&order](const RealtimeTableHandler* h) {
      const qsizetype i = order.indexOf(h->table());
      // Unlisted tables share the rank after the last listed one. The stable sort below keeps
      // equal ranks in registration order, which a plain sort would not promise.
      return i < 0 ? order.size() : i;
    };
    std::stable_sort(handlers_.begin(), handlers_.end(),
                     [&rank](const RealtimeTableHandler* a, const RealtimeTableHandler* b) { return rank(a) < rank(b); });
  }
  for (RealtimeTableHandler* handler : std::as_const(handlers_)) {
    // The channel manager keeps the lambda for opening the channel later, so it must cope with a
    // handler that no longer exists.
    QPointer<RealtimeTableHandler> h(handler);
    channels_->subscribe(
        handler->table(), [h](RealtimeClient& realtime) -> RealtimeChannel* { return h ? h->openChannel(realtime) : nullptr; },
        force);
  }
  log(QStringLiteral("✅ All services initialized and subscribed successfully") +
      (force ? QStringLiteral(" (forced)") : QString()) + QStringLiteral("!"));
}

void SyncManager::stopRealtime() {
  for (RealtimeTableHandler* h : std::as_const(handlers_)) h->clear();
  if (channels_) launch(channels_->removeAll(), this);
}

// ---------------------------------------------------------------------------
// Resume handling

void SyncManager::setTriggers(SyncTriggers* triggers) {
  triggers_ = triggers;
  if (triggers) {
    // The hook is copied out of the triggers and ignores the argument it is called with. Passing
    // null to this method installs an empty hook, so that nothing calls into triggers that were
    // detached.
    auto hook = triggers->realtimeReconnectHook();
    setRealtimeReconnectHook([hook](const QString&) { hook(); });
  } else {
    setRealtimeReconnectHook({});
  }
}

void SyncManager::onAppLifecycleChanged(AppLifecycle state) {
  // Told to the loader even without triggers, because the row conversion yields to the event loop
  // depending on this state.
  RemoteTableLoader::setAppLifecycle(state);
  if (triggers_) triggers_->onAppLifecycleChanged(state);
}

QCoro::Task<void> SyncManager::onResume() {
  if (!triggers_) co_return;
  QCoro::Task<void> resuming = triggers_->onResume();
  co_await std::move(resuming);
}

bool SyncManager::resyncInProgress() const { return triggers_ && triggers_->resyncInProgress(); }
bool SyncManager::wasInBackground() const { return triggers_ && triggers_->wasInBackground(); }

// ---------------------------------------------------------------------------
// Single flight

QCoro::Task<void> SyncManager::initialLoad(bool silent) {
  // Checked before joining or starting anything, so a signed-out call neither waits for a running
  // load nor records a start time.
  if (!hasBackendSession()) {
    log(QStringLiteral("⏭️ Kein Abgleich ohne Anmeldung."));
    co_return;
  }
  if (inflight_) log(QStringLiteral("⏳ initialLoad already running — joining in-flight load."));
  QCoro::Task<void> loading = singleFlight(silent);
  co_await std::move(loading);
}

// Lets one load run at a time. Callers of the same session share the running one, and with it the
// `silent` choice it was started with; callers of a newer session wait for the old load and then
// go round the loop again.
QCoro::Task<void> SyncManager::singleFlight(bool silent) {
  QPointer<SyncManager> self(this);
  for (;;) {
    if (!self) co_return;
    if (!inflight_) {
      lastLoadStartedAt_ = now();
      // Ties the entry in `inflight_` to this load, so that `runLoad` clears its own entry and not
      // that of a later load.
      const quint64 id = ++loadCounter_;
      const qint64 generation = SyncSession::generation();
      auto task = std::make_shared<QCoro::Task<void>>(runLoad(silent, id));
      // A QCoro task runs at once up to its first real wait, so the load may already be over here,
      // with its release done before there was anything to release. Storing such a task would
      // leave a finished load in `inflight_`, and every later call of the session would join it
      // instead of loading.
      if (!task->isReady()) inflight_ = InFlight{task, generation, id};
      co_await *task;
      co_return;
    }
    // A copy, because the load empties `inflight_` when it ends, while this coroutine is still
    // waiting on the task.
    const InFlight running = *inflight_;
    if (running.generation == SyncSession::generation()) {
      co_await *running.task;
      co_return;
    }
    // Another user's load: it must end before this session's load starts.
    try {
      // After the wait the loop looks again rather than starting a load directly: several callers
      // may have waited here, and the first to go on starts the load that the others then join.
      co_await *running.task;
    } catch (...) {
      // Nothing is lost: the other user's load reports its own failure; only its end is awaited here.
    }
  }
}

QCoro::Task<void> SyncManager::runLoad(bool silent, quint64 id) {
  QPointer<SyncManager> self(this);
  auto release = [&] {
    // Both ways out of the load pass through here. Skipping it after an error would make later
    // calls join the failed task and receive its old exception.
    if (self && self->inflight_ && self->inflight_->id == id) self->inflight_.reset();
  };
  try {
    QCoro::Task<void> body = loadBody(silent);
    co_await std::move(body);
  } catch (...) {
    release();
    throw;
  }
  release();
}

QCoro::Task<void> SyncManager::waitForRunningLoad() {
  if (!inflight_) co_return;
  // The shared pointer keeps the task alive when the load clears `inflight_` during the wait.
  const auto task = inflight_->task;
  try {
    co_await *task;
  } catch (...) {
    // Nothing is lost: the running load reports its own failure; only its end is awaited here.
  }
}

// ---------------------------------------------------------------------------
// The load

QList<TableLoader> SyncManager::buildLoaders() {
  const auto offices = locator_.get<OfficeService>();
  const std::shared_ptr<EntityRepository> repositories[] = {
      locator_.get<EntityRepository>(), locator_.get<JoinTableRepository>(), locator_.get<ChildTableRepository>()};
  QList<TableLoader> loaders;
  for (const LoaderEntry& entry : loaderEntries()) {
    TableLoader l;
    l.label = QString::fromUtf8(entry.label);
    l.table = QString::fromUtf8(entry.table);
    if (l.table == QLatin1String("office")) {
      // The practice row has no table load of its own kind; it goes through the service that holds
      // the current practice.
      l.load = [offices] { return loadOfficeRow(offices); };
    } else {
      // The first repository stands in when none has registered the table; `loadRegisteredTable`
      // then finds no configuration and reports the failure.
      std::shared_ptr<EntityRepository> owner = repositories[0];
      for (const auto& repository : repositories)
        if (repository->configForTable(l.table)) owner = repository;
      // The captures are shared pointers, and calling the lambda starts a new load each time. This
      // is what lets `retryFailedLoaders` run the same entry a second time.
      l.load = [loader = loader_, owner, table = l.table] { return loadRegisteredTable(loader, owner, table); };
    }
    loaders.append(std::move(l));
  }
  return loaders;
}

QCoro::Task<bool> SyncManager::isImportRunning() {
  QPointer<SyncManager> self(this);
  try {
    const auto offices = locator_.get<OfficeService>();
    std::optional<qint64> officeId;
    // The practice already held is preferred; the backend is asked for it only when there is none
    // or it has no id.
    if (const std::optional<Office> office = offices->currentOffice()) officeId = office->id;
    if (!officeId) {
      QCoro::Task<std::optional<qint64>> loading = offices->loadOffice();
      officeId = co_await std::move(loading);
    }
    if (!self || !officeId) co_return false;
    QPointer<DataImportMonitor> imports = imports_;
    if (!imports) co_return false;
    imports->watch(*officeId);
    QCoro::Task<bool> refreshing = imports->refreshFromBackend(*officeId);
    co_await std::move(refreshing);
    // The monitor is read again after the request, since it may have been destroyed during the
    // wait.
    co_return imports && imports->runningSince().has_value();
  } catch (...) {
    log(QStringLiteral("⚠️ Import-Zustand unklar, Sync laeuft normal weiter: ") +
        exceptionText(std::current_exception()));
    // An unknown state counts as no import: a failed check must not keep the device from syncing.
    co_return false;
  }
}

QCoro::Task<bool> SyncManager::applyDataResetIfNeeded(qint64 generation) {
  QPointer<SyncManager> self(this);
  auto database = database_;
  auto stamps = stamps_;
  try {
    const auto offices = locator_.get<OfficeService>();
    // The practice is loaded afresh because the reset time compared below must be the backend's
    // current one. The outcome is read through `currentOffice`, not from the returned id.
    QCoro::Task<std::optional<qint64>> loading = offices->loadOffice();
    co_await std::move(loading);
    const std::optional<Office> office = offices->currentOffice();
    if (!office || !office->dataResetAt) co_return false;
    const DateTime resetAt = office->dataResetAt->toUtc();
    const std::optional<DateTime> stamp = stamps->read(db::kDataResetMarker);
    // Strictly later, so one reset empties the store once. With a stored mark of 10:00, a reset
    // time of 10:00 does nothing and one of 10:01 wipes; without a mark any reset time wipes.
    if (stamp && !resetAt.isAfter(*stamp)) co_return false;
    // The last check before the destructive part. No wait follows it, so the session cannot change
    // between here and the saved mark.
    if (SyncSession::generation() != generation) co_return false;
    log(QStringLiteral("🧹 Datenimport erkannt (") + resetAt.toIso8601String() +
        QStringLiteral(") — lokalen Cache leeren."));
    // The order matters: the mark is written last because `clearAll` would remove it again, and
    // because a wipe that throws then leaves no mark, so the next load tries once more.
    database->wipeLocalData();
    stamps->clearAll();
    stamps->save(db::kDataResetMarker, resetAt);
    co_return true;
  } catch (...) {
    log(QStringLiteral("⚠️ Reset-Pruefung fehlgeschlagen: ") + exceptionText(std::current_exception()));
    co_return false;
  }
}

bool SyncManager::isWeeklyFullSyncDue() const {
  const std::optional<DateTime> stamp = stamps_->read(db::kFullSyncMarker);
  // Without a mark nothing is due; `loadBody` writes the first one after a load, and the interval
  // counts from there.
  if (!stamp) return false;
  const qint64 ageUs = now().microsecondsSinceEpoch() - stamp->microsecondsSinceEpoch();
  // The interval is taken in seconds and widened to 64 bits before the multiplication: 604800 s
  // are 604,800,000,000 µs, far beyond a 32-bit int. A clock set back gives a negative age, which
  // is not due.
  return ageUs > qint64(options_.fullSyncInterval.count()) * kMicrosPerSecond;
}

bool SyncManager::isFirstRun() const { return !stamps_->read(db::kGlobalSyncMarker).has_value(); }

QCoro::Task<bool> SyncManager::isNewPractice() {
  QPointer<BackendClient> client = client_;
  try {
    if (!client) co_return false;
    // One id is enough to tell an empty table from a filled one, so the limit keeps the answer
    // tiny.
    const PostgrestQuery query = client->from(QStringLiteral("therapist")).select(QStringLiteral("id")).limit(1);
    QCoro::Task<Json> fetching = query.execute();
    const Json rows = co_await std::move(fetching);
    // Only an empty list means a new practice. A failed request answers false, which leaves the
    // usual progress display in place.
    co_return rows.is_array() && rows.empty();
  } catch (...) {
    log(QStringLiteral("⚠️ Prüfung „neue Praxis\" fehlgeschlagen: ") + exceptionText(std::current_exception()));
    co_return false;
  }
}

QCoro::Task<qint64> SyncManager::sumRemoteCounts(bool includeReconciled) {
  auto loader = loader_;
  const std::shared_ptr<EntityRepository> repositories[] = {
      locator_.get<EntityRepository>(), locator_.get<JoinTableRepository>(), locator_.get<ChildTableRepository>()};
  std::vector<QCoro::Task<QHash<QString, qint64>>> counts;
  // The tasks start as they are created, so the repositories count side by side; the loop further
  // down just collects the results.
  for (const auto& repository : repositories) counts.push_back(loader->countRemoteRows(*repository, includeReconciled));
  qint64 sum = 0;
  for (auto& task : counts) {
    const QHash<QString, qint64> perTable = co_await std::move(task);
    for (qint64 n : perTable) sum += n;
  }
  co_return sum;
}

void SyncManager::installRowsLoadedCallback() {
  QPointer<SyncProgressNotifier> progress(progress_.get());
  // Replaces whatever callback was installed before. The session holds it beyond this call, hence
  // the QPointer to the notifier.
  SyncSession::setRowsLoadedCallback([progress](const QString&, int rows) {
    if (progress) progress->advance(rows);
  });
}

QCoro::Task<void> SyncManager::countPendingRows(std::shared_ptr<RunState> run) {
  Q_UNUSED(run);
  QPointer<SyncManager> self(this);
  try {
    QCoro::Task<qint64> counting = sumRemoteCounts(true);
    const qint64 sum = co_await std::move(counting);
    // With nothing to count, the display stays as `loadBody` started it and goes on advancing by
    // tables instead of rows.
    if (!self || sum < 1) co_return;
    // The notifier takes an int, so a larger sum is capped at the highest int instead of wrapping
    // into a negative total.
    progress_->update(kProgressLoading, int(std::min<qint64>(sum, std::numeric_limits<int>::max())));
    installRowsLoadedCallback();
  } catch (...) {
    log(QStringLiteral("⚠️ Zeilen-Vorabzaehlung fehlgeschlagen: ") + exceptionText(std::current_exception()));
  }
}

QCoro::Task<void> SyncManager::showDelayedProgress(std::shared_ptr<RunState> run) {
  QPointer<SyncManager> self(this);
  try {
    // Reconciled tables are left out here, unlike in `countPendingRows`, so their rows alone do
    // not bring up the display.
    QCoro::Task<qint64> counting = sumRemoteCounts(false);
    const qint64 sum = co_await std::move(counting);
    // The load may have ended while the rows were counted. Going on would open a display that
    // nothing closes and leave the row callback installed.
    if (!self || run->done || sum <= 0) co_return;
    run->progressShown = true;
    progress_->start(kProgressChanges, kLoaderCount);
    progress_->update(kProgressChanges, int(std::min<qint64>(sum, std::numeric_limits<int>::max())));
    installRowsLoadedCallback();
  } catch (...) {
    log(QStringLiteral("⚠️ Delta-Sync-Dialog: Zaehlung fehlgeschlagen: ") + exceptionText(std::current_exception()));
  }
}

QCoro::Task<QList<int>> SyncManager::retryFailedLoaders(QList<int> failed, QList<TableLoader> loaders,
                                                        qint64 generation) {
  // When every loader failed, a second round is not tried; the cause is then unlikely to lie in
  // single tables.
  if (failed.isEmpty() || failed.size() >= loaders.size()) co_return failed;
  const std::chrono::milliseconds delay = options_.retryDelay;
  co_await QCoro::sleepFor(delay);
  // After a session change the loaders would load for another user, so the failures are returned
  // as they are.
  if (SyncSession::generation() != generation) co_return failed;
  std::vector<QCoro::Task<bool>> running;
  running.reserve(size_t(failed.size()));
  for (int index : failed) running.push_back(loaders[index].load());
  QList<int> stillFailed;
  // Two index spaces meet here: `running` follows the position in `failed`, `loaders` the full
  // list. With failed = {4, 9}, running[0] belongs to loaders[4] and running[1] to loaders[9].
  for (qsizetype i = 0; i < failed.size(); ++i) {
    const QString table = loaders[failed[i]].table;
    QCoro::Task<bool> outcome = outcomeOf(std::move(running[size_t(i)]), table);
    const bool ok = co_await std::move(outcome);
    if (!ok) stillFailed.append(failed[i]);
  }
  co_return stillFailed;
}

void SyncManager::reportFailures(const QStringList& labels, qint64 generation) {
  const qsizetype n = labels.size();
  log(QStringLiteral("⚠️ Initial load: ") + QString::number(n) + QStringLiteral(" Tabellen fehlgeschlagen (") +
      labels.join(QStringLiteral(", ")) + QStringLiteral(") — diese Tabellen laden beim naechsten Lauf erneut."));
  // The log line above is written in any case. A load in which all tables failed, or one whose
  // session has ended, produces neither an event nor a toast.
  if (n >= kLoaderCount || !hasBackendSession() || SyncSession::generation() != generation) return;
  const std::optional<AuthUser> user = client_->auth().currentUser();
  const Json metadata = user ? user->appMetadata : Json();
  if (!hasOfficeId(metadata)) return;
  const QHash<QString, QString> errors = SyncSession::loadErrorsByTable();
  // The filter for pure network failures applies to the event alone; the toast below is shown for
  // those too.
  if (errorEvents_ && shouldReportSyncFailures(labels, errors, metadata)) {
    try {
      errorEvents_(SyncFailureEvent{QStringLiteral("Abgleich: ") + QString::number(n) +
                                        QStringLiteral(" Tabelle(n) auch im zweiten Versuch nicht geladen"),
                                    labels, errors});
    } catch (...) {
      log(QStringLiteral("⚠️ Abgleichsfehler nicht gemeldet: ") + exceptionText(std::current_exception()));
      // Nothing is lost: the failure is in the session's load errors already; a failing event sink has nobody to
      // tell.
    }
  }
  if (warningToast_) {
    QStringList tables;
    for (const LoaderEntry& entry : loaderEntries())
      if (labels.contains(QString::fromUtf8(entry.label))) tables << QString::fromUtf8(entry.table);
    const QString reason = syncFailureReasonText(tables, errors);
    warningToast_(syncFailureWarningText(labels) + (reason.isEmpty() ? QString() : QLatin1Char(' ') + reason));
  }
}

QCoro::Task<void> SyncManager::loadBody(bool silent) {
  QPointer<SyncManager> self(this);
  const qint64 generation = SyncSession::generation();
  // Asked again after waits, before anything is written or announced for this session.
  auto sameSession = [generation] { return SyncSession::generation() == generation; };

  // Held by the frame, so that a manager torn down mid-load leaves the
  // services the running table loads use alive until they have ended.
  const auto offices = locator_.get<OfficeService>();
  const auto entities = locator_.get<EntityRepository>();
  const auto joins = locator_.get<JoinTableRepository>();
  const auto children = locator_.get<ChildTableRepository>();
  const auto stamps = stamps_;
  const auto progress = progress_;
  const QPointer<BackendClient> client = client_;
  // The indexes the table loads leave for after their last writes are
  // built once this load has written its own last rows (its stamps), when
  // the frame ends (the database, declared first, outlives the hold).
  const auto database = database_;
  const RemoteTableLoader::DeferredIndexHold heldIndexes(loader_);
  log(QStringLiteral("STEP 1: Loading base data..."));
  QElapsedTimer stopwatch;
  stopwatch.start();

  // The practice's key first: rows read or written under another key are
  // unreadable for every other device of the practice.
  if (locator_.isRegistered<PracticeKeyService>()) {
    const auto keys = locator_.get<PracticeKeyService>();
    // A device that holds no practice data yet wrote nothing of its own.
    const std::weak_ptr<db::AppDatabase> db = database;
    // The probe may run later than this load, so it holds the database weakly. When it cannot
    // look, because the database is gone or a query fails, it answers true: the device is then
    // assumed to hold rows rather than to be empty.
    keys->setOwnRowsProbe([db] {
      const auto held = db.lock();
      if (!held || !held->hasDatabase()) return true;
      try {
        for (const char* table : {"patient", "therapist", "appointment", "prescription"})
          if (!held->database().query(QStringLiteral("SELECT 1 FROM %1 LIMIT 1").arg(QLatin1String(table))).isEmpty())
            return true;
        return false;
      } catch (const std::exception&) {
        return true;
      }
    });
    QCoro::Task<PracticeKeyStatus> ensuring = keys->ensure(generation);
    const PracticeKeyStatus keyStatus = co_await std::move(ensuring);
    if (!self || !sameSession()) co_return;
    // The load ends before any channel is opened or table read, and without announcing the initial
    // load as finished.
    if (keyStatus == PracticeKeyStatus::Unreadable) {
      log(QStringLiteral("🔐 Abgleich ausgesetzt: Praxisdaten mit diesem Geraet nicht lesbar."));
      co_return;
    }
  }

  QCoro::Task<bool> importCheck = isImportRunning();
  const bool importRunning = co_await std::move(importCheck);
  if (!self) co_return;
  if (importRunning) {
    log(QStringLiteral("⏸️ Datenimport laeuft — Initial-Load ausgesetzt."));
    // Announced as finished so that nothing waits for a load that is not running. No marker is
    // written and a pending forced resync stays pending, so the next load does the full work.
    initialLoadFinished_.emit(true);
    co_return;
  }

  // The channels open before the tables are read, so that a change made while the load runs can
  // still arrive as an event.
  startRealtime(false);

  QCoro::Task<bool> resetCheck = applyDataResetIfNeeded(generation);
  const bool reset = co_await std::move(resetCheck);
  if (!self) co_return;
  const bool weekly = isWeeklyFullSyncDue();
  const bool fullSync = weekly || reset;
  if (weekly && !reset && sameSession()) {
    log(QStringLiteral("🔄 Weekly full sync due — clearing all per-table sync states."));
    // This drops the data-reset mark along with the table stamps. It is written back from the
    // practice row right after; without it the next load would take the old reset for a new one
    // and wipe the store.
    stamps->clearAll();
    if (const std::optional<Office> office = offices->currentOffice(); office && office->dataResetAt)
      stamps->save(db::kDataResetMarker, office->dataResetAt->toUtc());
  }

  // Read and cleared in one step, so a forced resync affects the display of one load.
  const bool forced = std::exchange(forcedResyncPending_, false);

  // Asked until a load of the session has finished; later loads keep the earlier answer and save
  // the request.
  if (!initialLoadFinished_.state()) {
    QCoro::Task<bool> practiceCheck = isNewPractice();
    const bool newPractice = co_await std::move(practiceCheck);
    if (!self) co_return;
    if (sameSession()) newPracticeLoading_.emit(newPractice);
  }

  const bool firstRun = isFirstRun();
  bool showProgress = firstRun;
  // The order of the branches sets the priority: a forced resync shows progress even for a new
  // practice, a new practice hides it even on a first run or full sync, and otherwise a first run
  // or full sync shows it.
  if (forced) {
    showProgress = true;
  } else if (newPracticeLoading_.state()) {
    showProgress = false;
  } else if (fullSync) {
    showProgress = true;
  }
  if (newPracticeLoading_.state()) silent = true;

  const QList<TableLoader> loaders = buildLoaders();
  auto run = std::make_shared<RunState>();
  if (showProgress) {
    // Starts with the number of tables as its total; `countPendingRows` replaces it by the number
    // of rows if it can. It is awaited before the loaders start, so the callback is in place for
    // their first rows.
    progress->start(kProgressCounting, kLoaderCount);
    run->progressShown = true;
    QCoro::Task<void> precount = countPendingRows(run);
    co_await std::move(precount);
    if (!self) co_return;
  }

  QPointer<QTimer> delayedTimer;
  // For a load without an immediate display: if it is still running after the delay, the changes
  // are counted and a display may follow. A quicker load stops the timer in `finish` and shows
  // nothing.
  if (!showProgress && !silent) {
    delayedTimer = new QTimer(this);
    delayedTimer->setSingleShot(true);
    connect(delayedTimer, &QTimer::timeout, this, [this, run] { launch(showDelayedProgress(run), this); });
    delayedTimer->start(options_.delayedProgressAfter);
  }

  std::optional<StreamCombiner::LoadDebounceScope> loadWindow;
  loadWindow.emplace();

  // Emptied before the loaders start, so that `reportFailures` judges this load's errors and not
  // those of an earlier one.
  SyncSession::loadErrorsByTable().clear();

  // Runs once at the end, after success and after an error alike. It captures the frame's locals
  // by reference and must therefore be called inside this coroutine, not stored. The part up to
  // the check of `self` uses objects the frame holds, so display and callback are cleared up even
  // when the manager is gone.
  auto finish = [&] {
    loadWindow.reset();
    SyncSession::setRowsLoadedCallback({});
    run->done = true;
    if (delayedTimer) {
      delayedTimer->stop();
      delayedTimer->deleteLater();
    }
    if (run->progressShown) progress->finish();
    if (!self) return;
    // A load that outlived its session must not mark the new session's initial load as finished.
    if (sameSession()) {
      initialLoadFinished_.emit(true);
      newPracticeLoading_.emit(false);
    }
    // The practice's row written back comes in through its channel and is
    // written on this thread: during the index builds the load left for
    // after it, that write would hold this thread, and every list it hands
    // on (the calendar's whole list among them), until the build's commit.
    loader_->whenIndexesBuilt([self] {
      if (self) launch(self->backfillFederalState(), self.data());
    });
    // The load's pages, the bulk writer's rows and the lists built after it
    // (the calendar's whole list and its events, about 2 s after the load's
    // end on a large practice) leave freed blocks in the threads' heaps that
    // malloc keeps below its trim limit: 12-16 MB of a large practice.
    // Handed back beside the UI thread once those lists are likely built,
    // and again later for a slower machine.
    for (const int ms : kFreedHeapAfterLoadMs)
      QTimer::singleShot(ms, this, [] { (void)QtConcurrent::run([] { releaseFreedHeap(); }); });
  };

  try {
    std::vector<QCoro::Task<bool>> running;
    running.reserve(size_t(loaders.size()));
    // Each call starts its load, so all tables are under way before the first one is awaited
    // below.
    for (const TableLoader& loader : loaders) running.push_back(loader.load());
    QList<int> failed;
    for (qsizetype i = 0; i < loaders.size(); ++i) {
      const QString table = loaders[i].table;
      QCoro::Task<bool> outcome = outcomeOf(std::move(running[size_t(i)]), table);
      const bool ok = co_await std::move(outcome);
      if (!ok) failed.append(int(i));
      // Steps by table as long as the display counts tables. Once it counts records, the row
      // callback moves it, and a step here would add to the rows. Tables are awaited in list
      // order, so one that finishes early is shown when its turn comes.
      if (run->progressShown && !progress->value().countsRecords) progress->advance(1, loaders[i].label);
    }
    // Removed before the retry, whose rows could otherwise be counted a second time and push the
    // display past its total.
    SyncSession::setRowsLoadedCallback({});

    if (self && !failed.isEmpty() && failed.size() < loaders.size()) {
      QCoro::Task<QList<int>> retrying = retryFailedLoaders(failed, loaders, generation);
      failed = co_await std::move(retrying);
    }

    QStringList failedLabels;
    for (int index : failed) failedLabels << loaders[index].label;

    // The seeding gets a weak reference; should the service be gone when it asks for the practice,
    // `currentOfficeIdOf` fails with an error instead.
    std::weak_ptr<OfficeService> weakOffices = offices;
    EmailTemplateSeeding seeding;
    seeding.client = client;
    seeding.currentOfficeId = [weakOffices] { return currentOfficeIdOf(weakOffices); };
    QCoro::Task<void> seeded = seedDefaultEmailTemplates(std::move(seeding));
    co_await std::move(seeded);

    // One loaded table is enough to record the run. The tables that failed are not forgotten by
    // this: the marker written here is separate from the stamps their own loads go by.
    if (failed.size() < kLoaderCount && sameSession()) {
      const DateTime t = now().toUtc();
      stamps->save(db::kGlobalSyncMarker, t);
      // Written after a full sync, and also when no mark exists yet, which starts the interval
      // that `isWeeklyFullSyncDue` measures.
      if (fullSync || !stamps->read(db::kFullSyncMarker)) stamps->save(db::kFullSyncMarker, t);
      log(QStringLiteral("✅ Initial load completed in ") + QString::number(stopwatch.elapsed()) +
          QStringLiteral("ms."));
    }
    if (self && !failedLabels.isEmpty()) reportFailures(failedLabels, generation);
  } catch (...) {
    const std::exception_ptr error = std::current_exception();
    log(QStringLiteral("❌ Initial load failed: ") + exceptionText(error));
    finish();
    // Passed on so that `runLoad` can release the load and everyone who joined it sees the
    // failure.
    std::rethrow_exception(error);
  }
  finish();
}

// ---------------------------------------------------------------------------

QCoro::Task<void> SyncManager::forceFullResync() {
  QPointer<SyncManager> self(this);
  log(QStringLiteral("🔁 Forced full resync requested — clearing sync state."));
  // Set before the load is started, because `loadBody` reads it on its way to choosing the
  // display.
  forcedResyncPending_ = true;
  try {
    // A failed repair is logged and the resync goes on, since clearing the stamps does not depend
    // on it.
    database_->repairSchema();
  } catch (...) {
    log(QStringLiteral("⚠️ Schema-Reparatur uebersprungen: ") + exceptionText(std::current_exception()));
  }
  // The data-reset mark survives: without it the next load would take the
  // practice's last reset for a new one and empty the local store, with it
  // the device-only marks (seen invoices) that no load brings back.
  const std::optional<DateTime> dataReset = stamps_->read(db::kDataResetMarker);
  stamps_->clearAll();
  if (dataReset) stamps_->save(db::kDataResetMarker, *dataReset);
  QCoro::Task<void> loading = initialLoad(false);
  co_await std::move(loading);
}

QCoro::Task<void> SyncManager::backfillFederalState() {
  QPointer<BackendClient> client = client_;
  try {
    const auto offices = locator_.get<OfficeService>();
    const std::optional<Office> office = offices->currentOffice();
    if (!office || !office->id || !client) co_return;
    const qint64 id = *office->id;
    // The value is derived from the practice's zip code; when none can be derived, nothing is
    // asked or written.
    const std::optional<QString> code = federalStateCodeForZip(office->zip);
    if (!code) co_return;
    // The backend's current value decides, not the local row, so that a value entered on another
    // device is not overwritten.
    const PostgrestQuery read = client->from(QStringLiteral("office"))
                                    .select(QStringLiteral("federal_state"))
                                    .eq(QStringLiteral("id"), id)
                                    .maybeSingle();
    QCoro::Task<Json> reading = read.execute();
    const Json row = co_await std::move(reading);
    // The client may have gone during the request, and a null row means that there is no practice
    // to update.
    if (!client || row.is_null()) co_return;
    const auto it = row.find("federal_state");
    // Missing, null and blank text count as unset: "  " is filled in, "BY" is kept. A value that
    // is neither null nor a string counts as set and is left alone.
    if (it != row.end() && !it->is_null() &&
        !(it->is_string() && QString::fromStdString(it->get<std::string>()).trimmed().isEmpty()))
      co_return;
    Json fields = Json::object();
    fields["federal_state"] = code->toStdString();
    const PostgrestQuery write = client->from(QStringLiteral("office")).update(std::move(fields)).eq(QStringLiteral("id"), id);
    QCoro::Task<Json> writing = write.execute();
    co_await std::move(writing);
    log(QStringLiteral("✅ federal_state für Praxis ") + QString::number(id) + QStringLiteral(" nachgetragen: ") + *code);
  } catch (...) {
    log(QStringLiteral("⚠️ federal_state konnte nicht nachgetragen werden: ") +
        exceptionText(std::current_exception()));
  }
}

}  // namespace tolvane
