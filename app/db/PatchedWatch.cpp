// The run of a patched watch (watchPatchedShared), over rows it does not
// know: the typed layer in TableWatch.h reads them, tells their ids and
// builds a patched list from a plan this file makes. Here live the run's
// bookkeeping (the journal's positions, the last ids), the choice between a
// patch and a whole read, the plan of a patch, and the whole reads beside.
// One run per listener, on the listener's thread.

#include "db/TableWatch.h"

#include <QThread>

#include <utility>
#include <vector>

namespace tolvane::db::watch_detail {

using tolvane::detail::AnyValue;
using tolvane::detail::ListenerCore;

namespace {

// The most changed rows a patch takes on; beyond it, and beyond a quarter
// of the result, reading everything is quicker.
qsizetype patchLimit(qsizetype resultSize) { return std::max<qsizetype>(64, resultSize / 4); }

// The cores this process may run on from which a load's whole reads start
// before the announcement they wait for (see PatchedRun::readEarly).
constexpr int kCoresForEarlyReads = 3;

// Sorted and without repeats.
QList<qint64> sortedUnique(QList<qint64> ids) {
  std::sort(ids.begin(), ids.end());
  ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
  return ids;
}

// The ids of the result after a write, from the last ones: the candidates
// (ascending) go, those of them `inside` (ascending) the result now come in.
QList<qint64> idsWithCandidates(const QList<qint64>& lastIds, const QList<qint64>& candidates,
                                const QList<qint64>& inside) {
  // No candidate joined or left: the ids stay the last ones.
  QList<qint64> wereInside;
  for (qint64 id : candidates)
    if (std::binary_search(lastIds.begin(), lastIds.end(), id)) wereInside.append(id);
  if (sameIds(wereInside, inside)) return lastIds;
  QList<qint64> ids;
  ids.reserve(lastIds.size() + inside.size());
  qsizetype c = 0;
  for (qint64 id : lastIds) {
    while (c < candidates.size() && candidates.at(c) < id) ++c;
    if (c < candidates.size() && candidates.at(c) == id) continue;
    ids.append(id);
  }
  const qsizetype kept = ids.size();
  ids += inside;
  std::inplace_merge(ids.begin(), ids.begin() + kept, ids.end());
  return ids;
}

// The ids to read again, ascending: those that joined the result (`before`
// to `ids`, both ascending) and the `written` ones that stayed.
QList<qint64> idsToReadAgain(const QList<qint64>& before, const QList<qint64>& ids, const QSet<qint64>& written) {
  QList<qint64> reread;
  const bool sameList = ids.isSharedWith(before);
  if (sameList) {
    // The same ids: only the written rows among them.
    for (qint64 id : written)
      if (std::binary_search(before.begin(), before.end(), id)) reread.append(id);
    std::sort(reread.begin(), reread.end());
  }
  for (qsizetype i = 0, j = sameList ? ids.size() : 0; j < ids.size();) {
    if (i < before.size() && before.at(i) < ids.at(j)) {
      ++i;  // left the result
    } else if (i == before.size() || ids.at(j) < before.at(i)) {
      reread.append(ids.at(j++));
    } else {
      if (written.contains(ids.at(j))) reread.append(ids.at(j));
      ++i;
      ++j;
    }
  }
  return reread;
}

// Collects the pieces of a plan; consecutive rows of the last list form
// one range, as SharedList's builder would join them.
class PlanBuilder {
 public:
  void keep(qsizetype at) {
    if (open_ && to_ == at) {
      ++to_;
      return;
    }
    flush();
    open_ = true;
    from_ = at;
    to_ = at + 1;
  }
  void range(qsizetype from, qsizetype to) {
    flush();
    plan_.push_back({from, to, -1});
  }
  void fresh(qsizetype f) {
    plan_.push_back({open_ ? from_ : 0, open_ ? to_ : 0, f});
    open_ = false;
  }
  std::vector<PatchPiece> take() {
    flush();
    return std::move(plan_);
  }

