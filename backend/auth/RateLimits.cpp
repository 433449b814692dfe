/*
 * Remembers recent activity per key in two forms: a list of event times for limits, and a failure
 * count with its last time for growing delays. Both work on in-process maps until shareThrough
 * sets a database; from then on counting, adding and waiting go through SQL and the maps are left
 * alone. Time and window come from the caller, and adding drops whatever is older than the window
 * given, so one counter should be used with one window.
 */
#include "auth/RateLimits.h"

#include "engines/Sql.h"

#include <QCryptographicHash>

#include <algorithm>
#include <vector>

namespace tolvane::backend {

namespace {

// Half of a SHA-256, 16 bytes, whatever the key's length. Both the map keys and the stored
// hexadecimal keys derive from it.
QByteArray keyHash(const QString& key) {
  return QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).left(16);
}

// Relies on times being appended in ascending order: it stops at the first one still inside the
// window. An event exactly `windowMs` old is dropped, matching the SQL conditions.
void dropOld(std::deque<qint64>& times, qint64 now, qint64 windowMs) {
  while (!times.empty() && times.front() <= now - windowMs) times.pop_front();
}

// Removes the entries whose newest time is oldest until `keep` remain.
template <class Map, class NewestOf>
void trimTo(Map& map, int keep, NewestOf newestOf) {
  if (int(map.size()) <= keep) return;
  std::vector<std::pair<qint64, QByteArray>> byAge;
  byAge.reserve(map.size());
  for (auto it = map.cbegin(); it != map.cend(); ++it) byAge.emplace_back(newestOf(it.value()), it.key());
  // Pairs sort by time first, so the front holds the keys idle the longest; equal times fall back
  // to the hash.
  std::sort(byAge.begin(), byAge.end());
  for (std::size_t i = 0; int(map.size()) > keep && i < byAge.size(); ++i) map.remove(byAge[i].second);
}

// The key as the shared tables keep it: its hash, never the address.
QString storedKey(const QString& key) { return QString::fromLatin1(keyHash(key).toHex()); }

// The wait left after `failures` failures, the last at `last`.
qint64 delayLeft(int failures, qint64 last, qint64 now, int free, qint64 windowMs, qint64 maxDelayMs) {
  if (now - last >= windowMs) return 0;
  const int over = failures - free;
  if (over < 0) return 0;
  // With `free` 5, the fifth failure gives over = 0 and a wait of 2 s, the seventh gives over = 2
  // and 8 s. The shift is capped at 20 so that a large failure count cannot overflow before the
  // maximum is applied.
  const qint64 delay = std::min<qint64>(maxDelayMs, qint64(2000) << std::min(over, 20));
  return std::max<qint64>(0, last + delay - now);
}

}  // namespace

void RateCounter::shareThrough(SqlDb& db, const QString& kind) {
  db_ = &db;
  kind_ = kind;
}

int RateCounter::count(const QString& key, qint64 now, qint64 windowMs) {
  if (db_) {
    auto st = db_->prepare(QStringLiteral("SELECT count(*) FROM rate_event WHERE kind = ? AND key_hash = ? AND at_ms > ?"));
    st.bindAll({kind_, storedKey(key), now - windowMs});
    return st.step() ? int(st.int64(0)) : 0;
  }
  auto it = times_.find(keyHash(key));
  if (it == times_.end()) return 0;
  dropOld(*it, now, windowMs);
  // An emptied list takes its key along, so that asking alone never leaves dead entries in the
  // map.
  if (it->empty()) {
    times_.erase(it);
    return 0;
  }
  return int(it->size());
}

void RateCounter::add(const QString& key, qint64 now, qint64 windowMs) {
  if (db_) {
    // Clears the expired rows of the whole kind, not just of this key; otherwise keys that never
    // come back would keep their rows.
    auto old = db_->prepare(QStringLiteral("DELETE FROM rate_event WHERE kind = ? AND at_ms <= ?"));
    old.bindAll({kind_, now - windowMs});
    old.run();
    auto st = db_->prepare(QStringLiteral("INSERT INTO rate_event (kind, key_hash, at_ms) VALUES (?, ?, ?)"));
    st.bindAll({kind_, storedKey(key), now});
    st.run();
    return;
  }
  // Checked before the insertion, so the map does not grow past `capacity_`; a key that is already
  // held can trigger it as well.
  if (int(times_.size()) >= capacity_) evict(now, windowMs);
  auto& times = times_[keyHash(key)];
  dropOld(times, now, windowMs);
  times.push_back(now);
  // A key's own list stays short too: its limit is far below this.
  while (times.size() > 4096) times.pop_front();
}

