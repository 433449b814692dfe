#pragma once
// The generic table access objects. Each holds its table's fixed statements,
// binds every argument (never splices a value into the text), maps result
// rows through the table's row mapping and announces its table after a
// write that changed something. Three kinds:
//
// - EntityDao: tables whose rows stand on their own (adds watchById);
// - ChildTableDao: tables whose rows belong to one parent row (adds
//   watchByParentId and findByParentId);
// - JoinTableDao: link tables between a parent and a treatment (adds the
//   deletes by parent).
//
// Statements run synchronously on the thread that owns the connection;
// streams are the watched queries of QueryStream.h.

#include "db/AppDatabase.h"
#include "db/QueryStream.h"
#include "db/Sqlite.h"
#include "db/TableSchema.h"

#include <QFuture>
#include <QList>
#include <QString>

#include <algorithm>
#include <functional>
#include <optional>

namespace tolvane::db {

// The text of the statement parameter at `position` (from 0): "?1", "?2", …
QString numberedPlaceholder(int position);
// `count` placeholders from position `first` on (?1 for 0), joined by ","
// ("" for none).
QString numberedPlaceholders(int count, int first = 0);

// How many ids one statement may bind beside `leading` other values.
qsizetype idChunkSize(const Connection& c, qsizetype leading = 0);
// Calls `run(placeholders, args)` once per chunk of the ids that fits the
// connection's parameter limit together with the `leading` values: the
// placeholders of the chunk's ids, numbered after the leading values, and
// the arguments (the leading values, then the chunk's ids). No call for an
// empty list.
void forEachIdChunk(const Connection& c, const QList<qint64>& ids, const QList<SqlValue>& leading,
                    const std::function<void(const QString& placeholders, const QList<SqlValue>& args)>& run);
// Each row of every chunk's statement (`prefix`, the chunk's placeholders,
// `suffix`) handed to `onRow` as it is stepped: the reads of many narrow
// rows make no list of rows of their own.
template <class F>
void stepForIds(Connection& c, const QString& prefix, const QString& suffix, const QList<SqlValue>& leading,
                const QList<qint64>& ids, F&& onRow) {
  forEachIdChunk(c, ids, leading, [&](const QString& placeholders, const QList<SqlValue>& args) {
    Statement st = c.prepare(prefix + placeholders + suffix);
    st.bindAll(args);
    while (st.step()) onRow(st);
  });
}

// The condition that leaves soft-deleted rows out ("" for a table without
// the flag).
QString softDeleteCondition(SoftDelete form);

// The fixed statements of one table.
struct TableStatements {
  QString watchAll;                  // also the one-shot list of all live rows
  QString watchAllIncludingDeleted;  // every row
  QString watchById;                 // tables whose rows stand on their own
  QString byParent;                  // child tables: ?1 = the parent id
  QString deleteById;                // ?1 = the id
  QString deleteByIdsPrefix;         // followed by the placeholders and ")"
  QString insertOrReplace;           // every column, in column order
  QString deleteByParent;            // link tables: ?1 = the parent id
  QString deleteByParentAndTreatment;  // link tables: ?1 parent, ?2 treatment
};

// The statements every table shares: SELECT * FROM <table>, with the
// table's soft-delete condition for the live rows and `orderBy` (e.g.
// "created_at DESC") appended to both lists.
TableStatements standardStatements(const TableInfo& info, const QString& orderBy = QString());

// What a bulk insert wrote: the number of rows and, when every row carries
// its id, those ids (for the announcement).
struct BulkWritten {
  qint64 rows = 0;
  QList<qint64> ids;
  bool idsKnown = true;
};

// What every table access object holds: the database, the table and its
// statements, with the untyped reads and writes.
class DaoCore {
 public:
  DaoCore(AppDatabase& db, const TableInfo& info, TableStatements statements);

  AppDatabase& appDatabase() const { return *db_; }
  Connection& connection() const { return db_->database(); }
  const TableInfo& info() const { return *info_; }
  const QString& tableName() const { return info_->name; }
  const TableStatements& statements() const { return statements_; }

  QList<Row> select(const QString& sql, const QList<SqlValue>& args = {}) const;
  // Runs a statement without rows; announces the table when it changed at
  // least one row. Answers the number of changed rows.
  qint64 write(const QString& sql, const QList<SqlValue>& args = {});
  // Inserts one row with REPLACE on conflict; announces the table when the
  // insert reports a row id other than 0.
  void insertRow(const QList<SqlValue>& values);
  // Inserts the rows with REPLACE on conflict in one transaction (or a
  // savepoint inside a running one); announces the table once afterwards.
  // An empty list writes and announces nothing.
  void insertRows(const QList<QList<SqlValue>>& rows);
  // The same write without the announcement: the caller announces what it
  // answers (announceBulkWritten), e.g. once for several pages.
  BulkWritten insertRowsUnannounced(const QList<QList<SqlValue>>& rows);
  // The rows of a bulk load (AppDatabase::beginBulkLoad), inserted with
  // REPLACE on conflict in one transaction on the database's bulk writer,
  // after every job given to it before; on this connection at once when the
  // table is not bulk loading or the database has no writer. `keep(i)` is
  // asked for row i while the transaction holds the file's write lock (on
  // the writer's thread): a local change committed before is seen there, a
  // later one is written after the row. Announces nothing: the caller
  // passes the result to announceBulkWritten on its own thread.
  // The rows come encoded (EncodedRow), so that the writer's thread binds
  // them without converting their texts.
  QFuture<BulkWritten> insertRowsInBulk(QList<EncodedRow> rows, std::function<bool(qsizetype)> keep);
  void announceBulkWritten(const BulkWritten& written);
  // DELETE … WHERE id IN (…): ids beyond the connection's parameter limit
  // are deleted in chunks inside one transaction; one announcement when any
  // row went.
  qint64 deleteByIds(const QList<qint64>& ids);
  qint64 deleteById(qint64 id);

