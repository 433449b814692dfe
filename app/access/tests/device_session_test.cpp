// The device session against the local backend and its realtime service:
// the heartbeat's row, the clearing of an old sign-out, the remote sign-out
// (channel and heartbeat) in its order, refusals of non-admins.

#include "access/Logout.h"
#include "SessionSyncSupport.h"
#include "access/device/DeviceSessionService.h"

#include "../../data/tests/RepositoryFixture.h"
#include "core/Log.h"
#include "data/client/RealtimeClient.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/sync/SyncManager.h"
#include "db/InvoiceSeenStateStore.h"
#include "rest/Functions.h"
#include "shell/PreferenceStore.h"
#include "ui/feedback/Toast.h"

#include <QRegularExpression>
#include <QWidget>

namespace tolvane::access {
namespace {

using tolvane::testing::await;
using tolvane::testing::runUntil;

// Runs the device session service against the in-process backend and checks a sign-out from both
// sides, the backend's row and the device's own database. The set-up signs in, fills the locator
// and points the logout hooks at the test; devices() then creates the service, which each test
// starts or drives by single heartbeats. Whenever the backend stores a sign-out time, a listener
// notes how many local rows were left, so the order of wiping and marking can be checked
// afterwards. The tear-down stops the service before it takes the hooks and channels away. Tests
// without the fixture cover an unreachable server and the reading of rows.
class DeviceSessionTest : public tolvane::testing::RepositoryTest {
 protected:
  void SetUp() override {
    signIn();
    wire();
    // The deleter does nothing because the fixture owns the database; a normal shared_ptr would
    // delete it a second time.
    locator.registerSingleton<db::AppDatabase>(std::shared_ptr<db::AppDatabase>(database.get(), [](auto*) {}));
    preferences = std::make_shared<shell::PreferenceStore>(dir.filePath(QStringLiteral("prefs.ini")));
    locator.registerSingleton<shell::PreferenceStore>(preferences);
    manager = access::testing::registerSessionSync(locator, *database);
    host = std::make_unique<QWidget>();
    // The hooks are shared state outside the fixture and capture this test, so TearDown has to
    // reset them.
    logoutHooks().blockerHost = [this] { return host.get(); };
    // Only counts the calls, so a test can see that the login page was asked for exactly once.
    logoutHooks().showLoginPage = [this]() -> QWidget* {
      ++loginPages;
      return nullptr;
    };
    // When this assertion fails GoogleTest skips the test body, so no test runs without its
    // practice loaded.
    ASSERT_TRUE(await(offices().loadOffice()).has_value());
    // Every sign_out_at the backend stores, with what the device still held then.
    QObject::connect(&fx.backend(), &backend::LocalBackend::rowChanged, &fx.backend(),
                     [this](const QString& table, const QString&, qint64, const Json& record, const Json&) {
                       // Rows with a null sign-out time, as a heartbeat writes them, leave no
                       // mark. The key is looked for first so that a missing one is not read.
                       if (table != QLatin1String("office_device") || !record.contains("sign_out_at") ||
                           !record["sign_out_at"].is_string())
                         return;
                       // Counted inside the signal, while the backend is storing the row; a count
                       // taken later could not tell which came first.
                       marks << Mark{localRows("office")};
                     });
  }
  void TearDown() override {
    // A test that never calls devices() has no service here.
    if (service) service->stop();
    service.reset();
    // The lambdas would otherwise outlive this object and be called by a later test with a
    // dangling pointer.
    logoutHooks() = LogoutHooks{};
    // A load still running works on the fixture's database and has to finish before that is
    // destroyed.
    if (manager) await(manager->waitForRunningLoad());
    await(client.realtime().removeAllChannels());
  }