qint64 RateCounter::newest(const QString& key) const {
  if (db_) {
    auto st = db_->prepare(QStringLiteral("SELECT coalesce(max(at_ms), 0) FROM rate_event WHERE kind = ? AND key_hash = ?"));
    st.bindAll({kind_, storedKey(key)});
    return st.step() ? st.int64(0) : 0;
  }
  const auto it = times_.constFind(keyHash(key));
  return it == times_.constEnd() || it->empty() ? 0 : it->back();
}

// Expired keys go first. If that is not enough, trimming goes below the limit: with a capacity of
// 20000 it stops at 18000, so the sort is not repeated at every new key.
void RateCounter::evict(qint64 now, qint64 windowMs) {
  for (auto it = times_.begin(); it != times_.end();) {
    dropOld(*it, now, windowMs);
    it = it->empty() ? times_.erase(it) : std::next(it);
  }
  // Still full: the keys used longest ago go, a tenth at once.
  trimTo(times_, capacity_ - std::max(1, capacity_ / 10),
         [](const std::deque<qint64>& t) { return t.empty() ? qint64(0) : t.back(); });
}

void FailureDelays::shareThrough(SqlDb& db, const QString& kind) {
  db_ = &db;
  kind_ = kind;
}

qint64 FailureDelays::waitFor(const QString& key, qint64 now, int free, qint64 windowMs, qint64 maxDelayMs) const {
  if (db_) {
    auto st = db_->prepare(QStringLiteral("SELECT failures, last_ms FROM failure_delay WHERE kind = ? AND key_hash = ?"));
    st.bindAll({kind_, storedKey(key)});
    if (!st.step()) return 0;
    return delayLeft(int(st.int64(0)), st.int64(1), now, free, windowMs, maxDelayMs);
  }
  const auto it = entries_.constFind(keyHash(key));
  if (it == entries_.constEnd()) return 0;
  return delayLeft(it->failures, it->last, now, free, windowMs, maxDelayMs);
}

void FailureDelays::fail(const QString& key, qint64 now, qint64 windowMs) {
  if (db_) {
    // One statement: two processes counting one address at once both count.
    auto st = db_->prepare(QStringLiteral(
        "INSERT INTO failure_delay (kind, key_hash, failures, last_ms) VALUES (?, ?, 1, ?)"
        " ON CONFLICT (kind, key_hash) DO UPDATE SET failures = CASE WHEN failure_delay.last_ms > ?"
        " THEN failure_delay.failures + 1 ELSE 1 END, last_ms = excluded.last_ms"));
    // The last value is the window's start: a row whose last failure is at or before it restarts
    // at 1, the same boundary as in the map branch.
    st.bindAll({kind_, storedKey(key), now, now - windowMs});
    st.run();
    auto old = db_->prepare(QStringLiteral("DELETE FROM failure_delay WHERE kind = ? AND last_ms <= ?"));
    old.bindAll({kind_, now - windowMs});
    old.run();
    return;
  }
  if (int(entries_.size()) >= capacity_) {
    for (auto it = entries_.begin(); it != entries_.end();)
      it = now - it->last >= windowMs ? entries_.erase(it) : std::next(it);
    trimTo(entries_, capacity_ - std::max(1, capacity_ / 10), [](const Entry& e) { return e.last; });
  }
  Entry& e = entries_[keyHash(key)];
  // A quiet window forgets the earlier failures.
  if (now - e.last >= windowMs) e.failures = 0;
  ++e.failures;
  e.last = now;
}

void FailureDelays::succeed(const QString& key) {
  if (db_) {
    auto st = db_->prepare(QStringLiteral("DELETE FROM failure_delay WHERE kind = ? AND key_hash = ?"));
    st.bindAll({kind_, storedKey(key)});
    st.run();
    return;
  }
  entries_.remove(keyHash(key));
}

}  // namespace tolvane::backend
