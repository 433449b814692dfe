/*
 * Runs many channels over one websocket and turns the server's messages into status and change
 * callbacks. subscribe() leads to join(), which parks the channel until the socket opens and then
 * sends a phx_join; onReply() matches the answer by its ref and checks the bindings, and from then
 * on onText() hands changes to them. Bindings must be added before subscribe(), since the join
 * sends the list as it stands. A refused join, a timeout or a lost connection leaves the channel
 * Errored, and a new subscribe() is needed to join again.
 */
#include "data/client/RealtimeClient.h"

#include "core/Log.h"
#include "data/client/BackendClient.h"

#include <QNetworkRequest>
#include <QUrlQuery>
#include <QWebSocket>

namespace tolvane {
namespace {

// A missing field, a field of another type and a non-object all give an empty text. onReply()
// relies on this: a binding echoed without "filter" equals one whose filter is empty.
QString textField(const Json& obj, const char* key) {
  if (!obj.is_object()) return {};
  auto it = obj.find(key);
  if (it == obj.end() || !it->is_string()) return {};
  return QString::fromStdString(it->get<std::string>());
}

// A ref as text (the server echoes what we sent; numbers are accepted too).
QString refText(const Json& v) {
  if (v.is_string()) return QString::fromStdString(v.get<std::string>());
  if (v.is_number_integer()) return QString::number(v.get<qint64>());
  // Null ends here too; channelFor() takes the empty text as "no join named".
  return {};
}

// Types not listed, "numeric" for instance, keep their text in convertIntegers().
bool isIntegerType(const QString& type) {
  return type == QLatin1String("int8") || type == QLatin1String("int4") || type == QLatin1String("int2") ||
         type == QLatin1String("bigint") || type == QLatin1String("integer") || type == QLatin1String("smallint");
}

// Numeric text in an integer column becomes a number.
void convertIntegers(Json& record, const Json& columns) {
  if (!record.is_object() || !columns.is_array()) return;
  for (const Json& c : columns) {
    const QString name = textField(c, "name");
    if (name.isEmpty() || !isIntegerType(textField(c, "type"))) continue;
    auto it = record.find(name.toStdString());
    if (it == record.end() || !it->is_string()) continue;
    bool ok = false;
    // The whole text must be a 64-bit integer: "42" becomes 42, while "4.2" or a number out of
    // range clears ok and stays text.
    const qint64 n = QString::fromStdString(it->get<std::string>()).toLongLong(&ok);
    if (ok) *it = n;
  }
}

// An exception from a callback is logged and stops here, so it neither reaches the socket's signal
// handler nor keeps the remaining bindings from being called.
template <class F>
void guarded(const char* what, F&& f) {
  try {
    f();
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ Realtime: %1: %2").arg(QLatin1String(what), QString::fromUtf8(e.what())));
  } catch (...) {
    log(QStringLiteral("❌ Realtime: %1: unknown error").arg(QLatin1String(what)));
  }
}

}  // namespace

QString channelStatusName(ChannelStatus status) {
  switch (status) {
    case ChannelStatus::Subscribed: return QStringLiteral("SUBSCRIBED");
    case ChannelStatus::ChannelError: return QStringLiteral("CHANNEL_ERROR");
    case ChannelStatus::TimedOut: return QStringLiteral("TIMED_OUT");
    case ChannelStatus::Closed: return QStringLiteral("CLOSED");
  }
  return QString();
}

// Parts that are missing or of the wrong kind keep their defaults, so a malformed payload still
// yields a change. The columns must be read before the two conversions, which take the types from
// them.
RealtimeChange RealtimeChange::fromPayload(const Json& data) {
  RealtimeChange c;
  c.schema = textField(data, "schema");
  c.table = textField(data, "table");
  c.type = textField(data, "type").toUpper();
  if (c.type.isEmpty()) c.type = textField(data, "eventType").toUpper();
  c.commitTimestamp = textField(data, "commit_timestamp");
  if (data.is_object()) {
    if (data.contains("columns") && data["columns"].is_array()) c.columns = data["columns"];
    if (data.contains("record") && data["record"].is_object()) c.record = data["record"];
    if (data.contains("old_record") && data["old_record"].is_object()) c.oldRecord = data["old_record"];
    if (data.contains("errors")) c.errors = data["errors"];
  }
  convertIntegers(c.record, c.columns);
  convertIntegers(c.oldRecord, c.columns);
  // A delete names only the key, typed like the table's id column.
  if (c.oldRecord.contains("id") && c.oldRecord["id"].is_string()) {
    // Works even when the columns do not describe "id": "17" becomes 17, and a key that is no
    // integer, such as a UUID, stays text.
    bool ok = false;
    const qint64 n = QString::fromStdString(c.oldRecord["id"].get<std::string>()).toLongLong(&ok);
    if (ok) c.oldRecord["id"] = n;
  }
  return c;
}

// ---- channel -------------------------------------------------------------------

RealtimeChannel::RealtimeChannel(RealtimeClient* client, QString name)
    : QObject(client), client_(client), name_(std::move(name)) {
  joinTimer_.setSingleShot(true);
  connect(&joinTimer_, &QTimer::timeout, this, [this] {
    // The pending entry goes as well, so a late reply finds nothing in onReply(). A channel that
    // timed out while waiting for the socket may stay in the waiting list; onConnected() skips it
    // by its state.
    if (state_ != ChannelState::Joining) return;
    state_ = ChannelState::Errored;
    client_->pending_.remove(joinRef_);
    report(ChannelStatus::TimedOut);
  });
}

// The order of calls matters: onReply() pairs the server's ids with the bindings by position.
// serverId stays -1 until a join succeeds.
RealtimeChannel& RealtimeChannel::onPostgresChanges(ChangeFilter filter, ChangeCallback callback) {
  bindings_.push_back(Binding{std::move(filter), std::move(callback), -1});
  return *this;
}

void RealtimeChannel::subscribe(StatusCallback callback) {
  // While a join is running or done, the call is ignored together with its callback. An Errored
  // channel passes and joins anew, and without a new callback it keeps the earlier one.
  if (state_ == ChannelState::Joining || state_ == ChannelState::Joined) return;
  if (callback) statusCallback_ = std::move(callback);
  state_ = ChannelState::Joining;
  client_->join(this);
}

// Callers set state_ before reporting, because the callback runs at once and may call subscribe()
// again or remove the channel.
void RealtimeChannel::report(ChannelStatus status, const QString& error) {
  if (!statusCallback_) return;
  auto callback = statusCallback_;  // the callback may remove this channel
  guarded("status callback", [&] { callback(status, error); });
}

// ---- client --------------------------------------------------------------------

RealtimeClient::RealtimeClient(BackendClient* client, RealtimeOptions options)
    : QObject(client), client_(client), options_(options) {
  connect(&heartbeatTimer_, &QTimer::timeout, this, &RealtimeClient::sendHeartbeat);
  authSubscription_ = client_->auth().changes().listen(
      [this](const AuthState& s) {
        // Both events can bring a new access token, which the joined channels must get over the
        // open socket.
        if (s.session && (s.event == AuthChangeEvent::TokenRefreshed || s.event == AuthChangeEvent::SignedIn))
          sendAccessToken();
      },
      // A failed sign-in leaves the channel's token as it is; the session
      // handling tells and logs it.
      [](std::exception_ptr) {});
}

RealtimeClient::~RealtimeClient() {
  authSubscription_.cancel();
  if (socket_) {
    // Disconnected first, so that signals raised by abort() do not run onDisconnected() on an
    // object being destroyed.
    socket_->disconnect(this);
    socket_->abort();
  }
}

// Makes a new channel on each call, also for a name already in use; channelFor() tells channels of
// one topic apart by their join ref.
RealtimeChannel* RealtimeClient::channel(const QString& name) {
  auto* ch = new RealtimeChannel(this, name);
  channels_.append(ch);
  return ch;
}

QList<RealtimeChannel*> RealtimeClient::channels() const {
  QList<RealtimeChannel*> out;
  for (const auto& ch : channels_)
    if (ch) out << ch.data();
  return out;
}

bool RealtimeClient::isConnected() const { return open_; }

QUrl RealtimeClient::endpointUrl() const {
  QUrl url = client_->serviceUrl(QStringLiteral("/realtime/v1/websocket"));
  // Any scheme other than https gives plain ws.
  url.setScheme(url.scheme() == QLatin1String("https") ? QStringLiteral("wss") : QStringLiteral("ws"));
  QUrlQuery q;
  // Encoded beforehand because QUrlQuery leaves "+" as it is, which servers may read as a blank;
  // it goes as "%2B".
  q.addQueryItem(QStringLiteral("apikey"), QString::fromLatin1(QUrl::toPercentEncoding(client_->settings().publicKey)));
  q.addQueryItem(QStringLiteral("vsn"), QStringLiteral("1.0.0"));
  url.setQuery(q);
  return url;
}

QString RealtimeClient::nextRef() { return QString::number(++ref_); }

// Without a session the public key stands in, so a channel can join before sign-in and get the
// user's token later through sendAccessToken().
QString RealtimeClient::currentAccessToken() const {
  const auto& session = client_->auth().currentSession();
  return session ? session->accessToken : client_->settings().publicKey;
}

void RealtimeClient::push(const QString& topic, const QString& event, const Json& payload, const QString& ref,
                          const QString& joinRef) {
  // Without an open socket the message is dropped silently; nothing is queued for later.
  if (!socket_ || !open_) return;
  Json msg{{"topic", topic.toStdString()}, {"event", event.toStdString()}, {"payload", payload}};
  msg["ref"] = ref.isEmpty() ? Json(nullptr) : Json(ref.toStdString());
  if (!joinRef.isEmpty()) msg["join_ref"] = joinRef.toStdString();
  socket_->sendTextMessage(QString::fromStdString(msg.dump()));
}

// Runs twice for a channel that finds no open socket: subscribe() parks it here, then
// onConnected() calls again to send the join. The timer restarts each time, so with a timeout of
// 10 s and a socket that opens after 4 s, the join may time out 14 s after subscribe().
void RealtimeClient::join(RealtimeChannel* ch) {
  ch->joinTimer_.start(options_.joinTimeout);
  if (!open_) {
    // A channel that timed out and subscribed again while the socket is still connecting is
    // already in the list.
    if (!waitingForSocket_.contains(ch)) waitingForSocket_.append(ch);
    ensureSocket();
    return;
  }
  Json changes = Json::array();
  for (const auto& b : ch->bindings_) {
    Json j{{"event", b.filter.event.toStdString()}, {"schema", b.filter.schema.toStdString()},
           {"table", b.filter.table.toStdString()}};
    if (!b.filter.filter.isEmpty()) j["filter"] = b.filter.filter.toStdString();
    changes.push_back(j);
  }
  const Json payload{{"config",
                      {{"broadcast", {{"ack", false}, {"self", false}}},
                       {"presence", {{"key", ""}, {"enabled", false}}},
                       {"postgres_changes", changes},
                       {"private", false}}},
                     {"access_token", currentAccessToken().toStdString()}};
  // Each join gets a fresh ref, stored before sending, so replies and messages of an earlier join
  // of this channel no longer match.
  const QString ref = nextRef();
  ch->joinRef_ = ref;
  pending_.insert(ref, PendingReply{PushKind::Join, ch});
  push(ch->topic(), QStringLiteral("phx_join"), payload, ref, ref);
}

void RealtimeClient::ensureSocket() {
  // A socket that is still connecting counts too; onConnected() serves everyone waiting for it.
  if (socket_) return;
  socket_ = new QWebSocket(QString(), QWebSocketProtocol::VersionLatest, this);
  connect(socket_, &QWebSocket::connected, this, &RealtimeClient::onConnected);
  connect(socket_, &QWebSocket::disconnected, this, &RealtimeClient::onDisconnected);
  connect(socket_, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), this, [this] {
    // A failed connection attempt is handled like a lost connection, so waiting channels hear of
    // it now and not only at their timeout.
    if (!open_) onDisconnected();
  });
  connect(socket_, &QWebSocket::textMessageReceived, this, &RealtimeClient::onText);
  QNetworkRequest request(endpointUrl());
  const HeaderMap headers = client_->globalHeaders();
  for (auto it = headers.constBegin(); it != headers.constEnd(); ++it) {
    // These two are left out of the handshake headers: the key is in the URL and the token goes in
    // each join's payload.
    if (it.key().compare(QLatin1String("authorization"), Qt::CaseInsensitive) == 0 ||
        it.key().compare(QLatin1String("apikey"), Qt::CaseInsensitive) == 0)
      continue;
    request.setRawHeader(it.key().toUtf8(), it.value().toUtf8());
  }
  socket_->open(request);
}

