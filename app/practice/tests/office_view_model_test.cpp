// The practice page's view model against the local backend: the admin
// re-checks, local users, roles, deleting, invitations, the rights
// document with its rollback, pictures, and the devices list.
#include "practice/OfficeViewModel.h"
#include "practice/PracticeUserAccounts.h"
#include "practice/UsersPage.h"

#include "../../data/tests/RepositoryFixture.h"
#include "ui/tests/support/OfficeTest.h"
#include "ui/tests/support/RecordingToasts.h"
#include "access/PermissionModel.h"
#include "access/device/DeviceSessionService.h"
#include "data/repositories/CurrentPracticeService.h"
#include "shell/PreferenceStore.h"
#include "ui/fields/SelectField.h"

#include <QBuffer>
#include <QImage>

namespace tolvane::practice {
namespace {

using tolvane::testing::await;
using tolvane::testing::runUntil;

using testing::RecordingToasts;
using testing::Shown;

// Tests set up `admin`, `hooks` and singletons in the locator first and then call viewModel(),
// because the hooks are handed over when the view model is constructed. A test that swaps a hook
// later resets `vm` before doing so, and the next viewModel() call builds a new one with the
// changed hooks.
class OfficeViewModelTest : public tolvane::testing::OfficeTest {
 protected:
  void SetUp() override {
    // A fatal assertion inside openOffice() only leaves that helper. The macro makes SetUp stop as
    // well, so no test body runs without an open office.
    ASSERT_NO_FATAL_FAILURE(openOffice());
    // The flag is read at the time of the call, so a test can change `admin` without touching the
    // hook.
    hooks.isAdmin = [this] { return admin; };
    // Finishes without opening a dialog, so creating a user does not wait for input, and keeps the
    // id for the test to compare.
    hooks.promptSetUserPin = [this](QWidget*, UserProfile user) -> QCoro::Task<void> {
      prompted << user.id;
      co_return;
    };
  }
  void TearDown() override {
    // The view model goes while the locator, the client and the members captured by the hooks
    // still exist. Left to the destructor, `prompted` would be destroyed before it, since it is
    // declared after `vm`.
    vm.reset();
    await(client.realtime().removeAllChannels());
  }
  // Built on first use, so that a test can prepare its surroundings beforehand. A reference taken
  // from here is dangling after `vm.reset()`.
  OfficeViewModel& viewModel() {
    if (!vm) vm = std::make_unique<OfficeViewModel>(locator, hooks);
    return *vm;
  }
  // Filters the backend's rows by comparing JSON values, so type matters as well as content. A row
  // without the key reads as null and would match a search for null.
  QList<Json> rowsWhere(const QString& table, const char* key, const Json& value) {
    QList<Json> out;
    for (const Json& r : backendRows(table))
      if (r.value(key, Json()) == value) out << r;
    return out;
  }
  // Asks the local database, not the backend, so the tests can tell the two stores apart. COUNT(*)
  // gives one row even when nothing matches, so first() has something to read.
  qint64 localCount(const QString& table, qint64 id) {
    const auto rows = database->database().query(QStringLiteral("SELECT COUNT(*) AS n FROM `%1` WHERE id = %2").arg(table).arg(id));
    return std::get<qint64>(rows.first().value(QStringLiteral("n")));
  }

