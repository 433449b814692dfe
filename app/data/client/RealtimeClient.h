#pragma once
// The realtime part of the backend client: one WebSocket to
// <base>/realtime/v1/websocket (Phoenix channels, protocol 1.0.0) carrying
// channels per topic.
//
// A channel ("public:patient" → topic "realtime:public:patient") listens to
// `postgres_changes` of tables; `subscribe` joins it with the session's
// access token and reports its status: subscribed, channel error, timed out
// (no join reply in time) or closed. The socket opens with the first join,
// sends a heartbeat every 25 s (an unanswered one drops the socket), sends
// the new access token to every joined channel after each token refresh and
// closes when the last channel is removed.
//
// A dropped socket reports a channel error to every channel; the client does
// not rejoin by itself. The owner retries (RealtimeChannelManager, with its
// back-off), which opens the socket again.

#include "core/Json.h"
#include "core/Stream.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTimer>
#include <QUrl>
#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <vector>

class QWebSocket;

namespace tolvane {

class BackendClient;
class RealtimeClient;

enum class ChannelStatus { Subscribed, ChannelError, TimedOut, Closed };
// "SUBSCRIBED", "CHANNEL_ERROR", "TIMED_OUT", "CLOSED".
QString channelStatusName(ChannelStatus status);

enum class ChannelState { Closed, Errored, Joining, Joined, Leaving };

// One `postgres_changes` binding: event "*", "INSERT", "UPDATE" or
// "DELETE", schema, table and optionally a filter "<column>=eq.<value>".
struct ChangeFilter {
  QString event = QStringLiteral("*");
  QString schema = QStringLiteral("public");
  QString table;
  QString filter;
};

// A change event as received. Integer columns that arrive as numeric text
// are converted to numbers by the event's column types.
struct RealtimeChange {
  QString schema;
  QString table;
  QString type;  // "INSERT", "UPDATE", "DELETE"
  QString commitTimestamp;
  Json record = Json::object();
  Json oldRecord = Json::object();
  Json columns = Json::array();
  Json errors;

  static RealtimeChange fromPayload(const Json& data);
};

struct RealtimeOptions {
  std::chrono::milliseconds heartbeatInterval{25000};
  std::chrono::milliseconds joinTimeout{10000};
};

class RealtimeChannel : public QObject {
  Q_OBJECT
 public:
  using ChangeCallback = std::function<void(const RealtimeChange&)>;
  using StatusCallback = std::function<void(ChannelStatus, const QString& error)>;

  const QString& name() const { return name_; }
  QString topic() const { return QStringLiteral("realtime:") + name_; }
  ChannelState state() const { return state_; }

  // Adds a binding; only before subscribe().
  RealtimeChannel& onPostgresChanges(ChangeFilter filter, ChangeCallback callback);
  // Joins the channel; the callback gets every later status.
  void subscribe(StatusCallback callback = {});

 private:
  friend class RealtimeClient;
  RealtimeChannel(RealtimeClient* client, QString name);

  struct Binding {
    ChangeFilter filter;
    ChangeCallback callback;
    qint64 serverId = -1;
  };
  void report(ChannelStatus status, const QString& error = {});

  RealtimeClient* client_;
  QString name_;
  ChannelState state_ = ChannelState::Closed;
  std::vector<Binding> bindings_;
  StatusCallback statusCallback_;
  QString joinRef_;
  QTimer joinTimer_{this};
};

// liveness: the backend client, a locator service, holds it until the process ends.
class RealtimeClient : public QObject {
  Q_OBJECT
 public:
  explicit RealtimeClient(BackendClient* client, RealtimeOptions options = {});
  ~RealtimeClient() override;

  void setOptions(RealtimeOptions options) { options_ = options; }
  const RealtimeOptions& options() const { return options_; }

  // A new channel (not yet joined) of that name, e.g. "public:patient".
  RealtimeChannel* channel(const QString& name);
  // Leaves the channel and forgets it; it reports nothing more. The socket
  // closes when no channel is left.
  QCoro::Task<void> removeChannel(QPointer<RealtimeChannel> channel);
  QCoro::Task<void> removeAllChannels();
  QList<RealtimeChannel*> channels() const;

  bool isConnected() const;
  // The socket address (the public key as `apikey`, protocol 1.0.0).
  QUrl endpointUrl() const;

 Q_SIGNALS:
  void connectionChanged(bool connected);

 private:
  friend class RealtimeChannel;
  enum class PushKind { Join, Leave, Heartbeat, Other };
  struct PendingReply {
    PushKind kind;
    QPointer<RealtimeChannel> channel;
  };

  void join(RealtimeChannel* channel);
  void ensureSocket();
  void onConnected();
  void onDisconnected();
  void onText(const QString& text);
  void onReply(const Json& msg);
  void sendHeartbeat();
  void push(const QString& topic, const QString& event, const Json& payload, const QString& ref,
            const QString& joinRef);
  QString nextRef();
  QString currentAccessToken() const;
  void sendAccessToken();
  RealtimeChannel* channelFor(const QString& topic, const Json& joinRef) const;

  BackendClient* client_;
  RealtimeOptions options_;
  QWebSocket* socket_ = nullptr;
  bool open_ = false;
  qint64 ref_ = 0;
  QList<QPointer<RealtimeChannel>> channels_;
  QList<QPointer<RealtimeChannel>> waitingForSocket_;
  QHash<QString, PendingReply> pending_;
  QTimer heartbeatTimer_{this};
  QString heartbeatRef_;
  Subscription authSubscription_;
};

}  // namespace tolvane
