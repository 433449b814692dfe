#pragma once
// The sign-in service's counters of recent requests, bounded in memory
// whatever the callers send: keys are kept as hashes (a 256 KB "address"
// costs 16 bytes), a key's entry ends with its window, and at most
// `capacity` keys are held (the longest unused go first). Several server
// processes on one PostgreSQL database count together in its tables
// instead (`shareThrough`).

#include <QByteArray>
#include <QHash>
#include <QString>

#include <deque>

namespace tolvane::backend {

class SqlDb;

class RateCounter {
 public:
  explicit RateCounter(int capacity = 20000) : capacity_(capacity) {}
  // The events of `key` within the window ending now.
  int count(const QString& key, qint64 now, qint64 windowMs);
  void add(const QString& key, qint64 now, qint64 windowMs);
  // The newest event of `key` (0: none kept).
  qint64 newest(const QString& key) const;
  int size() const { return int(times_.size()); }
  // Counts in the database's `rate_event` rows of `kind` from now on.
  void shareThrough(SqlDb& db, const QString& kind);

 private:
  void evict(qint64 now, qint64 windowMs);
  int capacity_;
  QHash<QByteArray, std::deque<qint64>> times_;
  SqlDb* db_ = nullptr;
  QString kind_;
};

// Failed password grants per address, as growing delays: the first
// `free` failures within the window cost nothing; after them each further
// try waits 2, 4, 8 … seconds after the last failure, at most `maxDelayMs`.
// The right password after the delay signs in; a success clears the count.
class FailureDelays {
 public:
  explicit FailureDelays(int capacity = 20000) : capacity_(capacity) {}
  // Milliseconds the next try of `key` must still wait (0: may try now).
  qint64 waitFor(const QString& key, qint64 now, int free, qint64 windowMs, qint64 maxDelayMs) const;
  void fail(const QString& key, qint64 now, qint64 windowMs);
  void succeed(const QString& key);
  int size() const { return int(entries_.size()); }
  // Keeps the failures in the database's `failure_delay` rows of `kind`.
  void shareThrough(SqlDb& db, const QString& kind);

 private:
  struct Entry {
    int failures = 0;
    qint64 last = 0;
  };
  int capacity_;
  QHash<QByteArray, Entry> entries_;
  SqlDb* db_ = nullptr;
  QString kind_;
};

}  // namespace tolvane::backend
