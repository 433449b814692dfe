/*
 * Keeps two in-memory records per key: `RateCounter` holds the times of events within a sliding
 * window, `FailureDelays` the number of failures and the time of the last one. Keys are stored as
 * hashes of equal length, so long keys take no more room than short ones. Both maps are bounded:
 * an addition at full capacity first removes expired entries and then, if needed, those longest
 * unused. The caller supplies `now`, which is expected to rise from call to call.
 */
#include "RateLimits.h"

#include <QCryptographicHash>

#include <algorithm>
#include <vector>

namespace tolvane::backend {

namespace {

QByteArray keyHash(const QString& key) {
  return QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).left(16);
}

// Relies on the oldest time being in front. A time exactly one window old is gone: with now 10000
// and a window of 1000, 9000 is dropped and 9001 stays.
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
  std::sort(byAge.begin(), byAge.end());
  for (std::size_t i = 0; int(map.size()) > keep && i < byAge.size(); ++i) map.remove(byAge[i].second);
}

}  // namespace

int RateCounter::count(const QString& key, qint64 now, qint64 windowMs) {
  auto it = times_.find(keyHash(key));
  if (it == times_.end()) return 0;
  dropOld(*it, now, windowMs);
  // An emptied list is removed at once, so idle keys do not use up capacity.
  if (it->empty()) {
    times_.erase(it);
    return 0;
  }
  return int(it->size());
}

void RateCounter::add(const QString& key, qint64 now, qint64 windowMs) {
  if (int(times_.size()) >= capacity_) evict(now, windowMs);
  auto& times = times_[keyHash(key)];
  dropOld(times, now, windowMs);
  times.push_back(now);
  // A key's own list stays short too: its limit is far below this.
  while (times.size() > 4096) times.pop_front();
}

qint64 RateCounter::newest(const QString& key) const {
  const auto it = times_.constFind(keyHash(key));
  return it == times_.constEnd() || it->empty() ? 0 : it->back();
}

void RateCounter::evict(qint64 now, qint64 windowMs) {
  for (auto it = times_.begin(); it != times_.end();) {
    dropOld(*it, now, windowMs);
    it = it->empty() ? times_.erase(it) : std::next(it);
  }
  // Still full: the keys used longest ago go, a tenth at once.
  trimTo(times_, capacity_ - std::max(1, capacity_ / 10),
         [](const std::deque<qint64>& t) { return t.empty() ? qint64(0) : t.back(); });
}

qint64 FailureDelays::waitFor(const QString& key, qint64 now, int free, qint64 windowMs, qint64 maxDelayMs) const {
  const auto it = entries_.constFind(keyHash(key));
  if (it == entries_.constEnd() || now - it->last >= windowMs) return 0;
  const int over = it->failures - free;
  if (over < 0) return 0;
  // The wait doubles from 2 s: with `free` 3, the third failure gives 2000 ms, the fourth 4000 and
  // the fifth 8000, up to `maxDelayMs`. Capping the shift at 20 keeps the value far from overflow.
  const qint64 delay = std::min<qint64>(maxDelayMs, qint64(2000) << std::min(over, 20));
  // Counted from the last failure, so time already passed is subtracted.
  return std::max<qint64>(0, it->last + delay - now);
}

void FailureDelays::fail(const QString& key, qint64 now, qint64 windowMs) {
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

void FailureDelays::succeed(const QString& key) { entries_.remove(keyHash(key)); }

}  // namespace tolvane::backend
