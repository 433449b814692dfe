#pragma once
// Loading one mirrored table from the backend into its local table: the
// delta load (rows changed since the table's stamp), the full load (all
// rows, then pruning of local rows the backend no longer has), keyset
// paging, the retry of every request, row conversion, session checkpoints,
// remote row counts, and the reconciliation by id sets of the tables whose
// rows are replaced per parent. Called on the UI thread; the pages of the
// delta and full load are parsed and mapped on the page pool
// (PageMapping.h) while the next page is fetched and the one before is
// written, a bulk load's rows on the bulk writer's thread
// (AppDatabase::bulkWriter). A delta load requests and writes its pages
// strictly in order; a large table's full load pages through a few id
// ranges at once (its rows are written in the order their pages come, as
// a full load writes no stamp before its end); many tables load at once.

#include "core/DateTime.h"
#include "data/repositories/EntityRegistry.h"
#include "data/sync/PageMapping.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>

#include <QFuture>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QStringList>

#include <any>
#include <chrono>
#include <deque>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

class QElapsedTimer;

namespace tolvane::db {
class AppDatabase;
class SyncStateRepository;
}

namespace tolvane {

class BackendClient;
class EntityRepository;
enum class AppLifecycle;

// A load that cannot go on because a reply lacks what the paging needs.
class LoadStateError : public std::logic_error {
 public:
  using std::logic_error::logic_error;
};

class RemoteTableLoader {
 public:
  static constexpr int kPageSize = 1000;
  static constexpr int kDeleteChunk = 500;
  static constexpr int kFetchByIdChunk = 300;
  // A bulk load commits after this many rows at most (a page boundary
  // needs no commit there: no stamp is written before the load's end);
  // while the writer keeps up, each page goes on as it is mapped.
  static constexpr int kBulkWriteRows = 10000;
  // A bulk load's transactions handed to the bulk writer and not yet
  // written, at most (the rows wait in memory until then).
  static constexpr size_t kBulkWritesInFlight = 2;
  // A page's rows go to the bulk writer at once while fewer of the table's
  // transactions than this are unfinished: the one being written and one
  // waiting behind it.
  static constexpr int kBulkWritesQueued = 2;
  // Pages with fewer rows are mapped on the UI thread (not worth the hop).
  static constexpr int kPoolMappingMinRows = 64;
  // A load announces its table at most this often while it runs (the read
  // models rebuild their lists at each announcement), and once more when
  // the table's load ends, however it ends.
  static constexpr std::chrono::milliseconds kBulkAnnounceInterval{1500};
  // A monotonic time, for the spacing of the announcements.
  using Clock = std::function<std::chrono::milliseconds()>;

  explicit RemoteTableLoader(db::SyncStateRepository& stamps);

  // Loads the table of `config` on the repository that registered it; true
  // when loaded. A session change yields false without recording an error.
  QCoro::Task<bool> loadTable(EntityRepository& repository, const TableConfigBase& config);

  // The lower bound of the table's next delta load; none = full load.
  std::optional<DateTime> sinceFor(const TableConfigBase& config);

  // table -> remote row count (only counts above 0), all tables of the
  // repository at once; reconciled tables are left out unless asked for.
  QCoro::Task<QHash<QString, qint64>> countRemoteRows(EntityRepository& repository, bool includeReconciled = true);
  // The table's remote rows since its next delta bound (all rows when it
  // has none); -1 when the count failed.
  QCoro::Task<qint64> countRemoteTable(EntityRepository& repository, const TableConfigBase& config);
  // The exact number of remote rows in the office scope (when set) and,
  // when given, with updated_at after `since`; transfers no rows.
  static QCoro::Task<qint64> remoteCountQuery(BackendClient& client, std::optional<qint64> officeScope,
                                              QString table, std::optional<DateTime> since,
                                              std::chrono::milliseconds timeout);

  // Test hooks: the per-request time limit (90 s) and the retry waits
  // (500 ms, then 1000 ms) scaled by the factor.
  void setRequestTimeout(std::chrono::milliseconds timeout) { requestTimeout_ = timeout; }
  void setRetryWaitScale(double scale) { retryWaitScale_ = scale; }
  // Test hook: the clock the announcements of a load are spaced by.
  void setAnnounceClock(Clock clock) { announceClock_ = std::move(clock); }
  // Test hook: a full load pages through several id ranges at once when
  // this many pages or more follow its first one (8; 0: never).
  void setRangeSplitMinPages(int pages) { rangeSplitMinPages_ = pages; }

