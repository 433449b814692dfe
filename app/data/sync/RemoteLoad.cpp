#include "data/sync/RemoteLoad.h"

#include "core/Allocator.h"
#include "core/KillPoint.h"
#include "core/Log.h"
#include "core/OwnedCoroutine.h"
#include "core/Stream.h"
#include "data/client/BackendClient.h"
#include "data/client/BackendErrors.h"
#include "data/sync/ConnectivityWatch.h"
#include "data/repositories/EntityRepository.h"
#include "data/repositories/OwnWriteTracker.h"
#include "data/client/PostgrestQuery.h"
#include "data/sync/SyncSession.h"
#include "db/AppDatabase.h"
#include "db/SyncStateStore.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>
#include <QCoreApplication>
#include <QElapsedTimer>

#include <QFutureInterface>

#include <algorithm>
#include <cmath>
#include <deque>
#include <limits>
#include <utility>

namespace tolvane {

using namespace std::chrono_literals;

namespace {

constexpr int kAttempts = 3;
constexpr qint64 kFirstRetryWaitMs = 500;
// Every delta starts this far before the stamp: rows committed late with an
// earlier updated_at (long transactions) are still caught. Rows read twice
// are harmless, they are written with replace semantics.
constexpr qint64 kStampOverlapSeconds = 300;
constexpr qint64 kYieldBudgetNs = 8'000'000;
// Pages of one table fetched ahead of the one being handled.
constexpr int kPagesAhead = 4;
// A large table's full load cuts the ids after its first page into ranges
// of about one page each and asks for this many ranges at once (each
// fetches up to kPagesAheadPerRange pages ahead), so that the backend has
// the next request while it answers one; they are handled in id order.
// The ranges of all tables together beyond the first of each are bounded.
constexpr size_t kRangesPerTable = 3;
constexpr int kPagesAheadPerRange = 2;
constexpr int kExtraRangesInFlight = 4;
int g_extraRanges = 0;
const QString kAllColumns = QStringLiteral("*");
const QString kIdColumn = QStringLiteral("id");

std::optional<AppLifecycle> g_lifecycle;

QString errorTypeName(const std::exception_ptr& error) {
  if (!error) return QStringLiteral("Error");
  try {
    std::rethrow_exception(error);
  } catch (const std::exception& e) {
    return shortTypeName(typeid(e));
  } catch (...) {
    return QStringLiteral("Error");
  }
}

// A double-quoted value inside an or/and tree; the cursor's text goes back
// exactly as the backend sent it.
QString quotedTreeValue(const QString& text) {
  QString out = QStringLiteral("\"");
  for (QChar c : text) {
    if (c == QLatin1Char('"') || c == QLatin1Char('\\')) out += QLatin1Char('\\');
    out += c;
  }
  out += QLatin1Char('"');
  return out;
}

QString keysetCursorFilterValue(qint64 id, const QString& updatedAt) {
  const QString t = quotedTreeValue(updatedAt);
  return QStringLiteral("updated_at.gt.") + t + QStringLiteral(",and(updated_at.eq.") + t +
         QStringLiteral(",id.gt.") + QString::number(id) + QLatin1Char(')');
}

// The load is over when the session changed or the repository is gone.
void checkpoint(qint64 generation, const QString& table, const QPointer<EntityRepository>& repository) {
  ensureSameSession(generation, table);
  if (!repository) throw SessionChangedException(table);
}

DateTime nowUtc() { return DateTime::now().toUtc(); }

// A read's reply body as it came, for the page pool to parse; a reply that
// is not a success raises the error the query's execute raises.
struct PageReply {
  QByteArray body;
  std::optional<qint64> total;  // the rows the filter matches, when counted
};
QCoro::Task<PageReply> pageText(QPointer<BackendClient> client, PostgrestQuery q) {
  if (!client) throw BackendException("backend client is not available");
  HttpRequest request;
  request.method = q.method();
  request.url = client->serviceUrl(QStringLiteral("/rest/v1/") + pg::percentEncode(q.table()), q.queryString());
  request.headers = q.headers();
  request.body = q.body();
  request.timeout = q.timeoutLimit().value_or(client->settings().requestTimeout);
  HttpResponse response = co_await BackendClient::send(client, std::move(request));
  if (!response.ok()) throw PostgrestException::fromReply(response.status, response.body);
  PageReply reply;
  reply.total = parseContentRangeTotal(response.header("Content-Range"));
  reply.body = std::move(response.body);
  co_return reply;
}

}  // namespace

RemoteTableLoader::RemoteTableLoader(db::SyncStateRepository& stamps)
    : stamps_(stamps), announceClock_([] {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
            std::chrono::steady_clock::now().time_since_epoch());
      }) {}

void RemoteTableLoader::setAppLifecycle(AppLifecycle state) { g_lifecycle = state; }

bool RemoteTableLoader::isAppInForeground() {
  if (!g_lifecycle) return true;
  switch (*g_lifecycle) {
    case AppLifecycle::Resumed:
    case AppLifecycle::Inactive: return true;
    case AppLifecycle::Hidden:
    case AppLifecycle::Paused:
    case AppLifecycle::Detached: return false;
  }
  return true;
}

void RemoteTableLoader::recordFailure(const QString& table, const std::exception_ptr& error) {
  SyncSession::loadErrorsByTable().insert(table, errorTypeName(error) + QStringLiteral(": ") + exceptionText(error));
}

// ---------------------------------------------------------------------------
// Entry points

QCoro::Task<bool> RemoteTableLoader::loadTable(EntityRepository& repository, const TableConfigBase& config) {
  const QString table = config.tableName;
  const qint64 generation = SyncSession::generation();
  QPointer<EntityRepository> repo(&repository);
  repository.changeStamps().beginLoad(table);
  bool loaded = false;
  std::exception_ptr passOn;
  try {
    QCoro::Task<bool> loading = remoteLoad(generation, repo, config);
    loaded = co_await std::move(loading);
    if (loaded) SyncSession::loadErrorsByTable().remove(table);
  } catch (const SessionChangedException& e) {
    log(QStringLiteral("⏹️ ") + QString::fromUtf8(e.what()));
  } catch (...) {
    passOn = std::current_exception();
  }
  if (repo) repo->changeStamps().endLoad(table);
  if (passOn) std::rethrow_exception(passOn);
  co_return loaded;
}

