/*
 * Keeps one realtime channel per key alive and turns a table's change events into batched writes
 * to a sink. The manager builds a channel through a factory; when its status reports a drop, it
 * discards the channel, asks the back-off for a delay, and a timer subscribes again with the same
 * factory. The table handler opens such a channel, collects its rows and deletes by id, and a
 * timer flushes them together. A flush works on a snapshot and may suspend while it refetches
 * incomplete rows, so it checks the handler's life and the data generation again afterwards. A
 * failed flush keeps its snapshot for another attempt.
 */
#include "data/sync/RealtimeChannels.h"

#include "core/ErrorText.h"
#include "core/Log.h"
#include "core/OwnedCoroutine.h"
#include "data/client/BackendClient.h"

#include <QDateTime>
#include <QCoro/QCoroTimer>

#include <algorithm>

namespace tolvane {
namespace {

qint64 systemMillis() { return QDateTime::currentMSecsSinceEpoch(); }

// One hook for the whole process, shared by all managers. It is a function-local static, so it is
// constructed on first use, whatever the order of static initialisation.
std::function<void(const QString&)>& reconnectHook() {
  static std::function<void(const QString&)> hook;
  return hook;
}

// The id of a row as an integer: a number, or numeric text.
std::optional<qint64> idOf(const Json& row) {
  if (!row.is_object()) return std::nullopt;
  auto it = row.find("id");
  if (it == row.end()) return std::nullopt;
  if (it->is_number_integer()) return it->get<qint64>();
  if (it->is_number_float()) {
    const double d = it->get<double>();
    // A decimal counts as an id only when it is whole: 7.0 gives 7, while 7.5 gives nothing.
    if (d == double(qint64(d))) return qint64(d);
    return std::nullopt;
  }
  if (it->is_string()) {
    bool ok = false;
    const qint64 n = QString::fromStdString(it->get<std::string>()).toLongLong(&ok);
    if (ok) return n;
  }
  return std::nullopt;
}

// Removes a channel; a failure is logged, never thrown.
QCoro::Task<void> removeChannelLogged(QPointer<RealtimeClient> rt, QPointer<RealtimeChannel> ch) {
  // The parameters are guarded pointers held by value in the coroutine's frame, so they stay valid
  // across the suspension. If the client is already gone there is nothing to do.
  try {
    if (rt) {
      QCoro::Task<void> removing = rt->removeChannel(ch);
      co_await std::move(removing);
    }
  } catch (const std::exception& e) {
    log(QStringLiteral("⚠️ Kanal konnte nicht entfernt werden: ") + QString::fromUtf8(e.what()));
  }
}

}  // namespace

// ---- back-off ------------------------------------------------------------------

ChannelBackoff::ChannelBackoff(MillisClock clock) : clock_(clock ? std::move(clock) : MillisClock(systemMillis)) {}

// Returns whether the key had been subscribed before, which tells a reconnection from the first
// connection. The time noted here is what nextDelay and rejoinDelay later judge the drop by.
bool ChannelBackoff::markSubscribed(const QString& key) {
  subscribedAt_.insert(key, clock_());
  const bool before = everSubscribed_.contains(key);
  everSubscribed_.insert(key);
  return before;
}

std::chrono::milliseconds ChannelBackoff::nextDelay(const QString& key) {
  auto it = subscribedAt_.find(key);
  // The time is used up by one drop, so further failures without a subscription between them do
  // not count as up time. A channel that joins but drops again before kStableMs keeps its attempt
  // count, and its delays go on growing.
  if (it != subscribedAt_.end()) {
    const qint64 upFor = clock_() - *it;
    subscribedAt_.erase(it);
    if (upFor >= kStableMs) attempts_.remove(key);
  }
  const int n = attempts_.value(key, 0) + 1;
  attempts_.insert(key, n);
  // The delay doubles with each attempt: the first gives 2 s, the third 8 s, and from the sixth on
  // it is 64 s, before kMaxDelay caps it. Clamping the power also bounds the shift, however high
  // the count climbs.
  const int power = std::clamp(n, 1, 6);
  const std::chrono::milliseconds delay{(qint64(1) << power) * 1000};
  return std::min(delay, kMaxDelay);
}

// A requested rejoin happens at once only if the channel was subscribed and the last immediate
// rejoin is at least kRejoinAtOnceMs ago. Otherwise it takes the growing delay, so a server that
// keeps asking cannot cause a tight loop.
std::chrono::milliseconds ChannelBackoff::rejoinDelay(const QString& key) {
  const qint64 now = clock_();
  auto last = rejoinedAt_.constFind(key);
  const bool recently = last != rejoinedAt_.constEnd() && now - *last < kRejoinAtOnceMs;
  if (!subscribedAt_.contains(key) || recently) return nextDelay(key);
  subscribedAt_.remove(key);
  attempts_.remove(key);
  rejoinedAt_.insert(key, now);
  return std::chrono::milliseconds(0);
}

// With everSubscribed_ emptied too, the next subscription of a key counts as its first and does
// not call the reconnect hook.
void ChannelBackoff::reset() {
  attempts_.clear();
  subscribedAt_.clear();
  everSubscribed_.clear();
  rejoinedAt_.clear();
}

// The request is recognised by its wording alone, so a changed error text would fall back to the
// ordinary delay.
bool isRejoinRequest(const QString& error) { return error.contains(QLatin1String("join again"), Qt::CaseInsensitive); }

void setRealtimeReconnectHook(std::function<void(const QString&)> hook) { reconnectHook() = std::move(hook); }

// ---- channel manager -------------------------------------------------------------

RealtimeChannelManager::RealtimeChannelManager(RealtimeGetter realtime, std::function<bool()> isSignedIn,
                                               MillisClock clock, QObject* parent)
    : QObject(parent), realtime_(std::move(realtime)), isSignedIn_(std::move(isSignedIn)), backoff_(std::move(clock)) {}

// The timers are children of this object as well; deleting one here also takes it off the parent's
// list. Channels are not removed here, which is the work of removeAll.
RealtimeChannelManager::~RealtimeChannelManager() {
  for (QTimer* t : std::as_const(retries_)) delete t;
}

// Null both for an unknown key and for a channel that was destroyed while its entry remained.
RealtimeChannel* RealtimeChannelManager::channel(const QString& key) const {
  auto it = channels_.constFind(key);
  return it == channels_.constEnd() ? nullptr : it->data();
}

void RealtimeChannelManager::cancelRetry(const QString& key) {
  if (QTimer* t = retries_.take(key)) {
    t->stop();
    t->deleteLater();
  }
}

void RealtimeChannelManager::setWaitingLong(bool waiting) {
  if (waitingLong_ == waiting) return;
  waitingLong_ = waiting;
  Q_EMIT waitingLongChanged(waiting);
}

void RealtimeChannelManager::removeChannel(QPointer<RealtimeChannel> channel) {
  if (!channel) return;
  RealtimeClient* realtime = realtime_ ? realtime_() : nullptr;
  if (!realtime) return;
  removeChannelLogged(realtime, channel);
}

// Without force this does nothing while a retry is pending or the channel is joined or joining.
// With force the present channel and the pending retry are both replaced.
void RealtimeChannelManager::subscribe(const QString& key, ChannelFactory factory, bool force) {
  if (!force && retries_.contains(key)) return;
  auto existing = channels_.find(key);
  if (existing != channels_.end()) {
    QPointer<RealtimeChannel> old = *existing;
    if (!force && old && (old->state() == ChannelState::Joined || old->state() == ChannelState::Joining)) return;
    log(force ? QStringLiteral("📡 Kanal ") + key + QStringLiteral(" wird neu aufgebaut.")
              : QStringLiteral("📡 Kanal ") + key + QStringLiteral(" ist abgerissen — wird neu aufgebaut."));
    // The entry goes before the channel is removed, so that a late status of the old channel no
    // longer matches in onStatus and cannot start a retry.
    channels_.erase(existing);
    removeChannel(old);
  }
  cancelRetry(key);
  RealtimeClient* realtime = realtime_ ? realtime_() : nullptr;
  // Leaving here registers no channel and starts no timer; the key stays idle until subscribe is
  // called again.
  if (!realtime || !factory) return;
  RealtimeChannel* ch = factory(*realtime);
  if (!ch) return;
  QPointer<RealtimeChannel> guard(ch);
  // Registered before subscribing, because onStatus ignores a channel that is not the key's
  // current one, and a status may come during the call itself.
  channels_.insert(key, guard);
  QPointer<RealtimeChannelManager> self(this);
  ch->subscribe([self, key, guard, factory](ChannelStatus status, const QString& error) {
    if (self) self->onStatus(key, guard, factory, status, error);
  });
}

// Any status except Subscribed is handled as a drop: the channel is given up and a new one is
// built later, rather than the same one joined again.
void RealtimeChannelManager::onStatus(const QString& key, QPointer<RealtimeChannel> channel,
                                      const ChannelFactory& factory, ChannelStatus status, const QString& error) {
  auto it = channels_.constFind(key);
  if (it == channels_.constEnd() || !channel || it->data() != channel.data()) return;
  if (status == ChannelStatus::Subscribed) {
    if (backoff_.markSubscribed(key)) {
      log(QStringLiteral("📡 Kanal ") + key + QStringLiteral(" wieder verbunden."));
      if (auto hook = reconnectHook()) hook(key);
    }
    // The flag covers all keys: if two channels wait and one reconnects, it stays set because the
    // other's timer is still in retries_.
    if (retries_.isEmpty()) setWaitingLong(false);
    return;
  }
  const auto delay = isRejoinRequest(error) ? backoff_.rejoinDelay(key) : backoff_.nextDelay(key);
  log(QStringLiteral("📡 Kanal ") + key + QStringLiteral(" abgerissen (") + channelStatusName(status) +
      (error.isEmpty() ? QString() : QStringLiteral(": ") + error) + QStringLiteral(") — neuer Versuch in ") +
      QString::number(delay.count() / 1000) + QStringLiteral("s."));
  // As in subscribe, the entry is dropped first, so a status caused by the removal itself is not
  // taken for a second drop.
  channels_.remove(key);
  removeChannel(channel);
  cancelRetry(key);
  auto* timer = new QTimer(this);
  timer->setSingleShot(true);
  retries_.insert(key, timer);
  connect(timer, &QTimer::timeout, this, [this, key, factory] { retry(key, factory); });
  // delayScale_ changes only the real waiting time; the logged seconds and the comparison with
  // kLongWait use the unscaled delay.
  timer->start(std::chrono::milliseconds(qint64(double(delay.count()) * delayScale_)));
  if (delay >= kLongWait) setWaitingLong(true);
}

void RealtimeChannelManager::retry(const QString& key, const ChannelFactory& factory) {
  // The timer must leave retries_ before the unforced subscribe below, which would otherwise see a
  // pending retry and return. It is still emitting its timeout, hence the deferred deletion.
  if (QTimer* t = retries_.take(key)) t->deleteLater();
  if (!isSignedIn_ || !isSignedIn_()) {
    log(QStringLiteral("📡 Kanal ") + key + QStringLiteral(": kein Neuversuch ohne Anmeldung."));
    return;
  }
  subscribe(key, factory, false);
}

QCoro::Task<void> RealtimeChannelManager::removeAll() {
  QPointer<RealtimeChannelManager> self(this);
  for (QTimer* t : std::as_const(retries_)) {
    t->stop();
    t->deleteLater();
  }
  retries_.clear();
  // The map is emptied before the first suspension: statuses of the old channels then find no
  // entry, and a channel subscribed meanwhile goes into the fresh map and is not removed by this
  // loop. The loop itself uses only locals.
  const auto channels = std::exchange(channels_, {});
  backoff_.reset();
  setWaitingLong(false);
  RealtimeClient* realtime = realtime_ ? realtime_() : nullptr;
  if (!realtime) co_return;
  QPointer<RealtimeClient> rt(realtime);
  for (const auto& ch : channels) {
    QCoro::Task<void> removing = removeChannelLogged(rt, ch);
    co_await std::move(removing);
  }
}

// ---- table handler ----------------------------------------------------------------

RealtimeTableHandler::RealtimeTableHandler(QString table, std::shared_ptr<RealtimeTableSink> sink,
                                           std::function<qint64()> generation, RealtimeTrackers trackers,
                                           Refetch refetch, QObject* parent)
    : QObject(parent),
      table_(std::move(table)),
      sink_(std::move(sink)),
      generation_(generation ? std::move(generation) : std::function<qint64()>([] { return qint64(0); })),
      trackers_(std::move(trackers)),
      refetch_(std::move(refetch)) {
  timer_.setSingleShot(true);
  // The returned task is dropped on purpose: a QCoro task starts at once and runs on without its
  // handle.
  connect(&timer_, &QTimer::timeout, this, [this] { flushImpl(this); });
}

RealtimeTableHandler::~RealtimeTableHandler() = default;

// The channel is returned with its listener attached but not yet subscribed; the manager
// subscribes what its factory returns. The listener holds a guarded pointer, so events after the
// handler's end are ignored.
RealtimeChannel* RealtimeTableHandler::openChannel(RealtimeClient& realtime) {
  log(QStringLiteral("📡 Subscribing to realtime changes for ") + table_ + QStringLiteral("..."));
  RealtimeChannel* ch = realtime.channel(QStringLiteral("public:") + table_);
  QPointer<RealtimeTableHandler> self(this);
  ch->onPostgresChanges(ChangeFilter{QStringLiteral("*"), QStringLiteral("public"), table_, QString()},
                        [self](const RealtimeChange& change) {
                          if (self) self->onRealtimeEvent(change);
                        });
  return ch;
}

// The client is checked when the refetch runs, not when it is made. A missing client throws, which
// flushImpl counts as a failed flush.
RealtimeTableHandler::Refetch RealtimeTableHandler::backendRefetch(QPointer<BackendClient> client) {
  return ownedCoroutine([client](QString table, QList<qint64> ids) -> QCoro::Task<Json> {
    if (!client) throw BackendException("backend client is not available");
    QList<FilterValue> values;
    for (qint64 id : ids) values << FilterValue(id);
    const PostgrestQuery query = client->from(table).select().in(QStringLiteral("id"), values);
    QCoro::Task<Json> fetching = query.execute();
    Json rows = co_await std::move(fetching);
    co_return rows;
  });
}

void RealtimeTableHandler::onRealtimeEvent(const RealtimeChange& change) {
  try {
    if (change.type == QLatin1String("DELETE")) {
      const auto id = idOf(change.oldRecord);
      // Deletes are stricter than rows: idOf also accepts "42" or 42.0, but a delete needs an
      // integer in the payload.
      if (!id || !change.oldRecord["id"].is_number_integer()) {
        log(QStringLiteral("ℹ️ Subscription: DELETE für ") + table_ + QStringLiteral(" ohne id im Payload — ignoriert."));
        return;
      }
      bufferDelete(*id);
      return;
    }
    const auto id = idOf(change.record);
    if (change.record.is_object() && !change.record.empty() && id) {
      bufferRow(change.record, *id);
    } else {
      log(QStringLiteral("ℹ️ Subscription: ") + change.type + QStringLiteral(" für ") + table_ +
          QStringLiteral(" ohne lesbare Zeile (RLS-gefiltert) — ignoriert."));
    }
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ Failed to process subscription payload for ") + table_ + QStringLiteral(": ") +
        QString::fromUtf8(e.what()));
  }
}

