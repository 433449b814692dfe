// The practice page's admin actions as a second running installation sees
// them: both devices talk to the same local backend, each with its own
// encrypted file, client, locator and synchronisation. A rights change
// reaches the other device's permission service, a remote sign-out from the
// devices tab wipes the other device, and an invitation is taken up by the
// invitee's own sign-in by login link.
#include "practice/OfficeViewModel.h"
#include "practice/DeviceRules.h"
#include "core/Log.h"

#include "../../data/tests/RepositoryFixture.h"
#include "ui/tests/support/RecordingToasts.h"
#include "access/Logout.h"
#include "access/PermissionModel.h"
#include "access/PermissionService.h"
#include "access/device/DeviceSessionService.h"
#include "access/login/LoginViewModel.h"
#include "data/client/RealtimeClient.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/sync/SyncManager.h"
#include "db/InvoiceSeenStateStore.h"
#include "shell/PreferenceStore.h"

#include <QUrl>
#include <QWidget>

namespace tolvane::practice {
namespace {

using tolvane::testing::await;
using tolvane::testing::runUntil;

using testing::RecordingToasts;

qint64 localRowCount(db::AppDatabase& database, const QString& table) {
  const auto rows = database.database().query(QStringLiteral("SELECT COUNT(*) AS n FROM `%1`").arg(table));
  return std::get<qint64>(rows.first().value(QStringLiteral("n")));
}

// The pieces of one installation that the admin's and the other device's
// side both need beyond the backend client: the database as a service, the
// preferences, the synchronisation, the toasts.
void registerInstallation(ServiceLocator& locator, db::AppDatabase& database, const QString& folder,
                          std::shared_ptr<RecordingToasts> toasts) {
  locator.registerSingleton<db::AppDatabase>(std::shared_ptr<db::AppDatabase>(&database, [](auto*) {}));
  locator.registerSingleton<shell::PreferenceStore>(
      std::make_shared<shell::PreferenceStore>(folder + QStringLiteral("/prefs.ini")));
  locator.registerSingleton<db::InvoiceSeenStateStore>(std::make_shared<db::InvoiceSeenStateStore>(database));
  SyncManager::Options options;
  options.retryDelay = std::chrono::milliseconds(20);
  locator.registerSingleton<SyncManager>(std::make_shared<SyncManager>(locator, options));
  locator.registerSingleton<ui::ToastService>(std::move(toasts));
}

// A second installation of the program on the same backend.
class OtherDevice {
 public:
  explicit OtherDevice(backend::LocalBackendFixture& fx)
      : client_(BackendSettings{QUrl(fx.baseUrl()), fx.anonKey(), std::chrono::milliseconds(30000)}) {
    database_ = std::make_unique<db::AppDatabase>(db::currentSchemaSource());
    database_->open(dir_.filePath(QStringLiteral("local.db")), tolvane::testing::kTestKey);
    locator_.registerSingleton<BackendClient>(std::shared_ptr<BackendClient>(&client_, [](BackendClient*) {}));
    db::registerTableAccessObjects(locator_, *database_);
    registerDataLayerServices(locator_);
    registerInstallation(locator_, *database_, dir_.path(), toasts_);
  }
  ~OtherDevice() {
    if (sessions_) sessions_->stop();
    await(sync().waitForRunningLoad());
    await(client_.realtime().removeAllChannels());
    locator_.reset();
  }

  // Signs in with a password and loads the practice's data, channels included.
  void signIn(const QString& email, const QString& password) {
    await(client_.auth().signInWithPassword(email, password));
    afterSignIn();
  }
  void afterSignIn() {
    await(locator_.get<OfficeService>()->loadOffice());
    await(sync().initialLoad(true));
  }
  // The device session with its heartbeat and its own row's channel.
  access::DeviceSessionService& startDeviceSession() {
    access::DeviceSessionService::Options options;
    options.retryDelay = std::chrono::milliseconds(20);
    sessions_ = std::make_shared<access::DeviceSessionService>(locator_, options);
    locator_.registerSingleton<access::DeviceSessionService>(sessions_);
    await(sessions_->start());
    return *sessions_;
  }