std::optional<DateTime> RemoteTableLoader::sinceFor(const TableConfigBase& config) {
  if (config.reconcileByIds) return std::nullopt;
  const std::optional<DateTime> stamp = stamps_.read(config.tableName);
  if (!stamp) return std::nullopt;
  return stamp->toUtc().addSeconds(-kStampOverlapSeconds);
}

RemoteTableLoader::LoadRun RemoteTableLoader::runFor(qint64 generation, QPointer<EntityRepository> repository,
                                                     const TableConfigBase& config, bool delta) const {
  LoadRun run;
  run.generation = generation;
  run.repository = repository;
  run.config = &config;
  run.table = config.tableName;
  run.clock = announceClock_;
  run.delta = delta;
  return run;
}

// The end of a full load: the pending rows written and settled, the bulk
// form's indexes built (the deferred ones noted to follow), the rows the
// backend no longer has pruned, the stamp saved.
QCoro::Task<void> RemoteTableLoader::finishFullLoad(LoadRun& run, bool& bulk, bool& deferredIndexes) {
  checkpoint(run.generation, run.table, run.repository);
  writePending(run);
  QCoro::Task<void> written = settleWrites(run, 0);
  co_await std::move(written);
  announceBulkRows(run, true);
  if (std::exchange(bulk, false)) {
    deferredIndexes = true;
    QCoro::Task<void> indexed = endBulkLoad(run);
    co_await std::move(indexed);
  }
  // Into a table that was empty at its start, every local row is one
  // this load wrote or one that came since (an own change, a realtime
  // event of a row the backend has): there is nothing to prune.
  if (!run.bulk) pruneAfterFullLoad(run);
  checkpoint(run.generation, run.table, run.repository);
  if (run.latest) stamps_.save(run.table, run.latest->toUtc());
}

// After a session change nothing more is written; the page still being
// mapped is waited for, as no mapping may outlive the load.
QCoro::Task<void> RemoteTableLoader::stopForSessionChange(LoadRun& run, bool bulk) {
  if (std::optional<PageMapping> mapping = std::exchange(run.mapping, std::nullopt)) {
    QCoro::Task<void> waiting = waitForMapping(std::move(mapping->parts));
    co_await std::move(waiting);
    releaseOnPool(std::move(mapping->page));
  }
  // The transactions handed to the writer before the change end first.
  QCoro::Task<void> draining = drainWrites(run);
  co_await std::move(draining);
  QCoro::Task<void> showing = showKeptRows(run, bulk);
  co_await std::move(showing);
}

// The rows kept so far are shown; a bulk load not finished is given up.
QCoro::Task<void> RemoteTableLoader::showKeptRows(LoadRun& run, bool bulk) {
  announceBulkRows(run, true);
  if (bulk) {
    QCoro::Task<void> abandoning = abandonBulkLoad(run);
    co_await std::move(abandoning);
  }
}

QCoro::Task<bool> RemoteTableLoader::remoteLoad(qint64 generation, QPointer<EntityRepository> repository,
                                                const TableConfigBase& config) {
  QElapsedTimer stopwatch;
  stopwatch.start();
  if (config.reconcileByIds) {
    QCoro::Task<bool> reconciling = reconcileByIds(generation, stopwatch, repository, config);
    const bool reconciled = co_await std::move(reconciling);
    co_return reconciled;
  }

  const std::optional<DateTime> since = sinceFor(config);
  LoadRun run = runFor(generation, repository, config, since.has_value());
  log(QStringLiteral("⬇️ Loading ") + run.table + QStringLiteral(" from remote") +
      (since ? QStringLiteral(" (since ") + since->toUtc().toIso8601String() + QLatin1Char(')') : QString()) +
      QStringLiteral("..."));

  // A full load passes every row of its table through the page pool's
  // threads: what they free goes back to the system while it runs, so that
  // the load's peak is what it holds, not what each thread ever held.
  std::optional<FreedHeapReturnedScope> heapReturned;
  if (!run.delta) heapReturned.emplace();
  // A full load into an empty table writes in bulk: the table's indexes
  // are built once after its last page instead of being updated row by row.
  bool bulk = !run.delta && beginBulkLoad(run);
  run.bulk = bulk;
  // Set once the indexes the first screens read by are built: the rest
  // follow after the load's last write (startDeferredIndexes).
  bool deferredIndexes = false;
  std::exception_ptr failure, sessionChange;
  try {
    PageHandler handler = [this, &run](PageRowsRef rows) { return handleLoadPage(run, std::move(rows)); };
    // While the next page is still on its way, the page mapped meanwhile is
    // written instead of waiting for it (the writer would wait as well).
    const PageFlush flush = [this, &run] { return finishMappedPage(run); };
    // A full load may page through several id ranges at once: it writes no
    // stamp before its end, so the order its rows come in does not matter;
    // one stopped part-way is done again whole, replacing the rows it kept.
    QCoro::Task<void> paging = fetchPaged(repository, since, handler, run.table, kAllColumns, true,
                                          run.delta ? 0 : rangeSplitMinPages_, flush);
    co_await std::move(paging);
    QCoro::Task<void> lastPage = finishMappedPage(run);
    co_await std::move(lastPage);
    if (!run.delta) {
      QCoro::Task<void> finishing = finishFullLoad(run, bulk, deferredIndexes);
      co_await std::move(finishing);
    } else if (run.latest) {
      checkpoint(generation, run.table, repository);
      stamps_.save(run.table, run.latest->toUtc());
    }
  } catch (const SessionChangedException&) {
    sessionChange = std::current_exception();
  } catch (...) {
    failure = std::current_exception();
  }
  if (deferredIndexes) startDeferredIndexes(run);
  if (sessionChange) {
    QCoro::Task<void> stopping = stopForSessionChange(run, bulk);
    co_await std::move(stopping);
    std::rethrow_exception(sessionChange);
  }
  if (failure) {
    // The rows of the pages before the failure stay stored, as without
    // the bulk form and the mapping ahead (nothing more after a session
    // change, see above): the page mapped when the next one failed too.
    try {
      QCoro::Task<void> mappedPage = finishMappedPage(run);
      co_await std::move(mappedPage);
    } catch (...) {
      log(QStringLiteral("⚠️ Zuletzt gelesene Seite nicht gespeichert: ") + exceptionText(std::current_exception()));
      // Nothing is lost: the load's own failure is the one reported; this only keeps the rows mapped so far.
    }
    try {
      checkpoint(generation, run.table, repository);
      writePending(run);
    } catch (...) {
      log(QStringLiteral("⚠️ Ladestand nicht gespeichert: ") + exceptionText(std::current_exception()));
      // Nothing is lost: the load's own failure is the one reported; this only keeps what was loaded so far.
    }
    QCoro::Task<void> draining = drainWrites(run);
    co_await std::move(draining);
  }
  // The rows kept so far are shown, also after a failure.
  QCoro::Task<void> showing = showKeptRows(run, bulk);
  co_await std::move(showing);
  if (failure) {
    log(QStringLiteral("❌ Failed to load entities for ") + run.table + QStringLiteral(" from remote: ") +
        exceptionText(failure));
    recordFailure(run.table, failure);
    co_return false;
  }
  logf(QStringLiteral("✅ Successfully loaded %1 entities for %2 from remote in %3ms."), run.stored, run.table,
       stopwatch.elapsed());
  co_return true;
}