// Must run before a change is added. The stamp is taken when the first change enters an empty
// buffer and then stands for the whole buffer, which flushImpl discards if the generation has
// moved on.
void RealtimeTableHandler::restampIfEmpty() {
  if (upserts_.empty() && deletes_.isEmpty()) bufferGeneration_ = generation_();
}

void RealtimeTableHandler::bufferRow(const Json& row, qint64 id) {
  // The stamp is recorded even for a row that turns out to be an echo and is skipped below.
  if (trackers_.recordStamp) trackers_.recordStamp(table_, row);
  if (trackers_.isEcho && trackers_.isEcho(table_, row)) {
    log(QStringLiteral("⏭️ Realtime-Echo der eigenen Aenderung uebersprungen (") + table_ + QStringLiteral(" id ") +
        QString::number(id) + QStringLiteral(")."));
    return;
  }
  restampIfEmpty();
  // An id is in at most one of the two buffers, and the last event wins: a delete of 5 followed by
  // a row 5 leaves only the row.
  deletes_.remove(id);
  // Each event gets a new pointer, even for equal content. The flush compares pointers to tell a
  // row it handled from one that replaced it meanwhile.
  upserts_[id] = std::make_shared<const Json>(row);
  scheduleFlush();
}

void RealtimeTableHandler::bufferDelete(qint64 id) {
  if (trackers_.recordDelete) trackers_.recordDelete(table_, id);
  restampIfEmpty();
  upserts_.erase(id);
  deletes_.insert(id);
  scheduleFlush();
}

