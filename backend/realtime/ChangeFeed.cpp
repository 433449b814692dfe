#include "realtime/ChangeFeed.h"

#include "auth/Auth.h"
#include "engines/PgSql.h"

#include "core/DateTime.h"
#include "core/Log.h"

#include <QSocketNotifier>
#include <QTimer>

namespace tolvane::backend {

namespace {

// The one channel of this backend's notifications.
constexpr const char* kChannel = "tolvane_changes";
// NOTIFY takes payloads below 8000 bytes. A larger change is told by
// reference: the row's table and id, which the other processes read from
// the table itself, and of the row before it only the values short enough
// to be what a subscriber's filter names. No copy of a row is kept for it
// anywhere (an earlier version kept whole rows in `realtime_spill`).
constexpr int kInlineBytes = 7000;
constexpr int kFilterValueBytes = 256;
constexpr int kStoredDepth = 4 * kMaxJsonDepth;
// A lost connection is tried again soon, then every two seconds.
constexpr int kFirstRetryMs = 100;
constexpr int kRetryMs = 2000;

Json eventJson(const ChangeEvent& e) {
  return Json{{"t", toStd(e.table)}, {"e", toStd(e.type)},   {"f", e.officeId},
              {"r", e.record},       {"or", e.oldRecord},    {"ow", e.oldRow}};
}

std::optional<ChangeEvent> eventOf(const Json& j) {
  if (!j.is_object() || !j.contains("t") || !j["t"].is_string() || !j.contains("e") || !j["e"].is_string())
    return std::nullopt;
  ChangeEvent e;
  e.table = fromStd(j["t"].get<std::string>());
  e.type = fromStd(j["e"].get<std::string>());
  e.officeId = j.contains("f") && j["f"].is_number_integer() ? j["f"].get<qint64>() : 0;
  e.record = j.value("r", Json::object());
  e.oldRecord = j.value("or", Json::object());
  e.oldRow = j.value("ow", Json(nullptr));
  return e;
}

// The row before the change, for the filters of the other processes: its
// short values only, or the id and the practice when even those are too
// many.
Json filterRowOf(const Json& oldRow, std::size_t room) {
  if (!oldRow.is_object()) return oldRow;
  Json kept = Json::object();
  for (auto it = oldRow.begin(); it != oldRow.end(); ++it)
    if (it.value().is_primitive() && it.value().dump().size() <= std::size_t(kFilterValueBytes))
      kept[it.key()] = it.value();
  if (kept.dump().size() <= room) return kept;
  Json least = Json::object();
  for (const char* key : {"id", "office_id"})
    if (oldRow.contains(key)) least[key] = oldRow[key];
  return least;
}

}  // namespace

ChangeFeed::ChangeFeed(const QString& conninfo, const DatabaseTimeouts& timeouts)
    : conninfo_(conninfo), timeouts_(timeouts), origin_(newUuid()),
      ownStart_(jsonText(Json{{"o", toStd(origin_)}}).toUtf8().chopped(1) + ',') {
  db_.openPostgres(conninfo_, timeouts_);
  // Copies of rows an earlier version spilled: nobody reads them any more.
  db_.exec("DELETE FROM realtime_spill");
  listen();
}

ChangeFeed::~ChangeFeed() = default;

void ChangeFeed::dropNotifier() {
  // Possibly called from the notifier's own signal: deleted once it returns.
  if (!notifier_) return;
  notifier_->setEnabled(false);
  notifier_.release()->deleteLater();
}

void ChangeFeed::listen() {
  dropNotifier();
  db_.exec((QByteArray("LISTEN ") + kChannel).constData());
  listenedSession_ = db_.postgres()->sessions();
  notifier_ = std::make_unique<QSocketNotifier>(db_.postgres()->socket(), QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { poll(); });
}

void ChangeFeed::keepListening() {
  PgConnection* pg = db_.postgres();
  if (!pg || reconnecting_ || pg->sessions() == listenedSession_) return;
  try {
    listen();
  } catch (const std::exception&) {
    dropNotifier();
    reconnectLater(kFirstRetryMs);
    return;
  }
  logf(QStringLiteral("🔁 local backend: the notifications of the other processes are back"));
  if (onChangesMissed) onChangesMissed();
}

void ChangeFeed::notify(const std::vector<QByteArray>& payloads) {
  // Every committed change is told: waiting for each answer held the
  // process's one thread of requests for a round trip per change, and a
  // statement per change cost a round trip each (500 for an imported
  // batch of bookings) before the request's answer went out.
  settleNotify(true);
  Json texts = Json::array();
  for (const QByteArray& payload : payloads) texts.push_back(payload.toStdString());
  PgConnection* pg = db_.postgres();
  auto st = pg->prepare(QStringLiteral("SELECT count(pg_notify('%1', p)) FROM json_array_elements_text(?::json) AS p")
                            .arg(QLatin1String(kChannel)));
  st->bind(1, SqlValue(jsonText(texts)));
  st->send();
}

void ChangeFeed::settleNotify(bool wait) {
  PgConnection* pg = db_.postgres();
  if (!pg) return;
  try {
    if (wait) pg->waitSent();
    else pg->takeSentIfAnswered();
  } catch (const std::exception& e) {
    // The change is committed and this process's channels have it; the
    // others learn the rows at their clients' next load.
    logf(QStringLiteral("⚠️ local backend: a change could not be told to the other processes: %1"), e.what());
  }
}

std::optional<QByteArray> ChangeFeed::messageOf(const ChangeEvent& event, qint64 n) const {
  // "n" tells the notifications of one statement apart: the server would
  // deliver two of the same text in one transaction once (two changes of
  // one large row, told by reference).
  Json message{{"o", toStd(origin_)}, {"c", eventJson(event)}, {"n", n}};
  QByteArray text = jsonText(message).toUtf8();
  if (text.size() <= kInlineBytes) return text;
  Json slim = eventJson(event);
  slim.erase("r");
  if (event.type != QLatin1String("DELETE")) {
    const Json id = event.record.is_object() ? event.record.value("id", Json(nullptr)) : Json(nullptr);
    if (!id.is_number_integer()) return std::nullopt;  // a row without an id reaches no subscriber
    slim["ref"] = id;
  }
  slim["ow"] = Json(nullptr);
  const std::size_t used = std::size_t(jsonText(Json{{"o", toStd(origin_)}, {"c", slim}, {"n", n}}).toUtf8().size());
  slim["ow"] = filterRowOf(event.oldRow, used < std::size_t(kInlineBytes) ? std::size_t(kInlineBytes) - used : 0);
  return jsonText(Json{{"o", toStd(origin_)}, {"c", slim}, {"n", n}}).toUtf8();
}

void ChangeFeed::announce(const std::vector<ChangeEvent>& events) {
  try {
    std::vector<QByteArray> payloads;
    payloads.reserve(events.size());
    for (const ChangeEvent& event : events)
      if (std::optional<QByteArray> text = messageOf(event, qint64(payloads.size()))) payloads.push_back(std::move(*text));
    if (!payloads.empty()) notify(payloads);
  } catch (const std::exception& e) {
    // The change is committed and this process's channels have it; the
    // others learn the rows at their clients' next load.
    logf(QStringLiteral("⚠️ local backend: a change could not be told to the other processes: %1"), e.what());
  }
  keepListening();
  poll();
}

void ChangeFeed::announceSessionsEnded(const QStringList& sessionIds) {
  Json ids = Json::array();
  for (const QString& id : sessionIds) ids.push_back(toStd(id));
  try {
    notify({jsonText(Json{{"o", toStd(origin_)}, {"x", ids}}).toUtf8()});
  } catch (const std::exception& e) {
    logf(QStringLiteral("⚠️ local backend: ended sessions could not be told to the other processes: %1"), e.what());
  }
  keepListening();
  poll();
}

void ChangeFeed::poll() {
  PgConnection* pg = db_.postgres();
  if (!pg || !notifier_) return;
  settleNotify(false);
  bool lost = false;
  for (const PgNotification& n : pg->takeNotifications(&lost))
    if (n.channel == QLatin1String(kChannel)) handle(n.payload);
  if (!lost) return;
  // The server went away: listen again once it is back, and have the
  // subscribers load what the other processes wrote meanwhile.
  logf(QStringLiteral("⚠️ local backend: the notifications of the other processes stopped; connecting again"));
  dropNotifier();
  reconnectLater(kFirstRetryMs);
}

void ChangeFeed::reconnectLater(int delayMs) {
  if (reconnecting_) return;
  reconnecting_ = true;
  QTimer::singleShot(delayMs, &guard_, [this] {
    reconnecting_ = false;
    try {
      db_.openPostgres(conninfo_, timeouts_);
      listen();
    } catch (const std::exception&) {
      reconnectLater(kRetryMs);
      return;
    }
    logf(QStringLiteral("🔁 local backend: the notifications of the other processes are back"));
    if (onChangesMissed) onChangesMissed();
  });
}

void ChangeFeed::handle(const QByteArray& payload) {
  // Our own notifications come back too: this process has handled them,
  // and they are told apart without reading the whole change.
  if (payload.startsWith(ownStart_)) return;
  const auto message = parseJsonBytes(payload, kStoredDepth);
  if (!message || !message->is_object()) return;
  // Our own notifications come back too: this process has handled them.
  if (message->value("o", Json("")) == Json(toStd(origin_))) return;
  try {
    if (message->contains("x") && (*message)["x"].is_array()) {
      QStringList ids;
      for (const Json& id : (*message)["x"])
        if (id.is_string()) ids << fromStd(id.get<std::string>());
      if (onSessionsEnded && !ids.isEmpty()) onSessionsEnded(ids);
      return;
    }
    std::optional<ChangeEvent> event;
    if (message->contains("c")) event = eventOf((*message)["c"]);
    if (!event) return;
    const Json& told = (*message)["c"];
    if (told.contains("ref") && told["ref"].is_number_integer()) {
      // Told by reference: the row as it is stored now. Gone meanwhile,
      // its delete follows; changed again, its newer form is what the
      // next change tells once more.
      if (!readRow) return;
      std::optional<Json> row = readRow(event->table, told["ref"].get<qint64>());
      if (!row || !row->is_object()) return;
      event->record = std::move(*row);
    }
    if (onChange) onChange(*event);
  } catch (const std::exception& e) {
    logf(QStringLiteral("⚠️ local backend: a change of another process could not be delivered: %1"), e.what());
  }
}

}  // namespace tolvane::backend