  // While a hold lives, the index builds a bulk load leaves for after its
  // last write (those the first screens do not read by) wait, and start
  // when the last hold ends. A load of many tables holds them to its end:
  // a build keeps the write lock for a quarter of a second on a large
  // table, and the load's own last writes on the application's thread
  // (its stamps) would wait for it there, with every screen's reading
  // after the announcement behind them.
  class DeferredIndexHold {
   public:
    explicit DeferredIndexHold(std::shared_ptr<RemoteTableLoader> loader);
    ~DeferredIndexHold();
    DeferredIndexHold(const DeferredIndexHold&) = delete;
    DeferredIndexHold& operator=(const DeferredIndexHold&) = delete;

   private:
    std::shared_ptr<RemoteTableLoader> loader_;
  };
  // The deferred index builds held or running; 0 once every table's
  // indexes are built (or their builds failed).
  int indexBuildsPending() const { return int(indexBuilds_->held.size()) + indexBuilds_->running; }
  // Runs `then` on the application's thread once no deferred index build
  // is held or running (at once when none is), also when this loader has
  // gone by then. A write on the application's thread during such a build
  // waits there for the build's commit.
  void whenIndexesBuilt(std::function<void()> then);

  // The window's lifecycle state, for the yielding of the row conversion.
  static void setAppLifecycle(AppLifecycle state);
  static bool isAppInForeground();

 private:
  // The last row of the previous page: its id and, when paging by change
  // time, its updated_at text exactly as the backend sent it.
  struct PageCursor {
    qint64 id = 0;
    std::optional<QString> updatedAt;
  };
  // For one backend row: the entity, the reader's error, or neither (the
  // row was left out as stale).
  struct RowConversion {
    std::optional<std::any> entity;
    std::exception_ptr error;
    bool skipped() const { return !entity && !error; }
  };
  // The state of one delta or full load.
  struct LoadRun {
    qint64 generation = 0;
    QPointer<EntityRepository> repository;
    const TableConfigBase* config = nullptr;
    QString table;
    bool delta = false;
    QSet<qint64> seenIds;
    qint64 stored = 0;
    std::optional<DateTime> latest;
    // The page being mapped while the next one is fetched: on the pool, or
    // (a small page) already mapped here.
    std::optional<PageMapping> mapping;
    // A bulk load (see beginBulkLoad) writes several pages per transaction:
    // the local row values mapped but not yet written, with the id and time
    // of each backend row for the last staleness check before the write.
    bool bulk = false;
    struct PendingRow {
      db::EncodedRow values;
      std::optional<qint64> id;
      std::optional<DateTime> changedAt;
    };
    std::vector<PendingRow> pending;
    // The transactions handed to the bulk writer whose end the load has not
    // taken in yet, oldest first.
    std::deque<QFuture<db::BulkWritten>> writes;
    // The rows written in bulk and not yet announced, and when the table
    // was announced last (none: not yet in this load).
    db::BulkWritten unannounced;
    std::optional<std::chrono::milliseconds> announcedAt;
    Clock clock;
  };
  using Rows = std::shared_ptr<const Json>;
  using PageRowsRef = std::shared_ptr<const PageRows>;
  // A page as the paging sees it: its size and last row read ahead, its
  // rows found in the text on the page pool meanwhile (null: the text is
  // not JSON).
  struct Page {
    size_t size = 0;
    Json last;
    QFuture<PageRowsRef> rows;
    std::optional<qint64> total;  // the rows the request's filter matches, when asked
  };
  struct FetchAhead;
  struct FetchedPage;
  // One id range of a table's pages, paged by its own keyset: the room for
  // its pages fetched ahead, the fetch of its next page, and its share of
  // the ranges in flight beyond the first of each table (none for that).
  struct Chain {
    std::shared_ptr<FetchAhead> ahead;
    std::shared_ptr<QCoro::Task<FetchedPage>> fetching;
    std::shared_ptr<void> slot;
  };
  // A page after the cursor, up to the id `upTo` when set; `count` asks
  // for the number of rows the filter matches too.
  using RangeRequest =
      std::function<QCoro::Task<Page>(std::optional<PageCursor>, int, std::optional<qint64>, bool)>;
  // The id ranges that page the rest of a large table after its first
  // page: `bounded` more of `span` ids each after `from`, then one without
  // an upper end.
  struct RangePlan {
    RangeRequest request;
    qint64 from = 0;
    qint64 span = 0;
    qint64 bounded = 0;
    int number = 0;  // of the next range's first page, for the log
    bool done = false;
  };
  // A page fetched ahead of its handling, and the fetch of the page after
  // it, already running (see fetchAhead); instead, after a large table's
  // first page, the plan of the ranges that page the rest of the table.
  struct FetchedPage {
    Page page;
    bool positionUnknown = false;
    std::shared_ptr<QCoro::Task<FetchedPage>> next;
    std::shared_ptr<RangePlan> plan;
  };
  using PageHandler = std::function<QCoro::Task<void>(PageRowsRef rows)>;
  // What a handler keeps of the pages before the current one, finished
  // while the paging waits for the next page.
  using PageFlush = std::function<QCoro::Task<void>()>;
  using Request = std::function<QCoro::Task<Rows>()>;
  using PageRequest = std::function<QCoro::Task<Page>()>;
  using Converter = std::function<RowConversion(const Json&)>;
  // Stores the converted rows; the first row that did not convert fails
  // the whole set. The number stored.
  static qint64 storeConversions(const TableConfigBase& config, const std::vector<RowConversion>& converted);
  static RowConversion convertWith(const TableConfigBase& config, const Json& row);

