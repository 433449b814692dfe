#pragma once
// The one object through which the application reaches its local database:
// the open connection, the change listener on which every write announces
// its table, the table access objects, and the operations over the whole
// file (creation, upgrade, repair, indexes, wipe).

#include "core/DateTime.h"
#include "core/Stream.h"
#include "db/BulkWriter.h"
#include "db/Migrations.h"
#include "db/RowChangeJournal.h"
#include "db/Sqlite.h"

#include <QFuture>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <typeindex>
#include <utility>

namespace tolvane::db {

// The statements of the current schema. Kept apart from the object so that
// the opening can be run over any statement list (the application passes
// the schema's own, see currentSchemaSource in OpenDatabase.h).
struct SchemaSource {
  QStringList createStatements;  // creation order
  QStringList repairStatements;  // the order the repair walks them
  // Empty: databaseMigrations(repairStatements).
  std::optional<QList<SchemaMigration>> migrations;
};

// Broadcast stream of table names, shared by a database object, its table
// access objects and any database object built over one of its transactions;
// with it goes the journal of the rows each announcement wrote, so that
// every reader of the file sees the writes of every object over it.
class ChangeChannel : public StreamController<QString> {
 public:
  RowChangeJournal rows;
};
using ChangeListener = std::shared_ptr<ChangeChannel>;

class AppDatabase {
 public:
  static constexpr int kBusyTimeoutMs = 5000;

  // Without a listener the object makes its own.
  explicit AppDatabase(SchemaSource schema, ChangeListener changeListener = nullptr);
  virtual ~AppDatabase();
  AppDatabase(const AppDatabase&) = delete;
  AppDatabase& operator=(const AppDatabase&) = delete;

  // The statements every opening of the connection runs, in order: foreign
  // keys, the key, write-ahead logging, the busy timeout. Carry the key:
  // never log them.
  static QStringList connectionSetupStatements(const QString& appKey);
  static void configureConnection(Connection& c, const QString& appKey);
  // Whether the file of `c` is at the current schema (its opening would
  // change nothing of it).
  static bool holdsCurrentSchema(Connection& c);

  // Opens the file under the app key, sets the connection up, brings the
  // schema to the current version and stores the connection. On failure the
  // connection is closed again and the error passed on; the database stays
  // unset.
  void open(const QString& path, const QString& appKey);
  // The file's connection under the app key, set up (configureConnection)
  // and read once: none when the file does not open under it (a wrong key,
  // a plain or damaged file, no file), in which case nothing of the file
  // was changed. Never throws.
  static std::shared_ptr<Connection> connectUnderKey(const QString& path, const QString& appKey);
  // open() over a connection connectUnderKey made for `path`: the schema
  // brought to the current version and the connection stored, or on
  // failure the connection closed and the error passed on.
  void open(std::shared_ptr<Connection> connection, const QString& path, const QString& appKey);

  // Opens another connection to the file, set up as every opening (the key,
  // write-ahead logging, the busy timeout), for the thread that calls it:
  // reads that go on beside the UI thread's (writes stay on this connection
  // and the bulk writer). Empty before open() and for a database in memory,
  // where a second connection would open another database. It carries the
  // key: never log it.
  std::function<Connection()> readerOpener() const;

  // The connection may be set once (std::logic_error otherwise); getters
  // before that are an error of the program (std::logic_error).
  void setDatabase(std::shared_ptr<Connection> connection);
  bool hasDatabase() const { return static_cast<bool>(database_); }
  Connection& database() const;
  const std::shared_ptr<Connection>& sharedDatabase() const;