// ---------------------------------------------------------------------------
// Bulk loading of an empty table

bool RemoteTableLoader::beginBulkLoad(const LoadRun& run) {
  if (!run.repository || !run.config->daoCore) return false;
  try {
    return run.config->daoCore->appDatabase().beginBulkLoad(run.table);
  } catch (...) {
    // The load goes on with the indexes that are still in place; whatever
    // was dropped comes back at the end or at the next opening.
    log(QStringLiteral("⚠️ bulk load of ") + run.table + QStringLiteral(" not started: ") +
        exceptionText(std::current_exception()));
    // The indexes come back after whatever the writer was given before.
    (void)run.config->daoCore->appDatabase().endBulkLoad(run.table);
    return false;
  }
}

QCoro::Task<void> RemoteTableLoader::endBulkLoad(const LoadRun& run) {
  // The caller checked the session: the repository and its config live.
  // The indexes are built on the bulk writer after the table's rows; the
  // table is announced once those the first screens read by exist.
  db::AppDatabase& database = run.config->daoCore->appDatabase();
  QElapsedTimer building;
  building.start();
  std::exception_ptr failed;
  try {
    QFuture<void> built = database.buildFirstScreenIndexes(run.table);
    co_await built;
  } catch (...) {
    failed = std::current_exception();
  }
  // Also after a failed build: the rows are there, and the next opening
  // builds the missing indexes.
  database.announceHeld(run.table);
  if (failed) std::rethrow_exception(failed);
  logf(QStringLiteral("🗂️ Indexes of %1 built in %2ms."), run.table, building.elapsed());
}

void RemoteTableLoader::startDeferredIndexes(const LoadRun& run) {
  // Without the repository the session is torn down; the next opening of
  // the database builds what is missing.
  if (!run.repository) return;
  db::AppDatabase& database = run.config->daoCore->appDatabase();
  if (indexHolds_ > 0) {
    indexBuilds_->held.push_back([this, repository = run.repository, &database, table = run.table] {
      buildDeferredIndexes(repository, database, table);
    });
    return;
  }
  buildDeferredIndexes(run.repository, database, run.table);
}

void RemoteTableLoader::buildDeferredIndexes(QPointer<EntityRepository> repository, db::AppDatabase& database,
                                             const QString& table) {
  if (!repository) return;
  auto building = std::make_shared<QElapsedTimer>();
  building->start();
  ++indexBuilds_->running;
  // One continuation, run on the application's thread. A second one chained
  // onto a continuation that the writer's thread may be running at that very
  // moment crashed inside Qt's continuation start (seen under AddressSanitizer).
  (void)database.buildDeferredIndexes(table).then(
      QCoreApplication::instance(),
      [builds = indexBuilds_, table, building](QFuture<void> built) {
        --builds->running;
        try {
          built.waitForFinished();
          logf(QStringLiteral("🗂️ Remaining indexes of %1 built in %2ms."), table, building->elapsed());
        } catch (const std::exception& e) {
          log(QStringLiteral("⚠️ remaining indexes of ") + table + QStringLiteral(" not built: ") +
              QString::fromUtf8(e.what()));
        }
        runIfNoneLeft(builds);
      });
}

void RemoteTableLoader::whenIndexesBuilt(std::function<void()> then) {
  indexBuilds_->afterwards.push_back(std::move(then));
  runIfNoneLeft(indexBuilds_);
}

void RemoteTableLoader::runIfNoneLeft(const std::shared_ptr<IndexBuilds>& builds) {
  if (!builds->held.empty() || builds->running > 0) return;
  // What runs may ask to wait for the builds again: that goes on the next round.
  std::vector<std::function<void()>> waiting = std::exchange(builds->afterwards, {});
  for (const std::function<void()>& then : waiting) then();
}

RemoteTableLoader::DeferredIndexHold::DeferredIndexHold(std::shared_ptr<RemoteTableLoader> loader)
    : loader_(std::move(loader)) {
  if (loader_) ++loader_->indexHolds_;
}

RemoteTableLoader::DeferredIndexHold::~DeferredIndexHold() {
  if (!loader_ || --loader_->indexHolds_ > 0) return;
  const std::shared_ptr<IndexBuilds> builds = loader_->indexBuilds_;
  std::vector<std::function<void()>> held = std::exchange(builds->held, {});
  for (const std::function<void()>& build : held) build();
  // A held build whose session was torn down starts nothing.
  runIfNoneLeft(builds);
}

void RemoteTableLoader::writePending(LoadRun& run) {
  if (run.pending.empty()) return;
  std::vector<LoadRun::PendingRow> pending = std::exchange(run.pending, {});
  // A local change recorded since the page was mapped wins, as it does for
  // a page written at once: the writer asks the tracker while it holds the
  // write lock, so a local write committed before is seen and a later one
  // is written after the row.
  using Key = std::pair<std::optional<qint64>, std::optional<DateTime>>;
  auto keys = std::make_shared<std::vector<Key>>();
  keys->reserve(pending.size());
  QList<db::EncodedRow> values;
  values.reserve(qsizetype(pending.size()));
  for (LoadRun::PendingRow& row : pending) {
    keys->emplace_back(row.id, row.changedAt);
    values.append(std::move(row.values));
  }
  pending.clear();
  const ChangeStampTracker::StaleCheck stale = run.repository->changeStamps().staleCheck(run.table);
  run.writes.push_back(run.config->daoCore->insertRowsInBulk(
      std::move(values), [stale, keys](qsizetype i) { return !stale.isStaleRow((*keys)[size_t(i)].first, (*keys)[size_t(i)].second); }));
}