void RealtimeClient::onConnected() {
  // Must be set before the joins below, or join() would park the channels again.
  open_ = true;
  heartbeatRef_.clear();
  heartbeatTimer_.start(options_.heartbeatInterval);
  Q_EMIT connectionChanged(true);
  const auto waiting = std::exchange(waitingForSocket_, {});
  for (const auto& ch : waiting)
    if (ch && ch->state_ == ChannelState::Joining) join(ch);
}

void RealtimeClient::onDisconnected() {
  // Several paths can report the same loss: the socket's signals, a failed open and
  // sendHeartbeat(). The first call takes the socket, later ones end here.
  if (!socket_) return;
  QWebSocket* old = std::exchange(socket_, nullptr);
  old->disconnect(this);
  // Not deleted directly, since this may be running inside one of the socket's own signals.
  old->deleteLater();
  const bool wasOpen = std::exchange(open_, false);
  heartbeatTimer_.stop();
  heartbeatRef_.clear();
  pending_.clear();
  waitingForSocket_.clear();
  if (wasOpen) Q_EMIT connectionChanged(false);
  // Iterates over a copy because a status callback may add or remove channels. The old socket is
  // already let go, so a callback that subscribes again gets a new one.
  const auto snapshot = channels_;
  for (const auto& ch : snapshot) {
    if (!ch || (ch->state_ != ChannelState::Joining && ch->state_ != ChannelState::Joined)) continue;
    ch->state_ = ChannelState::Errored;
    ch->joinTimer_.stop();
    ch->report(ChannelStatus::ChannelError, QStringLiteral("connection closed"));
  }
}