void RealtimeTableHandler::scheduleFlush() {
  // A change after a quiet time is written in the next turn of the event
  // loop; one that follows another within the delay waits for the running
  // delay, so that a burst is written together and at most one delay late.
  const auto now = std::chrono::steady_clock::now();
  const bool quiet = !lastEvent_ || now - *lastEvent_ >= kFlushDelay;
  // Noted even when a timer is already running, so quiet time is measured from the latest event
  // and not from the last flush.
  lastEvent_ = now;
  if (timer_.isActive()) return;
  timer_.start(quiet ? std::chrono::milliseconds(0) : kFlushDelay);
}

void RealtimeTableHandler::flushLater() {
  if (!timer_.isActive()) timer_.start(kFlushDelay);
}

// Leaves flushing_ alone, since a suspended flush resets it itself, and keeps absentColumns_,
// which describes the table and not the buffer.
void RealtimeTableHandler::clear() {
  timer_.stop();
  lastEvent_.reset();
  upserts_.clear();
  deletes_.clear();
  failures_ = 0;
  ownWriteHolds_ = 0;
}

// Awaiting this does not guarantee an empty buffer: while another flush is running or an own write
// is being sent, it only starts the timer again and returns.
QCoro::Task<void> RealtimeTableHandler::flush() {
  timer_.stop();
  return flushImpl(this);
}

