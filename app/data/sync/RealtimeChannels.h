#pragma once
// Keeping realtime channels up, and applying their change events to the
// local tables.
//
// RealtimeChannelManager holds one channel per key (a table name, or
// "office"). A channel that drops (error, timeout, close) is removed and
// subscribed again after the ChannelBackoff delay: 2, 4, 8, 16, 32, 60, 60 …
// seconds; a connection that held for 60 s or longer starts again at 2 s.
// A joined channel that the server itself asks to join again (its change
// feed was interrupted and is back, so it is healthy now) rejoins at once,
// without counting a failure — once per key in 10 s, so that a server that
// keeps asking falls back to the back-off.
// A re-subscription after an earlier success counts as a reconnect and
// calls the process-wide reconnect hook.
//
// RealtimeTableHandler takes the change events of one table: deletes and
// rows are buffered per id (the newest wins) and written every 300 ms as one
// id-list delete and one list write, the echo of this device's own write is
// skipped, rows that lack columns are read again from the backend, and
// events of an earlier sign-in (another session generation) are never
// written.

#include "core/Json.h"
#include "data/client/RealtimeClient.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QCoro/QCoroTask>

#include <any>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace tolvane {

class BackendClient;

using MillisClock = std::function<qint64()>;  // milliseconds since the epoch

class ChannelBackoff {
 public:
  static constexpr std::chrono::milliseconds kMaxDelay{60000};
  static constexpr qint64 kStableMs = 60000;
  static constexpr qint64 kRejoinAtOnceMs = 10000;

  explicit ChannelBackoff(MillisClock clock = {});

  // Stores now as the key's subscribe time; answers whether the key had
  // been subscribed before (since the last reset).
  bool markSubscribed(const QString& key);
  // The wait before the next attempt of the key (counts one failure).
  std::chrono::milliseconds nextDelay(const QString& key);
  // The wait after the server asked the key's joined channel to join
  // again: none, unless the key was not joined or was asked within the
  // last 10 s (then nextDelay's).
  std::chrono::milliseconds rejoinDelay(const QString& key);
  void reset();
  int attempts(const QString& key) const { return attempts_.value(key, 0); }

 private:
  MillisClock clock_;
  QHash<QString, int> attempts_;
  QHash<QString, qint64> subscribedAt_;
  QSet<QString> everSubscribed_;
  QHash<QString, qint64> rejoinedAt_;
};

// Whether a channel error is the server's request to join again.
bool isRejoinRequest(const QString& error);

// Called with the channel key when a channel that had been subscribed before
// is subscribed again (the synchronisation installs it). Empty to remove.
void setRealtimeReconnectHook(std::function<void(const QString&)> hook);

class RealtimeChannelManager : public QObject {
  Q_OBJECT
 public:
  using RealtimeGetter = std::function<RealtimeClient*()>;
  using ChannelFactory = std::function<RealtimeChannel*(RealtimeClient&)>;

  RealtimeChannelManager(RealtimeGetter realtime, std::function<bool()> isSignedIn, MillisClock clock = {},
                         QObject* parent = nullptr);
  ~RealtimeChannelManager() override;

  void subscribe(const QString& key, ChannelFactory factory, bool force = false);
  // Ends every channel and resets the back-off.
  QCoro::Task<void> removeAll();

  RealtimeChannel* channel(const QString& key) const;
  bool hasRetryPending(const QString& key) const { return retries_.contains(key); }
  ChannelBackoff& backoff() { return backoff_; }

  // Test hook: retry timers wait delay × scale (the logged delay is unscaled).
  void setDelayScale(double scale) { delayScale_ = scale; }

  // True while a channel waits longer than a few seconds (a retry of 8 s or
  // more is pending) to join again: changes of others may come late until
  // then. False again once no retry is pending.
  bool waitingLong() const { return waitingLong_; }
  static constexpr std::chrono::milliseconds kLongWait{8000};

 Q_SIGNALS:
  void waitingLongChanged(bool waiting);

 private:
  void onStatus(const QString& key, QPointer<RealtimeChannel> channel, const ChannelFactory& factory,
                ChannelStatus status, const QString& error);
  void retry(const QString& key, const ChannelFactory& factory);
  void removeChannel(QPointer<RealtimeChannel> channel);
  void cancelRetry(const QString& key);
  void setWaitingLong(bool waiting);

  RealtimeGetter realtime_;
  std::function<bool()> isSignedIn_;
  ChannelBackoff backoff_;
  QHash<QString, QPointer<RealtimeChannel>> channels_;
  QHash<QString, QTimer*> retries_;
  double delayScale_ = 1.0;
  bool waitingLong_ = false;
};

// ---- change handling -------------------------------------------------------------

// What a table's handler writes through: the local table and the
// conversion of backend rows. Entities are carried as std::any between
// convert() and write().
class RealtimeTableSink {
 public:
  virtual ~RealtimeTableSink() = default;
  // The keys of the entity's backend form.
  virtual QStringList backendKeys() const = 0;
  // The entity of a backend row (decrypting); throws when it cannot be read.
  virtual std::any convert(const Json& row) const = 0;
  // One insert-or-replace batch.
  virtual void write(const std::vector<std::any>& entities) = 0;
  // One delete of the ids.
  virtual void deleteIds(const QList<qint64>& ids) = 0;
};