  QCoro::Task<bool> remoteLoad(qint64 generation, QPointer<EntityRepository> repository,
                               const TableConfigBase& config);
  QCoro::Task<bool> reconcileByIds(qint64 generation, const QElapsedTimer& stopwatch,
                                   QPointer<EntityRepository> repository, const TableConfigBase& config);
  // The page handler of the delta and full load: starts mapping the page
  // and writes the page before it (see writeMappedPage).
  QCoro::Task<void> handleLoadPage(LoadRun& run, PageRowsRef rows);
  // Waits for the page being mapped, if any, and writes it.
  QCoro::Task<void> finishMappedPage(LoadRun& run);
  // The steps of `remoteLoad`: the run of one table's load; after its
  // pages, a full load's end and the stop after a session change.
  LoadRun runFor(qint64 generation, QPointer<EntityRepository> repository, const TableConfigBase& config,
                 bool delta) const;
  QCoro::Task<void> finishFullLoad(LoadRun& run, bool& bulk, bool& deferredIndexes);
  QCoro::Task<void> stopForSessionChange(LoadRun& run, bool bulk);
  QCoro::Task<void> showKeptRows(LoadRun& run, bool bulk);
  // Waits until every part of a mapping has finished.
  static QCoro::Task<void> waitForMapping(std::vector<QFuture<void>> parts);
  // The UI-thread part of a page: staleness, seen ids, the write (or the
  // bulk load's pending rows) and the delta stamp.
  void writeMappedPage(LoadRun& run, MappedPage& page);
  // Calls `rowsLoadedCallback` after each handled page unless the handler
  // does so itself (`handlerNotifies`: the load's pages, after their write).
  // `splitMinPages` > 0 lets a full load page through several id ranges
  // at once when that many pages follow the first (see fetchAhead).
  // `flush`, when set, runs whenever the next page has not come (or not
  // been read) yet: the handler's work held back for the page after it is
  // done meanwhile.
  QCoro::Task<void> fetchPaged(QPointer<EntityRepository> repository, std::optional<DateTime> since,
                               PageHandler handle, QString table, QString columns, bool handlerNotifies = false,
                               int splitMinPages = 0, PageFlush flush = {});
  // Fetches the page after `cursor` (up to the id `upTo`) once `ahead` has
  // room for it and, once its last row is known, starts the fetch of the
  // next one: a table's pages come in while the ones before are parsed,
  // mapped and written. A full load's first page is counted with its
  // filter; when `splitMinPages` pages or more follow it, the ids after it
  // are cut into ranges of about a page (RangePlan). A bounded range ends
  // with the page that holds its last id.
  static QCoro::Task<FetchedPage> fetchAhead(std::shared_ptr<FetchAhead> ahead, RangeRequest request,
                                             std::optional<PageCursor> cursor, int number, bool delta,
                                             std::optional<qint64> upTo, int splitMinPages);
  // One page, its text parsed on the page pool.
  QCoro::Task<Page> fetchPage(QPointer<BackendClient> client, std::optional<PageCursor> cursor,
                              std::optional<qint64> upTo, bool count, QString columns, std::optional<DateTime> since,
                              std::optional<qint64> officeScope, QString table);
  QCoro::Task<Rows> fetchRowsByIds(QPointer<BackendClient> client, QList<qint64> ids,
                                   std::optional<qint64> officeScope, QString table);
  template <class Result>
  QCoro::Task<Result> retryRequest(QString label, std::function<QCoro::Task<Result>()> request);
  // Converts the rows in order; in the foreground it lets the event loop
  // run every 8 ms, and calls `checkpoint` after each such pause.
  static QCoro::Task<std::vector<RowConversion>> convertRowsCooperatively(
      const Json& rows, std::function<RowConversion(const Json&)> convert, std::function<void()> checkpoint);
  // The bulk form of a full load into an empty table (see
  // AppDatabase::beginBulkLoad): begin answers whether it applies; end
  // builds the indexes the first screens read by, announces the table and
  // may fail; abandon builds all of them after a failed or stopped load,
  // announces the table and only logs a failure.
  static bool beginBulkLoad(const LoadRun& run);
  static QCoro::Task<void> endBulkLoad(const LoadRun& run);
  static QCoro::Task<void> abandonBulkLoad(const LoadRun& run);
  // After a load's last write, the indexes endBulkLoad left for later, on
  // the bulk writer; a failure is logged.
  void startDeferredIndexes(const LoadRun& run);
  // Hands the pending rows of a bulk load to the bulk writer as one
  // transaction, which leaves out rows that became stale since their page
  // was converted.
  static void writePending(LoadRun& run);
  // Takes in the bulk writes that have ended and waits for the oldest until
  // at most `inFlight` are left: their rows are counted and announced; the
  // first failed one throws its error.
  static QCoro::Task<void> settleWrites(LoadRun& run, size_t inFlight);
  // Waits for every bulk write of the load; their errors are dropped (the
  // load has failed or stopped already).
  static QCoro::Task<void> drainWrites(LoadRun& run);
  // Announces the rows written in bulk so far unless the last announcement
  // is more recent than kBulkAnnounceInterval; `atEnd` announces them at
  // any rate.
  static void announceBulkRows(LoadRun& run, bool atEnd);
  // Counts the written rows and adds them to the ones to announce.
  static void gatherWritten(LoadRun& run, const db::BulkWritten& written);
  void pruneAfterFullLoad(const LoadRun& run);
  void buildDeferredIndexes(QPointer<EntityRepository> repository, db::AppDatabase& database, const QString& table);
  static void deleteLocalInChunks(const TableConfigBase& config, const QList<qint64>& ids, qint64 generation,
                                  const QPointer<EntityRepository>& repository);
  static void recordFailure(const QString& table, const std::exception_ptr& error);

  db::SyncStateRepository& stamps_;
  std::chrono::milliseconds requestTimeout_{90'000};
  double retryWaitScale_ = 1.0;
  Clock announceClock_;
  int rangeSplitMinPages_ = 8;
  int indexHolds_ = 0;
  // The deferred index builds waiting for the last hold, those running,
  // and what waits for all of them to end. Shared with the builds'
  // continuations, which may outlive the loader.
  struct IndexBuilds {
    std::vector<std::function<void()>> held;
    int running = 0;
    std::vector<std::function<void()>> afterwards;
  };
  // Runs what waits for the builds once none is held or running.
  static void runIfNoneLeft(const std::shared_ptr<IndexBuilds>& builds);
  std::shared_ptr<IndexBuilds> indexBuilds_ = std::make_shared<IndexBuilds>();
};

}  // namespace tolvane
