#include "db/AppDatabase.h"

#include "core/KillPoint.h"
#include "db/AppointmentMarkRows.h"
#include "db/DatabaseKey.h"
#include "db/MemoryTempFiles.h"
#include "db/SchemaRepair.h"

#include <QPromise>

#include <sqlite3.h>

#include <algorithm>

namespace tolvane::db {

AppDatabase::AppDatabase(SchemaSource schema, ChangeListener changeListener)
    : schema_(std::move(schema)),
      changeListener_(changeListener ? std::move(changeListener) : std::make_shared<ChangeChannel>()) {
  for (const QString& statement : schema_.createStatements) tableNames_.append(tableNameOf(statement));
}

AppDatabase::~AppDatabase() {
  // The connection may be held beyond this object: its busy handler must
  // not point at the turns any more.
  if (database_) turns_->uninstall(*database_);
}

QStringList AppDatabase::connectionSetupStatements(const QString& appKey) {
  // Sorts and temporary tables stay in memory: SQLite writes the ones that
  // outgrow the page cache to temporary files, which the cipher does not
  // encrypt (an index build would leave its keys on the disk in the clear).
  // The busy timeout comes before the journal mode: switching to (or
  // confirming) write-ahead logging reads the file, and another connection
  // may hold it for a moment (the last one to close checkpoints the log
  // under an exclusive lock), which must be waited for, not fail the open.
  return {QStringLiteral("PRAGMA foreign_keys = ON"), keyPragma(appKey),
          QStringLiteral("PRAGMA busy_timeout=%1;").arg(kBusyTimeoutMs), QStringLiteral("PRAGMA journal_mode=WAL;"),
          QStringLiteral("PRAGMA temp_store = MEMORY;")};
}

void AppDatabase::configureConnection(Connection& c, const QString& appKey) {
  const QStringList statements = connectionSetupStatements(appKey);
  c.exec(statements.at(0));
  for (int i = 1; i < statements.size(); ++i) c.query(statements.at(i));
}

bool AppDatabase::holdsCurrentSchema(Connection& c) { return c.userVersion() == kSchemaVersion; }

void AppDatabase::open(const QString& path, const QString& appKey) {
  if (database_) throw std::logic_error("AppDatabase.database has already been set");
  auto connection = std::make_shared<Connection>(Connection::open(path));
  try {
    configureConnection(*connection, appKey);
  } catch (...) {
    connection->close();
    throw;
  }
  open(std::move(connection), path, appKey);
}

std::shared_ptr<Connection> AppDatabase::connectUnderKey(const QString& path, const QString& appKey) {
  try {
    // An existing file only: a missing one is made by open().
    auto connection = std::make_shared<Connection>(Connection::open(path, false));
    try {
      // The set-up's first read (write-ahead logging switched on or
      // confirmed) and the schema's, which the opening reads next anyway
      // (the connection keeps it parsed): under another key, or in a file
      // that is no database, the read fails before anything is written.
      configureConnection(*connection, appKey);
      connection->query(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    } catch (...) {
      connection->close();
      return nullptr;
    }
    return connection;
  } catch (...) {
    return nullptr;
  }
}

void AppDatabase::open(std::shared_ptr<Connection> connection, const QString& path, const QString& appKey) {
  if (database_) throw std::logic_error("AppDatabase.database has already been set");
  if (!connection) throw std::logic_error("AppDatabase.open: no connection given");
  try {
    upgradeSchema(*connection);
  } catch (...) {
    connection->close();
    throw;
  }
  setDatabase(std::move(connection));
  path_ = path;
  appKey_ = appKey;
}

namespace {

// A second connection to a database in memory would open another one.
bool isFileOfItsOwn(const QString& path) {
  return !path.isEmpty() && !path.startsWith(QLatin1Char(':')) && !path.startsWith(QLatin1String("file:"));
}

}  // namespace

std::function<Connection()> AppDatabase::readerOpener() const {
  if (!isFileOfItsOwn(path_)) return {};
  return [path = path_, key = appKey_] {
    Connection c = Connection::open(path, false, Connection::ThreadUse::OwnThread);
    configureConnection(c, key);
    return c;
  };
}

BulkWriter* AppDatabase::bulkWriter() {
  if (bulkWriter_) return bulkWriter_.get();
  if (!isFileOfItsOwn(path_)) return nullptr;
  const QString key = appKey_;
  bulkWriter_ = std::make_unique<BulkWriter>(path_, [key](Connection& c) {
    configureConnection(c, key);
    c.exec(QStringLiteral("PRAGMA cache_size = -%1").arg(kBulkLoadCacheKiB));
    // A commit of the load need not wait for the disk: with write-ahead
    // logging the file stays consistent, and the load's sync state is
    // written afterwards on the UI thread's connection, whose commit makes
    // every frame of the log before it durable, these rows included.
    c.exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
  }, turns_);
  return bulkWriter_.get();
}

void AppDatabase::setDatabase(std::shared_ptr<Connection> connection) {
  if (database_) throw std::logic_error("AppDatabase.database has already been set");
  if (!connection) throw std::logic_error("AppDatabase.database: no connection given");
  database_ = std::move(connection);
  // Its writes during a bulk load go in between the writer's jobs.
  turns_->install(*database_);
}

Connection& AppDatabase::database() const { return *sharedDatabase(); }

const std::shared_ptr<Connection>& AppDatabase::sharedDatabase() const {
  if (!database_) throw std::logic_error("AppDatabase.database has not been set");
  return database_;
}

void AppDatabase::announce(const QString& table) {
  if (!indexesDropped_.isEmpty()) {
    held_[table].unknown = true;
    ++heldWrites_[table];
    return;
  }
  changeListener_->rows.noteUnknown(table);
  changeListener_->add(table);
}

void AppDatabase::announceRows(const QString& table, const QList<qint64>& ids) {
  if (!indexesDropped_.isEmpty()) {
    HeldAnnouncements& held = held_[table];
    held.ids += ids;
    held.rows = true;
    ++heldWrites_[table];
    return;
  }
  changeListener_->rows.noteRows(table, ids);
  changeListener_->add(table);
}

void AppDatabase::announceHeld(const QString& table) {
  if (bulkLoads_.contains(table)) return;
  indexesDropped_.remove(table);
  if (!indexesDropped_.isEmpty()) return;
  QHash<QString, HeldAnnouncements> held = std::exchange(held_, {});
  // In the schema's order, then any other table.
  QStringList order = tableNames_;
  for (auto it = held.cbegin(); it != held.cend(); ++it)
    if (!order.contains(it.key())) order << it.key();
  for (const QString& name : order) {
    auto it = held.constFind(name);
    if (it == held.cend()) continue;
    const quint64 before = changeListener_->rows.position(name);
    if (it->unknown)
      announce(name);
    else if (it->rows)
      announceRows(name, it->ids);
    released_.insert(name, Release{before, changeListener_->rows.position(name), heldWrites_.value(name)});
  }
}

Stream<QString> AppDatabase::rowsComplete() const { return rowsComplete_->stream(); }

std::optional<qsizetype> AppDatabase::heldRows(const QString& table) const {
  const auto it = held_.constFind(table);
  if (it == held_.cend()) return 0;
  if (it->unknown) return std::nullopt;
  return it->ids.size();
}

std::optional<quint64> AppDatabase::positionAfterRelease(const QString& table, quint64 position,
                                                         quint64 heldWrites) const {
  const auto it = released_.constFind(table);
  if (it == released_.cend() || it->before != position || it->heldWrites != heldWrites) return std::nullopt;
  return it->after;
}

Stream<QString> AppDatabase::tableChanges() const { return changeListener_->stream(); }

void AppDatabase::createAllTables(Connection& c) {
  for (const QString& statement : schema_.createStatements) c.exec(statement);
}

void AppDatabase::upgradeSchema(Connection& c) {
  const QList<SchemaMigration> migrations =
      schema_.migrations ? *schema_.migrations : databaseMigrations(schema_.repairStatements);
  openSchema(c, [this](Connection& conn) { createAllTables(conn); }, migrations);
}

void AppDatabase::repairSchema() {
  Connection& c = database();
  for (const QString& statement : schema_.repairStatements) repairTable(c, statement);
  ensureIndexes();
}

void AppDatabase::ensureIndexes() { db::ensureIndexes(database()); }

void AppDatabase::ensureIndexesAtOpening() {
  leftAtOpening_ = ensureIndexesLeavingDeferred(database());
  for (const QString& table : std::as_const(leftAtOpening_)) deferredIndexes_.insert(table);
}

namespace {

// The end of a table's bulk load: its indexes built again with the
// statements ensureIndexes runs, all of them or none (a process that ends
// in here leaves them to ensureIndexes at the next opening). `begin` opens
// the transaction when none runs: the bulk writer takes the write lock at
// once, so that no other writer's commit can come between its reads and
// its writes.
void rebuildIndexesAfterBulkLoad(Connection& c, const QStringList& statements, const char* begin = "BEGIN") {
  if (statements.isEmpty()) return;
  auto build = [&] {
    for (const QString& statement : statements) {
      c.exec(statement);
      killPoint("bulk-index-rebuild");
    }
  };
  if (sqlite3_get_autocommit(c.handle()) == 0)
    inTransactionOrSavepoint(c, QStringLiteral("bulk_load_indexes"), build);
  else
    inTransaction(c, build, begin);
}

// While it lives, the connection's sorts use temporary files (temp_store =
// FILE), which its file system keeps in memory: a sort that fits the page
// cache then keeps its keys in one block instead of a heap block per key (the
// appointment table's index builds about a third quicker: the merge sort walks
// them in memory order), and one that outgrows it is spilled into memory,
// never to the disk. Set back as it was at the end, also when the work in
// between throws (a connection left at FILE still keeps its temporary files
// in memory). Nothing changes on a connection whose temporary files would go
// to the disk, nor inside a transaction, where SQLite refuses the change.
class SortsInMemoryFiles {
 public:
  explicit SortsInMemoryFiles(Connection& c) : c_(c) {
    if (!keepsTempFilesInMemory(c.handle()) || sqlite3_get_autocommit(c.handle()) == 0) return;
    const QList<Row> rows = c.query(QStringLiteral("PRAGMA temp_store"));
    if (rows.isEmpty()) return;
    const qint64* before = std::get_if<qint64>(&rows.first().at(0));
    if (!before || *before == kFile) return;
    before_ = *before;
    c.exec(QStringLiteral("PRAGMA temp_store = %1").arg(kFile));
  }
  ~SortsInMemoryFiles() {
    if (!before_) return;
    try {
      c_.exec(QStringLiteral("PRAGMA temp_store = %1").arg(*before_));
    } catch (const std::exception&) {
    }
  }
  SortsInMemoryFiles(const SortsInMemoryFiles&) = delete;
  SortsInMemoryFiles& operator=(const SortsInMemoryFiles&) = delete;

 private:
  static constexpr qint64 kFile = 1;
  Connection& c_;
  std::optional<qint64> before_;
};

}  // namespace

bool AppDatabase::beginBulkLoad(const QString& table) {
  Connection& c = database();
  if (auto it = bulkLoads_.find(table); it != bulkLoads_.end()) {
    ++*it;
    return true;
  }
  if (!tableNames_.contains(table)) return false;
  // The name is one of the schema's tables, never outside input.
  if (!c.query(QStringLiteral("SELECT 1 FROM ") + quoteIdentifier(table) + QStringLiteral(" LIMIT 1")).isEmpty())
    return false;
  // Without a writer the rows go through this connection: it gets the cache.
  if (bulkLoads_.isEmpty() && !bulkWriter()) {
    const QList<Row> rows = c.query(QStringLiteral("PRAGMA cache_size"));
    if (!rows.isEmpty())
      if (const qint64* size = std::get_if<qint64>(&rows.first().at(0))) cacheSizeBeforeBulk_ = *size;
    c.exec(QStringLiteral("PRAGMA cache_size = -%1").arg(kBulkLoadCacheKiB));
  }
  bulkLoads_.insert(table, 1);
  const QStringList indexes = indexNamesOf(table);
  // Readers see the rows the load commits; without these indexes each of
  // their reads would walk the whole table, so they hear of it afterwards.
  if (!indexes.isEmpty()) indexesDropped_.insert(table);
  for (const QString& name : indexes) c.exec(QStringLiteral("DROP INDEX IF EXISTS ") + quoteIdentifier(name));
  return true;
}

namespace {

QFuture<void> finishedFuture(std::exception_ptr error = nullptr) {
  QPromise<void> promise;
  QFuture<void> future = promise.future();
  promise.start();
  if (error) promise.setException(error);
  promise.finish();
  return future;
}

}  // namespace

QFuture<void> AppDatabase::endBulkLoad(const QString& table) {
  const bool last = bulkLoads_.value(table) == 1;
  QFuture<void> first = buildFirstScreenIndexes(table);
  if (!last) return first;
  // The writer runs its jobs in order, so the second ends after the first;
  // it builds whatever the first left missing, or fails with it.
  return buildDeferredIndexes(table);
}

QFuture<void> AppDatabase::buildFirstScreenIndexes(const QString& table) {
  auto it = bulkLoads_.find(table);
  if (it == bulkLoads_.end()) return finishedFuture();
  if (--*it > 0) return finishedFuture();
  bulkLoads_.erase(it);
  deferredIndexes_.insert(table);
  if (!indexesDropped_.isEmpty()) {
    // A hint only: a reader that starts now and notes heldWrites first
    // is matched to the release by positionAfterRelease, which leaves out
    // whatever it may have missed.
    tolvane::detail::post(tolvane::detail::currentThreadContext(),
                          [complete = std::weak_ptr<StreamController<QString>>(rowsComplete_), table] {
                            if (const auto live = complete.lock()) live->add(table);
                          });
  }
  const QStringList statements = firstScreenIndexStatementsOf(table);
  // After the last table's rows the lists read and build what they show,
  // while the writer waits for the rest of the indexes: its page cache of
  // the bulk writes is handed back meanwhile (those builds fill it again).
  const bool lastLoad = bulkLoads_.isEmpty();
  if (bulkWriter_) {
    // The table is announced when this job has ended. The checkpoint its
    // commit calls for (the index pages copied from the log into the file,
    // with the syncs of both: a quarter of a second on a busy disk after a
    // large table's build) runs on the writer's checkpoint thread, beside
    // the lists' reads and the writer's next job.
    QFuture<void> built = bulkWriter_->run<void>([statements, lastLoad](Connection& writer) {
      {
        const SortsInMemoryFiles sorts(writer);
        rebuildIndexesAfterBulkLoad(writer, statements, "BEGIN IMMEDIATE");
      }
      if (lastLoad) writer.exec(QStringLiteral("PRAGMA shrink_memory"));
    });
    return built;
  }
  try {
    rebuildIndexesAfterBulkLoad(database(), statements);
  } catch (...) {
    return finishedFuture(std::current_exception());
  }
  return finishedFuture();
}

QFuture<void> AppDatabase::buildDeferredIndexes(const QString& table) {
  if (bulkLoads_.contains(table) || !deferredIndexes_.remove(table)) return finishedFuture();
  // Every statement of the table: the first ones are no-ops when they were
  // built, and are tried again when their build failed.
  const QStringList statements = indexStatementsOf(table);
  if (bulkWriter_) {
    // These come after the first screens' reads, beside the lists those
    // build: with a small page cache (and sorter), handed back afterwards,
    // so that their pages do not come on top of the lists.
    QFuture<void> built = bulkWriter_->run<void>([statements](Connection& writer) {
      writer.exec(QStringLiteral("PRAGMA cache_size = -%1").arg(kDeferredIndexCacheKiB));
      std::exception_ptr failed;
      try {
        rebuildIndexesAfterBulkLoad(writer, statements, "BEGIN IMMEDIATE");
      } catch (...) {
        failed = std::current_exception();
      }
      writer.exec(QStringLiteral("PRAGMA shrink_memory"));
      writer.exec(QStringLiteral("PRAGMA cache_size = -%1").arg(kBulkLoadCacheKiB));
      if (failed) std::rethrow_exception(failed);
    });
    // The load's page cache goes with the writer's connection.
    if (bulkLoads_.isEmpty() && deferredIndexes_.isEmpty()) bulkWriter_->release();
    return built;
  }
  Connection& c = database();
  std::exception_ptr failed;
  try {
    rebuildIndexesAfterBulkLoad(c, statements);
  } catch (...) {
    failed = std::current_exception();
  }
  if (bulkLoads_.isEmpty() && deferredIndexes_.isEmpty() && cacheSizeBeforeBulk_) {
    try {
      c.exec(QStringLiteral("PRAGMA cache_size = %1").arg(*cacheSizeBeforeBulk_));
    } catch (const std::exception&) {
    }
    cacheSizeBeforeBulk_.reset();
  }
  return finishedFuture(failed);
}

QFuture<void> AppDatabase::buildIndexesLeftAtOpening() {
  const QStringList tables = std::exchange(leftAtOpening_, {});
  if (tables.isEmpty()) return finishedFuture();
  (void)bulkWriter();
  // The writer runs its jobs in order: the last future ends after the others.
  QFuture<void> last = finishedFuture();
  for (const QString& table : tables) last = buildDeferredIndexes(table);
  return last;
}

void AppDatabase::wipeLocalData() {
  Connection& c = database();
  if (bulkWriter_) bulkWriter_->cancelPending();
  // The wipe is announced at once, whatever a load held back.
  held_.clear();
  indexesDropped_.clear();
  inTransactionOrSavepoint(c, QStringLiteral("wipe_local_data"), [&] {
    for (const QString& table : tableNames_) c.exec(QStringLiteral("DELETE FROM ") + quoteIdentifier(table));
    // The index builds the dropped jobs would have run after a load: on
    // the emptied tables at once (a table still bulk loading gets its own).
    for (const QString& table : tableNames_)
      if (!bulkLoads_.contains(table))
        for (const QString& statement : indexStatementsOf(table)) c.exec(statement);
  });
  deferredIndexes_.clear();
  // Its store creates the table on first use; a file without it is fine.
  try {
    c.exec(QStringLiteral("DELETE FROM invoice_seen_state"));
  } catch (const std::exception&) {
  }
  for (const QString& table : tableNames_) announce(table);
  // A load still running goes on writing without its indexes.
  for (auto it = bulkLoads_.cbegin(); it != bulkLoads_.cend(); ++it)
    if (!indexNamesOf(it.key()).isEmpty()) indexesDropped_.insert(it.key());
}

QList<qint64> AppDatabase::patientsWithPastAppointments(const DateTime& before) {
  // "+patientId" keeps the planner on the start range of the covering
  // (start, patientId, deleted, blocker, status) index: only the entries
  // before the date are read, not every patient's whole range.
  const auto rows = database().query(
      QStringLiteral("SELECT DISTINCT +patientId FROM appointment WHERE ") + countedVisitBeforeCondition(),
      {SqlValue(before.millisecondsSinceEpoch())});
  QList<qint64> ids;
  ids.reserve(rows.size());
  for (const Row& row : rows) {
    if (const auto* id = std::get_if<qint64>(&row.at(0))) ids.append(*id);
  }
  std::sort(ids.begin(), ids.end());
  return ids;
}

namespace {

QList<std::pair<qint64, qint64>> idPairs(const QList<Row>& rows) {
  QList<std::pair<qint64, qint64>> out;
  out.reserve(rows.size());
  for (const Row& row : rows) {
    const auto* id = std::get_if<qint64>(&row.at(0));
    const auto* patient = std::get_if<qint64>(&row.at(1));
    if (id && patient) out.append({*id, *patient});
  }
  return out;
}

}  // namespace

QList<std::pair<qint64, qint64>> AppDatabase::pastAppointmentPatients(const DateTime& before) {
  return idPairs(database().query(QStringLiteral("SELECT id, +patientId FROM appointment WHERE ") +
                                      countedVisitBeforeCondition(),
                                  {SqlValue(before.millisecondsSinceEpoch())}));
}

QList<std::pair<qint64, qint64>> AppDatabase::pastAppointmentPatientsAmong(const DateTime& before,
                                                                          const QList<qint64>& ids) {
  // Bounded statements: the ids go in chunks, each bound as arguments.
  constexpr qsizetype kChunk = 500;
  QList<std::pair<qint64, qint64>> out;
  for (qsizetype from = 0; from < ids.size(); from += kChunk) {
    const QList<qint64> chunk = ids.mid(from, kChunk);
    QStringList marks;
    QList<SqlValue> args{SqlValue(before.millisecondsSinceEpoch())};
    for (qsizetype i = 0; i < chunk.size(); ++i) {
      marks << QStringLiteral("?%1").arg(i + 2);
      args.append(SqlValue(chunk[i]));
    }
    out += idPairs(database().query(QStringLiteral("SELECT id, patientId FROM appointment WHERE id IN (") +
                                        marks.join(QLatin1Char(',')) + QStringLiteral(") AND ") +
                                        countedVisitBeforeCondition(),
                                    args));
  }
  return out;
}

}  // namespace tolvane::db
