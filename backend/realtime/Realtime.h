#pragma once
// The realtime service: Phoenix channels over WebSocket, in both protocol
// versions the clients speak: 1.0.0 (each message an object of `topic`,
// `event`, `payload`, `ref` and `join_ref`) and 2.0.0 (the same as an array
// `[join_ref, ref, topic, event, payload]`).
//
// A client joins a topic ("realtime:<name>") with `postgres_changes`
// bindings (event "*", "INSERT", "UPDATE" or "DELETE", schema "public", a
// table, optionally a filter "<column>=eq.<value>") and its access token.
// The reply names a binding id for each binding, in join order; a "system"
// message follows. Every committed insert, update and delete is then sent to
// the channels whose bindings match and whose caller may see the row under
// the same practice rule as the REST side: the full record (every column, the
// same `updated_at` text the REST reply gave) and `old_record.id`.
//
// Also handled: heartbeats, leave, a second join of a joined topic (the old
// channel is closed), and `access_token` messages after a token refresh. A
// channel whose token expires, or whose session ends, is closed.

#include "auth/Auth.h"
#include "rest/Engine.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <vector>

class QWebSocket;

namespace tolvane::backend {

// The protocol versions served (`vsn` of the socket URL; none means the
// first). A socket asking for another is refused at the upgrade.
inline constexpr char kRealtimeProtocol[] = "1.0.0";
inline constexpr char kRealtimeArrayProtocol[] = "2.0.0";
inline bool isRealtimeProtocol(const QString& vsn) {
  return vsn.isEmpty() || vsn == QLatin1String(kRealtimeProtocol) || vsn == QLatin1String(kRealtimeArrayProtocol);
}

// A change to send altered, for tests of the client's handling.
struct RealtimeFault {
  QString table;
  QStringList omitColumns;   // left out of `record`
  bool emptyRecord = false;  // `record` is {} (a row the policy hid)
  bool omitOldId = false;    // `old_record` is {}
  int times = 1;             // events it alters; -1: until cleared
};

class RealtimeServer : public QObject {
  Q_OBJECT
 public:
  // What one connection may hold (LocalBackend.h ServerLimits).
  struct Limits {
    int channels = 100;
    int bindingsPerJoin = 100;
    qint64 sendQueueBytes = qint64(16) << 20;
    int idleSeconds = 120;
  };
  explicit RealtimeServer(Auth& auth, QObject* parent = nullptr);
  void setLimits(const Limits& limits) { limits_ = limits; }
  // The clock of idle connections (milliseconds, monotonic); tests set one.
  void setClock(std::function<qint64()> msecsNow);
  // Closes the connections that sent nothing for the idle time; a timer
  // runs it every few seconds. Returns how many it closed.
  int closeIdle();
  ~RealtimeServer() override;

  // Takes over an upgraded socket; `serviceKey` tells whether it was opened
  // with the service key.
  void accept(QWebSocket* socket, bool serviceKey);
  // Sends a committed change to the matching channels.
  void publish(const ChangeEvent& event);
  // Closes the channels opened under these sessions.
  void endSessions(const QStringList& sessionIds);
  // Changes may have passed this server unseen (the other processes'
  // notifications were cut off): every joined channel is answered with a
  // channel error and left, so that its client joins again and loads what
  // it missed.
  void failChannels(const QString& message);

  // Whether a caller may receive a change of a table's row of a practice
  // beyond the practice rule (the role rights of Tables.h `rightRules`);
  // unset: everything the practice rule lets through.
  std::function<bool(const Caller&, const QString& table, qint64 officeId)> mayRead;

  // Test hooks.
  int forceChannelError(const QString& topic);  // phx_error to every channel of the topic
  int dropConnections();                         // closes every socket without a goodbye
  void addFault(const RealtimeFault& fault);
  void clearFaults();
  int connectionCount() const;
  // Joined topics over all sockets (a topic twice when two sockets joined it).
  QStringList joinedTopics() const;

 Q_SIGNALS:
  void joined(const QString& topic);

 private:
  struct Binding;
  struct Channel;
  struct Connection;
  void onMessage(Connection* c, const QString& text);
  void handleJoin(Connection* c, const Json& msg);
  void handleAccessToken(Connection* c, const Json& msg);
  // Sends a message text; a connection whose unsent bytes pass the bound
  // (a client that does not read) is closed instead.
  void sendText(Connection* c, const QString& text);
  void send(Connection* c, const QString& topic, const QString& event, const Json& payload, const Json& ref,
            const Json& joinRef);
  void reply(Connection* c, const Json& msg, const QString& status, const Json& response);
  void closeChannel(Connection* c, const QString& topic, const QString& systemMessage);
  std::optional<Caller> callerForToken(const Connection* c, const Json& token, qint64* expiresAt, QString* error);

  Auth& auth_;
  std::vector<std::unique_ptr<Connection>> connections_;
  std::vector<RealtimeFault> faults_;
  qint64 nextBindingId_ = 1000;
  Limits limits_;
  std::function<qint64()> clock_;
  qint64 now() const;
};

}  // namespace tolvane::backend