QCoro::Task<void> RemoteTableLoader::settleWrites(LoadRun& run, size_t inFlight) {
  while (!run.writes.empty() && (run.writes.size() > inFlight || run.writes.front().isFinished())) {
    QFuture<db::BulkWritten> write = std::move(run.writes.front());
    run.writes.pop_front();
    const db::BulkWritten written = co_await write;
    gatherWritten(run, written);
  }
}

void RemoteTableLoader::gatherWritten(LoadRun& run, const db::BulkWritten& written) {
  run.stored += written.rows;
  if (written.rows == 0) return;
  db::BulkWritten& gathered = run.unannounced;
  gathered.rows += written.rows;
  if (!written.idsKnown) gathered.idsKnown = false;
  if (gathered.idsKnown)
    gathered.ids.append(written.ids);
  else
    gathered.ids.clear();
  announceBulkRows(run, false);
}

void RemoteTableLoader::announceBulkRows(LoadRun& run, bool atEnd) {
  if (run.unannounced.rows == 0) return;
  const std::chrono::milliseconds now = run.clock();
  if (!atEnd && run.announcedAt && now - *run.announcedAt < kBulkAnnounceInterval) return;
  db::BulkWritten written = std::exchange(run.unannounced, {});
  run.announcedAt = now;
  // Without the repository the session is torn down and nobody watches.
  if (run.repository) run.config->daoCore->announceBulkWritten(written);
}

QCoro::Task<void> RemoteTableLoader::drainWrites(LoadRun& run) {
  while (!run.writes.empty()) {
    try {
      QCoro::Task<void> settling = settleWrites(run, run.writes.size() - 1);
      co_await std::move(settling);
    } catch (...) {
      // Nothing is lost: a failed write is recorded by settleWrites itself; the others still settle.
    }
  }
}

QCoro::Task<void> RemoteTableLoader::abandonBulkLoad(const LoadRun& run) {
  // Without the repository the session is torn down; the indexes come back
  // with the next opening of the database.
  if (!run.repository) co_return;
  std::exception_ptr failed;
  try {
    QFuture<void> built = run.config->daoCore->appDatabase().endBulkLoad(run.table);
    co_await built;
  } catch (...) {
    failed = std::current_exception();
  }
  run.config->daoCore->appDatabase().announceHeld(run.table);
  if (failed)
    log(QStringLiteral("⚠️ indexes of ") + run.table + QStringLiteral(" not rebuilt after the interrupted load: ") +
        exceptionText(failed));
}

// ---------------------------------------------------------------------------
// Pages

QCoro::Task<void> RemoteTableLoader::handleLoadPage(LoadRun& run, PageRowsRef rows) {
  checkpoint(run.generation, run.table, run.repository);
  // This page is mapped while the one before is written and the next one
  // is fetched; pages are written in their order.
  const MappedForm form = run.bulk ? MappedForm::Encoded : MappedForm::Values;
  PageMapping mapping = rows->size() >= size_t(kPoolMappingMinRows) ? mapPageRows(*run.config, rows, form)
                                                                     : mapPageRowsHere(*run.config, rows, form);
  std::exception_ptr failed;
  try {
    QCoro::Task<void> before = finishMappedPage(run);
    co_await std::move(before);
  } catch (...) {
    failed = std::current_exception();
  }
  if (failed) {
    // No mapping outlives the load: its config is only sure to live as long.
    QCoro::Task<void> waiting = waitForMapping(std::move(mapping.parts));
    co_await std::move(waiting);
    releaseOnPool(std::move(mapping.page));
    std::rethrow_exception(failed);
  }
  run.mapping = std::move(mapping);
}

QCoro::Task<void> RemoteTableLoader::waitForMapping(std::vector<QFuture<void>> parts) {
  // Every part, also after one failed: none may run on once this returns.
  std::exception_ptr failed;
  for (QFuture<void>& part : parts) {
    try {
      co_await part;
    } catch (...) {
      if (!failed) failed = std::current_exception();
    }
  }
  if (failed) std::rethrow_exception(failed);
}

QCoro::Task<void> RemoteTableLoader::finishMappedPage(LoadRun& run) {
  std::optional<PageMapping> mapping = std::exchange(run.mapping, std::nullopt);
  if (!mapping) co_return;
  // Only the parts go to the wait, never the page: a finished coroutine's
  // frame may end only after the code that awaited it has gone on, and the
  // page's last reference here must be the one handed to the pool.
  QCoro::Task<void> waiting = waitForMapping(std::move(mapping->parts));
  co_await std::move(waiting);
  std::shared_ptr<MappedPage> page = std::move(mapping->page);
  mapping.reset();
  writeMappedPage(run, *page);
  releaseOnPool(std::move(page));
  if (!run.writes.empty()) {
    QCoro::Task<void> settling = settleWrites(run, kBulkWritesInFlight);
    co_await std::move(settling);
  }
}

