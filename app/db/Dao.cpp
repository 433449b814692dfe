/*
 * Builds a table's SQL texts from its TableInfo and runs them with values bound by position.
 * Writes that announce do so only after their statement or transaction block has returned without
 * an exception. Bulk inserts come in two halves: insertRowsUnannounced or insertRowsInBulk writes
 * and answers a BulkWritten, which the caller passes to announceBulkWritten. insertKept is the
 * loop behind both and relies on a transaction its caller has opened. Id lists are cut to the
 * connection's parameter limit by forEachIdChunk.
 */
#include "db/Dao.h"

#include "core/KillPoint.h"
#include "db/SchemaRepair.h"

#include <QPromise>
#include <QThreadPool>

#include <algorithm>

namespace tolvane::db {

TooManyRowsError::TooManyRowsError(const QString& statement)
    : std::runtime_error(("More than one row returned by a single-row query: " + statement).toStdString()) {}

QString numberedPlaceholder(int position) { return QLatin1Char('?') + QString::number(position + 1); }

QString numberedPlaceholders(int count, int first) {
  QString out;
  for (int i = 0; i < count; ++i) {
    if (i > 0) out += QLatin1Char(',');
    out += numberedPlaceholder(first + i);
  }
  return out;
}

// Stays at least 1 even when the leading values use up the limit, because forEachIdChunk advances
// by this number and would never end on 0.
qsizetype idChunkSize(const Connection& c, qsizetype leading) {
  return std::max<qsizetype>(1, c.maxParameters() - leading);
}

// With a limit of 999 parameters and one leading value, 2000 ids go out as chunks of 998, 998 and
// 4. The leading value is ?1 in each call and the ids start at ?2, so the caller's statement text
// can refer to the leading values by fixed numbers.
void forEachIdChunk(const Connection& c, const QList<qint64>& ids, const QList<SqlValue>& leading,
                    const std::function<void(const QString& placeholders, const QList<SqlValue>& args)>& run) {
  const qsizetype limit = idChunkSize(c, leading.size());
  for (qsizetype from = 0; from < ids.size(); from += limit) {
    const qsizetype count = std::min(limit, ids.size() - from);
    QList<SqlValue> args = leading;
    args.reserve(leading.size() + count);
    for (qsizetype i = 0; i < count; ++i) args.append(SqlValue(ids.at(from + i)));
    run(numberedPlaceholders(int(count), int(leading.size())), args);
  }
}

// The two forms differ for NULL: "deleted = 0" leaves out a row whose flag is NULL, while "deleted
// IS NOT TRUE" keeps it.
QString softDeleteCondition(SoftDelete form) {
  switch (form) {
    case SoftDelete::EqualsZero:
      return QStringLiteral("deleted = 0");
    case SoftDelete::IsNotTrue:
      return QStringLiteral("deleted IS NOT TRUE");
    case SoftDelete::None:
      break;
  }
  return QString();
}

// A table with the EqualsZero form and the order "created_at DESC" gets a watchAll ending in "
// WHERE deleted = 0 ORDER BY created_at DESC". byParent stays empty without a parent column, and
// the two deletes by parent are left empty here for every table.
TableStatements standardStatements(const TableInfo& info, const QString& orderBy) {
  const QString& t = info.name;
  const QString condition = softDeleteCondition(info.softDelete);
  const QString order = orderBy.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + orderBy;
  TableStatements s;
  s.watchAll = QStringLiteral("SELECT * FROM ") + t + (condition.isEmpty() ? QString() : " WHERE " + condition) + order;
  s.watchAllIncludingDeleted = QStringLiteral("SELECT * FROM ") + t + order;
  s.watchById = QStringLiteral("SELECT * FROM ") + t + QStringLiteral(" WHERE id = ?1") +
                (condition.isEmpty() ? QString() : " AND " + condition);
  if (!info.parentColumn.isEmpty()) {
    s.byParent = QStringLiteral("SELECT * FROM ") + t + QStringLiteral(" WHERE ") + info.parentColumn +
                 QStringLiteral(" = ?1") + (condition.isEmpty() ? QString() : " AND " + condition);
  }
  s.deleteById = QStringLiteral("DELETE FROM ") + t + QStringLiteral(" WHERE id = ?1");
  s.deleteByIdsPrefix = QStringLiteral("DELETE FROM ") + t + QStringLiteral(" WHERE id IN (");
  QStringList columns;
  for (const ColumnInfo& c : info.columns) columns << quoteIdentifier(c.name);
  // Placeholders are numbered in the order of info.columns, so the values of a row must be bound
  // in that same order.
  s.insertOrReplace = QStringLiteral("INSERT OR REPLACE INTO ") + quoteIdentifier(t) + QStringLiteral(" (") +
                      columns.join(QLatin1Char(',')) + QStringLiteral(") VALUES (") +
                      numberedPlaceholders(int(columns.size())) + QLatin1Char(')');
  return s;
}

// Keeps pointers to the database and the table info, so both must outlive this object.
DaoCore::DaoCore(AppDatabase& db, const TableInfo& info, TableStatements statements)
    : db_(&db), info_(&info), statements_(std::move(statements)) {
  for (int i = 0; i < info.columns.size(); ++i)
    if (info.columns.at(i).name == QLatin1String("id")) idColumn_ = i;
}

// One row without an integer id is enough to announce the whole table instead: a list of ids that
// misses a written row would leave that row unmentioned.
void DaoCore::announceWritten(const QList<const QList<SqlValue>*>& rows) {
  QList<qint64> ids;
  ids.reserve(rows.size());
  for (const QList<SqlValue>* values : rows) {
    const qint64* id = idColumn_ >= 0 && idColumn_ < values->size() ? std::get_if<qint64>(&values->at(idColumn_))
                                                                     : nullptr;
    if (!id) {
      db_->announce(tableName());
      return;
    }
    ids.append(*id);
  }
  db_->announceRows(tableName(), ids);
}

QList<Row> DaoCore::select(const QString& sql, const QList<SqlValue>& args) const {
  return connection().query(sql, args);
}

qint64 DaoCore::write(const QString& sql, const QList<SqlValue>& args) {
  const qint64 changed = connection().execute(sql, args);
  if (changed > 0) db_->announce(tableName());
  return changed;
}

void DaoCore::insertRow(const QList<SqlValue>& values) {
  Connection& c = connection();
  c.execute(statements_.insertOrReplace, values);
  if (c.lastInsertRowId() != 0) announceWritten({&values});
}

void DaoCore::insertRows(const QList<QList<SqlValue>>& rows) { announceBulkWritten(insertRowsUnannounced(rows)); }

namespace {

std::optional<qint64> idOf(const QList<SqlValue>& values, int idColumn) {
  const qint64* id = idColumn >= 0 && idColumn < values.size() ? std::get_if<qint64>(&values.at(idColumn)) : nullptr;
  return id ? std::optional<qint64>(*id) : std::nullopt;
}

std::optional<qint64> idOf(const EncodedRow& row, int idColumn) { return row.integerAt(idColumn); }

// The kept rows bound to one prepared insert, inside the caller's transaction.
template <class Rows>
BulkWritten insertKept(Connection& c, const QString& sql, int idColumn, const Rows& rows,
                       const std::function<bool(qsizetype)>& keep) {
  // When a kept row has no integer id, `ids` holds only part of what was written, so readers must
  // check idsKnown before using it.
  BulkWritten out;
  out.ids.reserve(rows.size());
  Statement st = c.prepare(sql);
  for (qsizetype i = 0; i < rows.size(); ++i) {
    // An empty `keep` means every row is written. Skipped rows count neither in `rows` nor in
    // `ids`.
    if (keep && !keep(i)) continue;
    const auto& row = rows.at(i);
    st.bindAll(row);
    while (st.step()) {
    }
    // The statement is prepared once for all rows and must be reset before the next row's values
    // can be bound.
    st.reset();
    ++out.rows;
    if (const std::optional<qint64> id = idOf(row, idColumn))
      out.ids.append(*id);
    else
      out.idsKnown = false;
  }
  // Reached with all rows written but the caller's transaction still open.
  killPoint("page-transaction");
  return out;
}

}  // namespace

BulkWritten DaoCore::insertRowsUnannounced(const QList<QList<SqlValue>>& rows) {
  BulkWritten written;
  if (rows.isEmpty()) return written;
  inTransactionOrSavepoint(connection(), QStringLiteral("insert_all_or_replace"),
                           [&] { written = insertKept(connection(), statements_.insertOrReplace, idColumn_, rows, {}); });
  return written;
}

// Both paths report errors through the future, so callers handle a failure the same way whether or
// not a writer took the rows. Without a writer the future is already finished on return.
QFuture<BulkWritten> DaoCore::insertRowsInBulk(QList<EncodedRow> rows, std::function<bool(qsizetype)> keep) {
  BulkWriter* writer = db_->isBulkLoading(tableName()) ? db_->bulkWriter() : nullptr;
  if (!writer) {
    QPromise<BulkWritten> promise;
    QFuture<BulkWritten> future = promise.future();
    promise.start();
    try {
      BulkWritten written;
      if (!rows.isEmpty())
        inTransactionOrSavepoint(connection(), QStringLiteral("insert_all_or_replace"),
                                 [&] { written = insertKept(connection(), statements_.insertOrReplace, idColumn_, rows, keep); });
      promise.addResult(written);
    } catch (...) {
      promise.setException(std::current_exception());
    }
    promise.finish();
    return future;
  }
  // The writer's transaction takes the write lock at its start: the rows
  // it keeps are decided with every other writer's commits seen.
  return writer->run<BulkWritten>([sql = statements_.insertOrReplace, idColumn = idColumn_, rows = std::move(rows),
                                   keep = std::move(keep)](Connection& c) mutable {
    BulkWritten written;
    if (!rows.isEmpty())
      inTransaction(c, [&] { written = insertKept(c, sql, idColumn, rows, keep); }, "BEGIN IMMEDIATE");
    // The rows' blocks (one for each part of a page, made on the page
    // mapping's threads, whose heaps those threads are busy in) are freed
    // on the pool, not on the thread every bulk write waits for.
    QThreadPool::globalInstance()->start([rows = std::move(rows), keep = std::move(keep)]() mutable {
      rows = {};
      keep = {};
    });
    return written;
  });
}

// Must run after the write has succeeded. If `keep` turned every row down, nothing was written and
// nothing is announced.
void DaoCore::announceBulkWritten(const BulkWritten& written) {
  if (written.rows == 0) return;
  if (written.idsKnown)
    db_->announceRows(tableName(), written.ids);
  else
    db_->announce(tableName());
}

// The announcement names all the ids passed in, including those that had no row, as SQLite reports
// only how many rows went. An empty list runs no statement and answers 0.
qint64 DaoCore::deleteByIds(const QList<qint64>& ids) {
  Connection& c = connection();
  qint64 changed = 0;
  auto deleteAll = [&] {
    forEachIdChunk(c, ids, {}, [&](const QString& placeholders, const QList<SqlValue>& args) {
      changed += c.execute(statements_.deleteByIdsPrefix + placeholders + QLatin1Char(')'), args);
    });
  };
  // One statement needs no transaction of its own.
  if (ids.size() <= idChunkSize(c))
    deleteAll();
  else
    inTransactionOrSavepoint(c, QStringLiteral("delete_by_ids"), deleteAll);
  if (changed > 0) db_->announceRows(tableName(), ids);
  return changed;
}

qint64 DaoCore::deleteById(qint64 id) {
  const qint64 changed = connection().execute(statements_.deleteById, {SqlValue(id)});
  if (changed > 0) db_->announceRows(tableName(), {id});
  return changed;
}

}  // namespace tolvane::db