  OfficeViewModel::Hooks hooks;
  std::unique_ptr<OfficeViewModel> vm;
  bool admin = true;
  // The ids handed to promptSetUserPin, in the order of the calls.
  QList<qint64> prompted;
};

// The hook denies admin rights while the account in use still has the admin role in the backend.
// The refusals therefore have to come from the view model's own check.
TEST_F(OfficeViewModelTest, EveryAdminActionIsRefusedInTheViewModelForSomebodyElse) {
  admin = false;
  const qint64 invitation = insertBackend(QStringLiteral("office_invitation"), Json{{"email", "neu@example.test"}});
  UserProfile self;
  self.id = fx.admin().profileId;
  access::OfficeDevice device;
  device.id = QStringLiteral("1");
  struct Case {
    std::function<void()> act;
    const char* text;
  };
  // The lambdas hold references to the locals above and run in the loop below, while those are
  // still alive. The first one that runs also builds the view model, by then with `admin` already
  // false.
  const std::vector<Case> cases = {
      {[&] { EXPECT_FALSE(await(viewModel().createLocalUser("Lena", ""))); }, "Nur Admins können Benutzer anlegen."},
      {[&] { await(viewModel().changeUserRole(self, UserRole::receptionist)); }, "Nur Admins können Rollen ändern."},
      {[&] { await(viewModel().deleteUser(fx.admin().profileId)); }, "Nur Admins können Benutzer löschen."},
      {[&] { await(viewModel().deleteInvitation(invitation)); }, "Nur Admins können Einladungen löschen."},
      {[&] { await(viewModel().removeDevice(device)); }, "Nur Admins können Geräte verwalten."},
      {[&] { await(viewModel().requestDeviceSignOut(device)); }, "Nur Admins können Geräte verwalten."},
  };
  for (const Case& c : cases) {
    c.act();
    EXPECT_EQ(toasts->last(), (Shown{"error", QString::fromUtf8(c.text)}));
  }
  // The toasts alone would not show that nothing was written, so the data is checked too: the
  // invitation is still there, the role is unchanged, and the single profile left means that
  // nobody was added or deleted.
  EXPECT_FALSE(backendRow(QStringLiteral("office_invitation"), invitation).is_null());
  EXPECT_EQ(backendRow(QStringLiteral("user_profile"), fx.admin().profileId)["role"], Json("admin"));
  EXPECT_EQ(rowsWhere(QStringLiteral("user_profile"), "office_id", Json(office())).size(), 1);
}

TEST_F(OfficeViewModelTest, ALocalReceptionistIsCreatedGetsARoleAndIsDeleted) {
  // Two spaces count as no name. The refusal arrives twice, as the returned error and as a toast
  // of the kind "denied", with the same text.
  const Result<void> nameless = await(viewModel().createLocalUser("  ", ""));
  ASSERT_FALSE(nameless);
  EXPECT_EQ(nameless.error(), Error::refused(QStringLiteral("Bitte Vor- und Nachname eingeben.")));
  EXPECT_EQ(toasts->last(), (Shown{"denied", "Bitte Vor- und Nachname eingeben."}));

  // One of the two names is enough. The spaces around it are cut off before storing, which is why
  // the search for exactly "Lokal" finds the row.
  ASSERT_TRUE(await(viewModel().createLocalUser("", " Lokal ")));
  const QList<Json> created = rowsWhere(QStringLiteral("user_profile"), "last_name", Json("Lokal"));
  ASSERT_EQ(created.size(), 1);
  // A local user has no address. Both the email and the missing first name are stored as empty
  // strings, not as null.
  EXPECT_EQ(created[0]["email"], Json(""));
  EXPECT_EQ(created[0]["first_name"], Json(""));
  EXPECT_EQ(created[0]["role"], Json("receptionist"));
  const qint64 id = created[0]["id"].get<qint64>();
  // There is no waiting here: the local copy has to exist by the time createLocalUser() has
  // finished, without relying on a later sync.
  EXPECT_EQ(localCount(QStringLiteral("user_profile"), id), 1);
  EXPECT_EQ(toasts->last(), (Shown{"info", "Lokal wurde angelegt."}));
  // Comparing the whole list shows that the PIN was asked for once, and for the new user.
  EXPECT_EQ(prompted, QList<qint64>{id});

  UserProfile profile = UserProfile::fromJson(created[0]);
  // last() would still return the toast from the creation, so silence can be shown only by
  // counting the toasts before and after.
  const size_t before = toasts->shown.size();
  await(viewModel().changeUserRole(profile, UserRole::receptionist));  // the same role: nothing
  EXPECT_EQ(toasts->shown.size(), before);
  await(viewModel().changeUserRole(profile, UserRole::therapist));
  EXPECT_EQ(backendRow(QStringLiteral("user_profile"), id)["role"], Json("therapist"));
  EXPECT_EQ(toasts->last(), (Shown{"info", "Rolle von Lokal wurde auf Therapeut gesetzt."}));

  await(viewModel().deleteUser(id));
  EXPECT_EQ(toasts->last(), (Shown{"info", "Benutzer wurde gelöscht und der Zugang entzogen."}));
  // Deleting has to reach both stores before the task finishes: the backend row is gone, and the
  // local count drops from 1 to 0.
  EXPECT_TRUE(backendRow(QStringLiteral("user_profile"), id).is_null());
  EXPECT_EQ(localCount(QStringLiteral("user_profile"), id), 0);
}

TEST_F(OfficeViewModelTest, AnAccountIsDeletedButNotTheOwnOne) {
  const auto reception = fx.backend().createUser(office(), "empfang@praxis-a.test", "passwort-e-123", "receptionist");
  // The caller is an admin here, so this refusal is about the own account and not about missing
  // rights.
  await(viewModel().deleteUser(fx.admin().profileId));
  EXPECT_EQ(toasts->last(), (Shown{"error", "Du kannst deinen eigenen Benutzer nicht löschen."}));
  await(viewModel().deleteUser(reception.profileId));
  EXPECT_EQ(toasts->last(), (Shown{"info", "Benutzer wurde gelöscht und der Zugang entzogen."}));
  // The profile row is not the whole account. Signing in with the same credentials has to fail
  // too, otherwise the access would have outlived the user.
  EXPECT_THROW(fx.signIn(reception), backend::BackendError);
}

TEST_F(OfficeViewModelTest, InvitationsAreCheckedSentRefusedWithTheirTextAndKeepTheFieldsAfterARefusal) {
  struct Typed {
    const char* email;
    Shown expected;
  };
  // Three spaces count as an empty field, and "kein-at" lacks the @ sign. Both are turned down
  // with "denied", and the empty table afterwards shows that no invitation was stored.
  for (const Typed& t : {Typed{"   ", {"denied", "Bitte eine E-Mail eingeben."}},
                         Typed{"kein-at", {"denied", "Bitte eine gültige E-Mail-Adresse eingeben."}}}) {
    viewModel().inviteEmail().setText(QString::fromUtf8(t.email));
    await(viewModel().inviteUser());
    EXPECT_EQ(toasts->last(), t.expected);
  }
  EXPECT_TRUE(backendRows(QStringLiteral("office_invitation")).empty());

  // The spaces around the address are cut off, so the toast, the stored row and the mail carry the
  // same clean text.
  viewModel().inviteEmail().setText(QStringLiteral(" neu@example.test "));
  viewModel().inviteFirstName().setText(QStringLiteral("Mira"));
  await(viewModel().inviteUser());
  EXPECT_EQ(toasts->last(), (Shown{"info", "Einladung an neu@example.test gesendet."}));
  const QList<Json> rows = rowsWhere(QStringLiteral("office_invitation"), "email", Json("neu@example.test"));
  ASSERT_EQ(rows.size(), 1);
  EXPECT_EQ(rows[0]["role"], Json("receptionist"));  // no choice in the picker
  EXPECT_EQ(rows[0]["first_name"], Json("Mira"));
  EXPECT_EQ(rows[0]["last_name"], Json(""));
  // A sent invitation empties the fields for the next one, in contrast to the refusal further
  // down.
  EXPECT_TRUE(viewModel().inviteEmail().text().isEmpty());
  EXPECT_TRUE(viewModel().inviteFirstName().text().isEmpty());
  bool mailed = false;
  // The whole outbox is searched instead of reading a fixed position, so other mails in it do not
  // disturb the check.
  for (const auto& m : fx.outbox()) mailed = mailed || (m.kind == QLatin1String("invitation") && m.to == QLatin1String("neu@example.test"));
  EXPECT_TRUE(mailed);

  // (An address of another practice is invited like any other: the backend
  // does not tell who belongs to which practice.)
  struct Refused {
    const char* email;
    const char* text;
  };
  for (const Refused& r : {Refused{"admin@praxis-a.test", "Diese E-Mail gehört bereits zu einem Benutzer dieser Praxis."}}) {
    // The role is chosen before the refused attempt so that the check after the loop can tell
    // whether the choice survives it.
    viewModel().setInviteRole(UserRole::admin);
    viewModel().inviteEmail().setText(QString::fromUtf8(r.email));
    viewModel().inviteLastName().setText(QStringLiteral("Bleibt"));
    await(viewModel().inviteUser());
    EXPECT_EQ(toasts->last(), (Shown{"error", QString::fromUtf8(r.text)}));
    // After a refusal the typed values stay for correction, and `inviting` has to be false again
    // so that the form does not look busy for good.
    EXPECT_EQ(viewModel().inviteEmail().text(), QString::fromUtf8(r.email));
    EXPECT_EQ(viewModel().inviteLastName().text(), QStringLiteral("Bleibt"));
    EXPECT_FALSE(viewModel().state().inviting);
  }
  EXPECT_EQ(viewModel().state().inviteRole, UserRole::admin);
}

TEST_F(OfficeViewModelTest, AnInvitationIsDeletedLocallyOnlyAfterTheBackendDeletedIt) {
  const qint64 id = insertBackend(QStringLiteral("office_invitation"), Json{{"email", "neu@example.test"}});
  // The local row is written by hand under the backend's id, so the test need not wait for a sync
  // to bring it.
  OfficeInvitation local;
  local.id = id;
  local.officeId = office();
  local.email = QStringLiteral("neu@example.test");
  local.createdAt = DateTime::now();
  locator.get<db::OfficeInvitationDao>()->insertOrReplace(local);
  // A second invitation that exists only locally. The offset of 1000 keeps its id apart from the
  // row in the backend.
  OfficeInvitation gone = local;
  gone.id = id + 1000;
  locator.get<db::OfficeInvitationDao>()->insertOrReplace(gone);
  // Changes in the local database reach the state with a delay, so the test waits until both
  // invitations are listed.
  ASSERT_TRUE(runUntil([&] { return viewModel().state().invitations.size() == 2; }));

  await(viewModel().deleteInvitation(id + 1000));  // the backend has no such row
  EXPECT_EQ(toasts->last(), (Shown{"error", "Einladung konnte nicht gelöscht werden."}));
  // The local row must survive the failed deletion. Deleting locally first would make this count 0
  // and hide an invitation that the backend never confirmed as deleted.
  EXPECT_EQ(localCount(QStringLiteral("office_invitation"), id + 1000), 1);

  await(viewModel().deleteInvitation(id));
  EXPECT_EQ(toasts->last(), (Shown{"info", "Einladung wurde gelöscht."}));
  EXPECT_TRUE(backendRow(QStringLiteral("office_invitation"), id).is_null());
  EXPECT_EQ(localCount(QStringLiteral("office_invitation"), id), 0);
}

TEST_F(OfficeViewModelTest, ARightFlipsAtOnceIsStoredAndARefusedWriteRollsBack) {
  // The office is loaded after construction and the pointer is null until then, so the state may
  // not be dereferenced before this wait.
  ASSERT_TRUE(runUntil([&] { return viewModel().state().office != nullptr; }));
  await(viewModel().setRolePermission(UserRole::receptionist, OfficePermission::deleteRecords, false));
  const Json stored = backendRow(QStringLiteral("office"), office())["role_permissions"];
  // The document holds just the right that was changed, under its role. Rights left at their
  // default are not written out.
  EXPECT_EQ(stored, (Json{{"receptionist", {{"delete_records", false}}}}));
  // The backend already has the change, but the state follows later. Waiting here ensures that it
  // has arrived before the view model is rebuilt.
  ASSERT_TRUE(runUntil([&] { return access::hasRolePermissionOverrides(viewModel().state().office->rolePermissions); }));

  // A refused write: the state shows the change at once and then the old row again.
  vm.reset();
  bool sawOptimistic = false;
  // Takes the place of the write and looks at the state while the write is still open. Seeing the
  // new document at that moment proves that the change was shown before the answer. Returning
  // false then plays the refusal.
  hooks.updateOfficeFields = [&](qint64, Json fields) -> QCoro::Task<bool> {
    sawOptimistic = viewModel().state().office->rolePermissions.value_or(Json()) == fields["role_permissions"];
    co_return false;
  };
  ASSERT_TRUE(runUntil([&] { return viewModel().state().office != nullptr; }));
  // A copy, not a reference, so the optimistic change cannot alter it. It includes the
  // receptionist's stored right, which the rollback has to bring back as well.
  const auto before = viewModel().state().office->rolePermissions;
  await(viewModel().setRolePermission(UserRole::therapist, OfficePermission::financeStatistics, true));
  EXPECT_TRUE(sawOptimistic);
  EXPECT_TRUE(viewModel().state().office->rolePermissions == before);
  EXPECT_EQ(toasts->last(), (Shown{"error", "Recht konnte nicht gespeichert werden."}));
  // Resetting goes through the same hook, so it is refused too, with a text of its own.
  await(viewModel().resetRolePermissions());
  EXPECT_EQ(toasts->last(), (Shown{"error", "Rechte konnten nicht zurückgesetzt werden."}));

  vm.reset();
  // An empty hook lets the write go to the backend again, which the null in the stored row
  // confirms below.
  hooks.updateOfficeFields = nullptr;
  ASSERT_TRUE(runUntil([&] { return viewModel().state().office != nullptr; }));
  await(viewModel().resetRolePermissions());
  EXPECT_EQ(toasts->last(), (Shown{"info", "Rechte auf den Standard zurückgesetzt."}));
  // Back to the standard means null in the column, not an empty document.
  EXPECT_TRUE(backendRow(QStringLiteral("office"), office())["role_permissions"].is_null());
}

TEST_F(OfficeViewModelTest, AnUploadStoresThePictureUnderThePracticesFolderAndSetsTheAddress) {
  QImage image(64, 48, QImage::Format_RGB32);
  image.fill(QColor(200, 40, 90));
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  ASSERT_TRUE(await(viewModel().accounts().uploadProfileImage(fx.admin().profileId, png, QStringLiteral("png"))));
  const Json row = backendRow(QStringLiteral("user_profile"), fx.admin().profileId);
  ASSERT_TRUE(row["image_url"].is_string());
  const QString url = QString::fromStdString(row["image_url"].get<std::string>());
  // Kept without host and port: the embedded backend listens on another
  // port at the next start.
  EXPECT_TRUE(url.startsWith(QStringLiteral("/storage/v1/object/public/branding/%1/").arg(office()))) << url.toStdString();
  EXPECT_TRUE(url.endsWith(QStringLiteral(".png")));
  // Stored addresses are paths without a host, so the current base address has to be put in front
  // before fetching.
  const auto open = [this](const QString& stored) { return fx.openLink(fx.baseUrl() + stored); };
  const auto fetched = open(url);
  EXPECT_EQ(fetched.status, 200);
  // The file comes back byte for byte, so the picture was not encoded again on its way.
  EXPECT_EQ(fetched.body, png);

  // Not a picture: nothing is stored.
  EXPECT_FALSE(await(viewModel().accounts().uploadProfileImage(fx.admin().profileId, QByteArray("heic?"), QStringLiteral("heic"))));
  // The refused upload must leave the earlier address in place, not clear it.
  EXPECT_EQ(backendRow(QStringLiteral("user_profile"), fx.admin().profileId)["image_url"], row["image_url"]);
  // A replaced picture is deleted from the folder, and so is a removed one.
  ASSERT_TRUE(await(viewModel().accounts().uploadProfileImage(fx.admin().profileId, png, QStringLiteral("PNG"))));
  const QString second =
      QString::fromStdString(backendRow(QStringLiteral("user_profile"), fx.admin().profileId)["image_url"].get<std::string>());
  // The bytes are the same as before, yet the address has to differ. The extension given as "PNG"
  // still ends up in lower case.
  EXPECT_NE(second, url);
  EXPECT_TRUE(second.endsWith(QStringLiteral(".png")));
  // The old file is gone while the new one answers, so replacing a picture leaves no orphan in the
  // folder.
  EXPECT_EQ(open(url).status, 404);
  EXPECT_EQ(open(second).status, 200);
  // Passing no address clears the column and also deletes the file behind it.
  EXPECT_TRUE(await(viewModel().accounts().setProfileImageUrl(fx.admin().profileId, std::nullopt)));
  EXPECT_TRUE(backendRow(QStringLiteral("user_profile"), fx.admin().profileId)["image_url"].is_null());
  EXPECT_EQ(open(second).status, 404);
}

TEST_F(OfficeViewModelTest, OpeningTheDevicesListsThisDeviceAtOnceAndFollowsOtherDevices) {
  // Both services are registered before the first viewModel() call, so they are in the locator
  // when the view model and startDevices() need them.
  auto preferences = std::make_shared<shell::PreferenceStore>(dir.filePath(QStringLiteral("prefs.ini")));
  locator.registerSingleton<shell::PreferenceStore>(preferences);
  auto sessions = std::make_shared<access::DeviceSessionService>(locator);
  locator.registerSingleton<access::DeviceSessionService>(sessions);
  await(viewModel().startDevices());
  ASSERT_TRUE(runUntil([&] { return viewModel().state().devices.size() == 1; }));
  EXPECT_EQ(viewModel().state().devices[0].deviceKey, sessions->deviceKey());
  EXPECT_EQ(viewModel().thisDeviceKey(), sessions->deviceKey());

  // Written straight to the backend, as another machine would do it. The list has to pick it up
  // without a second startDevices(). The last contact in 2020 puts it behind this device, at index
  // 1.
  insertBackend(QStringLiteral("office_device"),
                Json{{"user_uuid", toStd(fx.admin().userId)}, {"device_key", "anderesgeraet"}, {"device_name", "Tablet"},
                     {"last_seen_at", "2020-01-01T00:00:00Z"}});
  ASSERT_TRUE(runUntil([&] { return viewModel().state().devices.size() == 2; }));
  EXPECT_EQ(viewModel().state().devices[1].deviceKey, QStringLiteral("anderesgeraet"));  // the older one last
  await(viewModel().requestDeviceSignOut(viewModel().state().devices[1]));
  EXPECT_EQ(toasts->last(), (Shown{"info", "„Tablet\" wird abgemeldet, sobald es online ist."}));
  // A sign-out is just a request until the device is online, so the entry stays in the list and
  // gains a time stamp. The size is checked first because index 1 exists only with two entries.
  ASSERT_TRUE(runUntil([&] { return viewModel().state().devices.size() == 2 && viewModel().state().devices[1].signOutRequestedAt; }));
  await(viewModel().removeDevice(viewModel().state().devices[1]));
  EXPECT_EQ(toasts->last(), (Shown{"info", "Gerät entfernt."}));
  ASSERT_TRUE(runUntil([&] { return viewModel().state().devices.size() == 1; }));
  // TearDown does not know this service, so the test that started it also stops it.
  sessions->stop();
}

TEST_F(OfficeViewModelTest, APracticeMeetingIsStoredWithoutATherapistAndASecondClickAddsNoSecond) {
  hooks.now = [] { return DateTime::local(2025, 12, 12, 9, 30); };  // a Friday
  // This local reference hides the fixture's pointer of the same name for the rest of the test.
  OfficeViewModel& vm = viewModel();
  // Both clicks start before the first write is answered.
  QCoro::Task<bool> first = vm.createMeeting(QStringLiteral("  Teamrunde  "), 1, {12, 0}, {13, 0});
  // A QCoro task starts when it is called, not when it is awaited. The first call is therefore
  // already under way here, and the second finds a write running and returns false.
  QCoro::Task<bool> second = vm.createMeeting(QStringLiteral("Teamrunde"), 1, {12, 0}, {13, 0});
  EXPECT_TRUE(await(std::move(first)));
  EXPECT_FALSE(await(std::move(second)));
  const Json rows = backendRows(QStringLiteral("therapist_meetings"));
  ASSERT_EQ(rows.size(), 1u);
  // A null therapist is what makes the meeting one of the whole practice.
  EXPECT_TRUE(rows[0].value("therapist_id", Json()).is_null());
  EXPECT_EQ(rows[0].at("title"), "Teamrunde");
  EXPECT_EQ(rows[0].at("start_time"), "12:00:00");
  // Weekdays count from Monday as 0, so 1 is Tuesday. From Friday, 12.12., the next Tuesday is
  // four days on, which gives 16.12.2025. The fixed clock keeps this date stable.
  EXPECT_EQ(toasts->last(), (Shown{"info", "Meeting erstellt — im Kalender ab Dienstag, 16.12.2025."}));
  ASSERT_TRUE(runUntil([&] { return vm.meetings().size() == 1; }));

  TherapistMeeting edited = vm.meetings().first();
  edited.endTime = {13, 30};
  EXPECT_TRUE(await(vm.updateMeeting(edited)));
  EXPECT_EQ(toasts->last(), (Shown{"info", "Meeting aktualisiert."}));
  EXPECT_EQ(backendRows(QStringLiteral("therapist_meetings"))[0].at("end_time"), "13:30:00");
  EXPECT_TRUE(await(vm.deleteMeeting(edited)));
  EXPECT_EQ(toasts->last(), (Shown{"info", "Meeting gelöscht."}));
  ASSERT_TRUE(runUntil([&] { return vm.meetings().isEmpty(); }));

  // Makes the backend refuse one POST, which hits the creation on the next line.
  refuseRequests(QStringLiteral("therapist_meetings"), QStringLiteral("POST"), 1);
  EXPECT_FALSE(await(vm.createMeeting(QString(), 0, {9, 0}, {10, 0})));
  EXPECT_EQ(toasts->last(), (Shown{"error", "Meeting konnte nicht erstellt werden."}));
  // The mark for a running write has to be cleared after a failure as well. Otherwise every later
  // attempt would be turned away like the second click above.
  EXPECT_FALSE(vm.meetingWriteRunning());
}

TEST_F(OfficeViewModelTest, ThePracticeImageAndTheInvoiceLogoAreStoredInThePracticesOfficeFolder) {
  const auto pngOf = [](const QImage& image) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
  };
  // Black text on a clear ground.
  QImage logo(120, 40, QImage::Format_ARGB32);
  logo.fill(Qt::transparent);
  // An opaque block of 100 by 16 pixels, a third of the 120 by 40 image. The rest stays
  // transparent, which needs a format with an alpha channel.
  for (int x = 10; x < 110; ++x)
    for (int y = 12; y < 28; ++y) logo.setPixelColor(x, y, QColor(20, 20, 20));
  QImage photo(80, 60, QImage::Format_RGB32);
  photo.fill(QColor(30, 160, 220));
  std::optional<ui::PickedImageFile> next;
  // The picker returns whatever `next` holds at the time of the call, so the test chooses the file
  // before each upload. An empty value plays a cancelled dialog.
  hooks.pickImage = [&next](QWidget*) { return next; };
  OfficeViewModel& vm = viewModel();
  ASSERT_TRUE(runUntil([&] { return vm.state().office != nullptr; }));

