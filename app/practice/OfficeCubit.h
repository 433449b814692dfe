#pragma once
// The practice page's view model with what its users page needs: the
// practice row, its users, therapists, open invitations and registered
// devices, the invitation form, and the admin actions of the four tabs.
// Every admin action asks `isCurrentUserAdmin` itself; the backend refuses
// the same actions on its own. The outside steps are hooks (the
// application's defaults when unset), so that the decisions run in tests
// without a window. UI thread only.

#include "access/device/DeviceSessionService.h"
#include "model/Accounts.h"
#include "model/Office.h"
#include "model/Staff.h"
#include "model/StoredEnums.h"
#include "ui/BaseViewModel.h"
#include "ui/feedback/TextController.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>

namespace tolvane {
class BackendClient;
class RealtimeChannel;
}  // namespace tolvane

namespace tolvane::practice {

class UserAccountService;

struct OfficeState {
  std::optional<Office> office;
  QList<UserProfile> users;
  QList<Therapist> therapists;
  QList<OfficeInvitation> invitations;  // the open ones
  QList<access::OfficeDevice> devices;  // newest last activity first
  bool inviting = false;
  UserRole inviteRole = UserRole::receptionist;
  // By content: rows by their stored form (a list read afresh with the same
  // rows is equal, so an unchanged practice is not drawn again), devices
  // field by field.
  bool operator==(const OfficeState& o) const;
  // "OfficeState(office: Office(id: 5), inviting: false, …)"
  QString toString() const;
};

// The practice's `office_device` rows: the first read, then every insert,
// update and delete of the realtime service, as one list newest first. A
// channel that ends is joined again at once, one that fails after 3 s
// while a session exists.
class OfficeDeviceFeed : public QObject {
  Q_OBJECT
 public:
  OfficeDeviceFeed(QPointer<BackendClient> client, qint64 officeId, QObject* parent = nullptr);
  ~OfficeDeviceFeed() override;
  Stream<QList<access::OfficeDevice>> devices() const { return values_.stream(); }
  void start();
  void stop();

 private:
  QCoro::Task<void> load();
  void subscribe();
  void resubscribe(std::chrono::milliseconds delay);
  void publish();

  QPointer<BackendClient> client_;
  qint64 officeId_;
  QMap<QString, Json> rows_;
  StreamController<QList<access::OfficeDevice>> values_{Replay::Latest};
  QPointer<RealtimeChannel> channel_;
  QTimer retry_;
  bool stopped_ = false;
  quint64 generation_ = 0;
};

class OfficeCubit : public ui::BaseViewModel<OfficeState> {
 public:
  static constexpr std::chrono::milliseconds kDeviceRetryDelay{3000};

  struct Hooks {
    std::function<bool()> isAdmin;
    std::function<std::optional<qint64>()> currentOfficeId;
    std::function<std::optional<QString>()> ownAccountId;
    std::function<bool()> isDemoPractice;
    std::function<QCoro::Task<bool>(qint64 id, Json fields)> updateUserFields;
    std::function<QCoro::Task<bool>(qint64 id, Json fields)> updateOfficeFields;
    std::function<QCoro::Task<void>(QWidget* page, UserProfile user)> promptSetUserPin;
    // The device list of a practice (unset: the backend's rows and realtime changes).
    std::function<Stream<QList<access::OfficeDevice>>(qint64 officeId)> deviceList;
  };

  explicit OfficeCubit(ServiceLocator& locator, Hooks hooks = {});
  ~OfficeCubit() override;
  void dispose() override;

  bool isCurrentUserAdmin() const;
  std::optional<QString> ownAccountId() const;
  bool isDemoPractice() const;
  const QString& thisDeviceKey() const { return deviceKey_; }
  UserAccountService& accounts() const { return *accounts_; }

  ui::TextController& inviteEmail() { return inviteEmail_; }
  ui::TextController& inviteFirstName() { return inviteFirstName_; }
  ui::TextController& inviteLastName() { return inviteLastName_; }

  // ---- users ----
  QCoro::Task<bool> createLocalUser(QString firstName, QString lastName);
  QCoro::Task<void> changeUserRole(UserProfile profile, UserRole role);
  QCoro::Task<void> deleteUser(qint64 userId);
  // ---- invitations ----
  QCoro::Task<void> inviteUser();
  QCoro::Task<void> deleteInvitation(qint64 invitationId);
  void setInviteRole(UserRole role);
  // ---- rights ----
  QCoro::Task<void> setRolePermission(UserRole role, OfficePermission permission, bool value);
  QCoro::Task<void> resetRolePermissions();
  // ---- devices ----
  // Keeps this device's key, starts the device session with one heartbeat,
  // then follows the practice's device list.
  QCoro::Task<void> startDevices();
  QCoro::Task<void> removeDevice(access::OfficeDevice device);
  QCoro::Task<void> requestDeviceSignOut(access::OfficeDevice device);
  // ---- pictures ----
  void reportImageResult(bool success, bool removed = false);

 private:
  void update(const std::function<void(OfficeState&)>& change);
  std::shared_ptr<access::DeviceSessionService> deviceSessions() const;

  ServiceLocator& locator_;
  Hooks hooks_;
  std::unique_ptr<UserAccountService> accounts_;
  ui::TextController inviteEmail_;
  ui::TextController inviteFirstName_;
  ui::TextController inviteLastName_;
  QString deviceKey_;
  bool devicesStarted_ = false;
  std::unique_ptr<OfficeDeviceFeed> feed_;
};

}  // namespace tolvane::practice
