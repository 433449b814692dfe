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

#include "core/Stream.h"
#include "db/AppDatabase.h"
#include "db/Sqlite.h"
#include "db/TableSchema.h"

#include <QList>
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

namespace detail {

// The shared part of every watched query: the controller, the following of
// the announcements and the run.
template <class T>
class WatchedRun : public std::enable_shared_from_this<WatchedRun<T>> {
 public:
  WatchedRun(Stream<QString> changes, QString table, std::function<T()> run)
      : changes_(std::move(changes)), table_(std::move(table)), run_(std::move(run)) {}

  void install() {
    std::weak_ptr<WatchedRun> weak = this->weak_from_this();
    controller_.setOnFirstListener([weak] {
      if (auto self = weak.lock()) self->start();
    });
    controller_.setOnLastListenerLeft([weak] {
      if (auto self = weak.lock()) self->stop();
    });
  }

  Subscription listen(tolvane::detail::Sink<T> sink) { return controller_.stream().listenSink(std::move(sink)); }

 private:
  void start() {
    std::weak_ptr<WatchedRun> weak = this->weak_from_this();
    changesSub_ = changes_.listen(
        [weak](const QString& table) {
          if (auto self = weak.lock())
            if (table == self->table_) self->runOnce();
        },
        [](std::exception_ptr e) { reportUncaughtError(std::move(e)); },
        [weak] {
          if (auto self = weak.lock()) self->end();
        });
    tolvane::detail::post(tolvane::detail::currentThreadContext(), [weak] {
      if (auto self = weak.lock()) self->runOnce();
    });
  }
  void runOnce() {
    if (stopped_) return;
    std::optional<T> result;
    try {
      result.emplace(run_());
    } catch (...) {
      reportUncaughtError(std::current_exception());
      return;
    }
    controller_.add(std::move(*result));
  }
  void stop() {
    stopped_ = true;
    changesSub_.cancel();
    controller_.close();
  }
  void end() {
    stopped_ = true;
    controller_.close();
  }

  StreamController<T> controller_;
  Stream<QString> changes_;
  QString table_;
  std::function<T()> run_;
  Subscription changesSub_;
  bool stopped_ = false;
};

}  // namespace detail

// A stream of the results of `run`, run again at every announcement of
// `table` on `changes` (see the top of this file).
template <class T>
Stream<T> watchedRun(Stream<QString> changes, QString table, std::function<T()> run) {
  auto state = std::make_shared<detail::WatchedRun<T>>(std::move(changes), std::move(table), std::move(run));
  state->install();
  return Stream<T>([state](tolvane::detail::Sink<T> sink) {
    // The subscription keeps the shared runs alive, also when the caller
    // drops the stream handle.
    auto inner = std::make_shared<Subscription>(state->listen(std::move(sink)));
    return Subscription([state, inner] { inner->cancel(); });
  });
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

template <class E>
QList<E> mapRows(const TableDef<E>& table, Connection& connection, const QString& sql,
                 const QList<SqlValue>& args) {
  Statement statement = connection.prepare(sql);
  statement.bindAll(args);
  QList<E> out;
  std::optional<typename TableDef<E>::Layout> layout;
  QList<SqlValue> values;
  while (statement.step()) {
    // Resolved after the first step, where a statement prepared over a
    // changed schema has been prepared again.
    if (!layout) layout = table.layoutOf(statement.columnNames());
    statement.readRow(values);
    out.append(table.fromValues(values, *layout));
  }
  return out;
}

}  // namespace tolvane::db