void RemoteTableLoader::writeMappedPage(LoadRun& run, MappedPage& page) {
  const QString& table = run.table;
  const QPointer<EntityRepository>& repository = run.repository;
  checkpoint(run.generation, table, repository);
  const TableConfigBase& config = *run.config;
  ChangeStampTracker& tracker = repository->changeStamps();
  std::optional<DateTime> pageMax;
  // A page is written whole or not at all: a refused row fails it before
  // any of its rows is kept.
  QList<QList<db::SqlValue>> values;
  std::vector<LoadRun::PendingRow> pending;
  if (run.bulk)
    pending.reserve(page.mapped.size());
  else
    values.reserve(qsizetype(page.mapped.size()));
  for (size_t index = 0; index < page.mapped.size(); ++index) {
    MappedRow& result = page.mapped[index];
    if (const std::optional<DateTime>& t = result.changedAt; t && (!pageMax || t->isAfter(*pageMax))) pageMax = t;
    // The tracker may have learnt of a local change while the page was mapped.
    const bool stale = tracker.isStaleRow(table, result.id, result.changedAt);
    // A stale row still counts as seen: pruning must keep the local row.
    // A load into an empty table prunes nothing (see remoteLoad).
    if (!run.delta && !run.bulk && result.id) run.seenIds.insert(*result.id);
    if (stale) continue;
    if (result.error) std::rethrow_exception(result.error);
    if (!result.values && !result.encoded) {
      const Json* parsed = page.rows->parsedRow(index);
      result.values = config.rowValuesOfBackendRow(parsed ? *parsed : page.rows->row(index));
    }
    if (run.bulk)
      pending.push_back({result.encoded ? std::move(*result.encoded) : db::EncodedRow(*result.values), result.id,
                         result.changedAt});
    else
      values.append(std::move(*result.values));
  }

  checkpoint(run.generation, table, repository);
  if (run.bulk) {
    run.pending.insert(run.pending.end(), std::make_move_iterator(pending.begin()),
                       std::make_move_iterator(pending.end()));
    // Rows go on at once while fewer than kBulkWritesQueued of this
    // table's writes are unfinished (the first pages of a load, a writer
    // that keeps up), so that the writer finds the next transaction waiting
    // when it ends one; else they gather into transactions of kBulkWriteRows.
    const auto unfinished = std::count_if(run.writes.begin(), run.writes.end(),
                                          [](const QFuture<db::BulkWritten>& w) { return !w.isFinished(); });
    if (unfinished < kBulkWritesQueued || qsizetype(run.pending.size()) >= kBulkWriteRows) writePending(run);
  } else if (config.daoCore) {
    // Announced like a bulk load's rows: a delta after a long time offline
    // or a full load into a filled table has many pages, and each
    // announcement makes the open lists read their table again.
    gatherWritten(run, config.daoCore->insertRowsUnannounced(values));
  } else {
    config.storeRowValues(values);
    run.stored += qint64(values.size());
  }
  killPoint("page-before-stamp");
  if (pageMax && (!run.latest || pageMax->isAfter(*run.latest))) run.latest = pageMax;
  if (run.delta && pageMax) {
    checkpoint(run.generation, table, repository);
    stamps_.save(table, pageMax->toUtc().addMilliseconds(-1));
  }
  if (!page.rows->empty()) SyncSession::notifyRowsLoaded(table, int(page.rows->size()));
}

// The room for pages fetched but not yet handled; a waiting fetch gets the
// room of the next handled page. All on the UI thread.
struct RemoteTableLoader::FetchAhead {
  explicit FetchAhead(int pages = kPagesAhead) : room(pages) {}
  int room;
  bool stopped = false;
  std::deque<QFutureInterface<void>> waiting;

  QFuture<void> turn() {
    QFutureInterface<void> waiter;
    waiter.reportStarted();
    if (room > 0 || stopped) {
      if (!stopped) --room;
      waiter.reportFinished();
    } else {
      waiting.push_back(waiter);
    }
    return waiter.future();
  }
  void handled() {
    if (waiting.empty()) {
      ++room;
      return;
    }
    QFutureInterface<void> next = std::move(waiting.front());
    waiting.pop_front();
    next.reportFinished();
  }
  // No page is fetched any more; every waiting fetch ends.
  void stop() {
    stopped = true;
    for (QFutureInterface<void>& waiter : waiting) waiter.reportFinished();
    waiting.clear();
  }
};

namespace {

// One of the ranges in flight beyond the first of each table, for as long
// as its chain lives. All on the UI thread.
struct ExtraRange {
  ExtraRange() { ++g_extraRanges; }
  ~ExtraRange() { --g_extraRanges; }
  ExtraRange(const ExtraRange&) = delete;
  ExtraRange& operator=(const ExtraRange&) = delete;
};

// The ranges of about one page each after a first page of `rows` rows
// from `first` to `last` when `total` rows match, the ids after it taken
// to be as dense as on that page: none when fewer than `minPages` pages
// follow. After the bounded ranges comes one without an upper end, so the
// ranges cover every id after `last` whatever the ids look like; the
// estimate only decides how the work is cut.
std::optional<std::pair<qint64, qint64>> rangeSpanAndCount(qint64 first, qint64 last, size_t rows, qint64 total,
                                                           int minPages) {
  const qint64 remaining = total - qint64(rows);
  if (minPages <= 0 || rows == 0 || last < first || remaining / RemoteTableLoader::kPageSize < minPages)
    return std::nullopt;
  const double idsPerRow = double(last - first + 1) / double(rows);
  const double span = std::max(double(RemoteTableLoader::kPageSize), double(RemoteTableLoader::kPageSize) * idsPerRow);
  const double count = std::floor(double(remaining) * idsPerRow / span);
  if (count < 1 || double(last) + span * count >= double(std::numeric_limits<qint64>::max())) return std::nullopt;
  return std::pair<qint64, qint64>(qint64(span), qint64(count));
}

}  // namespace

QCoro::Task<RemoteTableLoader::FetchedPage> RemoteTableLoader::fetchAhead(
    std::shared_ptr<FetchAhead> ahead, RangeRequest request, std::optional<PageCursor> cursor, int number, bool delta,
    std::optional<qint64> upTo, int splitMinPages) {
  FetchedPage fetched;
  co_await ahead->turn();
  if (ahead->stopped) co_return fetched;
  const bool firstOfFullLoad = splitMinPages > 0 && !delta && !cursor && !upTo;
  fetched.page = co_await request(cursor, number, upTo, firstOfFullLoad);
  if (ahead->stopped || fetched.page.size < size_t(kPageSize)) co_return fetched;
  // The next page is asked for before this one is parsed, mapped and
  // written, so that the backend answers meanwhile. A page without a
  // position still has its rows handled before the load fails.
  const Json& last = fetched.page.last;
  const bool hasId = last.is_object() && last.contains("id") && last["id"].is_number_integer();
  const bool hasTime = last.is_object() && last.contains("updated_at") && last["updated_at"].is_string();
  if (!hasId || (delta && !hasTime)) {
    fetched.positionUnknown = true;
    co_return fetched;
  }
  PageCursor next;
  next.id = last["id"].get<qint64>();
  if (delta) next.updatedAt = QString::fromStdString(last["updated_at"].get<std::string>());
  // A range whose last id asked for has come is complete.
  if (upTo && next.id >= *upTo) co_return fetched;
  if (firstOfFullLoad && fetched.page.total) {
    const PageRowsRef rows = co_await fetched.page.rows;
    const Json first = rows && rows->isArray() && !rows->empty() ? rows->row(0) : Json();
    std::optional<std::pair<qint64, qint64>> cut;
    if (!ahead->stopped && first.is_object() && first.contains("id") && first["id"].is_number_integer())
      cut = rangeSpanAndCount(first["id"].get<qint64>(), next.id, fetched.page.size, *fetched.page.total,
                              splitMinPages);
    if (cut) {
      // The rest of the table comes in ranges (see fetchPaged).
      auto plan = std::make_shared<RangePlan>();
      plan->request = std::move(request);
      plan->from = next.id;
      plan->span = cut->first;
      plan->bounded = cut->second;
      plan->number = number + 1;
      fetched.plan = std::move(plan);
      co_return fetched;
    }
  }
  fetched.next = std::make_shared<QCoro::Task<FetchedPage>>(
      fetchAhead(std::move(ahead), std::move(request), next, number + 1, delta, upTo, 0));
  co_return fetched;
}

