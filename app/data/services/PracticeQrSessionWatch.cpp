/*
 * Fetches the address behind the practice's QR code and watches the office's QR session row live.
 * rowStream() reads the rows again on each realtime change, sessionRows() turns the first row into
 * a FormQrSession, and watchSession() wraps both in a loop that reconnects for as long as the user
 * is signed in. Addresses and the last error sit in a cache that copies of the channel share.
 * Heartbeat and release are separate calls whose failures are only logged.
 */
#include "data/services/PracticeQrSessionWatch.h"

#include "core/ErrorText.h"
#include "core/Log.h"
#include "data/client/BackendClient.h"
#include "data/client/FunctionsClient.h"
#include "data/client/RealtimeClient.h"

#include <QHash>
#include <QTimer>

#include <memory>

namespace tolvane {
namespace {

QString requiredText(const Json& row, const char* key) {
  auto it = row.find(key);
  if (it == row.end() || !it->is_string())
    throw FormatError(QStringLiteral("office_form_qr_session: %1 is not a text").arg(QLatin1String(key)).toStdString());
  return QString::fromStdString(it->get<std::string>());
}

DateTime requiredTime(const Json& row, const char* key) { return DateTime::parse(requiredText(row, key)); }

// The arguments come by value because the coroutine may still be waiting after the caller's own
// variables are gone. Whoever awaits it sees no exception from the call and cannot tell success
// from failure.
QCoro::Task<void> callIgnoringFailures(QPointer<BackendClient> client, QString name, QString deviceKey) {
  if (!client) co_return;
  try {
    Json params = Json::object();
    params["p_device_key"] = deviceKey.toStdString();
    co_await client->rpc(name, params);
  } catch (...) {
    log(QStringLiteral("⚠️ practice_qr: ") + name + QStringLiteral(" failed: ") + errorText(std::current_exception()));
    // Nothing is lost: a best-effort call by design (see its name); a failed one changes nothing locally.
  }
}

}  // namespace

FormQrSession FormQrSession::fromRow(const Json& row) {
  if (!row.is_object()) throw FormatError("office_form_qr_session: row is not an object");
  // Both columns must be present as text or the row is rejected, but their values are not copied
  // into the session.
  requiredText(row, "token");
  requiredText(row, "device_key");
  FormQrSession s;
  auto name = row.find("device_name");
  if (name != row.end() && !name->is_null()) {
    if (!name->is_string()) throw FormatError("office_form_qr_session: device_name is not a text");
    s.deviceName = QString::fromStdString(name->get<std::string>());
  }
  s.activatedAt = requiredTime(row, "activated_at");
  s.heartbeatAt = requiredTime(row, "heartbeat_at");
  auto scanned = row.find("scanned_at");
  if (scanned != row.end() && !scanned->is_null()) s.scannedAt = requiredTime(row, "scanned_at");
  return s;
}

// A scan counts only for the current activation. Activated at 10:00, a scan at 10:05 gives true,
// while one left over from 09:50 gives false.
bool FormQrSession::wasScanned() const { return scannedAt && !scannedAt->isBefore(activatedAt); }

// Held by shared pointer, so copies of a channel see the same addresses and error, and the const
// fetchPracticeQrUrl() can still write to it.
struct PracticeQrChannel::UrlCache {
  QHash<qint64, QString> byOffice;
  QString lastError;
};

PracticeQrChannel::PracticeQrChannel(QPointer<BackendClient> client,
                                     std::function<std::optional<qint64>()> currentOfficeId)
    : client_(std::move(client)), currentOfficeId_(std::move(currentOfficeId)), urls_(std::make_shared<UrlCache>()) {}

QString PracticeQrChannel::lastError() const { return urls_->lastError; }

namespace {

std::optional<QString> practiceQrErrorOf(const FunctionData& data) {
  if (data.kind != FunctionData::Kind::Json || !data.json.is_object()) return std::nullopt;
  const auto it = data.json.find("error");
  if (it == data.json.end() || !it->is_string()) return std::nullopt;
  return QString::fromStdString(it->get<std::string>());
}

}  // namespace

QCoro::Task<std::optional<QString>> PracticeQrChannel::fetchPracticeQrUrl() const {
  const std::shared_ptr<UrlCache> cache = urls_;
  // Read before the request, so the answer is stored under the office that asked even if the user
  // switches meanwhile. Without an office the function is still called, but nothing is cached.
  const std::optional<qint64> office = currentOfficeId_ ? currentOfficeId_() : std::nullopt;
  if (office && cache->byOffice.contains(*office)) co_return cache->byOffice.value(*office);
  try {
    QCoro::Task<FunctionResponse> calling =
        invokeEdgeFunction(client_, QStringLiteral("practice_qr"), Json{{"action", "info"}});
    const FunctionResponse response = co_await std::move(calling);
    const Json& body = response.data.json;
    const bool ok = response.data.kind == FunctionData::Kind::Json && body.is_object() && body.contains("ok") &&
                    body["ok"].is_boolean() && body["ok"].get<bool>();
    if (response.status == 200 && ok && body.contains("url") && body["url"].is_string()) {
      const QString url = QString::fromStdString(body["url"].get<std::string>());
      if (office) cache->byOffice.insert(*office, url);
      cache->lastError.clear();
      co_return url;
    }
    // The function's own "error" text is preferred; a reply with status 500 and no such text gives
    // "HTTP 500".
    cache->lastError = practiceQrErrorOf(response.data).value_or(QStringLiteral("HTTP %1").arg(response.status));
  } catch (const FunctionException& e) {
    cache->lastError = practiceQrErrorOf(e.data()).value_or(QStringLiteral("HTTP %1").arg(e.status()));
  } catch (...) {
    cache->lastError = errorText(std::current_exception());
  }
  log(QStringLiteral("⚠️ practice_qr: ") + cache->lastError);
  co_return std::nullopt;
}

bool PracticeQrChannel::isSignedIn() const { return client_ && client_->auth().hasSession(); }

void PracticeQrChannel::onStreamError(const QString& error) {
  log(QStringLiteral("⚠️ Praxis-QR-Kanal abgerissen: ") + error + QStringLiteral(" — neuer Versuch in ") +
      QString::number(kRetryDelay.count() / 1000) + QStringLiteral("s."));
}

// Delivers the whole row set each time. A change event serves only as a signal to read again; its
// content is not used.
Stream<Json> PracticeQrChannel::rowStream(QPointer<BackendClient> client, qint64 officeId) {
  return Stream<Json>::create([client, officeId](StreamSink<Json> sink) -> Subscription {
    if (!client) {
      sink.addError(std::make_exception_ptr(BackendException("backend client is not available")));
      return Subscription();
    }
    struct State {
      QPointer<RealtimeChannel> channel;
      qint64 reads = 0;  // newer reads win over older ones still under way
      bool ended = false;
    };
    auto state = std::make_shared<State>();
    auto read = [client, officeId, sink, state]() {
      // Numbers the reads so that a late answer cannot replace a newer one: if read 2 returns
      // before read 1, read 1 finds `reads` at 2 and drops its rows.
      const qint64 n = ++state->reads;
      // The lambda captures nothing and takes everything as parameters, because parameters are
      // copied into the coroutine's frame. Captures would live in the temporary lambda object,
      // which is gone after the first suspension.
      [](QPointer<BackendClient> c, qint64 office, StreamSink<Json> out, std::shared_ptr<State> st,
         qint64 mine) -> QCoro::Task<void> {
        try {
          if (!c) throw BackendException("backend client is not available");
          Json rows = co_await c->from(QStringLiteral("office_form_qr_session")).select().eq("office_id", office).execute();
          if (!st->ended && mine == st->reads) out.add(std::move(rows));
        } catch (...) {
          if (!st->ended) out.addError(std::current_exception());
        }
      }(client, officeId, sink, state, n);
    };
    RealtimeChannel* ch = client->realtime().channel(QStringLiteral("public:office_form_qr_session"));
    state->channel = ch;
    ch->onPostgresChanges(ChangeFilter{QStringLiteral("*"), QStringLiteral("public"),
                                       QStringLiteral("office_form_qr_session"),
                                       QStringLiteral("office_id=eq.%1").arg(officeId)},
                          [read](const RealtimeChange&) { read(); });
    ch->subscribe([sink, state, read](ChannelStatus status, const QString& error) {
      // Once the stream has ended, by a failure or by its listener, further status reports are
      // ignored.
      if (state->ended) return;
      if (status == ChannelStatus::Subscribed) {
        // The first read waits for the subscription, so a change made after that read arrives as
        // an event instead of falling into a gap.
        read();
      } else if (status == ChannelStatus::Closed) {
        state->ended = true;
        sink.close();
      } else {
        state->ended = true;
        sink.addError(std::make_exception_ptr(BackendException(
            (channelStatusName(status) + (error.isEmpty() ? QString() : QStringLiteral(": ") + error)).toStdString())));
        sink.close();
      }
    });
    return Subscription([client, state] {
      state->ended = true;
      if (client && state->channel) client->realtime().removeChannel(state->channel);
    });
  });
}

Stream<std::optional<FormQrSession>> PracticeQrChannel::sessionRows(qint64 officeId) const {
  return rowStream(client_, officeId).map([](const Json& rows) -> std::optional<FormQrSession> {
    if (!rows.is_array() || rows.empty()) return std::nullopt;
    return FormQrSession::fromRow(rows[0]);
  });
}

// The office is fixed at the time of the call; after a switch of office a new watch is needed.
// Without an office the stream just delivers "no session".
Stream<std::optional<FormQrSession>> PracticeQrChannel::watchSession() const {
  const std::optional<qint64> officeId = currentOfficeId_ ? currentOfficeId_() : std::nullopt;
  if (!officeId) return Stream<std::optional<FormQrSession>>::value(std::nullopt);
  const PracticeQrChannel self = *this;
  const qint64 office = *officeId;
  return Stream<std::optional<FormQrSession>>::create([self, office](StreamSink<std::optional<FormQrSession>> sink) {
    struct Repeat {
      Subscription inner;
      std::unique_ptr<QTimer> timer;
      bool cancelled = false;
      std::function<void()> start;
    };
    auto r = std::make_shared<Repeat>();
    // `start` is stored inside Repeat, so a strong pointer in its capture would make Repeat own
    // itself and never be freed. The subscription returned below holds the strong one.
    std::weak_ptr<Repeat> weak = r;
    r->start = [self, office, sink, weak] {
      auto rep = weak.lock();
      if (!rep || rep->cancelled) return;
      rep->inner = self.sessionRows(office).listen(
          [sink](const std::optional<FormQrSession>& s) { sink.add(s); },
          [self, sink, weak](std::exception_ptr e) {
            auto rep = weak.lock();
            if (!rep || rep->cancelled) return;
            onStreamError(errorText(e));
            if (!self.isSignedIn()) {
              rep->cancelled = true;
              sink.close();
              return;
            }
            rep->timer = std::make_unique<QTimer>();
            // Once fired, a single-shot timer is no longer active, so a later plain close is not
            // mistaken for one with a restart pending.
            rep->timer->setSingleShot(true);
            QObject::connect(rep->timer.get(), &QTimer::timeout, [weak] {
              if (auto again = weak.lock()) again->start();
            });
            rep->timer->start(kRetryDelay);
          },
          [self, sink, weak] {
            auto rep = weak.lock();
            // A failed channel reports its error first and then closes. The running timer shows
            // that the error handler has already planned the restart, so the close must not start
            // another one at once.
            if (!rep || rep->cancelled || (rep->timer && rep->timer->isActive())) return;
            if (!self.isSignedIn()) {
              rep->cancelled = true;
              sink.close();
              return;
            }
            // Deferred: the ended stream's listener is still on the stack.
            QTimer::singleShot(0, [weak] {
              if (auto again = weak.lock()) again->start();
            });
          });
    };
    r->start();
    return Subscription([r] {
      // Set first, so that a handler set off by the steps below stops at its own check.
      r->cancelled = true;
      r->timer.reset();
      r->inner.cancel();
      r->start = nullptr;
    });
  });
}

QCoro::Task<void> heartbeatFormQrSession(QPointer<BackendClient> client, QString deviceKey) {
  return callIgnoringFailures(std::move(client), QStringLiteral("heartbeat_form_qr_session"), std::move(deviceKey));
}

QCoro::Task<void> releaseFormQrSession(QPointer<BackendClient> client, QString deviceKey) {
  return callIgnoringFailures(std::move(client), QStringLiteral("release_form_qr_session"), std::move(deviceKey));
}

}  // namespace tolvane
