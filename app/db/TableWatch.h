#pragma once
// watchTables: a live stream over any query that reads several tables. Each
// listener gets its own run: the query runs once at once (from the event
// loop, after the subscribing call), then again after the changes of the
// watched tables: a change after a quiet time of 50 ms in the next turn of
// the event loop, the changes that follow it within 50 ms of each other once
// they pause (core/QuietWindow.h).
//
// - `tables`: a change always produces a new delivery.
// - `extraTables`: a change re-runs the query; with a fingerprint function it
//   delivers only when the multiset of fingerprints of the result rows
//   differs from the last delivered one (order does not count). A burst that
//   also touched one of `tables` always delivers.
// - A query that throws produces an error event; the run goes on.
// - Nothing is shared between listeners.

#include "core/SharedItems.h"
#include "core/Stream.h"
#include "db/AppDatabase.h"

#include <QHash>
#include <QThreadPool>
#include <QList>
#include <QSet>
#include <QString>

#include <algorithm>
#include <any>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace tolvane::db {

// Two id lists hold the same ids in the same order. QList's own comparison
// hands an empty list's null data to memcmp, which is undefined.
inline bool sameIds(const QList<qint64>& a, const QList<qint64>& b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin());
}

// The table watches' quiet window (see quietWindow).
inline constexpr std::chrono::milliseconds kTableWatchDebounce{50};

namespace watch_detail {

// The run loop of a watching query: `once` at once (from the event loop,
// never inside the subscribing call) and after every debounced burst of the
// table names `note` keeps; `note` sees each name as it comes (to mark what
// forces the next delivery). Errors of the change stream go to `onError`.
// Cancelling calls `stop` and ends both. Untyped, in TableWatch.cpp.
Subscription runOnTableChangesCore(const Stream<QString>& changes, std::function<bool(const QString&)> note,
                                   std::function<void()> once, std::function<void(std::exception_ptr)> onError,
                                   std::function<void()> stop);

// The same with the errors going to a stream's sink.
template <class V>
Subscription runOnTableChanges(const Stream<QString>& changes, std::function<bool(const QString&)> note,
                               std::function<void()> once, StreamSink<V> sink, std::function<void()> stop) {
  return runOnTableChangesCore(
      changes, std::move(note), std::move(once), [sink](std::exception_ptr e) { sink.addError(std::move(e)); },
      std::move(stop));
}

// What watchTables runs, untyped: the rows come as the value the typed
// stream carries; `keys` (optional) turns rows into their sorted
// fingerprints, `sameKeys` compares two of those.
struct TablesQuery {
  std::function<tolvane::detail::AnyValue()> query;
  std::function<tolvane::detail::AnyValue(const tolvane::detail::AnyValue&)> keys;
  std::function<bool(const tolvane::detail::AnyValue&, const tolvane::detail::AnyValue&)> sameKeys;
  QSet<QString> forcing;  // a change always delivers
  QSet<QString> watched;  // a change re-runs the query
};
tolvane::detail::AnySource tablesSource(const AppDatabase& db, TablesQuery query);

// Runs `read` (which opens its readers with `open`) on a thread of the
// pool and hands its value, or what it threw, to `done` from the calling
// thread's event loop. Reads beside that overlap are handed on together,
// one after another in the same turn of the event loop, once the last of
// them has ended: a list combined from several such reads (they start
// together after one announcement) is then built once, not once per read.
// A read joins the reads running when it starts, until one of them has
// ended. Cancelling drops the hand-over; the read itself runs to its end.
Subscription readBeside(std::function<Connection()> open,
                        std::function<tolvane::detail::AnyValue(const std::function<Connection()>&)> read,
                        std::function<void(tolvane::detail::AnyValue, std::exception_ptr)> done);
// The reads beside this thread started and has not yet handed on (cancelled
// ones included): a test waits for none before it compares.
qsizetype readsBesideRunning();
// The pool the reads beside run on: a pool of their own, as many threads as
// the global pool has (see TableWatch.cpp).
QThreadPool& readsBesidePool();

}  // namespace watch_detail