QCoro::Task<void> RemoteTableLoader::fetchPaged(QPointer<EntityRepository> repository, std::optional<DateTime> since,
                                                PageHandler handle, QString table, QString columns,
                                                bool handlerNotifies, int splitMinPages, PageFlush flush) {
  if (!repository) throw SessionChangedException(table);
  const std::optional<qint64> scope = repository->officeScopeFor(table);
  QPointer<BackendClient> client(&repository->client());
  const RangeRequest requestPage = [this, client, columns, since, scope, table](
                                       std::optional<PageCursor> cursor, int number, std::optional<qint64> upTo,
                                       bool count) {
    const QString label = upTo ? QStringLiteral("page %1 for %2 (ids up to %3)").arg(number).arg(table).arg(*upTo)
                               : QStringLiteral("page %1 for %2").arg(number).arg(table);
    const PageRequest request = [this, client, cursor, upTo, count, columns, since, scope, table] {
      return fetchPage(client, cursor, upTo, count, columns, since, scope, table);
    };
    return retryRequest(label, request);
  };
  // Pages are handled one after the other, in id order, while the pages
  // after them are fetched (at most kPagesAhead at once); when the first
  // page made a plan of ranges, the ranges after the one being handled are
  // asked for meanwhile (kRangesPerTable at once).
  std::deque<Chain> chains;
  std::vector<std::shared_ptr<FetchAhead>> every;
  std::shared_ptr<RangePlan> plan;
  auto startRanges = [&] {
    while (plan && !plan->done && chains.size() < kRangesPerTable &&
           (chains.empty() || g_extraRanges < kExtraRangesInFlight)) {
      Chain range;
      range.ahead = std::make_shared<FetchAhead>(kPagesAheadPerRange);
      if (!chains.empty()) range.slot = std::make_shared<ExtraRange>();
      const PageCursor from{plan->from, std::nullopt};
      std::optional<qint64> upTo;
      if (plan->bounded > 0) {
        upTo = plan->from + plan->span;
        plan->from = *upTo;
        --plan->bounded;
      } else {
        plan->done = true;
      }
      range.fetching = std::make_shared<QCoro::Task<FetchedPage>>(
          fetchAhead(range.ahead, plan->request, from, plan->number++, false, upTo, 0));
      every.push_back(range.ahead);
      chains.push_back(std::move(range));
    }
  };
  {
    Chain first;
    first.ahead = std::make_shared<FetchAhead>();
    first.fetching = std::make_shared<QCoro::Task<FetchedPage>>(
        fetchAhead(first.ahead, requestPage, std::nullopt, 1, since.has_value(), std::nullopt, splitMinPages));
    every.push_back(first.ahead);
    chains.push_back(std::move(first));
  }
  std::exception_ptr failed;
  try {
    while (!chains.empty()) {
      const std::shared_ptr<QCoro::Task<FetchedPage>> fetching = chains.front().fetching;
      if (flush && !fetching->isReady()) {
        QCoro::Task<void> flushing = flush();
        co_await std::move(flushing);
      }
      FetchedPage fetched = co_await std::move(*fetching);
      if (fetched.plan) plan = fetched.plan;
      startRanges();
      if (flush && !fetched.page.rows.isFinished()) {
        QCoro::Task<void> flushing = flush();
        co_await std::move(flushing);
      }
      const PageRowsRef rows = co_await fetched.page.rows;
      if (!rows) throw PostgrestException(200, QString(), QStringLiteral("reply is not valid JSON"));
      if (!rows->isArray()) throw LoadStateError("Seite ist keine Liste von Zeilen.");
      co_await handle(rows);
      if (!rows->empty() && !handlerNotifies) SyncSession::notifyRowsLoaded(table, int(rows->size()));
      if (fetched.positionUnknown) throw LoadStateError("Seite ohne id/updated_at — Position unbekannt.");
      if (fetched.next) {
        chains.front().ahead->handled();
        chains.front().fetching = std::move(fetched.next);
      } else {
        chains.pop_front();
        startRanges();
      }
    }
  } catch (...) {
    failed = std::current_exception();
  }
  // A fetch still running ends without asking for more.
  for (const std::shared_ptr<FetchAhead>& ahead : every) ahead->stop();
  if (failed) std::rethrow_exception(failed);
}

QCoro::Task<RemoteTableLoader::Page> RemoteTableLoader::fetchPage(QPointer<BackendClient> client,
                                                                   std::optional<PageCursor> cursor,
                                                                   std::optional<qint64> upTo, bool count,
                                                                   QString columns, std::optional<DateTime> since,
                                                                   std::optional<qint64> officeScope, QString table) {
  if (!client) throw BackendException("backend client is not available");
  PostgrestQuery q = client->from(table);
  q.select(columns);
  EntityRepository::applyOfficeScope(q, officeScope);
  if (!since) {
    if (cursor) q.gt(QStringLiteral("id"), cursor->id);
    if (upTo) q.lte(QStringLiteral("id"), *upTo);
    q.order(QStringLiteral("id"));
  } else {
    q.gt(QStringLiteral("updated_at"), since->toUtc());
    if (cursor && cursor->updatedAt) {
      const QString tree = keysetCursorFilterValue(cursor->id, *cursor->updatedAt);
      q.orWhere({tree});
    }
    q.order(QStringLiteral("updated_at")).order(QStringLiteral("id"));
  }
  q.limit(kPageSize).timeout(requestTimeout_);
  if (count) q.countExact();
  const PageReply reply = co_await pageText(client, q);
  const QByteArray& text = reply.body;
  // A megabyte of JSON per page: parsed on the page pool, not here. The
  // next request needs only the size and the last row.
  Page page;
  page.total = reply.total;
  page.rows = parsePageText(text);
  if (std::optional<PageTail> tail = peekPageTail(text)) {
    page.size = tail->rows;
    page.last = std::move(tail->last);
    co_return page;
  }
  // Not an array of rows: the parsed value decides (a text that is not
  // JSON is a failed attempt, retried as one).
  const PageRowsRef rows = co_await page.rows;
  if (!rows) throw PostgrestException(200, QString(), QStringLiteral("reply is not valid JSON"));
  if (rows->isArray()) {
    page.size = rows->size();
    if (!rows->empty()) page.last = rows->row(rows->size() - 1);
  }
  co_return page;
}