 private:
  void flush() {
    if (open_) plan_.push_back({from_, to_, -1});
    open_ = false;
  }
  std::vector<PatchPiece> plan_;
  bool open_ = false;
  qsizetype from_ = 0;
  qsizetype to_ = 0;
};

// The same ids: each fresh row takes its row's place, and the runs between
// them are carried over (whole chunks shared).
std::vector<PatchPiece> planInPlace(const QList<qint64>& before, const QList<qint64>& freshIds) {
  PlanBuilder plan;
  qsizetype next = 0;
  for (qsizetype f = 0; f < freshIds.size(); ++f) {
    const qsizetype at = std::lower_bound(before.begin(), before.end(), freshIds.at(f)) - before.begin();
    plan.range(next, at);
    plan.fresh(f);
    next = at + 1;
  }
  plan.range(next, before.size());
  return plan.take();
}

// Merge: the kept rows of the last list (ids `before`), the fresh ones in
// their place, for the rows of `ids`. `rowIds` gets the ids of the rows
// the plan holds: a row that went between the two reads is left out.
std::vector<PatchPiece> planMerge(const QList<qint64>& before, const QList<qint64>& ids,
                                  const QList<qint64>& freshIds, QList<qint64>& rowIds) {
  PlanBuilder plan;
  rowIds.reserve(ids.size());
  qsizetype f = 0;
  qsizetype k = 0;
  for (qint64 id : ids) {
    while (k < before.size() && before.at(k) < id) ++k;
    while (f < freshIds.size() && freshIds.at(f) < id) ++f;
    if (f < freshIds.size() && freshIds.at(f) == id) {
      plan.fresh(f++);
    } else if (k < before.size() && before.at(k) == id) {
      plan.keep(k);
    } else {
      continue;
    }
    rowIds.append(id);
  }
  return plan.take();
}

// What a whole read beside gives when the query reads part of its state
// there too (PatchedRows::stateBeside).
struct RowsAndState {
  AnyValue rows;
  std::function<void(std::any& runState)> state;
};

struct PatchedConfig {
  PatchedRows rows;
  QString table;
  QSet<QString> watched;  // the table and the extra tables
  QSet<QString> extra;
};

// One listener's run. The subscriptions of the change streams hold it; a
// read beside only looks it up, so a run that ends meanwhile goes.
class PatchedRun : public std::enable_shared_from_this<PatchedRun> {
 public:
  PatchedRun(std::shared_ptr<const PatchedConfig> config, const AppDatabase& db,
             std::shared_ptr<ListenerCore> listener)
      : config_(std::move(config)), db_(db), listener_(std::move(listener)) {}

  // A changed table name: watched or not; a change of the table forces the
  // next delivery.
  bool note(const QString& name) {
    if (!config_->watched.contains(name)) return false;
    if (name == config_->table) forced_ = true;
    return true;
  }
  void once();
  void readEarly(const QString& name);
  void stop() {
    active_ = false;
    beside_.cancel();
  }

 private:
  bool live() const { return active_ && listener_->accepting(); }
  void notePositions();
  std::optional<QList<qint64>> idsFromCandidates(const QSet<qint64>& written);
  std::optional<AnyValue> patch(bool& idsChanged);
  void adoptEarlyRead();
  void startWholeRead(bool beside);
  std::function<AnyValue(const std::function<Connection()>&)> besideRead() const;
  AnyValue takeBeside(AnyValue read);
  void takeWhole(AnyValue rows);
  void readWhole(bool forced, std::optional<QList<qint64>> previous);
  void deliverWhole(bool forced, const std::optional<QList<qint64>>& previous);
  void fail(std::exception_ptr error);
  void runAgainIfAsked();