// At most one heartbeat is outstanding. With an interval of 30 s, one sent at 30 s and still
// unanswered at 60 s ends the connection.
void RealtimeClient::sendHeartbeat() {
  if (!open_) return;
  if (!heartbeatRef_.isEmpty()) {
    // The last heartbeat went unanswered: the connection is dead.
    log(QStringLiteral("📡 Realtime: heartbeat unanswered — connection is closed."));
    // abort() may already run onDisconnected() through the socket's signal; the explicit call then
    // does nothing.
    socket_->abort();
    onDisconnected();
    return;
  }
  heartbeatRef_ = nextRef();
  pending_.insert(heartbeatRef_, PendingReply{PushKind::Heartbeat, nullptr});
  push(QStringLiteral("phoenix"), QStringLiteral("heartbeat"), Json::object(), heartbeatRef_, QString());
}

void RealtimeClient::sendAccessToken() {
  if (!open_) return;
  const QString token = currentAccessToken();
  for (const auto& ch : channels_) {
    if (!ch || ch->state_ != ChannelState::Joined) continue;
    // The ref is not entered in pending_, so onReply() ignores the answer.
    push(ch->topic(), QStringLiteral("access_token"), Json{{"access_token", token.toStdString()}}, nextRef(),
         ch->joinRef_);
  }
}

