#pragma once
// watchTables: a live stream over any query that reads several tables. Each
// listener gets its own run: the query runs once at once (from the event
// loop, after the subscribing call), then again after every burst of changes
// of the watched tables, debounced by 50 ms.
//
// - `tables`: a change always produces a new delivery.
// - `extraTables`: a change re-runs the query; with a fingerprint function it
//   delivers only when the multiset of fingerprints of the result rows
//   differs from the last delivered one (order does not count). A burst that
//   also touched one of `tables` always delivers.
// - A query that throws produces an error event; the run goes on.
// - Nothing is shared between listeners.

#include "core/Stream.h"
#include "db/AppDatabase.h"

#include <QList>
#include <QSet>
#include <QString>

#include <algorithm>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

namespace tolvane::db {

inline constexpr std::chrono::milliseconds kTableWatchDebounce{50};

template <class T, class K = std::optional<qint64>>
Stream<QList<T>> watchTables(const AppDatabase& db, std::function<QList<T>()> query, QSet<QString> tables,
                             QSet<QString> extraTables = {}, std::function<K(const T&)> fingerprint = {}) {
  struct Config {
    std::function<QList<T>()> query;
    QSet<QString> forcing;  // `tables`
    QSet<QString> watched;  // `tables` and `extraTables`
    std::function<K(const T&)> fingerprint;
  };
  struct Run {
    bool forced = true;  // the first run always delivers
    std::optional<QList<K>> previous;
    bool active = true;
  };
  auto config = std::make_shared<const Config>(
      Config{std::move(query), tables, tables + extraTables, std::move(fingerprint)});
  Stream<QString> changes = db.tableChanges();
  return Stream<QList<T>>::create([config, changes](StreamSink<QList<T>> sink) {
    auto run = std::make_shared<Run>();
    auto once = [config, run, sink] {
      if (!run->active || !sink.isActive()) return;
      const bool forced = run->forced || !config->fingerprint;
      run->forced = false;
      QList<T> rows;
      try {
        rows = config->query();
      } catch (...) {
        sink.addError(std::current_exception());
        return;
      }
      if (config->fingerprint) {
        QList<K> keys;
        keys.reserve(rows.size());
        for (const T& row : rows) keys.append(config->fingerprint(row));
        std::sort(keys.begin(), keys.end());
        if (!forced && run->previous && *run->previous == keys) return;
        run->previous = std::move(keys);
      }
      sink.add(std::move(rows));
    };
    // The watched names; a name of `tables` forces the next delivery, also
    // when the debounce folds it into a later one.
    Stream<QString> kept([changes, config, run](tolvane::detail::Sink<QString> out) {
      auto target = std::make_shared<const tolvane::detail::Sink<QString>>(std::move(out));
      return changes.listenSink(tolvane::detail::forwardingSink<QString, QString>(
          [config, run, target](const QString& name) {
            if (!config->watched.contains(name)) return;
            if (config->forcing.contains(name)) run->forced = true;
            target->data(name);
          },
          target));
    });
    auto sub = std::make_shared<Subscription>(kept.debounce(kTableWatchDebounce).listen(
        [once](const QString&) { once(); }, [sink](std::exception_ptr e) { sink.addError(std::move(e)); }));
    // The first run: at once, but never inside the subscribing call.
    tolvane::detail::post(tolvane::detail::currentThreadContext(), once);
    return Subscription([run, sub] {
      run->active = false;
      sub->cancel();
    });
  });
}

}  // namespace tolvane::db
