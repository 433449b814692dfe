#pragma once
// Realtime between the server processes on one PostgreSQL database: every
// committed change and every ended session is told to the other processes
// through NOTIFY, on a connection of its own that LISTENs. Each process then
// hands the change to its own realtime channels, which apply the policy per
// subscriber as for its own writes. A change too large for NOTIFY's payload
// limit is told by its table and id, and the other processes read the row.

#include "engines/Sql.h"
#include "rest/Engine.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QSocketNotifier;

namespace tolvane::backend {

class ChangeFeed {
 public:
  // Connects to `conninfo` and listens; throws SqlError.
  explicit ChangeFeed(const QString& conninfo, const DatabaseTimeouts& timeouts = {});
  ~ChangeFeed();
  ChangeFeed(const ChangeFeed&) = delete;
  ChangeFeed& operator=(const ChangeFeed&) = delete;

  // Tells the other processes, all in one statement, in their order; this
  // process has handled them already.
  void announce(const std::vector<ChangeEvent>& events);
  void announceSessionsEnded(const QStringList& sessionIds);

  // What the other processes told (called from the event loop).
  std::function<void(const ChangeEvent&)> onChange;
  // Reads a row of a change told by reference (none: the row is gone).
  std::function<std::optional<Json>(const QString& table, qint64 id)> readRow;
  std::function<void(const QStringList&)> onSessionsEnded;
  // The feed listens again after its connection was lost (the database
  // restarted, the network broke): what the other processes committed in
  // between was told to nobody here, so the subscribers must load again.
  std::function<void()> onChangesMissed;

  // Reads what arrived without waiting for the socket (tests).
  void poll();

 private:
  // Sends notifications (one statement, one transaction, in their order)
  // without waiting for the server's answer, which the next use of the
  // connection (or the socket's next news) reads.
  void notify(const std::vector<QByteArray>& payloads);
  // The notification telling `event`, the `n`th of its statement (none:
  // it reaches no subscriber).
  std::optional<QByteArray> messageOf(const ChangeEvent& event, qint64 n) const;
  // Reads the answer of the notification sent last: waiting for it when
  // `wait`, else only if it has come. A failure goes to the log.
  void settleNotify(bool wait);
  void handle(const QByteArray& payload);
  void listen();
  void dropNotifier();
  // After each use of the connection: a reconnection it made on the way
  // ended the LISTEN, so listen again and tell of the missed changes.
  void keepListening();
  void reconnectLater(int delayMs);

  QString conninfo_;
  DatabaseTimeouts timeouts_;
  SqlDb db_;
  QString origin_;
  QByteArray ownStart_;  // how this process's own notifications begin
  std::unique_ptr<QSocketNotifier> notifier_;
  int listenedSession_ = 0;  // the connection's session the LISTEN was made in
  bool reconnecting_ = false;
  QObject guard_;  // ends the reconnection timers with the feed
};

}  // namespace tolvane::backend