RealtimeChannel* RealtimeClient::channelFor(const QString& topic, const Json& joinRef) const {
  const QString ref = refText(joinRef);
  for (const auto& ch : channels_) {
    if (!ch || ch->topic() != topic) continue;
    // Drops messages left over from an earlier join. A message without a join ref goes to the
    // first channel with the topic.
    if (!ref.isEmpty() && ref != ch->joinRef_) continue;
    return ch.data();
  }
  return nullptr;
}

void RealtimeClient::onReply(const Json& msg) {
  const QString ref = refText(msg.value("ref", Json(nullptr)));
  auto it = pending_.find(ref);
  if (it == pending_.end()) return;
  // Copied because erasing the entry invalidates the iterator.
  const PendingReply p = *it;
  pending_.erase(it);
  if (p.kind == PushKind::Heartbeat) {
    if (ref == heartbeatRef_) heartbeatRef_.clear();
    return;
  }
  if (p.kind != PushKind::Join || !p.channel) return;
  RealtimeChannel* ch = p.channel.data();
  // The channel may have timed out, failed or joined again since this join was sent; its reply
  // then no longer counts.
  if (ch->state_ != ChannelState::Joining || ch->joinRef_ != ref) return;
  ch->joinTimer_.stop();
  const Json payload = msg.value("payload", Json::object());
  const QString status = textField(payload, "status");
  const Json response = payload.is_object() ? payload.value("response", Json::object()) : Json::object();
  if (status != QLatin1String("ok")) {
    ch->state_ = ChannelState::Errored;
    QString reason = textField(response, "reason");
    ch->report(ChannelStatus::ChannelError, reason.isEmpty() ? QStringLiteral("join refused") : reason);
    return;
  }
  // The server's bindings must be ours, in the same order.
  const Json server = response.is_object() ? response.value("postgres_changes", Json::array()) : Json::array();
  // Position counts: bindings A, B answered as B, A are a mismatch. The id is checked here as
  // well, so the loop that stores the ids can read it unchecked.
  bool match = server.is_array() && server.size() == ch->bindings_.size();
  for (std::size_t i = 0; match && i < ch->bindings_.size(); ++i) {
    const Json& s = server[i];
    const ChangeFilter& f = ch->bindings_[i].filter;
    match = s.is_object() && textField(s, "event") == f.event && textField(s, "schema") == f.schema &&
            textField(s, "table") == f.table && textField(s, "filter") == f.filter && s.contains("id") &&
            s["id"].is_number_integer();
  }
  if (!match) {
    ch->state_ = ChannelState::Errored;
    // The server has accepted the join, so it must be told to drop it.
    push(ch->topic(), QStringLiteral("phx_leave"), Json::object(), nextRef(), ch->joinRef_);
    ch->report(ChannelStatus::ChannelError,
               QStringLiteral("mismatch between server and client bindings for postgres changes"));
    return;
  }
  for (std::size_t i = 0; i < ch->bindings_.size(); ++i) ch->bindings_[i].serverId = server[i]["id"].get<qint64>();
  ch->state_ = ChannelState::Joined;
  ch->report(ChannelStatus::Subscribed);
}