  const ChangeListener& changeListener() const { return changeListener_; }
  // Announces one write to `table`; listeners get it from the event loop.
  // The journal records it as a write of unknown rows.
  void announce(const QString& table);
  // Announces a write of exactly these rows of `table` (inserted, replaced
  // or deleted).
  void announceRows(const QString& table, const QList<qint64>& ids);
  // While a table is bulk loading with its indexes dropped (beginBulkLoad)
  // both calls above only note what they announce, for every table: the
  // screens read at announcements, and reads of other tables look into
  // the loading one too (the prescriptions of the data window by their
  // appointments), each walking its rows without an index. The loader
  // hands the noted writes on, one announcement per table, by this call
  // once the indexes the first screens read by exist again
  // (buildFirstScreenIndexes has ended) on the last such table; nothing
  // while `table` is still bulk loading. A wipe announces at once.
  void announceHeld(const QString& table);
  bool holdsAnnouncements() const { return !indexesDropped_.isEmpty(); }
  // A table whose last bulk load has handed every row to the writer, while
  // the announcements are still held (its own first-screen indexes, or
  // another table's, are still being built): from the event loop. A large
  // read over such tables may start now on a reader of its own and be
  // handed on at the announcement (heldWrites, positionAfterRelease).
  Stream<QString> rowsComplete() const;
  // The number of writes of `table` held so far in this object's life (it
  // only grows), and how many rows the writes held now name (none when one
  // of them did not name its rows).
  quint64 heldWrites(const QString& table) const { return heldWrites_.value(table); }
  std::optional<qsizetype> heldRows(const QString& table) const;
  // For a reader that noted the journal's `position` of `table` and
  // `heldWrites(table)` before it read: the position after the release of
  // the held writes it saw, when their release is the journal's last entry
  // for the table since `position` and no write was held after the reader
  // noted them (its rows hold all of them); none otherwise.
  std::optional<quint64> positionAfterRelease(const QString& table, quint64 position, quint64 heldWrites) const;
  const RowChangeJournal& rowChanges() const { return changeListener_->rows; }
  // The table names the change listener carries, one event per announcement.
  Stream<QString> tableChanges() const;

  const SchemaSource& schema() const { return schema_; }
  // The tables of the current schema, in creation order.
  const QStringList& tableNames() const { return tableNames_; }

  // The creation callback: runs the table statements in creation order,
  // nothing else.
  void createAllTables(Connection& c);
  // Brings the connection's file to the current schema in one exclusive
  // transaction: creates a new file, migrates an older one, marks a newer
  // one; a failing step leaves the file at its old version.
  void upgradeSchema(Connection& c);

  // Repairs every table against its current statement, then the indexes.
  void repairSchema();
  void ensureIndexes();
  // ensureIndexes at the opening of a file: an index the first screens do
  // not read by that is missing on a table with rows is not built here but
  // left to buildIndexesLeftAtOpening (ensureIndexesLeavingDeferred).
  void ensureIndexesAtOpening();
  bool leftIndexesAtOpening() const { return !leftAtOpening_.isEmpty(); }
  // Builds what ensureIndexesAtOpening left, on the bulk writer when the
  // database has one (a file), else on the connection at once; the future
  // ends once they are built, or with the error of the build.
  QFuture<void> buildIndexesLeftAtOpening();

  // ---- bulk loading of an empty table (the first load of a device) ----
  // Rows written into a table with its secondary indexes in place dirty
  // random index pages, each decrypted and re-encrypted again and again;
  // building the indexes once after the rows are in is many times cheaper.
  //
  // beginBulkLoad: when `table` has no rows (or is bulk loading already),
  // drops the indexes ensureIndexes makes on it; true then. A table with
  // rows is left as it is (false): its loads keep the indexes. Every true
  // must be followed by one endBulkLoad.
  bool beginBulkLoad(const QString& table);
  // Creates the table's indexes again with the statements ensureIndexes
  // runs, when its last bulk load ends: on the bulk writer after every job
  // given to it before (the table's rows), so the future ends once they are
  // built, or with the error of the build. ensureIndexes at the next opening
  // creates whatever an interrupted load left missing.
  QFuture<void> endBulkLoad(const QString& table);
  // The two steps of endBulkLoad, for a load that shows its table as soon
  // as the first screens can read it: the indexes their reads use
  // (firstScreenIndexStatementsOf), then, once the load has written what
  // it writes after its rows, the rest. The first step ends the load (as
  // endBulkLoad does, the last of overlapping ones builds); every first
  // step that builds must be followed by the second, which also builds
  // what the first left missing. Both on the bulk writer, in order.
  QFuture<void> buildFirstScreenIndexes(const QString& table);
  QFuture<void> buildDeferredIndexes(const QString& table);
  bool isBulkLoading(const QString& table) const { return bulkLoads_.contains(table); }
  // The thread and connection of the bulk loads' writes (BulkWriter.h): for
  // a database opened from its file (open), made at the first call; none
  // for one given its connection (setDatabase) or kept in memory, whose
  // bulk loads write on the connection itself, at once.
  BulkWriter* bulkWriter();
  // The page cache of the bulk writes (KiB): the writer's connection has
  // it, or the connection itself while bulk loads run when there is no
  // writer.
  static constexpr int kBulkLoadCacheKiB = 64 * 1024;
  // The page cache of the index builds after the first screens' (KiB).
  // It also bounds each sorted run of their sorter, whose runs stay in
  // memory (temp_store): a smaller one keeps the build's memory beside the
  // finished lists small; the build reads the table once and writes its
  // index in order, which a large cache does not speed up.
  static constexpr int kDeferredIndexCacheKiB = 512;