  std::shared_ptr<const PatchedConfig> config_;
  const AppDatabase& db_;
  std::shared_ptr<ListenerCore> listener_;
  bool forced_ = true;
  bool active_ = true;
  AnyValue last_;           // ordered by id; none before the first read
  QList<qint64> lastIds_;   // ascending, one per row of `last_`
  quint64 position_ = 0;
  QHash<QString, quint64> extraPositions_;
  std::any queryState_;     // the query's own, see PatchableQuery::affected
  bool reading_ = false;    // a whole read runs beside
  bool again_ = false;      // a burst came meanwhile: run once more after it
  Subscription beside_;
  // Set after a whole read started while the writes it reads were still
  // held (AppDatabase::rowsComplete): heldWrites of each watched table as
  // it started, until the next run matches them to their release.
  std::optional<QHash<QString, quint64>> early_;
};

void PatchedRun::notePositions() {
  position_ = db_.rowChanges().position(config_->table);
  for (const QString& extra : config_->extra) extraPositions_[extra] = db_.rowChanges().position(extra);
}

// The ids of the result after the written rows, from the candidates alone;
// none when a table's writes are not known row by row, or too many.
std::optional<QList<qint64>> PatchedRun::idsFromCandidates(const QSet<qint64>& written) {
  const PatchedRows& rows = config_->rows;
  if (!rows.affected || !rows.idsAmong) return std::nullopt;
  QHash<QString, QSet<qint64>> extraWritten;
  for (const QString& extra : config_->extra) {
    std::optional<QSet<qint64>> changed = db_.rowChanges().changedSince(extra, extraPositions_.value(extra));
    if (!changed) return std::nullopt;
    extraWritten.insert(extra, std::move(*changed));
  }
  std::optional<QList<qint64>> affected = rows.affected(written, extraWritten, last_, queryState_);
  if (!affected) return std::nullopt;
  const QList<qint64> candidates = sortedUnique(std::move(*affected));
  if (candidates.size() > patchLimit(lastIds_.size())) return std::nullopt;
  return idsWithCandidates(lastIds_, candidates, rows.idsAmong(candidates));
}

// The patched list, or none when reading everything is the better way.
std::optional<AnyValue> PatchedRun::patch(bool& idsChanged) {
  const std::optional<QSet<qint64>> written = db_.rowChanges().changedSince(config_->table, position_);
  if (!written) return std::nullopt;
  std::optional<QList<qint64>> patchedIds = idsFromCandidates(*written);
  notePositions();
  const QList<qint64> ids = patchedIds ? std::move(*patchedIds) : config_->rows.ids();
  const QList<qint64> reread = idsToReadAgain(lastIds_, ids, *written);
  idsChanged = !sameIds(lastIds_, ids);
  if (reread.isEmpty() && !idsChanged) return last_;  // nothing to patch: the same list
  if (reread.size() > patchLimit(ids.size())) return std::nullopt;
  const FreshRows fresh = reread.isEmpty() ? FreshRows{} : config_->rows.fresh(reread);
  if (!idsChanged && fresh.ids.size() == reread.size()) {
    last_ = config_->rows.build(last_, fresh, planInPlace(lastIds_, fresh.ids));
    return last_;
  }
  // The last list's ids are kept beside it, so its rows are not touched.
  QList<qint64> rowIds;
  const std::vector<PatchPiece> plan = planMerge(lastIds_, ids, fresh.ids, rowIds);
  if (!sameIds(rowIds, ids)) idsChanged = true;
  last_ = config_->rows.build(last_, fresh, plan);
  lastIds_ = std::move(rowIds);
  return last_;
}

// After a whole read that started before the announcement of what it read:
// the journal's positions move past each release whose writes it saw, so
// that the run patches only what came after.
void PatchedRun::adoptEarlyRead() {
  const std::optional<QHash<QString, quint64>> seen = std::exchange(early_, std::nullopt);
  if (!seen) return;
  for (const QString& name : config_->watched) {
    quint64& position = name == config_->table ? position_ : extraPositions_[name];
    if (const std::optional<quint64> after = db_.positionAfterRelease(name, position, seen->value(name)))
      position = *after;
  }
}

// Before a whole read: what is written from here on is patched in after it.
void PatchedRun::startWholeRead(bool beside) {
  notePositions();
  if (config_->rows.readingAll) config_->rows.readingAll(queryState_, beside && config_->rows.stateBeside);
}

// The read a whole read beside runs: the query's part of its state, if it
// reads one there, then on the same thread the rows, so that they are never
// older than that state (which tells what a later write changed from).
std::function<AnyValue(const std::function<Connection()>&)> PatchedRun::besideRead() const {
  if (!config_->rows.stateBeside) return config_->rows.allBeside;
  return [config = config_](const std::function<Connection()>& open) -> AnyValue {
    RowsAndState read;
    read.state = config->rows.stateBeside(open);
    read.rows = config->rows.allBeside(open);
    return std::make_shared<const RowsAndState>(std::move(read));
  };
}

// The rows of a whole read beside; its part of the state goes to the run's.
AnyValue PatchedRun::takeBeside(AnyValue read) {
  if (!config_->rows.stateBeside) return read;
  const RowsAndState& taken = tolvane::detail::valueOf<RowsAndState>(read);
  if (taken.state) taken.state(queryState_);
  return taken.rows;
}

void PatchedRun::takeWhole(AnyValue rows) {
  lastIds_ = config_->rows.idsOf(rows);
  last_ = std::move(rows);
}

// A whole read delivers when it is the first, when the burst touched the
// table, or when it stands in for a patch and the ids changed.
void PatchedRun::deliverWhole(bool forced, const std::optional<QList<qint64>>& previous) {
  if (!previous || forced || !sameIds(*previous, lastIds_)) listener_->pushData(last_);
}

// The next run starts over: what the last list holds is unsure now.
void PatchedRun::fail(std::exception_ptr error) {
  last_.reset();
  forced_ = true;
  listener_->pushError(std::move(error));
}

void PatchedRun::runAgainIfAsked() {
  if (std::exchange(again_, false)) once();
}

void PatchedRun::readWhole(bool forced, std::optional<QList<qint64>> previous) {
  const std::function<Connection()> open = config_->rows.allBeside ? db_.readerOpener() : std::function<Connection()>();
  startWholeRead(bool(open));
  if (!open) {
    takeWhole(config_->rows.all());
    deliverWhole(forced, previous);
    return;
  }
  reading_ = true;
  std::weak_ptr<PatchedRun> self = weak_from_this();
  beside_ = readBeside(open, besideRead(),
                       [self, forced, previous = std::move(previous)](AnyValue rows, std::exception_ptr error) {
                         const std::shared_ptr<PatchedRun> run = self.lock();
                         if (!run) return;
                         run->reading_ = false;
                         if (!run->live()) return;
                         if (error) {
                           run->fail(std::move(error));
                         } else {
                           run->takeWhole(run->takeBeside(std::move(rows)));
                           run->deliverWhole(forced, previous);
                         }
                         run->runAgainIfAsked();
                       });
}

// A run after a burst (and the first one): a patch of the last list where
// it can, else a whole read. A burst while a whole read runs beside waits
// for it.
void PatchedRun::once() {
  if (!live()) return;
  if (reading_) {
    again_ = true;
    return;
  }
  adoptEarlyRead();
  const bool forced = std::exchange(forced_, false);
  try {
    // The ids before a whole read that stands in for a patch.
    std::optional<QList<qint64>> previous;
    if (last_) {
      bool idsChanged = false;
      if (std::optional<AnyValue> rows = patch(idsChanged)) {
        if (forced || idsChanged) listener_->pushData(std::move(*rows));
        return;
      }
      previous = lastIds_;
    }
    readWhole(forced, std::move(previous));
  } catch (...) {
    fail(std::current_exception());
  }
}

// A load that has written every row of the watched tables while their
// announcement still waits for indexes: the whole read the announcement
// would start (its rows are many) starts now beside, and is handed on at
// the announcement. Nothing is delivered before it.
void PatchedRun::readEarly(const QString& name) {
  if (!active_ || reading_ || !last_ || !config_->watched.contains(name)) return;
  // The announcement waits for the indexes the bulk writer builds now. On
  // fewer cores than the writer, such a read and one more, the read would
  // take half of the writer's core and hold the announcement (and the
  // first screen that waits for it) longer than it gains: it starts with
  // the announcement then.
  if (QThread::idealThreadCount() < kCoresForEarlyReads) return;
  if (!config_->rows.allBeside || !db_.holdsAnnouncements()) return;
  for (const QString& watched : config_->watched)
    if (db_.isBulkLoading(watched)) return;
  const std::optional<qsizetype> held = db_.heldRows(config_->table);
  if (held && *held <= patchLimit(lastIds_.size())) return;  // patched then
  const std::function<Connection()> open = db_.readerOpener();
  if (!open) return;
  QHash<QString, quint64> seen;
  for (const QString& watched : config_->watched) seen.insert(watched, db_.heldWrites(watched));
  startWholeRead(true);
  early_ = std::move(seen);
  reading_ = true;
  std::weak_ptr<PatchedRun> self = weak_from_this();
  beside_ = readBeside(open, besideRead(), [self](AnyValue rows, std::exception_ptr error) {
    const std::shared_ptr<PatchedRun> run = self.lock();
    if (!run) return;
    run->reading_ = false;
    if (!run->active_) return;
    if (error) {
      // The announcement reads everything again (and reports what fails then).
      run->early_.reset();
      run->last_.reset();
      run->forced_ = true;
    } else {
      run->takeWhole(run->takeBeside(std::move(rows)));
    }
    run->runAgainIfAsked();
  });
}

}  // namespace

tolvane::detail::AnySource patchedSource(const AppDatabase& db, PatchedRows rows, QString table,
                                         QSet<QString> extraTables) {
  QSet<QString> watched = extraTables + QSet<QString>{table};
  auto config = std::make_shared<const PatchedConfig>(
      PatchedConfig{std::move(rows), std::move(table), std::move(watched), std::move(extraTables)});
  Stream<QString> changes = db.tableChanges();
  const AppDatabase* database = &db;
  return [config, changes, database](tolvane::detail::AnySink sink) {
    return tolvane::detail::listenCreated(
        std::move(sink), [config, changes, database](std::shared_ptr<ListenerCore> listener) {
          auto run = std::make_shared<PatchedRun>(config, *database, listener);
          auto complete = std::make_shared<Subscription>(
              database->rowsComplete().listen([run](const QString& name) { run->readEarly(name); }));
          auto watching = std::make_shared<Subscription>(runOnTableChangesCore(
              changes, [run](const QString& name) { return run->note(name); }, [run] { run->once(); },
              [listener](std::exception_ptr e) { listener->pushError(std::move(e)); }, [run] { run->stop(); }));
          return Subscription([complete, watching] {
            complete->cancel();
            watching->cancel();
          });
        });
  };
}

}  // namespace tolvane::db::watch_detail
