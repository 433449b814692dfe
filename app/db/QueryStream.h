#pragma once
// Watched queries: a statement over one table that runs again whenever a
// write announces that table, and hands every result to its listeners.
//
// - The first listener starts the first run; it happens on the event loop,
//   never inside the call that subscribed.
// - Every announcement of the watched table runs the statement again and
//   emits the whole result, also when it is unchanged; announcements of other
//   tables are ignored. Runs are shared by all listeners of one stream.
// - The latest result is not kept: a listener that joins after a result was
//   emitted gets the results of later runs only.
// - A failed run (statement error, unreadable row, more than one row for a
//   single-row query) emits nothing; its error goes to the uncaught-error
//   handler and the stream goes on following its table.
// - When the last listener leaves, the stream stops following its table for
//   good: a later listener only gets the end. Callers that want to watch
//   again ask their table access object for a new stream. The stream also
//   ends when the announcements end.

#include "core/PackedText.h"
#include "core/SharedItems.h"
#include "core/Stream.h"
#include "db/AppDatabase.h"
#include "db/Sqlite.h"
#include "db/TableSchema.h"

#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace tolvane::db {

// A single-row query that found more than one row.
class TooManyRowsError : public std::runtime_error {
 public:
  explicit TooManyRowsError(const QString& statement);
};

template <class E>
using RowMapper = std::function<E(const Row&)>;

// Maps every row of a result in result order. The columns are looked up once
// per result (all rows of one result share their names), not once per row.
template <class E>
QList<E> mapRows(const TableDef<E>& table, const QList<Row>& rows);

// Runs `sql` (arguments bound to ?1, ?2, …) and maps each row through the
// same row mapping while stepping, without collecting the rows first.
template <class E>
QList<E> mapRows(const TableDef<E>& table, Connection& connection, const QString& sql,
                 const QList<SqlValue>& args = {});

// mapRows with every row shared as it is mapped (no list of values first).
template <class E>
SharedList<E> mapSharedRows(const TableDef<E>& table, Connection& connection, const QString& sql,
                            const QList<SqlValue>& args = {});

namespace detail {

// The shared part of every watched query, untyped (QueryStream.cpp): the
// controller, the following of the announcements and the run; `run` hands
// its result as the value the typed stream carries.
tolvane::detail::AnySource watchedRunSource(Stream<QString> changes, QString table,
                                            std::function<tolvane::detail::AnyValue()> run);

}  // namespace detail

// A stream of the results of `run`, run again at every announcement of
// `table` on `changes` (see the top of this file).
template <class T>
Stream<T> watchedRun(Stream<QString> changes, QString table, std::function<T()> run) {
  return tolvane::detail::fromAnySource<T>(detail::watchedRunSource(
      std::move(changes), std::move(table),
      [run = std::move(run)]() -> tolvane::detail::AnyValue { return std::make_shared<const T>(run()); }));
}

// List stream: every row of `sql` (arguments bound to ?1, ?2, …) mapped by
// the table's row mapping, re-run at every announcement of the table.
template <class E>
Stream<QList<E>> watchList(const AppDatabase& db, const TableDef<E>& table, QString sql, QList<SqlValue> args = {}) {
  std::shared_ptr<Connection> connection = db.sharedDatabase();
  return watchedRun<QList<E>>(db.tableChanges(), table.name(),
                              [connection, &table, sql = std::move(sql), args = std::move(args)] {
                                return mapRows(table, *connection, sql, args);
                              });
}

// Single-row stream: no row gives no value, one row its entity, more than
// one row fails the run.
template <class E>
Stream<std::optional<E>> watchSingle(const AppDatabase& db, const TableDef<E>& table, QString sql,
                                     QList<SqlValue> args = {}) {
  std::shared_ptr<Connection> connection = db.sharedDatabase();
  return watchedRun<std::optional<E>>(db.tableChanges(), table.name(),
                                      [connection, &table, sql = std::move(sql), args = std::move(args)] {
                                        const QList<Row> rows = connection->query(sql, args);
                                        if (rows.size() > 1) throw TooManyRowsError(sql);
                                        if (rows.isEmpty()) return std::optional<E>();
                                        return std::optional<E>(mapRows(table, rows).front());
                                      });
}

// ---------------------------------------------------------------------------

template <class E>
QList<E> mapRows(const TableDef<E>& table, const QList<Row>& rows) {
  // One row mapping for every query, so that read order and the completing
  // step (normalisations, the malformed-appointment mark) always apply.
  QList<E> out;
  out.reserve(rows.size());
  const QStringList* names = nullptr;
  typename TableDef<E>::Layout layout;
  for (const Row& row : rows) {
    // The rows of one statement share one name list; rows put together
    // elsewhere may each bring their own.
    if (&row.names() != names) {
      names = &row.names();
      layout = table.layoutOf(*names);
    }
    out.append(table.fromRow(row, layout));
  }
  return out;
}

namespace detail {

// The short texts of one result, each held once: a status, a kind, a name,
// a town or a code repeats from row to row, and every row read alone would
// hold its own copy of it (a few tens of bytes of heap each, tens of MB over
// the calendar's 200,000 rows). A text seen before is replaced by the one
// kept, which the rows then share; the content is the same, so nothing a
// reader sees changes; a text a row holds packed (PackedText) shares one
// block the same way. Longer texts (notes, reports) are mostly their own
// and are left alone, and the set stops growing at a bound so that a
// result of distinct values costs no more than a look-up per text.
class RepeatedTexts {
 public:
  static constexpr qsizetype kLongestShared = 32;
  static constexpr qsizetype kMostKept = 1 << 16;

  void share(QList<SqlValue>& values);

 private:
  QSet<QString> kept_;
  // The packed form of the same texts (PackedText members), one block each
  // for the result; installed while the result is read.
  packedtext::SharedBlocks packed_;
};

// Steps `sql` and hands each row, mapped, to `each`.
template <class E, class F>
void forEachMappedRow(const TableDef<E>& table, Connection& connection, const QString& sql,
                      const QList<SqlValue>& args, F&& each) {
  Statement statement = connection.prepare(sql);
  statement.bindAll(args);
  std::optional<typename TableDef<E>::Layout> layout;
  QList<SqlValue> values;
  RepeatedTexts texts;
  while (statement.step()) {
    // Resolved after the first step, where a statement prepared over a
    // changed schema has been prepared again.
    if (!layout) layout = table.layoutOf(statement.columnNames());
    statement.readRow(values);
    texts.share(values);
    each(table.fromValues(values, *layout));
  }
}

}  // namespace detail

template <class E>
QList<E> mapRows(const TableDef<E>& table, Connection& connection, const QString& sql,
                 const QList<SqlValue>& args) {
  QList<E> out;
  detail::forEachMappedRow(table, connection, sql, args, [&out](E&& row) { out.append(std::move(row)); });
  return out;
}

template <class E>
SharedList<E> mapSharedRows(const TableDef<E>& table, Connection& connection, const QString& sql,
                            const QList<SqlValue>& args) {
  typename SharedList<E>::Builder out;
  detail::forEachMappedRow(table, connection, sql, args,
                           [&out](E&& row) { out.append(std::make_shared<const E>(std::move(row))); });
  return out.take();
}

}  // namespace tolvane::db
