#include "db/TableWatch.h"

#include "core/QuietWindow.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThread>
#include <QThreadPool>

#include <mutex>
#include <utility>
#include <vector>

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
  // The first run is the start of the watch: changes right after it (a
  // screen's own start writes) belong to the same burst and wait.
  auto sub = std::make_shared<Subscription>(quietWindow(kept, kTableWatchDebounce, QuietStart::afterWindow).listen(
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

namespace {

// Reads beside that are handed on together (see readBeside).
struct BesideGroup {
  int running = 0;
  bool closed = false;  // one has ended: later reads start a group of their own
  struct Ended {
    quint64 ticket = 0;
    AnyValue value;
    std::exception_ptr error;
  };
  std::vector<Ended> ended;
};

struct BesideRead {
  std::shared_ptr<BesideGroup> group;
  std::function<void(AnyValue, std::exception_ptr)> done;  // none once cancelled
};

// The reads beside that a thread started and whose values it has not yet
// handed on, by ticket. The pool's threads carry only the ticket and the
// value, so everything a hand-over captures stays on its own thread.
struct BesideReads {
  quint64 next = 0;
  QHash<quint64, BesideRead> pending;
  std::shared_ptr<BesideGroup> open;
  ~BesideReads();
};

// Set when the thread's reads are gone (at the thread's end, the main
// thread's before the process's static objects): a subscription cancelled
// later, by an object destroyed after them, has nothing left to cancel. A
// plain flag, so that it can be read until the thread has ended.
thread_local bool besideReadsGone = false;

BesideReads& besideReads() {
  thread_local BesideReads reads;
  return reads;
}

BesideReads* besideReadsIfAny() { return besideReadsGone ? nullptr : &besideReads(); }

BesideReads::~BesideReads() {
  besideReadsGone = true;
  // Dropping a hand-over may release the last hold of a watch, whose own
  // subscription then cancels: it must find the flag set, not this table
  // half destroyed.
  QHash<quint64, BesideRead> dropped = std::exchange(pending, {});
  dropped.clear();
  open.reset();
}

}  // namespace

// The whole reads beside run on a pool of their own, as many threads as the
// global pool has. A load's whole reads of the large tables each hold a
// thread for most of a second: on the global pool (two threads on two
// cores) the short work queued there behind them, the calendar's painting
// of its columns and the reads of its first frame among it, and the first
// frame with appointments waited for them. Made with the application, which
// waits for its reads when it ends, as for the global pool's.
QThreadPool& readsBesidePool() {
  static std::mutex guard;
  static QPointer<QThreadPool> pool;
  std::lock_guard lock(guard);
  if (!pool) {
    pool = new QThreadPool(QCoreApplication::instance());
    pool->setMaxThreadCount(QThread::idealThreadCount());
    pool->setExpiryTimeout(30'000);
  }
  return *pool;
}

namespace {

void endBeside(quint64 ticket, AnyValue value, std::exception_ptr error) {
  BesideReads* live = besideReadsIfAny();
  if (!live) return;
  BesideReads& reads = *live;
  const auto it = reads.pending.constFind(ticket);
  if (it == reads.pending.cend()) return;
  const std::shared_ptr<BesideGroup> group = it->group;
  group->closed = true;
  group->ended.push_back({ticket, std::move(value), std::move(error)});
  if (--group->running > 0) return;
  // A hand-over may start a read of its own: it goes to a new group.
  std::vector<BesideGroup::Ended> ended = std::exchange(group->ended, {});
  for (BesideGroup::Ended& read : ended) {
    BesideRead started = reads.pending.take(read.ticket);
    if (started.done) started.done(std::move(read.value), std::move(read.error));
  }
}

}  // namespace

Subscription readBeside(std::function<Connection()> open, std::function<AnyValue(const std::function<Connection()>&)> read,
                        std::function<void(AnyValue, std::exception_ptr)> done) {
  BesideReads* live = besideReadsIfAny();
  if (!live) return Subscription();  // the thread is ending: nobody waits for the value
  BesideReads& reads = *live;
  if (!reads.open || reads.open->closed) reads.open = std::make_shared<BesideGroup>();
  ++reads.open->running;
  const quint64 ticket = ++reads.next;
  reads.pending.insert(ticket, BesideRead{reads.open, std::move(done)});
  const tolvane::detail::ContextPtr context = tolvane::detail::currentThreadContext();
  readsBesidePool().start([ticket, context, open = std::move(open), read = std::move(read)] {
    AnyValue value;
    std::exception_ptr error;
    try {
      value = read(open);
    } catch (...) {
      error = std::current_exception();
    }
    tolvane::detail::post(context, [ticket, value = std::move(value), error = std::move(error)]() mutable {
      endBeside(ticket, std::move(value), std::move(error));
    });
  });
  return Subscription([ticket] {
    BesideReads* reads = besideReadsIfAny();
    if (!reads) return;
    const auto it = reads->pending.find(ticket);
    if (it == reads->pending.end()) return;
    // Moved out first: dropping the hand-over may cancel further reads.
    std::function<void(AnyValue, std::exception_ptr)> dropped = std::exchange(it->done, nullptr);
  });
}

qsizetype readsBesideRunning() {
  const BesideReads* reads = besideReadsIfAny();
  return reads ? reads->pending.size() : 0;
}

}  // namespace tolvane::db::watch_detail