template <class T, class K = std::optional<qint64>>
Stream<QList<T>> watchTables(const AppDatabase& db, std::function<QList<T>()> query, QSet<QString> tables,
                             QSet<QString> extraTables = {}, std::function<K(const T&)> fingerprint = {}) {
  using tolvane::detail::AnyValue;
  watch_detail::TablesQuery q;
  q.query = [query = std::move(query)]() -> AnyValue { return std::make_shared<const QList<T>>(query()); };
  if (fingerprint) {
    q.keys = [fingerprint = std::move(fingerprint)](const AnyValue& rows) -> AnyValue {
      const QList<T>& list = tolvane::detail::valueOf<QList<T>>(rows);
      QList<K> keys;
      keys.reserve(list.size());
      for (const T& row : list) keys.append(fingerprint(row));
      std::sort(keys.begin(), keys.end());
      return std::make_shared<const QList<K>>(std::move(keys));
    };
    q.sameKeys = [](const AnyValue& a, const AnyValue& b) {
      return tolvane::detail::valueOf<QList<K>>(a) == tolvane::detail::valueOf<QList<K>>(b);
    };
  }
  q.forcing = tables;
  q.watched = tables + extraTables;
  return tolvane::detail::fromAnySource<QList<T>>(watch_detail::tablesSource(db, std::move(q)));
}

}  // namespace tolvane::db

