/*
 * Serves Phoenix channels over WebSocket and turns each committed change into messages for the
 * channels allowed to see it. A text message enters through the handler set in accept, goes to
 * onMessage, and from there joins, refreshes or leaves a channel held in its connection's list.
 * publish walks those lists, checks token, session, row visibility and bindings, and writes to the
 * sockets through sendText. Closing a channel erases it from the list, so code that walks a list
 * collects the topics first and closes afterwards. Connections are erased by a queued call, never
 * during a walk.
 */
#include "realtime/Realtime.h"

#include "rest/Tables.h"

#include "core/Log.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>

namespace tolvane::backend {

// One subscription inside a channel. A channel may hold several that match the same change;
// publish then sends a single message that lists the ids of all of them.
struct RealtimeServer::Binding {
  qint64 id = 0;
  QString event;  // "*", "INSERT", "UPDATE", "DELETE"
  QString table;
  QString filterColumn;  // empty: no filter
  QString filterValue;
  Json wire;  // as echoed in the join reply
};

// A joined topic with the identity it was joined under. The caller, expiry and epoch belong
// together: handleJoin and handleAccessToken set all three from one token.
struct RealtimeServer::Channel {
  QString topic;
  Json joinRef;
  Caller caller;
  qint64 tokenExpiresAt = 0;  // 0: no user token
  // While this equals the current epoch, publish trusts the session without looking it up.
  quint64 sessionEpoch = 0;   // Auth::sessionEpoch() when the session was last known alive
  std::vector<Binding> bindings;
};

struct RealtimeServer::Connection {
  // Becomes null when Qt deletes the socket, so it is tested before use; a closed socket that
  // still exists is not null.
  QPointer<QWebSocket> socket;
  bool serviceKey = false;
  bool arrays = false;  // protocol 2.0.0: every message an array
  qint64 lastHeard = 0;  // when the client last sent something
  std::vector<Channel> channels;
  // The pointer goes into the vector: adding or removing a channel makes it invalid, so look the
  // topic up again after either.
  Channel* find(const QString& topic) {
    for (auto& ch : channels)
      if (ch.topic == topic) return &ch;
    return nullptr;
  }
  void remove(const QString& topic) {
    std::erase_if(channels, [&](const Channel& ch) { return ch.topic == topic; });
  }
};

namespace {

// Gives a JSON value the spelling a filter is compared with, so true matches "flag=eq.true" and a
// null matches "flag=eq.null".
QString filterValueText(const Json& v) {
  if (v.is_string()) return fromStd(v.get<std::string>());
  if (v.is_null()) return QStringLiteral("null");
  if (v.is_boolean()) return v.get<bool>() ? QStringLiteral("true") : QStringLiteral("false");
  return jsonValueText(v);
}

QString stringField(const Json& obj, const char* key) {
  // A missing key, a value of another type and an empty string all come back empty. The contains
  // test must stay first, because reading an absent key of a const object is undefined.
  return obj.is_object() && obj.contains(key) && obj[key].is_string() ? fromStd(obj[key].get<std::string>()) : QString();
}

// The column types the client may convert values by.
Json columnsOf(const Json& record) {
  Json cols = Json::array();
  if (!record.is_object()) return cols;
  for (auto it = record.begin(); it != record.end(); ++it) {
    const Json& v = it.value();
    QString type = QStringLiteral("text");
    // The type is judged from the value, not the table: 3 gives int8, 3.5 gives float8, and a null
    // stays text. Integers must be tested before numbers in general, which include them. The
    // timestamp names count only for values no earlier test took.
    if (v.is_number_integer()) type = QStringLiteral("int8");
    else if (v.is_number()) type = QStringLiteral("float8");
    else if (v.is_boolean()) type = QStringLiteral("bool");
    else if (v.is_object() || v.is_array()) type = QStringLiteral("jsonb");
    else if (it.key() == "updated_at" || it.key() == "created_at") type = QStringLiteral("timestamptz");
    cols.push_back(Json{{"name", it.key()}, {"type", toStd(type)}});
  }
  return cols;
}

bool visibleTo(const Caller& c, const TableDesc& t, qint64 office) {
  // The order of these tests is the rule. Service callers see everything; inbox and insert-only
  // tables are then closed to everyone else, even if public or shared by ownership. Only signed-in
  // users get past the role test.
  if (c.role == Caller::Role::Service) return true;
  if (t.ownership == Ownership::Inbox || t.userInsertOnly) return false;
  if (t.ownership == Ownership::Public) return true;
  if (c.role != Caller::Role::User) return false;
  if (t.ownership == Ownership::Shared) return true;
  // For office-owned tables both sides must name the same office: a caller of office 7 sees rows
  // of office 7, while a row with office 0 reaches no user.
  return c.officeId && office != 0 && *c.officeId == office;
}

// The `exp` claim of a token whose signature was already checked.
qint64 expiryOf(const QByteArray& token) {
  const QList<QByteArray> parts = token.split('.');
  // A signed token is header.claims.signature; the middle part holds the claims.
  if (parts.size() != 3) return 0;
  // Signed by this server: read with the same depth Auth::verifyAccessToken allows.
  const auto claims = parseJsonBytes(QByteArray::fromBase64(parts[1], QByteArray::Base64UrlEncoding), 2 * kMaxJsonDepth);
  if (!claims || !claims->is_object() || !claims->contains("exp") || !(*claims)["exp"].is_number()) return 0;
  // Read as a double because the claim may carry a fraction, which the conversion below cuts off:
  // 1000.9 becomes 1000.
  const double exp = (*claims)["exp"].get<double>();
  // Beyond any real expiry; also keeps the conversion defined.
  if (!(exp > 0) || exp >= 9.0e15) return 0;
  return qint64(exp);
}

}  // namespace

RealtimeServer::RealtimeServer(Auth& auth, QObject* parent) : QObject(parent), auth_(auth) {
  // Checks every 5 seconds, so an idle connection may outlive its limit by about that long.
  auto* sweep = new QTimer(this);
  connect(sweep, &QTimer::timeout, this, [this] { closeIdle(); });
  sweep->start(5000);
}

void RealtimeServer::setClock(std::function<qint64()> msecsNow) { clock_ = std::move(msecsNow); }

qint64 RealtimeServer::now() const {
  // Starts at the first call and is shared by all servers in the process. Only differences between
  // two readings mean anything; token expiry uses wall clock time instead.
  static QElapsedTimer monotonic;
  if (!monotonic.isValid()) monotonic.start();
  return clock_ ? clock_() : monotonic.elapsed();
}

int RealtimeServer::closeIdle() {
  const qint64 t = now();
  int closed = 0;
  for (auto& c : connections_) {
    // The limit is widened before it is multiplied, so a large setting cannot overflow int. With
    // the default of 120 a connection goes once 120000 ms have passed since its last message.
    if (!c->socket || t - c->lastHeard < qint64(limits_.idleSeconds) * 1000) continue;
    // The entry stays in the list until the socket's disconnected signal has been handled, so this
    // loop can go on safely over the same vector.
    c->socket->close(QWebSocketProtocol::CloseCodeGoingAway, QStringLiteral("idle"));
    ++closed;
  }
  return closed;
}

void RealtimeServer::sendText(Connection* c, const QString& text) {
  if (!c->socket) return;
  c->socket->sendTextMessage(text);
  // The bound is tested after the message is queued, so one message may pass it. abort drops the
  // queue at once, whereas a polite close would have to wait behind data the client is not
  // reading.
  if (c->socket->bytesToWrite() > limits_.sendQueueBytes) {
    logf(QStringLiteral("⚠️ local backend: realtime connection closed: it does not read its messages"));
    c->socket->abort();
  }
}

// A disconnected signal raised by these aborts only queues the removal, and Qt discards queued
// calls to an object that is destroyed.
RealtimeServer::~RealtimeServer() {
  for (auto& c : connections_)
    if (c->socket) c->socket->abort();
}

void RealtimeServer::accept(QWebSocket* socket, bool serviceKey) {
  auto conn = std::make_unique<Connection>();
  conn->socket = socket;
  conn->serviceKey = serviceKey;
  conn->arrays = QUrlQuery(socket->requestUrl()).queryItemValue(QStringLiteral("vsn"), QUrl::FullyDecoded) ==
                 QLatin1String(kRealtimeArrayProtocol);
  conn->lastHeard = now();
  // No message of this protocol comes near this size.
  socket->setMaxAllowedIncomingMessageSize(1 << 20);
  socket->setMaxAllowedIncomingFrameSize(1 << 20);
  // The handlers below keep this plain pointer. It stays good when the vector grows because the
  // vector owns the connections through unique_ptr and moves only those.
  Connection* c = conn.get();
  socket->setParent(this);
  connections_.push_back(std::move(conn));
  // The one entry point of every message: nothing thrown below leaves it.
  connect(socket, &QWebSocket::textMessageReceived, this, [this, c](const QString& text) {
    try {
      c->lastHeard = now();
      onMessage(c, text);
    } catch (const std::exception& e) {
      logf(QStringLiteral("⚠️ local backend: realtime message failed: %1"), e.what());
      if (c->socket) c->socket->close(QWebSocketProtocol::CloseCodeAbnormalDisconnection);
    }
  });
  connect(socket, &QWebSocket::disconnected, this, [this, c] {
    // Dropped later: a disconnect can be signalled while the lists are walked.
    QMetaObject::invokeMethod(
        this,
        [this, c] {
          // Found by address, as positions may have shifted between the signal and this call; if
          // the signal came twice, the second call finds nothing.
          auto it = std::find_if(connections_.begin(), connections_.end(), [c](const auto& p) { return p.get() == c; });
          if (it == connections_.end()) return;
          if ((*it)->socket) (*it)->socket->deleteLater();
          connections_.erase(it);
        },
        Qt::QueuedConnection);
  });
}

void RealtimeServer::send(Connection* c, const QString& topic, const QString& event, const Json& payload,
                          const Json& ref, const Json& joinRef) {
  if (!c->socket) return;
  // The same five values in both forms: the array needs every position filled, nulls included,
  // while the object form leaves out a null join_ref.
  if (c->arrays) {
    sendText(c, jsonText(Json::array({joinRef, ref, toStd(topic), toStd(event), payload})));
    return;
  }
  Json msg{{"topic", toStd(topic)}, {"event", toStd(event)}, {"payload", payload}, {"ref", ref}};
  if (!joinRef.is_null()) msg["join_ref"] = joinRef;
  sendText(c, jsonText(msg));
}

void RealtimeServer::reply(Connection* c, const Json& msg, const QString& status, const Json& response) {
  // Echoes the client's ref and join_ref, by which it pairs the answer with its request; either is
  // null when the client sent none.
  send(c, stringField(msg, "topic"), QStringLiteral("phx_reply"),
       Json{{"status", toStd(status)}, {"response", response}}, msg.value("ref", Json(nullptr)),
       msg.value("join_ref", Json(nullptr)));
}

void RealtimeServer::closeChannel(Connection* c, const QString& topic, const QString& systemMessage) {
  Channel* ch = c->find(topic);
  if (!ch) return;
  // Copied, so that it does not depend on the channel that is removed below.
  const Json joinRef = ch->joinRef;
  if (!systemMessage.isEmpty())
    send(c, topic, QStringLiteral("system"),
         Json{{"status", "error"}, {"extension", "system"}, {"message", toStd(systemMessage)},
              {"channel", toStd(topic.mid(9))}},
         nullptr, joinRef);
  // For phx_close the join reference also serves as ref. An empty systemMessage, as on leave or
  // rejoin, means this is the only message sent.
  send(c, topic, QStringLiteral("phx_close"), Json::object(), joinRef, joinRef);
  c->remove(topic);
}

std::optional<Caller> RealtimeServer::callerForToken(const Connection* c, const Json& token, qint64* expiresAt,
                                                     QString* error) {
  *expiresAt = 0;
  const QByteArray t = token.is_string() ? QByteArray::fromStdString(token.get<std::string>()) : QByteArray();
  const Secrets& s = auth_.secrets();
  // No token, one that is not a string, and the anon key are treated alike: the caller then
  // follows from the key the socket was opened with.
  if (t.isEmpty() || constantTimeEquals(t, s.anonKey.toUtf8())) {
    if (c->serviceKey) return Caller{Caller::Role::Service, {}, {}, {}, {}, {}};
    return Caller{};
  }
  // Compared in constant time, so the duration does not tell how much of a guess was right. Key
  // callers keep an expiry of 0 and are never closed for age.
  if (constantTimeEquals(t, s.serviceKey.toUtf8())) return Caller{Caller::Role::Service, {}, {}, {}, {}, {}};
  bool expired = false;
  auto user = auth_.verifyAccessToken(t, &expired);
  if (!user) {
    *error = expired ? QStringLiteral("Token has expired") : QStringLiteral("Invalid token");
    return std::nullopt;
  }
  *expiresAt = expiryOf(t);
  return user;
}

void RealtimeServer::onMessage(Connection* c, const QString& text) {
  auto parsed = parseJsonText(text);
  if (!parsed) return;
  if (c->arrays) {
    // [join_ref, ref, topic, event, payload], read as the object form.
    if (!parsed->is_array() || parsed->size() != 5) return;
    // Refers to the value about to be replaced. That works because the new object is built from
    // copies before the assignment takes place.
    const Json& a = *parsed;
    *parsed = Json{{"join_ref", a[0]}, {"ref", a[1]}, {"topic", a[2]}, {"event", a[3]}, {"payload", a[4]}};
  }
  if (!parsed->is_object()) return;
  const Json& msg = *parsed;
  const QString topic = stringField(msg, "topic");
  const QString event = stringField(msg, "event");
  // The connection's own topic, which nobody joins, so it is answered before any channel lookup.
  if (topic == QLatin1String("phoenix")) {
    reply(c, msg, event == QLatin1String("heartbeat") ? QStringLiteral("ok") : QStringLiteral("error"),
          Json::object());
    return;
  }
  // Must come before the lookup below, which would refuse a topic not joined yet.
  if (event == QLatin1String("phx_join")) {
    handleJoin(c, msg);
    return;
  }
  Channel* ch = c->find(topic);
  if (!ch) {
    reply(c, msg, QStringLiteral("error"), Json{{"reason", "unmatched topic"}});
    return;
  }
  if (event == QLatin1String("phx_leave")) {
    // The answer goes out before phx_close, while the channel still exists.
    reply(c, msg, QStringLiteral("ok"), Json::object());
    closeChannel(c, topic, QString());
    return;
  }
  if (event == QLatin1String("access_token")) {
    handleAccessToken(c, msg);
    return;
  }
  reply(c, msg, QStringLiteral("error"), Json{{"reason", "unsupported event"}});
}

// Builds the new channel completely before touching the connection's list. A join refused at any
// check therefore leaves an earlier channel of the same topic as it was.
void RealtimeServer::handleJoin(Connection* c, const Json& msg) {
  const QString topic = stringField(msg, "topic");
  const Json payload = msg.value("payload", Json::object());
  auto fail = [&](const QString& reason) { reply(c, msg, QStringLiteral("error"), Json{{"reason", toStd(reason)}}); };
  if (!topic.startsWith(QLatin1String("realtime:")) || topic.size() <= 9 || topic.size() > 200)
    return fail(QStringLiteral("unmatched topic"));

  qint64 expiresAt = 0;
  QString error;
  auto caller = callerForToken(c, payload.is_object() ? payload.value("access_token", Json(nullptr)) : Json(nullptr),
                               &expiresAt, &error);
  if (!caller) return fail(error);

  Channel ch;
  ch.topic = topic;
  // A client that sends no join_ref is known by the ref of its join message.
  ch.joinRef = msg.value("join_ref", msg.value("ref", Json(nullptr)));
  ch.caller = *caller;
  ch.tokenExpiresAt = expiresAt;
  ch.sessionEpoch = auth_.sessionEpoch();
  Json replyBindings = Json::array();
  const Json config = payload.is_object() ? payload.value("config", Json::object()) : Json::object();
  const Json changes = config.is_object() ? config.value("postgres_changes", Json::array()) : Json::array();
  if (!changes.is_array()) return fail(QStringLiteral("postgres_changes must be a list"));
  if (int(changes.size()) > limits_.bindingsPerJoin)
    return fail(QStringLiteral("Too many bindings: a join holds at most %1").arg(limits_.bindingsPerJoin));
  // A rejoin is let through at the limit, since it replaces a channel and the count does not grow.
  if (!c->find(topic) && int(c->channels.size()) >= limits_.channels)
    return fail(QStringLiteral("ChannelRateLimitReached: Too many channels"));
  for (const Json& b : changes) {
    if (!b.is_object()) return fail(QStringLiteral("invalid binding"));
    Binding binding;
    binding.event = stringField(b, "event").toUpper();
    binding.table = stringField(b, "table");
    const QString schema = stringField(b, "schema");
    if (binding.event != QLatin1String("*") && binding.event != QLatin1String("INSERT") &&
        binding.event != QLatin1String("UPDATE") && binding.event != QLatin1String("DELETE"))
      return fail(QStringLiteral("invalid event"));
    if (schema != QLatin1String("public")) return fail(QStringLiteral("invalid schema"));
    if (!isIdentifier(binding.table) || !findTable(binding.table))
      return fail(QStringLiteral("Unable to subscribe to changes with given parameters. Please check Realtime is "
                                 "enabled for the given connect parameters: [schema: public, table: %1]")
                      .arg(binding.table.left(64)));
    Json wire{{"id", 0}, {"event", toStd(binding.event)}, {"schema", "public"}, {"table", toStd(binding.table)}};
    if (b.contains("filter") && !b["filter"].is_null()) {
      const QString filter = stringField(b, "filter");
      // For "status=eq.open" the index is 6: the column is "status" and the value, from position
      // 10 on, is "open". The first match splits the text, so the value may itself contain "=eq.".
      const int eq = filter.indexOf(QLatin1String("=eq."));
      if (eq <= 0 || !isIdentifier(filter.left(eq))) return fail(QStringLiteral("invalid filter"));
      binding.filterColumn = filter.left(eq);
      binding.filterValue = filter.mid(eq + 4);
      wire["filter"] = toStd(filter);
    }
    // Ids are unique across all connections of this server and start at 1001. A join that fails
    // later has used up its ids, which leaves harmless gaps.
    binding.id = ++nextBindingId_;
    wire["id"] = binding.id;
    binding.wire = wire;
    replyBindings.push_back(wire);
    ch.bindings.push_back(std::move(binding));
  }
  // A second join of the same topic replaces the first channel.
  if (c->find(topic)) closeChannel(c, topic, QString());
  // Appended last, which is why back() below is this channel; ch itself has been moved from and
  // must not be used again.
  c->channels.push_back(std::move(ch));
  reply(c, msg, QStringLiteral("ok"), Json{{"postgres_changes", replyBindings}});
  send(c, topic, QStringLiteral("system"),
       Json{{"status", "ok"}, {"message", "Subscribed to PostgreSQL"}, {"extension", "postgres_changes"},
            {"channel", toStd(topic.mid(9))}},
       nullptr, c->channels.back().joinRef);
  Q_EMIT joined(topic);
}

// Swaps the identity and keeps the bindings, so the client misses nothing during a refresh. A
// token that fails closes the channel with the reason; an empty one does not fail but gives the
// identity of the socket's key.
void RealtimeServer::handleAccessToken(Connection* c, const Json& msg) {
  const QString topic = stringField(msg, "topic");
  Channel* ch = c->find(topic);
  if (!ch) return;
  const Json payload = msg.value("payload", Json::object());
  qint64 expiresAt = 0;
  QString error;
  auto caller = callerForToken(c, payload.is_object() ? payload.value("access_token", Json(nullptr)) : Json(nullptr),
                               &expiresAt, &error);
  if (!caller) {
    closeChannel(c, topic, error);
    return;
  }
  ch->caller = *caller;
  ch->tokenExpiresAt = expiresAt;
  ch->sessionEpoch = auth_.sessionEpoch();
}

void RealtimeServer::endSessions(const QStringList& sessionIds) {
  for (auto& conn : connections_) {
    // Topics are copied out first because closeChannel erases from the vector this loop reads.
    QStringList ended;
    for (const Channel& ch : conn->channels)
      if (ch.caller.role == Caller::Role::User && sessionIds.contains(ch.caller.sessionId)) ended << ch.topic;
    for (const QString& topic : ended) closeChannel(conn.get(), topic, QStringLiteral("Session has ended"));
  }
}

void RealtimeServer::failChannels(const QString& message) {
  for (auto& conn : connections_) {
    QStringList topics;
    for (const Channel& ch : conn->channels) topics << ch.topic;
    for (const QString& topic : topics) {
      // Found every time: the topics were just collected, and handleJoin keeps a topic only once
      // per connection.
      const Channel* ch = conn->find(topic);
      const Json joinRef = ch->joinRef;
      send(conn.get(), topic, QStringLiteral("system"),
           Json{{"status", "error"}, {"extension", "system"}, {"message", toStd(message)},
                {"channel", toStd(topic.mid(9))}},
           nullptr, joinRef);
      // phx_error rather than phx_close, because Phoenix clients join again after an error but
      // take a close as final.
      send(conn.get(), topic, QStringLiteral("phx_error"), Json::object(), joinRef, joinRef);
      conn->remove(topic);
    }
  }
}

void RealtimeServer::publish(const ChangeEvent& e) {
  // Nobody listens and no fault waits for a change: nothing to deliver.
  if (connections_.empty() && faults_.empty()) return;
  const TableDesc* t = findTable(e.table);
  if (!t) return;
  Json record = e.type == QLatin1String("DELETE") ? Json::object() : e.record;
  // record and oldRecord are copies that the faults below may alter. filterRow still refers to the
  // event, so a fault changes what is sent but not who receives it.
  Json oldRecord = e.oldRecord.is_object() ? e.oldRecord : Json::object();
  // The row the filters look at: the new one, or the deleted one.
  const Json& filterRow = e.type == QLatin1String("DELETE") ? e.oldRow : e.record;
  for (auto it = faults_.begin(); it != faults_.end(); ++it) {
    if (it->table != e.table) continue;
    if (it->emptyRecord) record = Json::object();
    for (const QString& col : it->omitColumns) record.erase(toStd(col));
    if (it->omitOldId) oldRecord = Json::object();
    // Only positive counts run down: 2 alters two events, and -1 never reaches 0. Erasing
    // invalidates the iterator, so the break must follow; it also means that one fault at most
    // applies to a change.
    if (it->times > 0 && --it->times == 0) faults_.erase(it);
    break;
  }
  const QString commitTimestamp = timestampText(nowMicros());
  // Seconds of wall clock time, the unit of the token's exp claim. The name hides the member
  // now(), which counts monotonic milliseconds and would not compare.
  const qint64 now = QDateTime::currentSecsSinceEpoch();
  QString dataText;

  for (std::size_t i = 0; i < connections_.size(); ++i) {
    Connection* c = connections_[i].get();
    QStringList expired, ended;
    for (Channel& ch : c->channels) {
      // A token counts as expired in the very second of its exp. Expiry is noticed here, when a
      // change to a known table is published.
      if (ch.tokenExpiresAt != 0 && ch.tokenExpiresAt <= now) {
        expired << ch.topic;
        continue;
      }
      // The session is looked up again only after some session ended.
      if (ch.caller.role == Caller::Role::User && ch.sessionEpoch != auth_.sessionEpoch()) {
        if (!auth_.sessionAlive(ch.caller.sessionId)) {
          ended << ch.topic;
          continue;
        }
        // The session was found alive, so the lookup is skipped until the epoch moves again.
        ch.sessionEpoch = auth_.sessionEpoch();
      }
      if (!visibleTo(ch.caller, *t, e.officeId)) continue;
      // Narrows what visibleTo allowed and can never widen it; only users are asked about, not
      // service or anonymous callers.
      if (mayRead && ch.caller.role == Caller::Role::User && !mayRead(ch.caller, e.table, e.officeId)) continue;
      Json ids = Json::array();
      for (const Binding& b : ch.bindings) {
        if (b.table != e.table) continue;
        if (b.event != QLatin1String("*") && b.event != e.type) continue;
        if (!b.filterColumn.isEmpty()) {
          const std::string col = toStd(b.filterColumn);
          // A filter on a column the row lacks matches nothing.
          if (!filterRow.is_object() || !filterRow.contains(col) || filterValueText(filterRow[col]) != b.filterValue) continue;
        }
        ids.push_back(b.id);
      }
      if (ids.empty()) continue;
      // The change itself is written out once, whatever the number of channels.
      if (dataText.isEmpty()) {
        const Json columns = columnsOf(e.type == QLatin1String("DELETE") ? oldRecord : record);
        const Json data{{"schema", "public"},    {"table", toStd(e.table)}, {"commit_timestamp", toStd(commitTimestamp)},
                        {"type", toStd(e.type)}, {"record", record},        {"old_record", oldRecord},
                        {"columns", columns},    {"errors", nullptr}};
        dataText = storedText(data);
      }
      // Joined as text so that the large data part is not serialized again per channel; only the
      // ids differ, as in {"data":{...},"ids":[1001,1003]}.
      const QString payload = QStringLiteral("{\"data\":") + dataText + QStringLiteral(",\"ids\":") + jsonText(ids) +
                              QLatin1Char('}');
      QString text;
      if (c->arrays) {
        // Must keep the same shape as send, which this bypasses: join_ref, ref, topic, event,
        // payload, with ref null because no request is being answered.
        text = QLatin1Char('[') + jsonText(ch.joinRef) + QStringLiteral(",null,") + jsonText(Json(toStd(ch.topic))) +
               QStringLiteral(",\"postgres_changes\",") + payload + QLatin1Char(']');
      } else {
        text = QStringLiteral("{\"event\":\"postgres_changes\",");
        if (!ch.joinRef.is_null()) text += QStringLiteral("\"join_ref\":") + jsonText(ch.joinRef) + QLatin1Char(',');
        text += QStringLiteral("\"payload\":") + payload + QStringLiteral(",\"ref\":null,\"topic\":") +
                jsonText(Json(toStd(ch.topic))) + QLatin1Char('}');
      }
      sendText(c, text);
      if (!c->socket) break;
    }
    // Closed only now, since closeChannel erases from the list the loop above was walking.
    for (const QString& topic : expired) closeChannel(c, topic, QStringLiteral("Token has expired"));
    for (const QString& topic : ended) closeChannel(c, topic, QStringLiteral("Session has ended"));
  }
}

int RealtimeServer::forceChannelError(const QString& topic) {
  int n = 0;
  for (auto& conn : connections_) {
    Channel* ch = conn->find(topic);
    if (!ch) continue;
    const Json joinRef = ch->joinRef;
    send(conn.get(), topic, QStringLiteral("phx_error"), Json::object(), joinRef, joinRef);
    conn->remove(topic);
    ++n;
  }
  return n;
}

int RealtimeServer::dropConnections() {
  int n = 0;
  for (std::size_t i = 0; i < connections_.size(); ++i) {
    Connection* c = connections_[i].get();
    if (!c->socket || c->socket->state() != QAbstractSocket::ConnectedState) continue;
    // Cleared at once so that joinedTopics no longer reports them; the connection itself is erased
    // later by the queued handler.
    c->channels.clear();
    c->socket->abort();
    ++n;
  }
  return n;
}

void RealtimeServer::addFault(const RealtimeFault& fault) { faults_.push_back(fault); }
void RealtimeServer::clearFaults() { faults_.clear(); }

int RealtimeServer::connectionCount() const {
  int n = 0;
  for (const auto& c : connections_)
    if (c->socket && c->socket->state() == QAbstractSocket::ConnectedState) ++n;
  return n;
}

QStringList RealtimeServer::joinedTopics() const {
  QStringList topics;
  for (const auto& c : connections_)
    for (const auto& ch : c->channels) topics << ch.topic;
  return topics;
}

}  // namespace tolvane::backend