QCoro::Task<RemoteTableLoader::Rows> RemoteTableLoader::fetchRowsByIds(QPointer<BackendClient> client,
                                                                        QList<qint64> ids,
                                                                        std::optional<qint64> officeScope,
                                                                        QString table) {
  if (!client) throw BackendException("backend client is not available");
  PostgrestQuery q = client->from(table);
  q.select(QStringLiteral("*"));
  EntityRepository::applyOfficeScope(q, officeScope);
  QList<FilterValue> values;
  values.reserve(ids.size());
  for (qint64 id : ids) values.append(FilterValue(id));
  q.in(QStringLiteral("id"), values).timeout(requestTimeout_);
  Json rows = co_await q.execute();
  co_return std::make_shared<const Json>(std::move(rows));
}

template <class Result>
QCoro::Task<Result> RemoteTableLoader::retryRequest(QString label, std::function<QCoro::Task<Result>()> request) {
  std::exception_ptr last;
  for (int attempt = 1; attempt <= kAttempts; ++attempt) {
    bool answered = false;
    Result result;
    try {
      result = co_await request();
      answered = true;
    } catch (...) {
      last = std::current_exception();
    }
    if (answered) co_return result;
    if (attempt < kAttempts) {
      const qint64 waitMs = kFirstRetryWaitMs << (attempt - 1);
      logf(QStringLiteral("⚠️ %1 failed (attempt %2/%3): %4 — retrying in %5ms"), label, attempt, kAttempts,
           exceptionText(last), waitMs);
      co_await QCoro::sleepFor(std::chrono::milliseconds(qint64(double(waitMs) * retryWaitScale_)));
    }
  }
  log(QStringLiteral("❌ ") + label + QStringLiteral(" giving up: ") + exceptionText(last));
  if (last) std::rethrow_exception(last);
  throw LoadStateError((QStringLiteral("request failed: ") + label).toStdString());
}

QCoro::Task<std::vector<RemoteTableLoader::RowConversion>> RemoteTableLoader::convertRowsCooperatively(
    const Json& rows, std::function<RowConversion(const Json&)> convert, std::function<void()> checkpointFn) {
  std::vector<RowConversion> out;
  out.reserve(rows.size());
  QElapsedTimer budget;
  budget.start();
  for (const Json& row : rows) {
    out.push_back(convert(row));
    if (budget.nsecsElapsed() >= kYieldBudgetNs && isAppInForeground()) {
      // A zero-length timer lets the event loop draw and handle input.
      co_await QCoro::sleepFor(0ms);
      if (checkpointFn) checkpointFn();
      budget.restart();
    }
  }
  co_return out;
}

// ---------------------------------------------------------------------------
// Local deletes

void RemoteTableLoader::pruneAfterFullLoad(const LoadRun& run) {
  try {
    const QPointer<EntityRepository>& repository = run.repository;
    checkpoint(run.generation, run.table, repository);
    const QSet<qint64>& placeholders = repository->placeholderIds();
    const ChangeStampTracker& tracker = repository->changeStamps();
    QList<qint64> doomed;
    for (qint64 id : run.config->localIds()) {
      if (run.seenIds.contains(id) || placeholders.contains(id) || tracker.hasChange(run.table, id)) continue;
      doomed.append(id);
    }
    deleteLocalInChunks(*run.config, doomed, run.generation, repository);
  } catch (const SessionChangedException&) {
    throw;
  } catch (...) {
    log(QStringLiteral("⚠️ prune after full load failed for ") + run.table + QStringLiteral(": ") +
        exceptionText(std::current_exception()));
  }
}

void RemoteTableLoader::deleteLocalInChunks(const TableConfigBase& config, const QList<qint64>& ids,
                                            qint64 generation, const QPointer<EntityRepository>& repository) {
  for (qsizetype from = 0; from < ids.size(); from += kDeleteChunk) {
    checkpoint(generation, config.tableName, repository);
    config.deleteLocalIds(ids.mid(from, kDeleteChunk));
  }
}

// ---------------------------------------------------------------------------
// Reconciliation by ids

qint64 RemoteTableLoader::storeConversions(const TableConfigBase& config, const std::vector<RowConversion>& converted) {
  std::vector<std::any> entities;
  entities.reserve(converted.size());
  for (const RowConversion& c : converted) {
    if (c.error) std::rethrow_exception(c.error);
    if (c.entity) entities.push_back(*c.entity);
  }
  config.storeConverted(entities);
  return qint64(entities.size());
}

RemoteTableLoader::RowConversion RemoteTableLoader::convertWith(const TableConfigBase& config, const Json& row) {
  RowConversion result;
  try {
    result.entity = config.convertRow(row);
  } catch (...) {
    result.error = std::current_exception();
  }
  return result;
}

namespace {

// The local ids the backend no longer lists, less the placeholders and the
// rows with a change of this device not yet sent.
QList<qint64> goneFromRemote(const QList<qint64>& localIds, const QSet<qint64>& remote, EntityRepository& repository,
                             const QString& table) {
  const QSet<qint64>& placeholders = repository.placeholderIds();
  const ChangeStampTracker& tracker = repository.changeStamps();
  QList<qint64> doomed;
  for (qint64 id : localIds) {
    if (remote.contains(id) || placeholders.contains(id) || tracker.hasChange(table, id)) continue;
    doomed.append(id);
  }
  return doomed;
}

}  // namespace