namespace tolvane::db {

// The reads of one large result that `watchPatched` keeps current.
template <class T>
struct PatchableQuery {
  // The whole result, ordered by id.
  std::function<QList<T>()> all;
  // The ids of that result, ascending (the same condition, ids only).
  std::function<QList<qint64>()> ids;
  // The rows of these ids, read like `all` reads them, in any order; ids
  // without a row are left out.
  std::function<QList<T>(const QList<qint64>&)> rowsByIds;
  std::function<qint64(const T&)> idOf;
  // Optional, both or neither: with them a write of known rows is patched
  // without asking for every id of the result. `affected` names the ids
  // whose row or membership the written rows (of the table, and by table
  // of the extra tables) can have changed, given the last list, or none
  // when it cannot tell (every id is read then); `idsAmong` answers which
  // of them belong to the result now, ascending. `runState` belongs to one
  // listener's run, for an `affected` that follows the writes itself.
  std::function<std::optional<QList<qint64>>(const QSet<qint64>& written,
                                             const QHash<QString, QSet<qint64>>& extraWritten,
                                             const SharedList<T>& last, std::any& runState)>
      affected;
  std::function<QList<qint64>(const QList<qint64>& candidates)> idsAmong;
  // Optional: called with the run's state before each whole read, on the
  // run's thread; `beside` when the read runs beside and `stateBeside` is
  // given, which then reads the rest of the state.
  std::function<void(std::any& runState, bool beside)> readingAll;
  // Optional: `all`, as shared rows, on readers of its own opened with the
  // function given (as many as it likes), from any thread. With it, and a
  // database file that can open readers, every whole read runs beside the
  // calling thread, which goes on meanwhile.
  std::function<SharedList<T>(const std::function<Connection()>& open)> allBeside;
  // Optional, with allBeside: the part of the run's state a whole read
  // makes that takes long, read beside on the same thread just before the
  // rows (so that the rows are never older than it); what it gives is
  // applied to the run's state on the run's thread as the rows are taken
  // (a read that fails or is let go applies nothing).
  std::function<std::function<void(std::any& runState)>(const std::function<Connection()>& open)> stateBeside;
};

namespace watch_detail {

// One piece of a patched list: the rows [from, to) of the last list, then
// the fresh row at index `fresh` (none when negative).
struct PatchPiece {
  qsizetype from = 0;
  qsizetype to = 0;
  qsizetype fresh = -1;
};

// Rows read again by id: `rows` holds them shared and ascending by id (a
// std::vector<Shared<T>>), `ids` their ids in that order.
struct FreshRows {
  tolvane::detail::AnyValue rows;
  QList<qint64> ids;
};

// What a patched watch runs, untyped: every list is a SharedList<T> in an
// AnyValue, and only these functions know T. The run itself (the journal's
// positions, patch or whole read, the reads beside) is in PatchedWatch.cpp.
struct PatchedRows {
  std::function<tolvane::detail::AnyValue()> all;
  std::function<tolvane::detail::AnyValue(const std::function<Connection()>&)> allBeside;  // optional
  std::function<QList<qint64>(const tolvane::detail::AnyValue& rows)> idsOf;
  std::function<QList<qint64>()> ids;
  std::function<FreshRows(const QList<qint64>& ids)> fresh;
  // The last list patched by `plan`, which names rows of `last` and of `fresh`.
  std::function<tolvane::detail::AnyValue(const tolvane::detail::AnyValue& last, const FreshRows& fresh,
                                          const std::vector<PatchPiece>& plan)>
      build;
  std::function<std::optional<QList<qint64>>(const QSet<qint64>& written,
                                             const QHash<QString, QSet<qint64>>& extraWritten,
                                             const tolvane::detail::AnyValue& last, std::any& runState)>
      affected;  // optional, as PatchableQuery's
  std::function<QList<qint64>(const QList<qint64>& candidates)> idsAmong;
  std::function<void(std::any& runState, bool beside)> readingAll;
  std::function<std::function<void(std::any& runState)>(const std::function<Connection()>& open)>
      stateBeside;  // optional, as PatchableQuery's
};
tolvane::detail::AnySource patchedSource(const AppDatabase& db, PatchedRows rows, QString table,
                                         QSet<QString> extraTables);

// The typed side of a patched watch over T rows.
template <class T>
PatchedRows patchedRowsOf(PatchableQuery<T> query) {
  using tolvane::detail::AnyValue;
  using tolvane::detail::valueOf;
  using Rows = SharedList<T>;
  using FreshList = std::vector<Shared<T>>;
  auto q = std::make_shared<const PatchableQuery<T>>(std::move(query));
  PatchedRows r;
  r.all = [q]() -> AnyValue { return std::make_shared<const Rows>(shareEach(q->all())); };
  if (q->allBeside)
    r.allBeside = [q](const std::function<Connection()>& open) -> AnyValue {
      return std::make_shared<const Rows>(q->allBeside(open));
    };
  r.idsOf = [q](const AnyValue& rows) {
    const Rows& list = valueOf<Rows>(rows);
    QList<qint64> ids;
    ids.reserve(list.size());
    for (const Shared<T>& row : list) ids.append(q->idOf(*row));
    return ids;
  };
  r.ids = q->ids;
  r.fresh = [q](const QList<qint64>& ids) {
    QList<T> rows = q->rowsByIds(ids);
    std::sort(rows.begin(), rows.end(), [&](const T& a, const T& b) { return q->idOf(a) < q->idOf(b); });
    FreshList shared;
    shared.reserve(std::size_t(rows.size()));
    FreshRows fresh;
    fresh.ids.reserve(rows.size());
    for (T& row : rows) {
      fresh.ids.append(q->idOf(row));
      shared.push_back(std::make_shared<const T>(std::move(row)));
    }
    fresh.rows = std::make_shared<const FreshList>(std::move(shared));
    return fresh;
  };
  r.build = [](const AnyValue& last, const FreshRows& fresh, const std::vector<PatchPiece>& plan) -> AnyValue {
    const Rows& from = valueOf<Rows>(last);
    typename Rows::Builder rows;
    for (const PatchPiece& piece : plan) {
      rows.appendRange(from, piece.from, piece.to);
      if (piece.fresh >= 0) rows.append(valueOf<FreshList>(fresh.rows)[std::size_t(piece.fresh)]);
    }
    return std::make_shared<const Rows>(rows.take());
  };
  if (q->affected)
    r.affected = [q](const QSet<qint64>& written, const QHash<QString, QSet<qint64>>& extraWritten,
                     const AnyValue& last, std::any& runState) {
      return q->affected(written, extraWritten, valueOf<Rows>(last), runState);
    };
  r.idsAmong = q->idsAmong;
  r.readingAll = q->readingAll;
  r.stateBeside = q->stateBeside;
  return r;
}

}  // namespace watch_detail

// Like watchTables(db, query.all, {table}, extraTables, id fingerprint), for
// a result too large to read again after every write: after the first run
// it asks the database only for the ids of the result and, through the row
// journal, for the rows written since, and patches the last list — rows
// that left the result go, rows that joined it or were written are read
// again by id. A write whose rows are not known, or more changed rows than
// a quarter of the result, reads everything again. Deliveries are those of
// watchTables: every burst that touched `table` delivers, one that touched
// only `extraTables` delivers when the ids of the result changed.
//
// The rows are shared: a patched list holds the very row of the last list
// for every row it did not read again, so a new list after a write copies
// pointers only (of the chunks it did not touch, see core/SharedItems.h),
// and a reader tells the rows that were read again by their pointers.
//
// With `allBeside` every whole read (the first, and one that stands in for a
// patch) runs on a reader beside this thread (watch_detail::readBeside);
// the bursts that come meanwhile are patched in after it, from the journal's
// position before it.
template <class T>
Stream<SharedList<T>> watchPatchedShared(const AppDatabase& db, PatchableQuery<T> query, QString table,
                                            QSet<QString> extraTables = {}) {
  return tolvane::detail::fromAnySource<SharedList<T>>(watch_detail::patchedSource(
      db, watch_detail::patchedRowsOf<T>(std::move(query)), std::move(table), std::move(extraTables)));
}

// watchPatchedShared with the rows as values (each delivery a copy).
template <class T>
Stream<QList<T>> watchPatched(const AppDatabase& db, PatchableQuery<T> query, QString table,
                              QSet<QString> extraTables = {}) {
  return watchPatchedShared<T>(db, std::move(query), std::move(table), std::move(extraTables))
      .map([](const SharedList<T>& rows) { return valuesOf(rows); });
}

}  // namespace tolvane::db
