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
#include <QList>
#include <QSet>
#include <QString>

#include <algorithm>
#include <any>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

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
  // Optional: called with the run's state before each whole read.
  std::function<void(std::any& runState)> readingAll;
  // Optional: `all`, as shared rows, on readers of its own opened with the
  // function given (as many as it likes), from any thread. With it, and a
  // database file that can open readers, every whole read runs beside the
  // calling thread, which goes on meanwhile.
  std::function<SharedList<T>(const std::function<Connection()>& open)> allBeside;
};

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
  using Rows = SharedList<T>;
  struct Config {
    PatchableQuery<T> query;
    QString table;
    QSet<QString> watched;
    QSet<QString> extra;
  };
  struct Run {
    bool forced = true;
    bool active = true;
    std::optional<Rows> last;  // ordered by id
    QList<qint64> lastIds;     // ascending, one per row of `last`
    quint64 position = 0;
    QHash<QString, quint64> extraPositions;
    std::any queryState;  // the query's own, see PatchableQuery::affected
    bool reading = false;  // a whole read runs beside
    bool again = false;    // a burst came meanwhile: run once more after it
    Subscription beside;
    // Set after a whole read started while the writes it reads were still
    // held (AppDatabase::rowsComplete): heldWrites of each watched table
    // as it started, until the next run matches them to their release.
    std::optional<QHash<QString, quint64>> early;
  };
  auto config = std::make_shared<const Config>(
      Config{std::move(query), table, extraTables + QSet<QString>{table}, extraTables});
  Stream<QString> changes = db.tableChanges();
  const AppDatabase* database = &db;
  return Stream<Rows>::create([config, changes, database](StreamSink<Rows> sink) {
    auto run = std::make_shared<Run>();
    auto notePositions = [config, run, database] {
      run->position = database->rowChanges().position(config->table);
      for (const QString& extra : config->extra) run->extraPositions[extra] = database->rowChanges().position(extra);
    };
    // The ids of the result after the written rows, from the candidates
    // alone; none when a table's writes are not known row by row.
    auto idsFromCandidates = [config, run, database](const QSet<qint64>& written) -> std::optional<QList<qint64>> {
      if (!config->query.affected || !config->query.idsAmong) return std::nullopt;
      QHash<QString, QSet<qint64>> extraWritten;
      for (const QString& extra : config->extra) {
        std::optional<QSet<qint64>> rows = database->rowChanges().changedSince(extra, run->extraPositions.value(extra));
        if (!rows) return std::nullopt;
        extraWritten.insert(extra, std::move(*rows));
      }
      std::optional<QList<qint64>> affected = config->query.affected(written, extraWritten, *run->last, run->queryState);
      if (!affected) return std::nullopt;
      QList<qint64> candidates = std::move(*affected);
      std::sort(candidates.begin(), candidates.end());
      candidates.erase(std::unique(candidates.begin(), candidates.end()), candidates.end());
      if (candidates.size() > std::max<qsizetype>(64, run->lastIds.size() / 4)) return std::nullopt;
      const QList<qint64> inside = config->query.idsAmong(candidates);
      // No candidate joined or left: the ids stay the last ones.
      QList<qint64> wereInside;
      for (qint64 id : candidates)
        if (std::binary_search(run->lastIds.begin(), run->lastIds.end(), id)) wereInside.append(id);
      if (wereInside == inside) return run->lastIds;
      // The last ids without the candidates, merged with those inside.
      QList<qint64> ids;
      ids.reserve(run->lastIds.size() + inside.size());
      qsizetype c = 0;
      for (qint64 id : run->lastIds) {
        while (c < candidates.size() && candidates.at(c) < id) ++c;
        if (c < candidates.size() && candidates.at(c) == id) continue;
        ids.append(id);
      }
      const qsizetype kept = ids.size();
      ids += inside;
      std::inplace_merge(ids.begin(), ids.begin() + kept, ids.end());
      return ids;
    };
    // Before a whole read: what is written from here on is patched in
    // after it.
    auto startWholeRead = [config, run, notePositions] {
      notePositions();
      if (config->query.readingAll) config->query.readingAll(run->queryState);
    };
    auto takeWhole = [config, run](const Rows& rows) {
      run->lastIds.clear();
      run->lastIds.reserve(rows.size());
      for (const Shared<T>& row : rows) run->lastIds.append(config->query.idOf(*row));
      run->last = rows;
    };
    // The patched list, or none when reading everything is the better way.
    auto patch = [config, run, database, notePositions, idsFromCandidates](bool& idsChanged) -> std::optional<Rows> {
      const std::optional<QSet<qint64>> written =
          database->rowChanges().changedSince(config->table, run->position);
      if (!written) return std::nullopt;
      std::optional<QList<qint64>> patchedIds = idsFromCandidates(*written);
      notePositions();
      const QList<qint64> ids = patchedIds ? std::move(*patchedIds) : config->query.ids();
      const QList<qint64>& before = run->lastIds;
      // The ids that joined and the written ones that stayed (both lists
      // ascending).
      QList<qint64> reread;
      if (ids.isSharedWith(before)) {
        // The same ids: only the written rows among them.
        for (qint64 id : *written)
          if (std::binary_search(before.begin(), before.end(), id)) reread.append(id);
        std::sort(reread.begin(), reread.end());
      }
      for (qsizetype i = 0, j = ids.isSharedWith(before) ? ids.size() : 0; j < ids.size();) {
        if (i < before.size() && before.at(i) < ids.at(j)) {
          ++i;  // left the result
        } else if (i == before.size() || ids.at(j) < before.at(i)) {
          reread.append(ids.at(j++));
        } else {
          if (written->contains(ids.at(j))) reread.append(ids.at(j));
          ++i;
          ++j;
        }
      }
      idsChanged = !sameIds(before, ids);
      if (reread.isEmpty() && !idsChanged) return *run->last;  // nothing to patch: the same list
      if (reread.size() > std::max<qsizetype>(64, ids.size() / 4)) return std::nullopt;
      QList<T> fresh = reread.isEmpty() ? QList<T>{} : config->query.rowsByIds(reread);
      std::sort(fresh.begin(), fresh.end(),
                [&](const T& a, const T& b) { return config->query.idOf(a) < config->query.idOf(b); });
      const Rows& last = *run->last;
      if (!idsChanged && fresh.size() == reread.size()) {
        // The same ids: each fresh row takes its row's place, and the runs
        // between them are carried over (whole chunks shared).
        typename Rows::Builder rows;
        qsizetype next = 0;
        for (T& row : fresh) {
          const qsizetype at = std::lower_bound(before.begin(), before.end(), config->query.idOf(row)) - before.begin();
          rows.appendRange(last, next, at);
          rows.append(std::make_shared<const T>(std::move(row)));
          next = at + 1;
        }
        rows.appendRange(last, next, last.size());
        run->last = rows.take();
        return *run->last;
      }
      // Merge: the kept rows of the last list, the fresh ones in their place.
      // The last list's ids are kept beside it, so its rows are not touched.
      typename Rows::Builder rows;
      QList<qint64> rowIds;
      rowIds.reserve(ids.size());
      qsizetype f = 0;
      qsizetype k = 0;
      for (qint64 id : ids) {
        while (k < before.size() && before.at(k) < id) ++k;
        while (f < fresh.size() && config->query.idOf(fresh.at(f)) < id) ++f;
        if (f < fresh.size() && config->query.idOf(fresh.at(f)) == id) {
          rows.append(std::make_shared<const T>(std::move(fresh[f++])));
        } else if (k < before.size() && before.at(k) == id) {
          rows.appendFrom(last, k);
        } else {
          continue;  // the row went between the two reads; it is left out
        }
        rowIds.append(id);
      }
      if (!sameIds(rowIds, ids)) idsChanged = true;
      run->lastIds = std::move(rowIds);
      run->last = rows.take();
      return *run->last;
    };
    // After a whole read that started before the announcement of what it
    // read: the journal's positions move past each release whose writes
    // it saw, so that the run patches only what came after.
    auto adoptEarlyRead = [config, run, database] {
      const std::optional<QHash<QString, quint64>> seen = std::exchange(run->early, std::nullopt);
      if (!seen) return;
      for (const QString& name : config->watched) {
        quint64& position = name == config->table ? run->position : run->extraPositions[name];
        if (const std::optional<quint64> after = database->positionAfterRelease(name, position, seen->value(name)))
          position = *after;
      }
    };
    // Held weakly by itself: a run that ends while a whole read runs
    // beside is not kept alive by it.
    auto once = std::make_shared<std::function<void()>>();
    std::weak_ptr<std::function<void()>> onceAgain = once;
    *once = [config, run, sink, database, startWholeRead, takeWhole, patch, adoptEarlyRead, onceAgain] {
      if (!run->active || !sink.isActive()) return;
      if (run->reading) {
        run->again = true;
        return;
      }
      adoptEarlyRead();
      const bool forced = run->forced;
      run->forced = false;
      auto fail = [run, sink](std::exception_ptr error) {
        // The next run starts over: what the last list holds is unsure now.
        run->last.reset();
        run->forced = true;
        sink.addError(std::move(error));
      };
      try {
        // The ids before a whole read that stands in for a patch.
        std::optional<QList<qint64>> previous;
        if (run->last) {
          bool idsChanged = false;
          if (std::optional<Rows> rows = patch(idsChanged)) {
            if (forced || idsChanged) sink.add(std::move(*rows));
            return;
          }
          previous = run->lastIds;
        }
        auto deliver = [run, sink, forced, previous] {
          if (!previous || forced || !sameIds(*previous, run->lastIds)) sink.add(*run->last);
        };
        startWholeRead();
        const std::function<Connection()> open =
            config->query.allBeside ? database->readerOpener() : std::function<Connection()>();
        if (!open) {
          takeWhole(shareEach(config->query.all()));
          deliver();
          return;
        }
        run->reading = true;
        run->beside = watch_detail::readBeside(
            open,
            [config](const std::function<Connection()>& reader) -> tolvane::detail::AnyValue {
              return std::make_shared<const Rows>(config->query.allBeside(reader));
            },
            [run, sink, takeWhole, deliver, fail, onceAgain](tolvane::detail::AnyValue rows,
                                                             std::exception_ptr error) {
              run->reading = false;
              if (!run->active || !sink.isActive()) return;
              if (error) {
                fail(std::move(error));
              } else {
                takeWhole(tolvane::detail::valueOf<Rows>(rows));
                deliver();
              }
              if (!std::exchange(run->again, false)) return;
              if (const std::shared_ptr<std::function<void()>> next = onceAgain.lock()) (*next)();
            });
      } catch (...) {
        fail(std::current_exception());
      }
    };
    // A load that has written every row of the watched tables while their
    // announcement still waits for indexes: the whole read the
    // announcement would start (its rows are many) starts now beside,
    // and is handed on at the announcement. Nothing is delivered before it.
    auto readEarly = [config, run, database, startWholeRead, takeWhole, onceAgain](const QString& name) {
      if (!run->active || run->reading || !run->last || !config->watched.contains(name)) return;
      if (!config->query.allBeside || !database->holdsAnnouncements()) return;
      for (const QString& watched : config->watched)
        if (database->isBulkLoading(watched)) return;
      const std::optional<qsizetype> held = database->heldRows(config->table);
      if (held && *held <= std::max<qsizetype>(64, run->lastIds.size() / 4)) return;  // patched then
      const std::function<Connection()> open = database->readerOpener();
      if (!open) return;
      QHash<QString, quint64> seen;
      for (const QString& watched : config->watched) seen.insert(watched, database->heldWrites(watched));
      startWholeRead();
      run->early = std::move(seen);
      run->reading = true;
      run->beside = watch_detail::readBeside(
          open,
          [config](const std::function<Connection()>& reader) -> tolvane::detail::AnyValue {
            return std::make_shared<const Rows>(config->query.allBeside(reader));
          },
          [run, takeWhole, onceAgain](tolvane::detail::AnyValue rows, std::exception_ptr error) {
            run->reading = false;
            if (!run->active) return;
            if (error) {
              // The announcement reads everything again (and reports what fails then).
              run->early.reset();
              run->last.reset();
              run->forced = true;
            } else {
              takeWhole(tolvane::detail::valueOf<Rows>(rows));
            }
            if (!std::exchange(run->again, false)) return;
            if (const std::shared_ptr<std::function<void()>> next = onceAgain.lock()) (*next)();
          });
    };
    auto complete = std::make_shared<Subscription>(
        database->rowsComplete().listen([readEarly](const QString& name) { readEarly(name); }));
    auto watching = std::make_shared<Subscription>(watch_detail::runOnTableChanges<Rows>(
        changes,
        [config, run](const QString& name) {
          if (!config->watched.contains(name)) return false;
          if (name == config->table) run->forced = true;
          return true;
        },
        [once] { (*once)(); }, sink,
        [run] {
          run->active = false;
          run->beside.cancel();
        }));
    return Subscription([complete, watching] {
      complete->cancel();
      watching->cancel();
    });
  });
}

// watchPatchedShared with the rows as values (each delivery a copy).
template <class T>
Stream<QList<T>> watchPatched(const AppDatabase& db, PatchableQuery<T> query, QString table,
                              QSet<QString> extraTables = {}) {
  return watchPatchedShared<T>(db, std::move(query), std::move(table), std::move(extraTables))
      .map([](const SharedList<T>& rows) { return valuesOf(rows); });
}

}  // namespace tolvane::db