  // Creates the service under test and registers it. The short retry delay replaces whatever the
  // caller set; the other options are passed on. The reference stays usable while the fixture or
  // the locator holds the service.
  DeviceSessionService& devices(DeviceSessionService::Options options = {}) {
    options.retryDelay = std::chrono::milliseconds(20);
    service = std::make_shared<DeviceSessionService>(locator, options);
    locator.registerSingleton<DeviceSessionService>(service);
    return *service;
  }
  // The name goes into the SQL text unescaped, so pass only fixed table names. COUNT gives one row
  // even for an empty table, which makes first() valid.
  qint64 localRows(const QString& table) {
    const auto rows = database->database().query(QStringLiteral("SELECT COUNT(*) AS n FROM `%1`").arg(table));
    return std::get<qint64>(rows.first().value(QStringLiteral("n")));
  }
  QList<Json> deviceRows() {
    QList<Json> out;
    for (const Json& r : backendRows(QStringLiteral("office_device"))) out << r;
    return out;
  }
  // An administrator on another device asks for this device's sign-out.
  void revokeFromAnotherDevice(const Json& row) {
    // A separate sign-in of the same administrator, so the request does not come from the session
    // that it ends.
    const QString adminToken = fx.signIn(fx.admin());
    // The function gets the id as text, although the row holds it as a number.
    const auto r = fx.request("POST", "/functions/v1/revoke_device_session",
                              jsonText(Json{{"device_id", QString::number(row["id"].get<qint64>()).toStdString()}}).toUtf8(),
                              adminToken);
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
  }
  // The revoke ended the device's session: the backend marks the row once
  // the ended session comes back (the device can no longer write it), after
  // the wipe when the device read the request on its channel, at its
  // refused refresh otherwise.
  void expectWipedThenMarkedThenSignedOut(bool markedAfterTheWipe = true) {
    // Waits for both: the session may be gone while the sign-out is still at work on the rest.
    ASSERT_TRUE(runUntil([this] { return !client.auth().hasSession() && !service->remoteSignOutRunning(); }));
    ASSERT_TRUE(runUntil([this] { return !marks.isEmpty(); }));
    // More than one mark would mean that the row was marked as signed out again.
    ASSERT_EQ(marks.size(), 1);
    // The order is fixed only when the request came over the channel. At a refused refresh the row
    // is marked without waiting for the wipe.
    if (markedAfterTheWipe) EXPECT_EQ(marks[0].officeRows, 0) << "the local data goes before the row says signed out";
    EXPECT_EQ(localRows("office"), 0);
    EXPECT_FALSE(service->isActive());
    EXPECT_EQ(loginPages, 1);
    const Json stored = deviceRows().first();
    EXPECT_TRUE(stored["sign_out_at"].is_string());
    EXPECT_TRUE(stored["sign_out_requested_at"].is_string());
  }