QCoro::Task<bool> RemoteTableLoader::reconcileByIds(qint64 generation, const QElapsedTimer& stopwatch,
                                                    QPointer<EntityRepository> repository,
                                                    const TableConfigBase& config) {
  const QString table = config.tableName;
  log(QStringLiteral("⬇️ Reconciling ") + table + QStringLiteral(" by ids..."));
  std::exception_ptr failure;
  try {
    checkpoint(generation, table, repository);
    const QList<qint64> localList = config.localIds();
    const QSet<qint64> local(localList.begin(), localList.end());
    const QString marker = db::refetchMarkerKey(table);
    const bool refetch = stamps_.read(marker).has_value();
    auto store = [&config](const std::vector<RowConversion>& converted) { return storeConversions(config, converted); };
    const std::function<void()> pause = [generation, table, repository] { checkpoint(generation, table, repository); };
    const Converter converter = [&config](const Json& row) { return convertWith(config, row); };

    if (local.isEmpty() || refetch) {
      qint64 loaded = 0;
      PageHandler handler = ownedCoroutine([&](PageRowsRef rows) -> QCoro::Task<void> {
        const Json list = rows->toJson();
        QCoro::Task<std::vector<RowConversion>> converting = convertRowsCooperatively(list, converter, pause);
        const std::vector<RowConversion> converted = co_await std::move(converting);
        checkpoint(generation, table, repository);
        loaded += store(converted);
      });
      QCoro::Task<void> paging = fetchPaged(repository, std::nullopt, handler, table, kAllColumns);
      co_await std::move(paging);
      checkpoint(generation, table, repository);
      stamps_.save(table, nowUtc());
      if (refetch) stamps_.clear(marker);
      logf(QStringLiteral("✅ Successfully loaded %1 entities for %2 from remote in %3ms."), loaded, table,
           stopwatch.elapsed());
      co_return true;
    }

    // Count and highest id cannot tell {1,3,4} from {2,3,4}: the id sets
    // are always compared in full. Listing ids only is cheap.
    QSet<qint64> remote;
    PageHandler collectIds = ownedCoroutine([&remote](PageRowsRef rows) -> QCoro::Task<void> {
      for (const Json& row : rows->toJson())
        if (const std::optional<qint64> id = backendRowId(row)) remote.insert(*id);
      co_return;
    });
    QCoro::Task<void> listing = fetchPaged(repository, std::nullopt, collectIds, table, kIdColumn);
    co_await std::move(listing);

    checkpoint(generation, table, repository);
    const QList<qint64> doomed = goneFromRemote(localList, remote, *repository, table);
    deleteLocalInChunks(config, doomed, generation, repository);

    QList<qint64> missing;
    for (qint64 id : remote)
      if (!local.contains(id)) missing.append(id);
    std::sort(missing.begin(), missing.end());
    const std::optional<qint64> scope = repository->officeScopeFor(table);
    QPointer<BackendClient> client(&repository->client());
    qint64 added = 0;
    for (qsizetype from = 0; from < missing.size(); from += kFetchByIdChunk) {
      const qsizetype end = std::min(missing.size(), from + kFetchByIdChunk);
      const QList<qint64> chunk = missing.mid(from, end - from);
      const QString label = QStringLiteral("%1 ids [%2,%3)").arg(table).arg(from).arg(end);
      const Request request = [this, client, chunk, scope, table] {
        return fetchRowsByIds(client, chunk, scope, table);
      };
      QCoro::Task<Rows> fetching = retryRequest(label, request);
      const Rows page = co_await std::move(fetching);
      const Json& rows = *page;
      if (!rows.is_array()) throw LoadStateError("Antwort ist keine Liste von Zeilen.");
      QCoro::Task<std::vector<RowConversion>> converting = convertRowsCooperatively(rows, converter, pause);
      const std::vector<RowConversion> converted = co_await std::move(converting);
      checkpoint(generation, table, repository);
      const qint64 n = store(converted);
      SyncSession::notifyRowsLoaded(table, int(n));
      added += n;
    }

    checkpoint(generation, table, repository);
    stamps_.save(table, nowUtc());
    logf(QStringLiteral("✅ Reconciled %1: +%2 neu, -%3 entfernt (%4 remote) in %5ms."), table, added,
         doomed.size(), remote.size(), stopwatch.elapsed());
    co_return true;
  } catch (const SessionChangedException&) {
    throw;
  } catch (...) {
    failure = std::current_exception();
  }
  log(QStringLiteral("❌ Failed to reconcile ") + table + QStringLiteral(": ") + exceptionText(failure));
  recordFailure(table, failure);
  co_return false;
}

// ---------------------------------------------------------------------------
// Counts

QCoro::Task<qint64> RemoteTableLoader::remoteCountQuery(BackendClient& client, std::optional<qint64> officeScope,
                                                        QString table, std::optional<DateTime> since,
                                                        std::chrono::milliseconds timeout) {
  PostgrestQuery q = client.from(table);
  EntityRepository::applyOfficeScope(q, officeScope);
  if (since) q.gt(QStringLiteral("updated_at"), since->toUtc());
  q.timeout(timeout);
  const qint64 n = co_await q.count();
  co_return n;
}

QCoro::Task<qint64> RemoteTableLoader::countRemoteTable(EntityRepository& repository, const TableConfigBase& config) {
  const QString table = config.tableName;
  std::exception_ptr failure;
  try {
    const std::optional<DateTime> since = sinceFor(config);
    const std::optional<qint64> scope = repository.officeScopeFor(table);
    QCoro::Task<qint64> counting = remoteCountQuery(repository.client(), scope, table, since, requestTimeout_);
    const qint64 n = co_await std::move(counting);
    co_return n;
  } catch (...) {
    failure = std::current_exception();
  }
  log(QStringLiteral("⚠️ count for ") + table + QStringLiteral(" failed: ") + exceptionText(failure));
  co_return -1;
}

QCoro::Task<QHash<QString, qint64>> RemoteTableLoader::countRemoteRows(EntityRepository& repository,
                                                                      bool includeReconciled) {
  QStringList tables;
  std::vector<QCoro::Task<qint64>> running;
  // Tasks start at once: every count is in flight before the first is awaited.
  for (const TableConfigBase* config : repository.registrations()) {
    if (config->reconcileByIds && !includeReconciled) continue;
    tables << config->tableName;
    running.push_back(countRemoteTable(repository, *config));
  }
  QHash<QString, qint64> counts;
  for (size_t i = 0; i < running.size(); ++i) {
    const qint64 n = co_await std::move(running[i]);
    if (n > 0) counts.insert(tables[qsizetype(i)], n);
  }
  co_return counts;
}

}  // namespace tolvane