  next = ui::PickedImageFile{pngOf(logo), QStringLiteral("PNG")};
  await(vm.uploadInvoiceLogo());
  EXPECT_EQ(toasts->last(), (Shown{"info", "Logo hochgeladen."}));
  Json row = backendRow(QStringLiteral("office"), office());
  const QString logoUrl = QString::fromStdString(row.value("invoice_logo_url", std::string()));
  EXPECT_TRUE(logoUrl.startsWith(QStringLiteral("/storage/v1/object/public/branding/%1/office/invoice_logo_").arg(office())))
      << logoUrl.toStdString();
  EXPECT_TRUE(logoUrl.endsWith(QStringLiteral(".png")));
  // The dark text decides the flag although most of the image is transparent.
  EXPECT_EQ(row.value("invoice_logo_dark", Json()), true);
  EXPECT_EQ(fx.openLink(fx.baseUrl() + logoUrl).status, 200);

  next = ui::PickedImageFile{pngOf(photo), QStringLiteral("png")};
  await(vm.uploadPracticeImage());
  EXPECT_EQ(toasts->last(), (Shown{"info", "Bild hochgeladen."}));
  row = backendRow(QStringLiteral("office"), office());
  EXPECT_TRUE(QString::fromStdString(row.value("image_url", std::string()))
                  .startsWith(QStringLiteral("/storage/v1/object/public/branding/%1/office/").arg(office())));
  EXPECT_EQ(row.value("invoice_logo_dark", Json()), true);  // the logo's flag is the logo's alone

  // Nothing picked: nothing said. Bytes that are no picture: refused before anything is stored.
  const std::size_t shown = toasts->shown.size();
  next.reset();
  await(vm.uploadPracticeImage());
  EXPECT_EQ(toasts->shown.size(), shown);
  next = ui::PickedImageFile{QByteArray("not a picture"), QStringLiteral("jpg")};
  await(vm.uploadInvoiceLogo());
  EXPECT_EQ(toasts->last(), (Shown{"error", "Logo konnte nicht hochgeladen werden."}));
  // The failed upload keeps the address of the first logo, so invoices do not lose a working one.
  EXPECT_EQ(QString::fromStdString(backendRow(QStringLiteral("office"), office()).value("invoice_logo_url", std::string())),
            logoUrl);
}

}  // namespace
}  // namespace tolvane::practice