 private:
  // Announces the rows by id when every row carries one, else the table.
  void announceWritten(const QList<const QList<SqlValue>*>& rows);

  AppDatabase* db_;
  const TableInfo* info_;
  int idColumn_ = -1;  // position of the "id" column; -1 without one
  TableStatements statements_;
};

// What all three kinds share.
template <class E>
class TableDao {
 public:
  using Entity = E;

  TableDao(AppDatabase& db, const TableDef<E>& table, TableStatements statements)
      : table_(&table), core_(db, table.info(), std::move(statements)) {}
  virtual ~TableDao() = default;

  const TableDef<E>& table() const { return *table_; }
  const QString& tableName() const { return core_.tableName(); }
  const TableStatements& statements() const { return core_.statements(); }
  AppDatabase& appDatabase() const { return core_.appDatabase(); }

  // The live rows (soft-deleted ones left out), re-run at every announcement.
  Stream<QList<E>> watchAll() const { return watchList(statements().watchAll); }
  // Every row, soft-deleted ones included.
  Stream<QList<E>> watchAllIncludingDeleted() const { return watchList(statements().watchAllIncludingDeleted); }
  // The live rows once.
  QList<E> findAll() const { return list(statements().watchAll); }
  // The rows of these ids, soft-deleted ones included, in no set order;
  // lists beyond the parameter limit are read in chunks.
  QList<E> findByIdsIncludingDeleted(const QList<qint64>& ids) const {
    QList<E> out;
    const QString prefix = QStringLiteral("SELECT * FROM ") + quoteIdentifier(tableName()) + QStringLiteral(" WHERE id IN (");
    forEachIdChunk(core_.connection(), ids, {}, [&](const QString& placeholders, const QList<SqlValue>& args) {
      out += list(prefix + placeholders + QLatin1Char(')'), args);
    });
    return out;
  }

  void insertOrReplace(const E& entity) { core_.insertRow(table_->toRow(entity)); }
  void insertAllOrReplace(const QList<E>& entities) {
    if (entities.isEmpty()) return;
    QList<QList<SqlValue>> rows;
    rows.reserve(entities.size());
    for (const E& e : entities) rows.append(table_->toRow(e));
    core_.insertRows(rows);
  }
  void deleteById(qint64 id) { core_.deleteById(id); }
  void deleteByIds(const QList<qint64>& ids) { core_.deleteByIds(ids); }

  // The untyped reads and writes of the table.
  DaoCore& core() { return core_; }
  const DaoCore& core() const { return core_; }

 protected:
  QList<E> list(const QString& sql, const QList<SqlValue>& args = {}) const {
    return mapRows(*table_, core_.connection(), sql, args);
  }
  std::optional<E> single(const QString& sql, const QList<SqlValue>& args = {}) const {
    const QList<Row> rows = core_.select(sql, args);
    if (rows.size() > 1) throw TooManyRowsError(sql);
    if (rows.isEmpty()) return std::nullopt;
    return mapRows(*table_, rows).front();
  }
  Stream<QList<E>> watchList(const QString& sql, QList<SqlValue> args = {}) const {
    return db::watchList(core_.appDatabase(), *table_, sql, std::move(args));
  }
  Stream<std::optional<E>> watchSingle(const QString& sql, QList<SqlValue> args = {}) const {
    return db::watchSingle(core_.appDatabase(), *table_, sql, std::move(args));
  }

 private:
  const TableDef<E>* table_;
  DaoCore core_;
};

template <class E>
class EntityDao : public TableDao<E> {
 public:
  using TableDao<E>::TableDao;
  // The live row with this id, or no value.
  Stream<std::optional<E>> watchById(qint64 id) const {
    return this->watchSingle(this->statements().watchById, {SqlValue(id)});
  }
};

template <class E>
class ChildTableDao : public TableDao<E> {
 public:
  using TableDao<E>::TableDao;
  // The live rows of one parent row.
  Stream<QList<E>> watchByParentId(qint64 parentId) const {
    return this->watchList(this->statements().byParent, {SqlValue(parentId)});
  }
  QList<E> findByParentId(qint64 parentId) const {
    return this->list(this->statements().byParent, {SqlValue(parentId)});
  }
};

template <class E>
class JoinTableDao : public TableDao<E> {
 public:
  using TableDao<E>::TableDao;
  void deleteByParentId(qint64 parentId) { this->core().write(this->statements().deleteByParent, {SqlValue(parentId)}); }
  void deleteByParentAndTreatmentId(qint64 parentId, qint64 treatmentId) {
    this->core().write(this->statements().deleteByParentAndTreatment, {SqlValue(parentId), SqlValue(treatmentId)});
  }
};

}  // namespace tolvane::db