  BackendClient& client() { return client_; }
  ServiceLocator& locator() { return locator_; }
  SyncManager& sync() { return *locator_.get<SyncManager>(); }
  OfficeService& offices() { return *locator_.get<OfficeService>(); }
  db::AppDatabase& database() { return *database_; }

 private:
  QTemporaryDir dir_;
  BackendClient client_;
  std::unique_ptr<db::AppDatabase> database_;
  ServiceLocator locator_;
  std::shared_ptr<RecordingToasts> toasts_ = std::make_shared<RecordingToasts>();
  std::shared_ptr<access::DeviceSessionService> sessions_;
};

// The administrator's installation runs the practice page's view model.
class OfficeEndToEndTest : public tolvane::testing::RepositoryTest {
 protected:
  void SetUp() override {
    signIn();
    wire();
    registerInstallation(locator, *database, dir.path(), toasts);
    ASSERT_TRUE(await(offices().loadOffice()).has_value());
    await(sync().initialLoad(true));
    hooks.isAdmin = [] { return true; };
    hooks.promptSetUserPin = [](QWidget*, UserProfile) -> QCoro::Task<void> { co_return; };
    access::logoutHooks().showLoginPage = [this]() -> QWidget* {
      ++loginPages;
      return nullptr;
    };
  }
  void TearDown() override {
    vm.reset();
    other.reset();
    if (ownSessions) ownSessions->stop();
    access::logoutHooks() = access::LogoutHooks{};
    await(sync().waitForRunningLoad());
    await(client.realtime().removeAllChannels());
  }
  SyncManager& sync() { return *locator.get<SyncManager>(); }
  OfficeViewModel& viewModel() {
    if (!vm) vm = std::make_unique<OfficeViewModel>(locator, hooks);
    return *vm;
  }
  OtherDevice& otherDevice() {
    if (!other) other = std::make_unique<OtherDevice>(fx);
    return *other;
  }
  backend::PracticeAccount receptionist() {
    return fx.backend().createUser(office(), QStringLiteral("empfang@praxis-a.test"), QStringLiteral("passwort-e-123"),
                                   QStringLiteral("receptionist"));
  }
  bool shown(const QString& text) const { return toasts->contains(text); }