void RealtimeClient::onText(const QString& text) {
  const Json msg = parseJsonOrDiscarded(text);
  if (!msg.is_object()) return;
  const QString event = textField(msg, "event");
  if (event == QLatin1String("phx_reply")) {
    onReply(msg);
    return;
  }
  // Messages for a topic without a channel here, such as one just removed, are ignored.
  RealtimeChannel* ch = channelFor(textField(msg, "topic"), msg.value("join_ref", Json(nullptr)));
  if (!ch) return;
  const Json payload = msg.value("payload", Json::object());
  if (event == QLatin1String("postgres_changes")) {
    if (ch->state_ != ChannelState::Joined || !payload.is_object()) return;
    const Json ids = payload.value("ids", Json::array());
    const RealtimeChange change = RealtimeChange::fromPayload(payload.value("data", Json::object()));
    // A removed channel lives on until its deferred deletion, so the loop checks its state as well
    // as the pointer.
    QPointer<RealtimeChannel> guard(ch);
    // Copies: a callback may remove the channel.
    const auto bindings = ch->bindings_;
    for (const auto& b : bindings) {
      if (!guard || guard->state_ != ChannelState::Joined) return;
      // One change can serve several bindings: with ids 11 and 12, bindings with server ids 11 and
      // 12 are both called, one with 13 is not.
      bool listed = false;
      if (ids.is_array())
        for (const Json& id : ids) listed |= id.is_number_integer() && id.get<qint64>() == b.serverId;
      if (!listed || !b.callback) continue;
      guarded("change callback", [&] { b.callback(change); });
    }
    return;
  }
  if (event == QLatin1String("phx_error") || (event == QLatin1String("system") &&
                                              textField(payload, "status") == QLatin1String("error"))) {
    if (ch->state_ != ChannelState::Joined && ch->state_ != ChannelState::Joining) return;
    // A join still pending needs no clean-up, as onReply() ignores replies once the state is no
    // longer Joining.
    ch->state_ = ChannelState::Errored;
    ch->joinTimer_.stop();
    const QString message = textField(payload, "message");
    ch->report(ChannelStatus::ChannelError, message.isEmpty() ? QStringLiteral("channel error") : message);
    return;
  }
  if (event == QLatin1String("phx_close")) {
    if (ch->state_ == ChannelState::Closed) return;
    ch->state_ = ChannelState::Closed;
    ch->joinTimer_.stop();
    ch->report(ChannelStatus::Closed);
  }
}