// Asks about each buffered row again, because the own write may have been noted only after
// bufferRow let the row in.
void RealtimeTableHandler::dropOwnEchoes() {
  if (!trackers_.isEcho) return;
  for (auto it = upserts_.begin(); it != upserts_.end();) {
    if (!trackers_.isEcho(table_, *it->second)) {
      ++it;
      continue;
    }
    log(QStringLiteral("⏭️ Realtime-Echo der eigenen Aenderung uebersprungen (") + table_ + QStringLiteral(" id ") +
        QString::number(it->first) + QStringLiteral(")."));
    it = upserts_.erase(it);
  }
}

// Converted rows with all their keys go to `kept`; the ids of the others are returned for
// refetching. With keys id, name and note, a row without note is incomplete, until a refetch puts
// note into absentColumns_; then the same row is kept.
QList<qint64> RealtimeTableHandler::convertComplete(const std::map<qint64, std::shared_ptr<const Json>>& upserts,
                                                    const QStringList& keys, std::vector<std::any>& kept) const {
  QList<qint64> incomplete;
  for (const auto& [id, row] : upserts) {
    std::any entity;
    try {
      entity = sink_->convert(*row);
    } catch (const std::exception&) {
      incomplete << id;
      continue;
    }
    bool complete = true;
    for (const QString& k : keys)
      if (!row->contains(k.toStdString()) && !absentColumns_.contains(k)) complete = false;
    if (!complete) {
      incomplete << id;
      continue;
    }
    kept.push_back(std::move(entity));
  }
  return incomplete;
}

