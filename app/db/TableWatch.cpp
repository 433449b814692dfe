#include "db/TableWatch.h"

namespace tolvane::db::watch_detail {

using tolvane::detail::AnySink;
using tolvane::detail::AnyValue;
using tolvane::detail::ListenerCore;

Subscription runOnTableChangesCore(const Stream<QString>& changes, std::function<bool(const QString&)> note,
                                   std::function<void()> once, std::function<void(std::exception_ptr)> onError,
                                   std::function<void()> stop) {
  Stream<QString> kept([changes, note = std::move(note)](tolvane::detail::Sink<QString> out) {
    auto target = std::make_shared<const tolvane::detail::Sink<QString>>(std::move(out));
    return changes.listenSink(tolvane::detail::forwardingSink<QString, QString>(
        [note, target](const QString& name) {
          if (note(name)) target->data(name);
        },
        target));
  });
  auto sub = std::make_shared<Subscription>(kept.debounce(kTableWatchDebounce).listen(
      [once](const QString&) { once(); }, [onError = std::move(onError)](std::exception_ptr e) { onError(std::move(e)); }));
  tolvane::detail::post(tolvane::detail::currentThreadContext(), once);
  return Subscription([stop = std::move(stop), sub] {
    stop();
    sub->cancel();
  });
}

tolvane::detail::AnySource tablesSource(const AppDatabase& db, TablesQuery query) {
  struct Run {
    bool forced = true;  // the first run always delivers
    AnyValue previous;   // the fingerprints of the last delivery
    bool active = true;
  };
  auto config = std::make_shared<const TablesQuery>(std::move(query));
  Stream<QString> changes = db.tableChanges();
  return [config, changes](AnySink sink) {
    return tolvane::detail::listenCreated(
        std::move(sink), [config, changes](std::shared_ptr<ListenerCore> listener) {
          auto run = std::make_shared<Run>();
          auto once = [config, run, listener] {
            if (!run->active || !listener->accepting()) return;
            const bool forced = run->forced || !config->keys;
            run->forced = false;
            AnyValue rows;
            try {
              rows = config->query();
            } catch (...) {
              listener->pushError(std::current_exception());
              return;
            }
            if (config->keys) {
              AnyValue keys = config->keys(rows);
              if (!forced && run->previous && config->sameKeys(run->previous, keys)) return;
              run->previous = std::move(keys);
            }
            listener->pushData(std::move(rows));
          };
          // The watched names; a name of `forcing` forces the next delivery,
          // also when the debounce folds it into a later one.
          return runOnTableChangesCore(
              changes,
              [config, run](const QString& name) {
                if (!config->watched.contains(name)) return false;
                if (config->forcing.contains(name)) run->forced = true;
                return true;
              },
              once, [listener](std::exception_ptr e) { listener->pushError(std::move(e)); },
              [run] { run->active = false; });
        });
  };
}

}  // namespace tolvane::db::watch_detail