// A sink over typed functions (e.g. a DAO's insertAllOrReplace and
// deleteByIds and the entity's fromJson).
template <class E>
class FunctionRealtimeSink : public RealtimeTableSink {
 public:
  FunctionRealtimeSink(QStringList keys, std::function<E(const Json&)> fromJson,
                       std::function<void(const QList<E>&)> writeAll,
                       std::function<void(const QList<qint64>&)> deleteIds)
      : keys_(std::move(keys)),
        fromJson_(std::move(fromJson)),
        writeAll_(std::move(writeAll)),
        deleteIds_(std::move(deleteIds)) {}
  QStringList backendKeys() const override { return keys_; }
  std::any convert(const Json& row) const override { return std::any(fromJson_(row)); }
  void write(const std::vector<std::any>& entities) override {
    QList<E> list;
    list.reserve(qsizetype(entities.size()));
    for (const auto& e : entities) list.append(std::any_cast<const E&>(e));
    writeAll_(list);
  }
  void deleteIds(const QList<qint64>& ids) override { deleteIds_(ids); }

 private:
  QStringList keys_;
  std::function<E(const Json&)> fromJson_;
  std::function<void(const QList<E>&)> writeAll_;
  std::function<void(const QList<qint64>&)> deleteIds_;
};

// The repository's own-write and change-stamp trackers, as the handler uses them.
struct RealtimeTrackers {
  std::function<void(const QString& table, const Json& row)> recordStamp;
  std::function<void(const QString& table, qint64 id)> recordDelete;
  // True (once) for the echo of this device's own write.
  std::function<bool(const QString& table, const Json& row)> isEcho;
  // True while an own write of the table is sent and not yet noted: its
  // echo may be in the buffer before the write is noted.
  std::function<bool(const QString& table)> ownWriteSending;
};

class RealtimeTableHandler : public QObject {
  Q_OBJECT
 public:
  // Reads rows of the table by id from the backend (all columns).
  using Refetch = std::function<QCoro::Task<Json>(QString table, QList<qint64> ids)>;

  RealtimeTableHandler(QString table, std::shared_ptr<RealtimeTableSink> sink, std::function<qint64()> generation,
                       RealtimeTrackers trackers = {}, Refetch refetch = {}, QObject* parent = nullptr);
  ~RealtimeTableHandler() override;

  const QString& table() const { return table_; }
  // The callback of the table's channel.
  void onRealtimeEvent(const RealtimeChange& change);
  // Writes what is buffered now (the timer's work; tests call it too).
  QCoro::Task<void> flush();
  // Drops the buffer and its timer (sign-out).
  void clear();

  // A channel of this table on the client, listening to every event.
  RealtimeChannel* openChannel(RealtimeClient& realtime);

  // The refetch of the backend client: select * where id in (…).
  static Refetch backendRefetch(QPointer<BackendClient> client);

  int bufferedUpserts() const { return int(upserts_.size()); }
  int bufferedDeletes() const { return int(deletes_.size()); }
  const QSet<QString>& absentColumns() const { return absentColumns_; }

  // A change after this much quiet is written in the next turn of the event
  // loop; the changes that follow it within the delay are written together
  // one delay later.
  static constexpr std::chrono::milliseconds kFlushDelay{300};
  static constexpr int kMaxFailures = 3;
  // A flush waits for the table's own writes in flight at most this many
  // delays (about six seconds), so that a colleague's change is not held
  // for longer by a write that hangs.
  static constexpr int kMaxOwnWriteHolds = 20;

 private:
  void bufferRow(const Json& row, qint64 id);
  void bufferDelete(qint64 id);
  void restampIfEmpty();
  void scheduleFlush();
  // The next try after a busy, held or failed flush: one delay later.
  void flushLater();
  static QCoro::Task<void> flushImpl(QPointer<RealtimeTableHandler> self);
  // The echoes of own writes leave the buffer (each logged).
  void dropOwnEchoes();
  // The rows converted into `kept`; the ids of those that do not convert or
  // lack a backend key, to be fetched again.
  QList<qint64> convertComplete(const std::map<qint64, std::shared_ptr<const Json>>& upserts, const QStringList& keys,
                                std::vector<std::any>& kept) const;

  QString table_;
  std::shared_ptr<RealtimeTableSink> sink_;
  std::function<qint64()> generation_;
  RealtimeTrackers trackers_;
  Refetch refetch_;
  std::map<qint64, std::shared_ptr<const Json>> upserts_;
  QSet<qint64> deletes_;
  qint64 bufferGeneration_ = 0;
  bool flushing_ = false;
  int failures_ = 0;
  int ownWriteHolds_ = 0;
  QTimer timer_{this};
  std::optional<std::chrono::steady_clock::time_point> lastEvent_;
  QSet<QString> absentColumns_;
};

}  // namespace tolvane
