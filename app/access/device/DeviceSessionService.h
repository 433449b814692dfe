#pragma once
// This installation as a device of the practice: its key, the heartbeat
// into `office_device`, the realtime channel of its own row, and the
// remote sign-out an administrator requests for it; and the two
// administrator actions on other devices (remove a row, request a
// sign-out). Nothing here fails to its caller. UI thread only.

#include "core/DateTime.h"
#include "core/Result.h"
#include "core/Json.h"
#include "data/client/RealtimeClient.h"

#include <QObject>
#include <QPointer>
#include <QTimer>
#include <QCoro/QCoroTask>

#include <chrono>
#include <functional>
#include <optional>

namespace tolvane {
class BackendClient;
class ServiceLocator;
}  // namespace tolvane

namespace tolvane::access {

struct OfficeDevice {
  QString id;
  qint64 officeId = 0;
  QString userUuid;
  QString deviceKey;
  QString deviceName;
  QString platform;
  QString appVersion;
  DateTime lastSeenAt;  // local time; the current time when missing or unreadable
  std::optional<DateTime> signOutRequestedAt;
  std::optional<DateTime> signOutAt;
  // Whether the device reads the practice's data under the practice's key;
  // nothing for a device that does not say (an older version).
  std::optional<bool> holdsPracticeKey;

  // Throws std::invalid_argument when `app_role` is neither text nor missing.
  static OfficeDevice fromJson(const Json& row, const DateTime& now = DateTime::now());
};

enum class HeartbeatSignOutDecision { clearSignOutFields, keepSignOutFields, signOut };
// No row or `sign_out_at` set: clear; else `sign_out_requested_at` set: sign out; else keep.
HeartbeatSignOutDecision heartbeatSignOutDecision(const std::optional<Json>& row);

// The platform this build runs on ("Linux", "Windows", "macOS"); the devices tab only shows it.
QString platformName();
// 32 characters drawn uniformly from a–z0–9 with the system's secure random source.
QString newDeviceKey();
// UTC ISO 8601 with milliseconds (microseconds only when not zero) and "Z".
QString deviceTimestamp(const DateTime& time);

struct RequestSignOutResult {
  bool ok = false;
  bool sessionsRevoked = false;
};

struct DeviceSessionOptions {
  std::chrono::milliseconds heartbeatInterval{300000};
  std::chrono::milliseconds retryDelay{10000};
  std::function<DateTime()> now;  // unset: the clock
  // The remote sign-out after the request was found: wipes the local
  // data, calls `markSignedOut` while the session is still valid, ends
  // the session and shows the login page. Unset: the access area's
  // logout in that order (Logout.h).
  std::function<QCoro::Task<void>(std::function<QCoro::Task<void>()> markSignedOut)> signOutAfterRequest;
};

// liveness: the locator holds the device session until the process ends.
class DeviceSessionService : public QObject {
  Q_OBJECT
 public:
  static constexpr const char* kDeviceKeyPreference = "office_device_key";

  using Options = DeviceSessionOptions;

  // The backend client, the practice service and the preference store are
  // taken from the locator at each use (missing: the step is skipped).
  explicit DeviceSessionService(ServiceLocator& locator, Options options = {}, QObject* parent = nullptr);
  ~DeviceSessionService() override;

  QString deviceKey();
  // Once per signed-in session: a heartbeat, the periodic timer, the own channel.
  QCoro::Task<void> start();
  QCoro::Task<void> heartbeat();
  void scheduleHeartbeatRetry();
  void onLifecycleChange(Qt::ApplicationState state);
  void watchOwnDevice();
  QCoro::Task<void> performRemoteSignOut(Json row);
  // The backend ended this device's sessions (the practice signed it out):
  // its refresh was refused as revoked. The practice's data leave the
  // device as for a request read from its row; the row, which the ended
  // session can no longer write, is marked by the backend.
  QCoro::Task<void> signOutRevokedSession();
  void stop();
  QCoro::Task<void> markSignedOut();
  // Deletes the device's row; a failure says whether the server was out of
  // reach or refused (a missing right) or the call failed otherwise.
  QCoro::Task<Result<void>> removeDevice(OfficeDevice device);
  QCoro::Task<RequestSignOutResult> requestSignOut(OfficeDevice device);

  bool isActive() const { return active_; }
  bool remoteSignOutRunning() const { return remoteSignOutRunning_; }
  bool isRetryPending() const { return retry_.isActive(); }
  bool isWatching() const { return channel_ != nullptr; }

 private:
  std::shared_ptr<BackendClient> client() const;
  std::optional<qint64> officeIdOrNull() const;
  DateTime now() const;
  QCoro::Task<void> writeSignOutAt(QString key, qint64 officeId);

  ServiceLocator& locator_;
  Options options_;
  QTimer periodic_{this};
  QTimer retry_{this};
  QPointer<RealtimeChannel> channel_;
  QString key_;
  bool active_ = false;
  bool starting_ = false;
  bool remoteSignOutRunning_ = false;
  QMetaObject::Connection lifecycle_;
  QMetaObject::Connection revoked_;
};

}  // namespace tolvane::access
