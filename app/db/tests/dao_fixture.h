#pragma once
// Helpers of the table access and stream tests: a fresh database file of the
// current schema in a temporary folder, the event loop, and collectors of
// stream values.

#include "core/Stream.h"
#include "db/AppDatabase.h"

#include <QCoreApplication>
#include <QList>
#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <optional>

namespace tolvane::db::fixture {

// Opens a new file of the current schema under the test key.
class TempDatabase {
 public:
  TempDatabase();
  AppDatabase& db() { return *db_; }
  Connection& connection() { return db_->database(); }
  QString path() const { return dir_.filePath(QStringLiteral("dao.db")); }

 private:
  QTemporaryDir dir_;
  std::unique_ptr<AppDatabase> db_;
};

// Runs the event loop a few turns (queued deliveries, not timers that are
// still waiting).
void drainEvents();
// Runs the event loop until `done` holds, for at most `limitMs` (a guard
// against a hanging test, not a measurement).
bool runUntil(const std::function<bool()>& done, int limitMs = 5000);
// Runs the event loop for `ms` (lets debounce timers fire).
void runFor(int ms);

// Every value a stream delivers, in order.
template <class T>
struct Collector {
  std::shared_ptr<QList<T>> values = std::make_shared<QList<T>>();
  std::shared_ptr<int> errors = std::make_shared<int>(0);
  std::shared_ptr<bool> done = std::make_shared<bool>(false);
  Subscription sub;

  explicit Collector(const Stream<T>& stream) {
    auto v = values;
    auto e = errors;
    auto d = done;
    sub = stream.listen([v](const T& x) { v->append(x); }, [e](std::exception_ptr) { ++*e; }, [d] { *d = true; });
  }
  qsizetype count() const { return values->size(); }
  const T& last() const { return values->back(); }
  // Waits for the count to reach n.
  bool waitFor(qsizetype n) { return runUntil([this, n] { return values->size() >= n; }); }
};

// Announces a table the way a write does.
inline void announce(AppDatabase& db, const QString& table) { db.announce(table); }
// The number of announcements of `table` while it lives.
class AnnouncementCounter {
 public:
  AnnouncementCounter(AppDatabase& db, const QString& table);
  int count();  // drains the event loop first

 private:
  std::shared_ptr<int> count_ = std::make_shared<int>(0);
  Subscription sub_;
};

}  // namespace tolvane::db::fixture
