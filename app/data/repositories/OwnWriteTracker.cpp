/*
 * Decides, by table and row id, whether an incoming backend row is news or already covered by what
 * this device holds. Both trackers read a row through the same two helpers and compare times as
 * instants. The first keeps a bounded map of own writes and a shared count of writes under way.
 * The second keeps marks only between beginLoad and the matching endLoad; outside that span record
 * and recordDelete change nothing. Its marks sit in shared, mutex-guarded state that a StaleCheck
 * reads too.
 */
#include "data/repositories/OwnWriteTracker.h"

#include "core/DateTimeParsing.h"

#include <mutex>

namespace tolvane {

// Only a JSON integer counts: 7 gives 7, while "7", 7.0, null or a missing field gives none.
std::optional<qint64> backendRowId(const Json& row) {
  if (!row.is_object()) return std::nullopt;
  const auto it = row.find("id");
  if (it == row.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<qint64>();
}

std::optional<DateTime> backendRowTime(const Json& row) {
  if (!row.is_object()) return std::nullopt;
  const auto it = row.find("updated_at");
  if (it == row.end() || !it->is_string()) return std::nullopt;
  const std::optional<DateTime> t = tryParseUtf8DateTime(it->get_ref<const std::string&>());
  if (!t) return std::nullopt;
  return t->toUtc();
}

// ---- OwnWriteTracker ---------------------------------------------------------

void OwnWriteTracker::remember(const QString& table, const Json& row) {
  const auto id = backendRowId(row);
  const auto time = backendRowTime(row);
  if (!id || !time) return;
  Entries& e = tables_[table];
  // A known id keeps its place, so writing the row again renews its time but not its turn to be
  // dropped.
  if (!e.times.contains(*id)) e.order.append(*id);
  e.times.insert(*id, *time);
  // One call adds at most one id, so dropping one restores the limit: with 200, the 201st distinct
  // id pushes out the first.
  if (e.order.size() > limit_) e.times.remove(e.order.takeFirst());
}

// With 10:00:05 remembered, a row at 10:00:05 or 10:00:03 is an echo, one at 10:00:06 is not.
bool OwnWriteTracker::isEcho(const QString& table, const Json& row) {
  const auto tableIt = tables_.find(table);
  if (tableIt == tables_.end()) return false;
  const auto id = backendRowId(row);
  const auto time = backendRowTime(row);
  if (!id || !time) return false;
  Entries& e = *tableIt;
  const auto it = e.times.constFind(*id);
  if (it == e.times.constEnd()) return false;
  // A newer change is another device's, and is written.
  if (time->isAfter(*it)) return false;
  // The echo of the own write, or an event of an older state of the row
  // (the echo of an earlier own write, or a change the own write followed):
  // the local row holds the own write already. The events of one row's
  // writes come in any order (a batch insert's after the update that
  // followed it), so the entry stays for each of them.
  return true;
}

int OwnWriteTracker::size(const QString& table) const {
  const auto it = tables_.constFind(table);
  return it == tables_.constEnd() ? 0 : int(it->times.size());
}

bool OwnWriteTracker::remembers(const QString& table, qint64 id) const {
  const auto it = tables_.constFind(table);
  return it != tables_.constEnd() && it->times.contains(id);
}

OwnWriteTracker::Sending::Sending(std::shared_ptr<QHash<QString, int>> counts, QString table)
    : counts_(std::move(counts)), table_(std::move(table)) {
  ++(*counts_)[table_];
}

// The move leaves the other's counts_ null, so its destructor returns early and the write is
// counted down once.
OwnWriteTracker::Sending::Sending(Sending&& other) noexcept
    : counts_(std::move(other.counts_)), table_(std::move(other.table_)) {}

OwnWriteTracker::Sending::~Sending() {
  if (!counts_) return;
  const auto it = counts_->find(table_);
  // The entry must go at zero, as isSending only asks whether the table is present: 2 becomes 1
  // and stays, 1 becomes 0 and is erased.
  if (it != counts_->end() && --*it <= 0) counts_->erase(it);
}

OwnWriteTracker::Sending OwnWriteTracker::sending(const QString& table) { return Sending(sending_, table); }

bool OwnWriteTracker::isSending(const QString& table) const { return sending_->contains(table); }

// ---- ChangeStampTracker ------------------------------------------------------

// Written on the UI thread only; the lock is for the bulk writer's reads.
struct ChangeStampTracker::State {
  mutable std::mutex mutex;
  QHash<QString, int> loads;
  // A change without a time counts for hasChange but cannot make a page row stale.
  QHash<QString, QHash<qint64, std::optional<DateTime>>> changes;
  QHash<QString, QSet<qint64>> deleted;

  // Takes no lock itself: callers hold the mutex, which is not recursive. A delete mark decides
  // whatever the time. With a change at 10:05, a page row at 10:04 is stale; one at 10:05 or
  // without a time is not.
  bool isStaleRow(const QString& table, std::optional<qint64> id, const std::optional<DateTime>& time) const {
    if (!id) return false;
    const auto del = deleted.constFind(table);
    if (del != deleted.constEnd() && del->contains(*id)) return true;
    const auto ch = changes.constFind(table);
    if (ch == changes.constEnd()) return false;
    const auto it = ch->constFind(*id);
    if (it == ch->constEnd() || !it->has_value()) return false;
    return time && time->isBefore(**it);
  }
};

ChangeStampTracker::ChangeStampTracker() : state_(std::make_shared<State>()) {}
ChangeStampTracker::~ChangeStampTracker() = default;

void ChangeStampTracker::beginLoad(const QString& table) {
  std::lock_guard lock(state_->mutex);
  state_->loads[table] = state_->loads.value(table, 0) + 1;
}

void ChangeStampTracker::endLoad(const QString& table) {
  std::lock_guard lock(state_->mutex);
  State& s = *state_;
  const auto it = s.loads.find(table);
  // Loads of one table may overlap: ending one of two leaves the count at 1 and the marks in
  // place, and ending the last drops them.
  if (it == s.loads.end() || *it <= 1) {
    s.loads.remove(table);
    s.changes.remove(table);
    s.deleted.remove(table);
    return;
  }
  *it -= 1;
}

bool ChangeStampTracker::isTracking(const QString& table) const {
  std::lock_guard lock(state_->mutex);
  return state_->loads.contains(table);
}

void ChangeStampTracker::record(const QString& table, const Json& row) {
  const auto id = backendRowId(row);
  const std::optional<DateTime> time = backendRowTime(row);
  std::lock_guard lock(state_->mutex);
  State& s = *state_;
  if (!s.loads.contains(table) || !id) return;
  // An upsert after a delete lifts the delete mark, even when the time check below returns early.
  s.deleted[table].remove(*id);
  auto& times = s.changes[table];
  const auto it = times.constFind(*id);
  if (it != times.constEnd() && it->has_value()) {
    // Keep the newer of the two; a row without time never replaces a time.
    if (!time || time->isBefore(**it)) return;
  }
  times.insert(*id, time);
}

void ChangeStampTracker::recordDelete(const QString& table, qint64 id) {
  std::lock_guard lock(state_->mutex);
  State& s = *state_;
  if (!s.loads.contains(table)) return;
  const auto it = s.changes.find(table);
  // Together with record this keeps an id among the changes or the deletes, not in both.
  if (it != s.changes.end()) it->remove(id);
  s.deleted[table].insert(id);
}

bool ChangeStampTracker::hasChange(const QString& table, qint64 id) const {
  std::lock_guard lock(state_->mutex);
  const auto it = state_->changes.constFind(table);
  return it != state_->changes.constEnd() && it->contains(id);
}

bool ChangeStampTracker::isStaleRow(const QString& table, const Json& row) const {
  return isStaleRow(table, backendRowId(row), backendRowTime(row));
}

bool ChangeStampTracker::isStaleRow(const QString& table, std::optional<qint64> id,
                                    const std::optional<DateTime>& time) const {
  std::lock_guard lock(state_->mutex);
  return state_->isStaleRow(table, id, time);
}

ChangeStampTracker::StaleCheck ChangeStampTracker::staleCheck(const QString& table) const {
  return StaleCheck(state_, table);
}

bool ChangeStampTracker::StaleCheck::isStaleRow(std::optional<qint64> id, const std::optional<DateTime>& time) const {
  std::lock_guard lock(state_->mutex);
  return state_->isStaleRow(table_, id, time);
}

}  // namespace tolvane
