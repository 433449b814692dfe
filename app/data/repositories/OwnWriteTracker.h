#pragma once
// Two small bookkeepers every repository instance holds:
//
// - OwnWriteTracker remembers the rows this device wrote (id -> the
//   `updated_at` the backend answered), so that the realtime echo of an own
//   write, and any event of an older state of that row, is skipped: the
//   local row holds the own write already. At most `limit` rows per table
//   are kept; the oldest goes first.
// - ChangeStampTracker records, for each table with a load in progress,
//   which rows were written, changed or deleted meanwhile, so that the load
//   neither overwrites them with older page rows nor prunes them.
//
// Both take rows in their backend form. A row's time is its `updated_at`
// text when that parses as a date and time, taken as a UTC instant. Used
// on the UI thread, except the change tracker's StaleCheck, which the bulk
// writer's thread asks while it writes a load's rows; nothing is persisted.

#include "core/DateTime.h"
#include "core/Json.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <optional>

namespace tolvane {

// The integer `id` of a backend row, when it has one.
std::optional<qint64> backendRowId(const Json& row);
// The row's `updated_at` as a UTC instant, when it is a text that parses.
std::optional<DateTime> backendRowTime(const Json& row);

class OwnWriteTracker {
 public:
  static constexpr int kDefaultLimit = 200;

  explicit OwnWriteTracker(int limit = kDefaultLimit) : limit_(limit) {}

  int limit() const { return limit_; }
  // Notes an own write; rows without integer id or parsable time are not noted.
  void remember(const QString& table, const Json& row);
  // True when the row is the echo of a remembered write or older than it;
  // the entry stays (the events of a row's writes come in any order).
  bool isEcho(const QString& table, const Json& row);

  // The number of rows remembered for the table (for diagnostics and tests).
  int size(const QString& table) const;
  bool remembers(const QString& table, qint64 id) const;

  // An own write of the table that is sent and not yet noted, for as long
  // as the object lives. Its realtime echo can overtake the backend's
  // answer; while a table has one, the realtime handler holds that table's
  // events, so that the echo meets the noted write. Safe to outlive the
  // tracker.
  class Sending {
   public:
    Sending(Sending&& other) noexcept;
    Sending(const Sending&) = delete;
    Sending& operator=(const Sending&) = delete;
    Sending& operator=(Sending&&) = delete;
    ~Sending();

   private:
    friend class OwnWriteTracker;
    Sending(std::shared_ptr<QHash<QString, int>> counts, QString table);
    std::shared_ptr<QHash<QString, int>> counts_;
    QString table_;
  };
  [[nodiscard]] Sending sending(const QString& table);
  bool isSending(const QString& table) const;

 private:
  struct Entries {
    QList<qint64> order;  // insertion order
    QHash<qint64, DateTime> times;
  };
  int limit_;
  QHash<QString, Entries> tables_;
  std::shared_ptr<QHash<QString, int>> sending_ = std::make_shared<QHash<QString, int>>();
};

class ChangeStampTracker {
  struct State;

 public:
  ChangeStampTracker();
  ~ChangeStampTracker();
  ChangeStampTracker(const ChangeStampTracker&) = delete;
  ChangeStampTracker& operator=(const ChangeStampTracker&) = delete;

  void beginLoad(const QString& table);
  void endLoad(const QString& table);
  bool isTracking(const QString& table) const;

  // An upsert seen while the table loads (own writes and realtime events).
  void record(const QString& table, const Json& row);
  // A delete seen while the table loads.
  void recordDelete(const QString& table, qint64 id);

  // The row was written or changed during the load (entries without a time count).
  bool hasChange(const QString& table, qint64 id) const;
  // A page row that must not be written: deleted meanwhile, or older than
  // the change recorded for it.
  bool isStaleRow(const QString& table, const Json& row) const;
  // The same for a row whose id and time (backendRowId, backendRowTime) are
  // already read.
  bool isStaleRow(const QString& table, std::optional<qint64> id, const std::optional<DateTime>& time) const;

  // isStaleRow for one table, for any thread, at the moment it is asked:
  // what the tracker records until then counts. It holds the tracker's
  // state, so it may outlive the tracker.
  class StaleCheck {
   public:
    bool isStaleRow(std::optional<qint64> id, const std::optional<DateTime>& time) const;

   private:
    friend class ChangeStampTracker;
    StaleCheck(std::shared_ptr<const State> state, QString table) : state_(std::move(state)), table_(std::move(table)) {}
    std::shared_ptr<const State> state_;
    QString table_;
  };
  StaleCheck staleCheck(const QString& table) const;

 private:
  std::shared_ptr<State> state_;
};

}  // namespace tolvane
