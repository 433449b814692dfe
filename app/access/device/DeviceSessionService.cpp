/*
 * Keeps one database row per device and practice up to date and signs the device out when that row
 * carries a pending request. start() runs a first heartbeat, then the periodic timer and a
 * realtime watch; requests found by either end in performRemoteSignOut(). A revoked session goes
 * through signOutRevokedSession() instead. Both sign-outs share remoteSignOutRunning_, so they
 * cannot overlap, and both call stop() before the logout. Failures are mostly kept in an
 * exception_ptr and handled after the catch block, because C++ forbids co_await inside a handler.
 */
#include "access/device/DeviceSessionService.h"

#include "access/Logout.h"
#include "core/Log.h"
#include "core/OwnedCoroutine.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/client/BackendErrors.h"
#include "data/client/FunctionsClient.h"
#include "data/client/RealtimeClient.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/services/PracticeKeyService.h"
#include "shell/PreferenceStore.h"
#include "ui/Launch.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QRandomGenerator>
#include <QSysInfo>

#include <stdexcept>

namespace tolvane::access {

namespace {

const QString kTable = QStringLiteral("office_device");

// A key holding JSON null counts as not set, the same as a missing key; the field readers and the
// sign-out decision rely on this, since cleared columns are written as null.
bool isSet(const Json& row, const char* key) { return row.is_object() && row.contains(key) && !row[key].is_null(); }

QString textField(const Json& row, const char* key) {
  return isSet(row, key) && row[key].is_string() ? fromStd(row[key].get<std::string>()) : QString();
}

// Missing, null, non-text and unreadable values all give nothing, so a caller cannot tell them
// apart. A readable time is converted to local time.
std::optional<DateTime> timeField(const Json& row, const char* key) {
  if (!isSet(row, key) || !row[key].is_string()) return std::nullopt;
  const auto parsed = DateTime::tryParse(fromStd(row[key].get<std::string>()));
  if (!parsed) return std::nullopt;
  return parsed->toLocal();
}

// A task nobody waits for: its failure is logged, never raised.
QCoro::Task<void> runDetached(QCoro::Task<void> task, QString failureText) {
  // The task is a by-value parameter, so it lives in this coroutine's frame until it ends. An
  // empty failureText mutes the log, as stop() does for the channel removal.
  std::exception_ptr failure;
  try {
    co_await std::move(task);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure && !failureText.isEmpty()) log(failureText + exceptionText(failure));
}

}  // namespace

// Tolerant reader: a field of the wrong type keeps its default. Two things throw, a row that is
// not an object and an app_role that is set but not text, and performRemoteSignOut() then drops
// the row.
OfficeDevice OfficeDevice::fromJson(const Json& row, const DateTime& now) {
  if (!row.is_object()) throw std::invalid_argument("office_device row is not an object");
  if (isSet(row, "app_role") && !row["app_role"].is_string()) throw std::invalid_argument("app_role is not a text");
  OfficeDevice d;
  // A numeric id 17 becomes the text "17" through dump(); a text id is read directly, because
  // dump() would put quotes around it.
  if (isSet(row, "id")) d.id = row["id"].is_string() ? fromStd(row["id"].get<std::string>()) : fromStd(row["id"].dump());
  if (isSet(row, "office_id") && row["office_id"].is_number_integer()) d.officeId = row["office_id"].get<qint64>();
  d.userUuid = textField(row, "user_uuid");
  d.deviceKey = textField(row, "device_key");
  d.deviceName = textField(row, "device_name");
  d.platform = textField(row, "platform");
  d.appVersion = textField(row, "app_version");
  d.lastSeenAt = timeField(row, "last_seen_at").value_or(now);
  d.signOutRequestedAt = timeField(row, "sign_out_requested_at");
  d.signOutAt = timeField(row, "sign_out_at");
  // Anything but a boolean leaves the field unset, which is different from false: the device did
  // not say.
  if (isSet(row, "holds_practice_key") && row["holds_practice_key"].is_boolean())
    d.holdsPracticeKey = row["holds_practice_key"].get<bool>();
  return d;
}

// The order of the checks matters. A row with both fields set is a request that was already
// answered, so it must be cleared; testing the request first would sign the device out again at
// every heartbeat after a new login.
HeartbeatSignOutDecision heartbeatSignOutDecision(const std::optional<Json>& row) {
  if (!row || !row->is_object()) return HeartbeatSignOutDecision::clearSignOutFields;
  if (isSet(*row, "sign_out_at")) return HeartbeatSignOutDecision::clearSignOutFields;
  if (isSet(*row, "sign_out_requested_at")) return HeartbeatSignOutDecision::signOut;
  return HeartbeatSignOutDecision::keepSignOutFields;
}

QString platformName() {
#if defined(Q_OS_WIN)
  return QStringLiteral("Windows");
#elif defined(Q_OS_MACOS)
  return QStringLiteral("macOS");
#else
  return QStringLiteral("Linux");
#endif
}

QString newDeviceKey() {
  static const QString alphabet = QStringLiteral("abcdefghijklmnopqrstuvwxyz0123456789");
  QString key;
  key.reserve(32);
  // 252 = 7 × 36: bytes from 252 up are drawn again, so every character is equally likely.
  while (key.size() < 32) {
    // Byte 36 gives index 0, "a", and byte 251 gives index 35, "9". Without the redraw, 252 to 255
    // would map to 0 to 3 and favour "a" to "d".
    const quint32 byte = QRandomGenerator::system()->generate() & 0xFF;
    if (byte < 252) key.append(alphabet[int(byte % 36)]);
  }
  return key;
}

// 14:30 local time at UTC+2 is written as 12:30 with "Z"; timeField() turns it back into local
// time when a row is read.
QString deviceTimestamp(const DateTime& time) { return time.toUtc().toIso8601String(); }

// ---------------------------------------------------------------------------

DeviceSessionService::DeviceSessionService(ServiceLocator& locator, Options options, QObject* parent)
    : QObject(parent), locator_(locator), options_(std::move(options)) {
  periodic_.setInterval(options_.heartbeatInterval);
  connect(&periodic_, &QTimer::timeout, this, [this] {
    ui::launch(heartbeat(), this);  // never fails
  });
  retry_.setSingleShot(true);
  connect(&retry_, &QTimer::timeout, this, [this] {
    if (!active_) return;
    ui::launch(heartbeat(), this);
  });
}

DeviceSessionService::~DeviceSessionService() { stop(); }

// Callers keep the returned shared_ptr in a local variable, which holds the client alive across
// their co_awaits even if the locator drops it. It is null when none is registered.
std::shared_ptr<BackendClient> DeviceSessionService::client() const {
  return locator_.isRegistered<BackendClient>() ? locator_.get<BackendClient>() : nullptr;
}

std::optional<qint64> DeviceSessionService::officeIdOrNull() const {
  if (!locator_.isRegistered<OfficeService>()) return std::nullopt;
  const auto office = locator_.get<OfficeService>()->currentOffice();
  if (!office) return std::nullopt;
  return office->id;
}

DateTime DeviceSessionService::now() const { return options_.now ? options_.now() : DateTime::now(); }

// The key identifies this installation across logins, so it is created once and then read back
// from the preferences. Without a preference store it lasts as long as this object, and the next
// run appears as a new device.
QString DeviceSessionService::deviceKey() {
  if (!key_.isEmpty()) return key_;
  std::shared_ptr<shell::PreferenceStore> prefs =
      locator_.isRegistered<shell::PreferenceStore>() ? locator_.get<shell::PreferenceStore>() : nullptr;
  const QString name = QString::fromLatin1(kDeviceKeyPreference);
  // A stored value of nothing but blanks counts as missing and is replaced by a new key.
  if (prefs) key_ = prefs->text(name).value_or(QString()).trimmed();
  if (key_.isEmpty()) {
    key_ = newDeviceKey();
    if (prefs) prefs->setText(name, key_);
  }
  return key_;
}

QCoro::Task<void> DeviceSessionService::start() {
  auto c = client();
  // A second call while active returns at once, so the signals are not connected twice. Without a
  // client or a session nothing is changed, and start() can be called again later.
  if (active_ || !c || !c->auth().hasSession()) co_return;
  active_ = true;
  // The cast fails in a program without a GUI application object; heartbeats then come from the
  // timers alone.
  if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
    lifecycle_ = connect(app, &QGuiApplication::applicationStateChanged, this,
                         [this](Qt::ApplicationState s) { onLifecycleChange(s); });
  // Connected before the first heartbeat, because that heartbeat may itself refresh the session
  // and find it revoked.
  revoked_ = connect(&c->auth(), &AuthClient::sessionRevoked, this,
                     [this] { ui::launch(signOutRevokedSession(), this); });
  QPointer<DeviceSessionService> self(this);
  QCoro::Task<void> beat = heartbeat();
  co_await std::move(beat);
  if (!self || !active_) co_return;  // gone or stopped meanwhile (a sign-out found at the first heartbeat)
  // Started after the first heartbeat has finished, so with the default interval the next one
  // follows five minutes after that.
  periodic_.start();
  watchOwnDevice();
}

void DeviceSessionService::scheduleHeartbeatRetry() {
  // A pending retry is not pushed back: with the default delay, requests at 0 s and 4 s lead to
  // one heartbeat at 10 s.
  if (!active_ || retry_.isActive()) return;
  retry_.start(options_.retryDelay);
}

void DeviceSessionService::onLifecycleChange(Qt::ApplicationState state) {
  // Coming back to the foreground sends a heartbeat at once, as the timer may have been held up
  // while the machine slept.
  if (state != Qt::ApplicationActive || !active_) return;
  ui::launch(heartbeat(), this);
}

// Reads the row first, then either signs out or writes the row and looks at what the backend
// stored. Without a session it ends quietly. Exceptions from these steps are logged and do not
// reach the caller, so the timers can launch it without handling errors.
QCoro::Task<void> DeviceSessionService::heartbeat() {
  // The service can go while a request is out (a sign-out, the session's
  // end): every step after an answer checks that it is still there.
  QPointer<DeviceSessionService> self(this);
  std::exception_ptr failure;
  std::optional<Json> signOutRow;
  try {
    auto c = client();
    const auto session = c ? c->auth().currentSession() : std::nullopt;
    if (!session || session->user.id.isEmpty()) co_return;
    const std::optional<qint64> officeId = officeIdOrNull();
    // The practice may not be loaded yet shortly after login; the short retry spares waiting for
    // the next periodic beat.
    if (!officeId) {
      scheduleHeartbeatRetry();
      co_return;
    }
    const QString key = deviceKey();
    QCoro::Task<Json> reading =
        c->from(kTable).select().eq(QStringLiteral("device_key"), key).eq(QStringLiteral("office_id"), *officeId)
            .maybeSingle().execute();
    const Json existing = co_await std::move(reading);
    if (!self) co_return;
    // Any answer that is not an object is treated as no row, which leads to a write with both
    // sign-out fields cleared.
    const auto decision = heartbeatSignOutDecision(existing.is_object() ? std::optional<Json>(existing) : std::nullopt);
    if (decision == HeartbeatSignOutDecision::signOut) {
      // The row is not written in this case, so the pending request stays as it was read until the
      // sign-out marks it.
      signOutRow = existing;
    } else {
      // The sign-out columns are left out of the row unless they are to be cleared; an upsert does
      // not touch columns it is not given.
      Json row{{"office_id", *officeId},
               {"user_uuid", toStd(session->user.id)},
               {"device_key", toStd(key)},
               {"device_name", toStd(QSysInfo::machineHostName().trimmed())},
               {"platform", toStd(platformName())},
               {"app_version", toStd(QCoreApplication::applicationVersion())},
               {"app_role", "praxis"},
               {"last_seen_at", toStd(deviceTimestamp(now()))}};
      // Whether this device reads the practice's data: "Geräte" shows it.
      if (locator_.isRegistered<PracticeKeyService>())
        row["holds_practice_key"] = locator_.get<PracticeKeyService>()->holdsPracticeKey();
      // Only an answered request is cleared: one that arrives between the
      // read and this write must survive it.
      if (decision == HeartbeatSignOutDecision::clearSignOutFields) {
        row["sign_out_requested_at"] = nullptr;
        row["sign_out_at"] = nullptr;
      }
      // The conflict target is the same pair the read filtered by, so a device has one row per
      // practice and repeated heartbeats update it.
      QCoro::Task<Json> writing = c->from(kTable).upsert(row, QStringLiteral("device_key,office_id")).select().execute();
      const Json stored = co_await std::move(writing);
      if (!self) co_return;
      // The stored row may differ from the one read. If an administrator's request lands between
      // read and write, the write leaves it in place, the answer carries it, and this same
      // heartbeat signs out instead of the next one.
      if (stored.is_array() && !stored.empty()) signOutRow = stored[0];
      else if (stored.is_object()) signOutRow = stored;
    }
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    log(QStringLiteral("⚠️ office_device heartbeat failed: ") + exceptionText(failure));
    // A refused token may be a session the practice ended (a sign-out of
    // this device): the refresh tells, and a revoked one signs out.
    bool refused = false;
    try {
      std::rethrow_exception(failure);
    } catch (const PostgrestException& e) {
      refused = e.status() == 401;
    } catch (...) {
      // Nothing is lost: any other failure says nothing of the session; the next heartbeat tries again.
    }
    // The check on self comes before client(), which uses this object; it may have been destroyed
    // while the request was out.
    if (!refused || !self) co_return;
    auto c = client();
    if (c && c->auth().hasSession()) {
      try {
        QCoro::Task<AuthSession> refreshing = c->auth().refreshSession();
        co_await std::move(refreshing);
      } catch (...) {
        // Nothing is lost: a revoked session signals sessionRevoked; any other refusal ended the session.
      }
    }
    co_return;
  }
  // Acts only on a pending request.
  if (signOutRow) {
    QCoro::Task<void> signingOut = performRemoteSignOut(*signOutRow);
    co_await std::move(signingOut);
  }
}

// Does nothing when a channel already exists. channel_ is set after subscribe() returns, so an
// exception on the way leaves it empty and a later call can try again.
void DeviceSessionService::watchOwnDevice() {
  auto c = client();
  if (!c || channel_) return;
  try {
    const QString key = deviceKey();
    RealtimeChannel* channel = c->realtime().channel(QStringLiteral("office_device_") + key);
    ChangeFilter filter;
    filter.event = QStringLiteral("UPDATE");
    filter.table = kTable;
    // The filter names the device key but not the practice, so changes to this device's rows in
    // other practices arrive too; performRemoteSignOut() sorts them out.
    filter.filter = QStringLiteral("device_key=eq.") + key;
    QPointer<DeviceSessionService> self(this);
    // The callback belongs to the channel and may be called after this object is gone, hence the
    // guarded pointer instead of this.
    channel->onPostgresChanges(filter, [self](const RealtimeChange& change) {
      if (!self) return;
      auto signingOut = self->performRemoteSignOut(change.record);
      Q_UNUSED(signingOut);  // runs on by itself and never fails
    });
    channel->subscribe([](ChannelStatus status, const QString& error) {
      if (status == ChannelStatus::ChannelError || status == ChannelStatus::TimedOut)
        log(QStringLiteral("⚠️ office_device realtime failed: ") + (error.isEmpty() ? channelStatusName(status) : error));
    });
    channel_ = channel;
  } catch (const std::exception& e) {
    log(QStringLiteral("⚠️ office_device realtime failed: ") + QString::fromUtf8(e.what()));
  }
}

// Takes the row by value: the coroutine outlives the realtime callback that passes it a reference
// to the change's record. Rows without a pending request end here without effect, so callers need
// not check first.
QCoro::Task<void> DeviceSessionService::performRemoteSignOut(Json row) {
  OfficeDevice device;
  try {
    device = OfficeDevice::fromJson(row, now());
  } catch (const std::exception&) {
    co_return;
  }
  // The heartbeat and the realtime channel can both deliver the same request. The flag is tested
  // and set without a co_await in between, so the second delivery is dropped.
  if (device.signOutAt || !device.signOutRequestedAt || remoteSignOutRunning_) co_return;
  const std::optional<qint64> officeId = officeIdOrNull();
  // A request in the row for practice 7 is ignored while practice 9 is open. A row without a valid
  // office_id has 0 here and is compared the same way.
  if (!officeId || *officeId != device.officeId) {
    log(QStringLiteral("↩️ Fernabmeldung einer anderen Praxis — ignoriert."));
    co_return;
  }
  remoteSignOutRunning_ = true;
  log(QStringLiteral("🔒 Fernabmeldung angefordert — Gerät wird abgemeldet."));
  // Stopping the timers first matters: a heartbeat after the row is marked would take it for an
  // answered request and clear both fields.
  stop();
  // The local data goes first; only then does the row say "signed out",
  // written while the session is still valid. A crash in between leaves
  // the request pending for the next start.
  const QString key = device.deviceKey.isEmpty() ? deviceKey() : device.deviceKey;
  // Key and practice are fixed before the logout starts, so marking the row does not depend on the
  // current practice still being set when the logout calls it.
  const qint64 office = *officeId;
  QPointer<DeviceSessionService> self(this);
  // Unlike markSignedOut(), this lets a failed write reach the logout that calls it.
  std::function<QCoro::Task<void>()> mark = ownedCoroutine([self, key, office]() -> QCoro::Task<void> {
    if (!self) co_return;
    QCoro::Task<void> writing = self->writeSignOutAt(key, office);
    co_await std::move(writing);
  });
  std::exception_ptr failure;
  try {
    QCoro::Task<void> signingOut = options_.signOutAfterRequest ? options_.signOutAfterRequest(mark)
                                                                : logoutAfterRemoteRequest(&locator_, mark);
    co_await std::move(signingOut);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) log(QStringLiteral("❌ Fernabmeldung fehlgeschlagen: ") + exceptionText(failure));
  // Reset after a failure too, so a later request can be carried out. The timers and the channel
  // stay off until start() is called again.
  if (self) self->remoteSignOutRunning_ = false;
}

QCoro::Task<void> DeviceSessionService::signOutRevokedSession() {
  // Needs an active service, unlike performRemoteSignOut(): once stop() has run, a late revocation
  // signal starts no second logout.
  if (!active_ || remoteSignOutRunning_) co_return;
  remoteSignOutRunning_ = true;
  log(QStringLiteral("🔒 Fernabmeldung angefordert — Gerät wird abgemeldet."));
  stop();
  QPointer<DeviceSessionService> self(this);
  std::exception_ptr failure;
  try {
    // The empty function means there is no row to mark; the logout must accept that.
    QCoro::Task<void> signingOut = options_.signOutAfterRequest ? options_.signOutAfterRequest({})
                                                                : logoutAfterRemoteRequest(&locator_, {});
    co_await std::move(signingOut);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) log(QStringLiteral("❌ Fernabmeldung fehlgeschlagen: ") + exceptionText(failure));
  if (self) self->remoteSignOutRunning_ = false;
}

// Can be called repeatedly and on a service that never started, which the destructor relies on.
// The device key and remoteSignOutRunning_ are kept, since a sign-out calls this while it is
// running.
void DeviceSessionService::stop() {
  active_ = false;
  periodic_.stop();
  retry_.stop();
  if (lifecycle_) disconnect(lifecycle_);
  lifecycle_ = {};
  if (revoked_) disconnect(revoked_);
  revoked_ = {};
  // The member is emptied before the removal starts, so isWatching() is false at once and a second
  // stop() does not remove the channel again.
  QPointer<RealtimeChannel> channel = std::exchange(channel_, nullptr);
  if (!channel) return;
  if (auto c = client()) {
    // The detached task does not use this object, so the removal may finish after the destructor
    // has returned.
    auto removing = runDetached(c->realtime().removeChannel(channel), QString());
    Q_UNUSED(removing);  // a failure there is ignored
  }
}

// Both filters are needed: the same key can have rows in several practices, and just the one being
// left is marked. Failures go to the caller.
QCoro::Task<void> DeviceSessionService::writeSignOutAt(QString key, qint64 officeId) {
  auto c = client();
  if (!c) co_return;
  QCoro::Task<Json> writing = c->from(kTable)
                                  .update(Json{{"sign_out_at", toStd(deviceTimestamp(now()))}})
                                  .eq(QStringLiteral("device_key"), key)
                                  .eq(QStringLiteral("office_id"), officeId)
                                  .execute();
  co_await std::move(writing);
}

// Must run while the session still exists; without one it returns without writing. A failure is
// logged and swallowed, so it cannot hold up the caller.
QCoro::Task<void> DeviceSessionService::markSignedOut() {
  std::exception_ptr failure;
  try {
    auto c = client();
    const auto session = c ? c->auth().currentSession() : std::nullopt;
    if (!session || session->user.id.isEmpty()) co_return;
    const QString key = deviceKey();
    if (!locator_.isRegistered<OfficeService>()) co_return;
    const qint64 officeId = locator_.get<OfficeService>()->currentOfficeId();
    QCoro::Task<void> writing = writeSignOutAt(key, officeId);
    co_await std::move(writing);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) log(QStringLiteral("⚠️ office_device markSignedOut failed: ") + exceptionText(failure));
}

QCoro::Task<Result<void>> DeviceSessionService::removeDevice(OfficeDevice device) {
  const Error failed = Error::internal(QStringLiteral("Gerät konnte nicht entfernt werden."));
  std::exception_ptr failure;
  try {
    auto c = client();
    if (!c) co_return failed;
    QCoro::Task<Json> removing = c->from(kTable).remove().eq(QStringLiteral("id"), device.id).execute();
    co_await std::move(removing);
  } catch (...) {
    failure = std::current_exception();
  }
  if (!failure) co_return Result<void>::ok();
  log(QStringLiteral("⚠️ office_device removeDevice failed: ") + exceptionText(failure));
  // The exception is rethrown to sort it by type: no connection gives the offline text, while
  // status 401 or 403 or the database's insufficient-privilege code 42501 gives the refusal text.
  try {
    std::rethrow_exception(failure);
  } catch (const NetworkException&) {
    co_return Error::offline(QStringLiteral("Keine Verbindung zum Server – das Gerät wurde nicht entfernt."));
  } catch (const PostgrestException& e) {
    // The row's policy: only an administrator of the practice removes a device.
    if (e.status() == 401 || e.status() == 403 || e.code() == QLatin1String("42501"))
      co_return Error::refused(QStringLiteral("Gerät konnte nicht entfernt werden: keine Berechtigung."));
  } catch (...) {
    // Any other failure: the generic text below; the log above has the details.
  }
  co_return failed;
}

// Success needs status 200 and an `ok` that is the boolean true; the text "true" does not count.
// An answer of {"ok": true} without `sessions_revoked` gives ok = true and sessionsRevoked =
// false.
QCoro::Task<RequestSignOutResult> DeviceSessionService::requestSignOut(OfficeDevice device) {
  std::exception_ptr failure;
  std::optional<Json> answer;
  int status = 0;
  try {
    auto c = client();
    if (!c) co_return RequestSignOutResult{};
    QCoro::Task<FunctionResponse> calling =
        invokeEdgeFunction(QPointer<BackendClient>(c.get()), QStringLiteral("revoke_device_session"),
                           Json{{"device_id", toStd(device.id)}});
    const FunctionResponse response = co_await std::move(calling);
    status = response.status;
    answer = response.data.json;
  } catch (const FunctionException& e) {
    // A refusal: the function's answer names why.
    status = e.status();
    // Kept as an answer rather than a failure, so the log line below can show the function's own
    // `error`.
    answer = e.data().json;
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    log(QStringLiteral("⚠️ office_device requestSignOut failed: ") + exceptionText(failure));
    co_return RequestSignOutResult{};
  }
  const Json data = answer.value_or(Json());
  if (status == 200 && data.is_object() && data.value("ok", Json(false)) == Json(true))
    co_return RequestSignOutResult{true, data.value("sessions_revoked", Json(false)) == Json(true)};
  // An `error` that is not text is logged as raw JSON, and a missing one as null.
  const Json error = data.is_object() ? data.value("error", Json()) : Json();
  log(QStringLiteral("⚠️ revoke_device_session: ") +
      (error.is_string() ? fromStd(error.get<std::string>()) : fromStd(error.dump())));
  co_return RequestSignOutResult{};
}

}  // namespace tolvane::access