// Takes a guarded pointer instead of relying on `this`, since the handler may be destroyed while
// the coroutine is suspended.
QCoro::Task<void> RealtimeTableHandler::flushImpl(QPointer<RealtimeTableHandler> self) {
  if (!self) co_return;
  if (self->flushing_) {
    self->flushLater();
    co_return;
  }
  // The echo of an own write can arrive before the backend's answer: the
  // buffer then waits for the write to be noted, and the echoes it holds
  // are dropped here instead of being written (and listed) a second time.
  if (!self->upserts_.empty() && self->trackers_.ownWriteSending &&
      self->trackers_.ownWriteSending(self->table_) && self->ownWriteHolds_ < kMaxOwnWriteHolds) {
    // The holds are bounded: after kMaxOwnWriteHolds the flush goes ahead even if the write is
    // still being sent.
    ++self->ownWriteHolds_;
    self->flushLater();
    co_return;
  }
  self->ownWriteHolds_ = 0;
  self->dropOwnEchoes();
  // The copies share the rows and cost only pointers. Events that arrive during the refetch change
  // the members and not this snapshot.
  const std::map<qint64, std::shared_ptr<const Json>> upserts = self->upserts_;
  const QList<qint64> deletes(self->deletes_.cbegin(), self->deletes_.cend());
  if (upserts.empty() && deletes.isEmpty()) co_return;
  const qint64 generation = self->bufferGeneration_;
  if (generation != self->generation_()) {
    self->clear();
    co_return;
  }
  // From here on each way out must reset the flag if the handler still exists, or later flushes
  // would only postpone themselves.
  self->flushing_ = true;
  const QString table = self->table_;
  std::shared_ptr<RealtimeTableSink> sink = self->sink_;
  // Removes what this flush handled; rows that arrived meanwhile stay.
  auto dropSnapshot = [&] {
    for (qint64 id : deletes) self->deletes_.remove(id);
    for (const auto& [id, row] : upserts) {
      auto it = self->upserts_.find(id);
      if (it != self->upserts_.end() && it->second == row) self->upserts_.erase(it);
    }
  };
  try {
    // A retry repeats the whole snapshot, including deletes and rows that were already written
    // before the failure, so the sink has to bear the same ids twice.
    if (!deletes.isEmpty()) sink->deleteIds(deletes);
    if (self->generation_() == generation) {
      const QStringList keys = sink->backendKeys();
      std::vector<std::any> kept;
      const QList<qint64> incomplete = self->convertComplete(upserts, keys, kept);
      if (self->generation_() == generation) {
        if (!kept.empty()) sink->write(kept);
        // Without a refetch function the incomplete rows are not written and leave the buffer with
        // the snapshot.
        if (!incomplete.isEmpty() && self->refetch_) {
          Refetch refetch = self->refetch_;
          QCoro::Task<Json> refetching = refetch(table, incomplete);
          const Json rows = co_await std::move(refetching);
          if (!self) co_return;
          // The answer belongs to an earlier generation and is not written. The buffer is left as
          // it is, since it may already hold changes of the new one.
          if (self->generation_() != generation) {
            self->flushing_ = false;
            co_return;
          }
          std::vector<std::any> reloaded;
          if (rows.is_array()) {
            for (const Json& r : rows) {
              reloaded.push_back(sink->convert(r));  // a row that still fails fails the flush
              // A key that even a refetched row lacks is remembered, so later events without it
              // are not refetched for that reason.
              for (const QString& k : keys)
                if (!r.contains(k.toStdString())) self->absentColumns_.insert(k);
            }
          }
          if (self->generation_() == generation && !reloaded.empty()) sink->write(reloaded);
          log(QStringLiteral("🔁 Subscription: ") + QString::number(incomplete.size()) +
              QStringLiteral(" Zeile(n) fuer ") + table + QStringLiteral(" unvollstaendig — nachgeladen."));
        }
        if (!upserts.empty())
          log(QStringLiteral("✅ Subscription: ") + QString::number(upserts.size()) + QStringLiteral(" Zeile(n) fuer ") +
              table + QStringLiteral(" gebuendelt geschrieben."));
      }
    }
    dropSnapshot();
    self->failures_ = 0;
  } catch (...) {
    // The refetch may throw after the handler is gone; its members must not be touched then.
    if (!self) co_return;
    const QString error = errorText(std::current_exception());
    log(QStringLiteral("❌ Failed to flush realtime buffer for ") + table + QStringLiteral(": ") + error);
    ++self->failures_;
    // Counts failures in a row, as a success resets the count. At kMaxFailures only this snapshot
    // is given up; rows that arrived meanwhile stay buffered.
    if (self->failures_ < kMaxFailures) {
      self->flushLater();
    } else {
      log(QStringLiteral("⚠️ Realtime-Puffer fuer ") + table + QStringLiteral(" nach ") +
          QString::number(kMaxFailures) + QStringLiteral(" Versuchen verworfen (") + QString::number(deletes.size()) +
          QStringLiteral(" Loeschungen, ") + QString::number(upserts.size()) + QStringLiteral(" Zeilen)."));
      dropSnapshot();
      self->failures_ = 0;
    }
  }
  if (self) self->flushing_ = false;
}

}  // namespace tolvane