  // Deletes the rows of every table of the schema in one transaction, then
  // those of invoice_seen_state (errors of that step ignored), then
  // announces each table once. The bulk writer's jobs not yet started are
  // dropped first and its running one waited for: no row a load handed to
  // it comes back after the wipe.
  void wipeLocalData();

  // The ids (ascending) of patients with a counted appointment before `before`.
  QList<qint64> patientsWithPastAppointments(const DateTime& before);
  // The same appointments as (appointment id, patient id): all of them, or
  // those among `ids`.
  QList<std::pair<qint64, qint64>> pastAppointmentPatients(const DateTime& before);
  QList<std::pair<qint64, qint64>> pastAppointmentPatientsAmong(const DateTime& before, const QList<qint64>& ids);

  // The slot of a table access object: built from this database at the
  // first call (Dao(AppDatabase&)), the same object afterwards.
  template <class Dao>
  Dao& tableAccessObject() {
    (void)database();
    auto& slot = tableAccessObjects_[std::type_index(typeid(Dao))];
    if (!slot) slot = std::make_shared<Dao>(*this);
    return *static_cast<Dao*>(slot.get());
  }

 private:
  SchemaSource schema_;
  QStringList tableNames_;
  ChangeListener changeListener_;
  std::shared_ptr<Connection> database_;
  std::map<std::type_index, std::shared_ptr<void>> tableAccessObjects_;
  QHash<QString, int> bulkLoads_;  // table -> running bulk loads
  // The tables whose last bulk load has built its first indexes and not
  // yet the rest.
  QSet<QString> deferredIndexes_;
  QStringList leftAtOpening_;
  // The tables bulk loading without the indexes of the first screens'
  // reads, and the writes announced meanwhile, per table.
  QSet<QString> indexesDropped_;
  struct HeldAnnouncements {
    QList<qint64> ids;
    bool rows = false;     // some announcement named its rows
    bool unknown = false;  // some announcement did not
  };
  QHash<QString, HeldAnnouncements> held_;
  QHash<QString, quint64> heldWrites_;
  // Per table the last release of held writes: the journal's position
  // before and after it, and heldWrites_ at that moment.
  struct Release {
    quint64 before = 0;
    quint64 after = 0;
    quint64 heldWrites = 0;
  };
  QHash<QString, Release> released_;
  std::shared_ptr<StreamController<QString>> rowsComplete_ = std::make_shared<StreamController<QString>>();
  std::optional<qint64> cacheSizeBeforeBulk_;
  // What open() opened, for the bulk writer's own connection (the key
  // stays in memory only, as the connection holds it anyway).
  QString path_, appKey_;
  // The connection's writes and the bulk writer's jobs taking turns.
  const std::shared_ptr<WriteTurns> turns_ = std::make_shared<WriteTurns>(std::chrono::milliseconds(kBusyTimeoutMs));
  // Declared last: it ends (its running job with it) before the connection.
  std::unique_ptr<BulkWriter> bulkWriter_;
};

}  // namespace tolvane::db