// Does not wait for the server's answer to the leave. The status callback is cleared first, so
// removal reports no Closed status.
QCoro::Task<void> RealtimeClient::removeChannel(QPointer<RealtimeChannel> channel) {
  if (!channel) co_return;
  RealtimeChannel* ch = channel.data();
  if (open_ && (ch->state_ == ChannelState::Joined || ch->state_ == ChannelState::Joining)) {
    const QString ref = nextRef();
    pending_.insert(ref, PendingReply{PushKind::Leave, nullptr});
    push(ch->topic(), QStringLiteral("phx_leave"), Json::object(), ref, ch->joinRef_);
  }
  // Set at once so that a change loop running in onText() stops before its next binding.
  ch->state_ = ChannelState::Closed;
  ch->joinTimer_.stop();
  ch->statusCallback_ = {};
  channels_.removeAll(channel);
  waitingForSocket_.removeAll(channel);
  // Deferred because the call may come from one of this channel's own callbacks.
  ch->deleteLater();
  // Also drops entries whose channel was deleted elsewhere, which would otherwise keep the socket
  // open.
  channels_.removeAll(QPointer<RealtimeChannel>());
  // The last channel takes the socket with it, and a later subscribe() opens a new one. The
  // signals are cut before close(), so onDisconnected() does not run and its resets are done here.
  if (channels_.isEmpty() && socket_) {
    QWebSocket* old = std::exchange(socket_, nullptr);
    old->disconnect(this);
    old->close();
    old->deleteLater();
    const bool wasOpen = std::exchange(open_, false);
    heartbeatTimer_.stop();
    heartbeatRef_.clear();
    pending_.clear();
    if (wasOpen) Q_EMIT connectionChanged(false);
  }
  co_return;
}

QCoro::Task<void> RealtimeClient::removeAllChannels() {
  // A copy, since removeChannel() takes entries out of channels_ during the loop.
  const auto all = channels_;
  for (const auto& ch : all) co_await removeChannel(ch);
}

}  // namespace tolvane