  struct Mark {
    qint64 officeRows;
  };
  QList<Mark> marks;
  std::shared_ptr<shell::PreferenceStore> preferences;
  std::shared_ptr<DeviceSessionService> service;
  std::shared_ptr<SyncManager> manager;
  std::unique_ptr<QWidget> host;
  int loginPages = 0;
};

TEST_F(DeviceSessionTest, TheFirstHeartbeatCreatesTheRowWithBothSignOutColumnsNull) {
  // Finishing start() includes the first heartbeat, so the row can be read without further
  // waiting.
  await(devices().start());
  const auto rows = deviceRows();
  ASSERT_EQ(rows.size(), 1);
  const Json& row = rows.first();
  // The service made this key itself; row and preferences must agree, or the next heartbeat would
  // not find its row.
  EXPECT_EQ(row["device_key"], toStd(*preferences->text("office_device_key")));
  EXPECT_EQ(row["user_uuid"], toStd(fx.admin().userId));
  EXPECT_EQ(row["office_id"], office());
  EXPECT_EQ(row["platform"], "Linux");
  EXPECT_EQ(row["app_role"], "praxis");
  EXPECT_TRUE(row["sign_out_requested_at"].is_null());
  EXPECT_TRUE(row["sign_out_at"].is_null());
  // Accepts three or six decimals and a closing Z, such as 2026-12-17T09:05:07.120Z; a time with
  // an offset like +01:00 fails.
  EXPECT_TRUE(QRegularExpression(QStringLiteral(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}(\d{3})?Z$)"))
                  .match(fromStd(row["last_seen_at"].get<std::string>()))
                  .hasMatch());
  EXPECT_TRUE(service->isActive());
  EXPECT_TRUE(service->isWatching());
}

TEST_F(DeviceSessionTest, AHeartbeatWhoseServiceWentWhileItsReadWasOutEndsWithoutTouchingIt) {
  // A sign-out or the end of the session deletes the service while a
  // heartbeat's request is on its way; the answer arrives later.
  DeviceSessionService::Options options;
  options.retryDelay = std::chrono::milliseconds(20);
  // Not made through devices(), because the fixture and the locator would each keep a reference
  // and the reset below would not delete the service.
  auto gone = std::make_shared<DeviceSessionService>(locator, options);
  QCoro::Task<void> beat = gone->heartbeat();  // its read is sent now
  gone.reset();
  // The coroutine goes on after its service is gone, so it has to notice that before it uses any
  // member.
  await(std::move(beat));
  EXPECT_TRUE(deviceRows().isEmpty()) << "a service that is gone writes no heartbeat";
}

TEST_F(DeviceSessionTest, ASignOutOfEarlierIsClearedAtTheNextHeartbeatAfterSigningIn) {
  // Stored before the heartbeat so that it finds the row inserted below instead of creating one
  // under a new key.
  preferences->setText(QStringLiteral("office_device_key"), QStringLiteral("k0000000000000000000000000000001"));
  fx.backend().insertRow("office_device", Json{{"office_id", office()},
                                               {"user_uuid", toStd(fx.admin().userId)},
                                               {"device_key", "k0000000000000000000000000000001"},
                                               {"sign_out_requested_at", "2026-12-01T09:00:00.000Z"},
                                               {"sign_out_at", "2026-12-01T09:01:00.000Z"}});
  await(devices().heartbeat());
  const auto rows = deviceRows();
  // Still one row: the heartbeat updated the old one and did not add another.
  ASSERT_EQ(rows.size(), 1);
  EXPECT_TRUE(rows.first()["sign_out_requested_at"].is_null());
  EXPECT_TRUE(rows.first()["sign_out_at"].is_null());
  // The request of the earlier sign-out must not throw out the person who has just signed in.
  EXPECT_TRUE(client.auth().hasSession());
}

TEST_F(DeviceSessionTest, ARevokeReachesTheDeviceThroughItsChannelAtOnce) {
  // Fills the local database, so that the empty table at the end proves a wipe.
  await(manager->initialLoad(true));
  ASSERT_GT(localRows("office"), 0);
  await(devices().start());
  // The revoke has to wait until the device has joined its channel; sent earlier, it could be
  // missed there and found only by a heartbeat.
  ASSERT_TRUE(runUntil([this] {
    for (const QString& t : fx.backend().realtimeJoinedTopics())
      if (t.startsWith(QStringLiteral("realtime:office_device_"))) return true;
    return false;
  }));
  revokeFromAnotherDevice(deviceRows().first());
  expectWipedThenMarkedThenSignedOut();
}

// Without the channel (offline at the revoke) the next heartbeat finds its
// session ended: its refresh is refused as revoked, and the device signs out.
TEST_F(DeviceSessionTest, WithoutTheChannelTheNextHeartbeatFindsItsSessionEnded) {
  await(manager->initialLoad(true));
  auto& d = devices();
  await(d.start());
  ASSERT_EQ(deviceRows().size(), 1);
  // Removed after start(), which had set up the watching, and before the revoke, so only the
  // heartbeat can notice it.
  await(client.realtime().removeAllChannels());
  LogCapture logs;
  revokeFromAnotherDevice(deviceRows().first());
  await(d.heartbeat());
  // The refused refresh marks the row, so the number of local rows at that moment is not checked.
  expectWipedThenMarkedThenSignedOut(false);
  // Tells a session ended by the server from an ordinary sign-out on the device.
  EXPECT_TRUE(client.auth().sessionWasRevoked());
  EXPECT_TRUE(logs.contains(QStringLiteral("🔒 Fernabmeldung angefordert — Gerät wird abgemeldet.")));
}

TEST_F(DeviceSessionTest, ARequestRowOfAnotherPracticeIsOnlyLogged) {
  LogCapture logs;
  bool signedOut = false;
  DeviceSessionService::Options options;
  // Stands in for the real sign-out and only notes the call, so a wrong decision shows as a flag.
  options.signOutAfterRequest = [&signedOut](std::function<QCoro::Task<void>()>) -> QCoro::Task<void> {
    signedOut = true;
    co_return;
  };
  // The request is open and complete; the foreign office id is the only reason to ignore it.
  await(devices(options).performRemoteSignOut(Json{{"id", 9},
                                                   {"office_id", office() + 100},
                                                   {"device_key", "x"},
                                                   {"sign_out_requested_at", "2026-12-01T09:00:00.000Z"},
                                                   {"sign_out_at", nullptr}}));
  EXPECT_FALSE(signedOut);
  EXPECT_TRUE(logs.contains(QStringLiteral("↩️ Fernabmeldung einer anderen Praxis — ignoriert.")));
  // An answered request, or none, does nothing either.
  await(service->performRemoteSignOut(Json{{"office_id", office()},
                                           {"sign_out_requested_at", "2026-12-01T09:00:00.000Z"},
                                           {"sign_out_at", "2026-12-01T09:01:00.000Z"}}));
  // A row without any sign-out field carries no request.
  await(service->performRemoteSignOut(Json{{"office_id", office()}}));
  EXPECT_FALSE(signedOut);
  EXPECT_TRUE(client.auth().hasSession());
}

TEST_F(DeviceSessionTest, AnEmptyStoredKeyGivesANewOneThatIsKept) {
  // An empty text is stored, which must count as no key and not be used as one.
  preferences->setText(QStringLiteral("office_device_key"), QString());
  const QString key = devices().deviceKey();
  EXPECT_TRUE(QRegularExpression(QStringLiteral("^[a-z0-9]{32}$")).match(key).hasMatch()) << key.toStdString();
  EXPECT_EQ(preferences->text(QStringLiteral("office_device_key")), key);
  // The second call reads the stored key; a new one each time would make a new device of every
  // heartbeat.
  EXPECT_EQ(service->deviceKey(), key);
  EXPECT_NE(newDeviceKey(), newDeviceKey());
}

TEST_F(DeviceSessionTest, ANonAdminCanNeitherRevokeNorRemoveAnotherDevice) {
  const Json other = fx.backend().insertRow(
      "office_device", Json{{"office_id", office()}, {"user_uuid", toStd(fx.admin().userId)}, {"device_key", "other"}});
  const auto reception = fx.backend().createUser(office(), "empfang@praxis-a.test", "passwort-e-123", "receptionist");
  // Replaces the administrator's session on the same client. The practice stays the same, so the
  // role alone explains the refusals.
  await(client.auth().signInWithPassword(reception.email, reception.password));
  LogCapture logs;
  const OfficeDevice device = OfficeDevice::fromJson(other);
  const RequestSignOutResult result = await(devices().requestSignOut(device));
  EXPECT_FALSE(result.ok);
  EXPECT_FALSE(result.sessionsRevoked);
  EXPECT_TRUE(logs.contains(QStringLiteral("⚠️ revoke_device_session: admin_required")));
  const Result<void> removed = await(service->removeDevice(device));
  ASSERT_FALSE(removed);
  EXPECT_EQ(removed.error(), Error::refused(QStringLiteral("Gerät konnte nicht entfernt werden: keine Berechtigung.")));
  // Both refusals left the row as it was, neither removed nor marked with a request.
  EXPECT_EQ(deviceRows().size(), 1);
  EXPECT_TRUE(deviceRows().first()["sign_out_requested_at"].is_null());
}

TEST(DeviceRemoval, AServerOutOfReachIsToldApartFromARefusal) {
  ServiceLocator offline;
  // Nothing listens on port 1: the request is refused at once.
  offline.registerSingleton<BackendClient>(std::make_shared<BackendClient>(
      BackendSettings{QUrl(QStringLiteral("http://127.0.0.1:1")), QStringLiteral("k"), std::chrono::milliseconds(5000)}));
  // The locator holds nothing but the client, so the removal has to manage without the other
  // services.
  DeviceSessionService unreachable(offline);
  OfficeDevice device;
  device.id = QStringLiteral("00000000-0000-0000-0000-000000000001");
  const Result<void> removed = await(unreachable.removeDevice(device));
  ASSERT_FALSE(removed);
  // The kind, not only the text, separates this from the refusal of a non-admin, so callers can
  // tell them apart.
  EXPECT_EQ(removed.error().kind, ErrorKind::offline);
  EXPECT_EQ(removed.error().text, QStringLiteral("Keine Verbindung zum Server – das Gerät wurde nicht entfernt."));
}

TEST_F(DeviceSessionTest, AnAdminRequestsTheSignOutAndRemovesARow) {
  const Json other = fx.backend().insertRow(
      "office_device", Json{{"office_id", office()}, {"user_uuid", toStd(fx.admin().userId)}, {"device_key", "other"}});
  const OfficeDevice device = OfficeDevice::fromJson(other);
  const RequestSignOutResult result = await(devices().requestSignOut(device));
  EXPECT_TRUE(result.ok);
  // The two results are independent: the request is stored although no session was ended for this
  // row, which was inserted by hand.
  EXPECT_FALSE(result.sessionsRevoked);
  EXPECT_TRUE(deviceRows().first()["sign_out_requested_at"].is_string());
  EXPECT_TRUE(await(service->removeDevice(device)));
  EXPECT_TRUE(deviceRows().isEmpty());
}

TEST_F(DeviceSessionTest, AnAnswerWithoutOkIsAFailureNamingItsError) {
  // Replaces the real function with one that answers status 200 but says ok is false, so the
  // status alone must not count as success.
  fx.backend().functions().add("revoke_device_session", backend::FunctionEntry{[](const backend::FunctionCall&) {
                                 return backend::FunctionRegistry::jsonReply(200, Json{{"ok", false}, {"error", "busy"}});
                               }});
  LogCapture logs;
  // An empty device will do, as the replacement does not look at its call.
  const RequestSignOutResult result = await(devices().requestSignOut(OfficeDevice{}));
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(logs.contains(QStringLiteral("⚠️ revoke_device_session: busy")));
}

TEST(DeviceRows, DecisionAndReadingOfARow) {
  using D = HeartbeatSignOutDecision;
  // No row yet is treated like a finished sign-out: the first heartbeat writes both fields as
  // null.
  EXPECT_EQ(heartbeatSignOutDecision(std::nullopt), D::clearSignOutFields);
  EXPECT_EQ(heartbeatSignOutDecision(Json{{"sign_out_at", "2026-12-01T09:00:00Z"}}), D::clearSignOutFields);
  // A sign-out time outweighs the request beside it: the request was answered and is cleared, not
  // carried out again.
  EXPECT_EQ(heartbeatSignOutDecision(Json{{"sign_out_at", "2026-12-01T09:00:00Z"}, {"sign_out_requested_at", "2026-12-01T08:00:00Z"}}),
            D::clearSignOutFields);
  // An explicit null counts as not answered, so this request is still open.
  EXPECT_EQ(heartbeatSignOutDecision(Json{{"sign_out_requested_at", "2026-12-01T08:00:00Z"}, {"sign_out_at", nullptr}}),
            D::signOut);
  EXPECT_EQ(heartbeatSignOutDecision(Json{{"device_key", "k"}}), D::keepSignOutFields);

  // Passed in so that the fallback for an unreadable time can be compared exactly.
  const DateTime now = DateTime::utc(2026, 12, 17, 10);
  const OfficeDevice d = OfficeDevice::fromJson(
      Json{{"id", 42}, {"office_id", 7}, {"last_seen_at", "kaputt"}, {"sign_out_at", "nie"}, {"app_role", "praxis"}}, now);
  // The numeric 42 becomes text, so an id is held the same way whether it arrives as a number or a
  // string.
  EXPECT_EQ(d.id, QStringLiteral("42"));
  EXPECT_EQ(d.officeId, 7);
  EXPECT_EQ(d.deviceName, QString());
  // An unreadable last-seen time becomes the given now, while an unreadable sign-out time is left
  // empty, so the device does not pass for signed out.
  EXPECT_EQ(d.lastSeenAt, now);
  EXPECT_FALSE(d.signOutAt);
  // A field of the wrong type throws, unlike a missing one, which gets a default.
  EXPECT_THROW(OfficeDevice::fromJson(Json{{"app_role", 3}}), std::invalid_argument);
  // Single digits are padded and three decimals written: 9:05:07 and 120 ms give 09:05:07.120Z.
  EXPECT_EQ(deviceTimestamp(DateTime::utc(2026, 12, 17, 9, 5, 7, 120)), QStringLiteral("2026-12-17T09:05:07.120Z"));
}

}  // namespace
}  // namespace tolvane::access