  std::shared_ptr<RecordingToasts> toasts = std::make_shared<RecordingToasts>();
  OfficeViewModel::Hooks hooks;
  std::unique_ptr<OfficeViewModel> vm;
  std::unique_ptr<OtherDevice> other;
  std::shared_ptr<access::DeviceSessionService> ownSessions;
  int loginPages = 0;
};

TEST_F(OfficeEndToEndTest, ARightsChangeOfTheAdministratorReachesThePermissionServiceOfAnotherDevice) {
  const auto reception = receptionist();
  OtherDevice& device = otherDevice();
  device.signIn(reception.email, reception.password);
  std::optional<UserProfile> profile;
  for (const UserProfile& p : device.locator().get<db::UserProfileDao>()->findAll())
    if (p.id == reception.profileId) profile = p;
  ASSERT_TRUE(profile.has_value());
  // The person acting on the other device: the signed-in receptionist.
  StreamController<access::ActiveAccess> accesses(Replay::Latest);
  access::ActiveAccess acting;
  acting.profile = profile;
  acting.type = access::ActiveAccessType::authenticatedUser;
  acting.userId = profile->id;
  accesses.add(acting);
  access::PermissionService permissions(accesses.stream(), device.offices().watchOffice());
  ASSERT_TRUE(runUntil([&] { return permissions.current().role == UserRole::receptionist; }));
  EXPECT_TRUE(permissions.can(OfficePermission::deleteRecords));
  EXPECT_TRUE(permissions.can(OfficePermission::deletePrescriptions));

  ASSERT_TRUE(runUntil([&] { return viewModel().state().office != nullptr; }));
  await(viewModel().setRolePermission(UserRole::receptionist, OfficePermission::deleteRecords, false));
  EXPECT_TRUE(toasts->shown.empty()) << toasts->last();
  // Through the practice row's realtime update into the other device's file.
  ASSERT_TRUE(runUntil([&] { return !permissions.can(OfficePermission::deleteRecords); }));
  EXPECT_FALSE(permissions.can(OfficePermission::deletePrescriptions));  // follows while it has no key of its own
  EXPECT_TRUE(permissions.can(OfficePermission::messagesTab));

  await(viewModel().resetRolePermissions());
  ASSERT_TRUE(runUntil([&] { return permissions.can(OfficePermission::deleteRecords); }));
  EXPECT_TRUE(permissions.can(OfficePermission::deletePrescriptions));
  permissions.dispose();
}

TEST_F(OfficeEndToEndTest, ARemoteSignOutFromTheDevicesTabWipesTheOtherDeviceAndShowsItSignedOut) {
  ownSessions = std::make_shared<access::DeviceSessionService>(locator);
  locator.registerSingleton<access::DeviceSessionService>(ownSessions);
  const auto reception = receptionist();
  OtherDevice& device = otherDevice();
  device.signIn(reception.email, reception.password);
  ASSERT_GT(localRowCount(device.database(), QStringLiteral("office")), 0);
  ASSERT_GT(localRowCount(device.database(), QStringLiteral("user_profile")), 0);
  access::DeviceSessionService& otherSessions = device.startDeviceSession();
  const QString otherKey = otherSessions.deviceKey();
  ASSERT_TRUE(runUntil([&] { return fx.backend().realtimeJoinedTopics().contains(QStringLiteral("realtime:office_device_") + otherKey); }));

  await(viewModel().startDevices());
  const auto otherRow = [&]() -> std::optional<access::OfficeDevice> {
    for (const auto& d : viewModel().state().devices)
      if (d.deviceKey == otherKey) return d;
    return std::nullopt;
  };
  // The devices come from the backend, the users from this device's file,
  // which the receptionist's profile (made after the first load) reaches
  // through its realtime channel, on a loaded machine after the devices.
  ASSERT_TRUE(runUntil([&] {
    return viewModel().state().devices.size() == 2 && otherRow() &&
           deviceAccountLabel(*otherRow(), viewModel().state().users) == reception.email;
  }));
  EXPECT_EQ(deviceAccountLabel(*otherRow(), viewModel().state().users), reception.email);
  EXPECT_NE(viewModel().thisDeviceKey(), otherKey);
  EXPECT_EQ(deviceStatus(*otherRow(), DateTime::now()).label, QStringLiteral("Aktiv"));

  await(viewModel().requestDeviceSignOut(*otherRow()));
  EXPECT_EQ(toasts->last().kind, QStringLiteral("info"));
  // The server ended the device's sessions at once: the toast says so.
  EXPECT_TRUE(toasts->last().text.endsWith(
      QStringLiteral(" ist abgemeldet. Die Praxisdaten werden dort gelöscht, sobald das Gerät online ist.")))
      << toasts->last();
  EXPECT_EQ(fx.request("POST", QStringLiteral("/rest/v1/rpc/get_practice_key"), "{}",
                       device.client().auth().currentSession() ? device.client().auth().currentSession()->accessToken
                                                               : QString())
                .status,
            401);

  // The other device finds the request on its own row's channel and wipes its data.
  ASSERT_TRUE(runUntil([&] { return !device.client().auth().hasSession() && !otherSessions.remoteSignOutRunning(); }));
  for (const char* table : {"office", "user_profile", "therapist", "sync_state"})
    EXPECT_EQ(localRowCount(device.database(), QString::fromLatin1(table)), 0) << table;
  EXPECT_FALSE(otherSessions.isActive());
  EXPECT_EQ(loginPages, 1);
  // The administrator's list follows the device's answer.
  ASSERT_TRUE(runUntil([&] { return otherRow() && otherRow()->signOutAt.has_value(); }));
  EXPECT_EQ(deviceStatus(*otherRow(), DateTime::now()).label, QStringLiteral("Abgemeldet"));
  EXPECT_EQ(deviceRowActions(*otherRow(), viewModel().thisDeviceKey(), true).signOut, false);
  // The administrator's own device is untouched.
  EXPECT_TRUE(client.auth().hasSession());
  EXPECT_GT(localRowCount(*database, QStringLiteral("office")), 0);
}

TEST_F(OfficeEndToEndTest, AnInviteeSignsInByLoginLinkAndJoinsWithTheInvitedRole) {
  const QString invitee = QStringLiteral("neu.therapeutin@example.test");
  viewModel().setInviteRole(UserRole::therapist);
  viewModel().inviteEmail().setText(invitee);
  viewModel().inviteFirstName().setText(QStringLiteral("Nora"));
  viewModel().inviteLastName().setText(QStringLiteral("Neumann"));
  await(viewModel().inviteUser());
  ASSERT_TRUE(shown(QStringLiteral("Einladung an %1 gesendet.").arg(invitee))) << toasts->last();
  ASSERT_TRUE(runUntil([&] { return viewModel().state().invitations.size() == 1; }));
  EXPECT_EQ(viewModel().state().invitations[0].email, invitee);

  // The invitation mail tells the person to sign in; it carries no link.
  std::optional<backend::OutboxMail> mail;
  for (const auto& m : fx.outbox())
    if (m.to == invitee) mail = m;
  ASSERT_TRUE(mail.has_value());
  EXPECT_EQ(mail->kind, QStringLiteral("invitation"));
  EXPECT_TRUE(mail->link.isEmpty());
  EXPECT_TRUE(mail->body.contains(invitee));

  // On the invitee's own device: the login page's link step, the mailed
  // link opened in the browser, its callback taken by the backend client.
  OtherDevice& device = otherDevice();
  QWidget loginPage;
  access::LoginViewModel login(device.locator(), device.client().auth(), access::LoginViewModelOptions{});
  login.setContext(&loginPage);
  login.emailController().setText(QStringLiteral(" ") + invitee + QStringLiteral(" "));
  await(login.sendLoginLink());
  EXPECT_EQ(login.state().screenState, access::LoginScreenState::emailSent);
  const QString link = fx.lastLink(invitee);
  ASSERT_FALSE(link.isEmpty());
  const backend::HttpResult opened = fx.openLink(link);
  ASSERT_EQ(opened.status, 303) << opened.body.toStdString();
  await(device.client().auth().handleLoginCallback(QUrl(QString::fromUtf8(opened.header("Location")))));
  ASSERT_TRUE(device.client().auth().hasSession());
  ASSERT_EQ(device.client().auth().currentUser()->officeId(), std::optional<qint64>(office()));
  device.afterSignIn();

  // Joined with the invited role and names; the invitation is closed.
  std::optional<Json> joined;
  for (const Json& r : backendRows(QStringLiteral("user_profile")))
    if (r.value("email", Json()) == Json(toStd(invitee))) joined = r;
  ASSERT_TRUE(joined.has_value());
  EXPECT_EQ((*joined)["role"], Json("therapist"));
  EXPECT_EQ((*joined)["first_name"], Json("Nora"));
  EXPECT_EQ((*joined)["last_name"], Json("Neumann"));
  EXPECT_EQ((*joined)["office_id"], Json(office()));
  const Json invitation = backendRows(QStringLiteral("office_invitation")).at(0);
  EXPECT_TRUE(invitation["accepted_at"].is_string());
  // The invitee's device holds the practice's data.
  EXPECT_GT(localRowCount(device.database(), QStringLiteral("office")), 0);

  // The administrator's page: the invitation leaves the list, the person is in the users tab.
  ASSERT_TRUE(runUntil([&] { return viewModel().state().invitations.isEmpty(); }));
  ASSERT_TRUE(runUntil([&] {
    for (const UserProfile& u : viewModel().state().users)
      if (u.email == invitee) return u.role == QStringLiteral("therapist");
    return false;
  }));
}

// The practice's device list over a broken realtime channel: the break is
// logged as such and, after the wait, the list is read and followed again.
TEST_F(OfficeEndToEndTest, TheDeviceListComesBackAfterItsChannelBreaks) {
  LogCapture logs;
  OfficeDeviceFeed feed(&client, office());
  int lists = 0;
  auto sub = feed.devices().listen([&lists](const QList<access::OfficeDevice>&) { ++lists; });
  feed.start();
  ASSERT_TRUE(runUntil([&] { return lists >= 1; }));
  const int before = lists;
  ASSERT_EQ(fx.backend().forceRealtimeChannelError(QStringLiteral("realtime:office_devices_%1_1").arg(office())), 1);
  ASSERT_TRUE(runUntil([&] { return lists > before; }, 15000));
  EXPECT_TRUE(logs.contains("⚠️ Geräte-Kanal abgerissen: "));
  feed.stop();
}

}  // namespace
}  // namespace tolvane::practice
