// The users page drawn offscreen from a view model on the local backend:
// the users table, the rights matrix's boxes and reset button, and a
// picture of the page for a look.
#include "practice/UsersPage.h"
#include "practice/PinPrompts.h"
#include "practice/settings/SettingsTab.h"

#include "../../data/tests/RepositoryFixture.h"
#include "ui/tests/support/RecordingToasts.h"
#include "access/PermissionModel.h"
#include "capture/dialog/PhotoCaptureDialog.h"
#include "model/EnumInfo.h"
#include "shell/ProcessState.h"
#include "shell/page/AreaLinks.h"
#include "shell/routing/RoutePages.h"
#include "ui/fields/SelectField.h"
#include "ui/KitServices.h"
#include "ui/Launch.h"
#include "ui/buttons/Buttons.h"
#include "ui/components/ImageFilePicker.h"
#include "ui/feedback/ChoiceDialogs.h"
#include "ui/feedback/Dialog.h"
#include "ui/images/Avatars.h"
#include "ui/page/PageTabs.h"
#include "ui/page/SectionTabHeader.h"
#include "ui/page/TableView.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"
#include "core/tests/EventDrain.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QScopeGuard>
#include <QStackedWidget>

namespace tolvane::practice {
namespace {

using tolvane::testing::drainPostedEvents;

using tolvane::testing::await;
using tolvane::testing::runUntil;

// Finds a right by the label the user sees, which keeps the tests readable. A fatal assertion
// cannot be used in a function that returns a value, so an unknown label records a failure and the
// test runs on with a stand-by right.
OfficePermission permissionLabelled(const QString& label) {
  for (OfficePermission p : enumValues<OfficePermission>())
    if (access::permissionLabel(p) == label) return p;
  ADD_FAILURE() << "no right labelled " << label.toStdString();
  return OfficePermission::deleteRecords;
}

// Signs in to the local backend and holds the knobs the tests turn: the admin flag, the granted
// rights and the device stream. The hooks read these members when they are called, and the page is
// built only on the first call of page(). A test therefore sets its knobs first, or resets page_
// after changing them, to see a page that was built for the new role.
class UsersPageTest : public tolvane::testing::RepositoryTest {
 protected:
  void SetUp() override {
    signIn();
    wire();
    locator.registerSingleton<ui::ToastService>(std::make_shared<testing::RecordingToasts>());
    // A fatal failure here keeps the test body from running, so the tests may rely on a loaded
    // office.
    ASSERT_TRUE(await(offices().loadOffice()).has_value());
    hooks.isAdmin = [this] { return admin; };
    hooks.isDemoPractice = [] { return false; };
    hooks.deviceList = [this](qint64) { return devices.stream(); };
    // An administrator has all rights, so the list of rights matters only once admin is false.
    hooks.can = [this](OfficePermission p) { return admin || rights.contains(p); };
  }
  // Selects the practice page's tab of `key`.
  void openPracticeTab(const QString& key) {
    // Looks the tab up by key because its index shifts with role and rights. A key without a tab
    // leaves the selection as it was.
    for (int i = 0; i < page().tabs().size(); ++i)
      if (page().tabs()[i].key == key) page().tabController()->jumpTo(i);
    drainPostedEvents();
  }
  QStringList tabLabels() {
    QStringList out;
    for (const OfficePageTab& t : page().tabs()) out << t.label;
    return out;
  }
  // Builds the page on first use and shows it at a fixed size, so that layout has run before a
  // test looks at widgets. After page_.reset() the next call builds a new page, and pointers into
  // the old one are dead.
  OfficePage& page() {
    if (!page_) {
      page_ = std::make_unique<OfficePage>(locator, hooks);
      page_->resize(1280, 860);
      page_->show();
      QApplication::processEvents();
    }
    return *page_;
  }
  // Usable only for an administrator: for other users usersPage() is null and must not be
  // dereferenced.
  RolePermissionMatrix& matrix() { return *page().usersPage()->rights(); }
  // Finds the box by its object name, made of the role's stored name, a colon and the right's key.
  // The result is null if the matrix has no such box.
  ui::CheckboxRow* box(UserRole role, OfficePermission p) {
    return matrix().findChild<ui::CheckboxRow*>(QStringLiteral("%1:%2").arg(storedName(role), access::permissionKey(p)));
  }
  // Null means that no reset button exists at the moment, which the matrix test uses as its sign
  // that the defaults are in force.
  QWidget* resetButton() { return matrix().findChild<QWidget*>(QStringLiteral("Standard wiederherstellen")); }

  OfficeViewModel::Hooks hooks;
  // Replays the latest list to late listeners, so a test can add devices before the page exists.
  StreamController<QList<access::OfficeDevice>> devices{Replay::Latest};
  std::unique_ptr<OfficePage> page_;
  bool admin = true;
  QList<OfficePermission> rights;
};

// Reports an empty list and hands out no device, which drives the photo dialog into its no-camera
// state whatever hardware the test machine has.
class NoCameras : public capture::CameraFacility {
 public:
  QStringList listCameras() override { return {}; }
  std::unique_ptr<capture::CameraDevice> camera(const QString&) override { return nullptr; }
};

// Searches the descendants of the top-level windows. A closed dialog can still exist as a widget
// until it is deleted, so closed ones are skipped. With several open the first one found wins,
// hence the tests keep one open at a time.
ui::AppDialog* openDialog() {
  for (QWidget* w : QApplication::topLevelWidgets())
    for (auto* d : w->findChildren<ui::AppDialog*>())
      if (!d->isClosed()) return d;
  return nullptr;
}

ui::AppButton* buttonLabelled(QWidget& in, const QString& label) {
  for (auto* b : in.findChildren<ui::AppButton*>())
    if (b->params().label == label) return b;
  return nullptr;
}

// "Fotografieren" of a user's picture on a computer without a camera: the
// camera's dialog can be closed, and it leads on to the file pick as the
// therapist and appointment pages do.
TEST_F(UsersPageTest, APhotoWithoutACameraCanBeClosedOrTakenFromTheDevice) {
  OfficeViewModel model(locator, hooks);
  QWidget window;
  window.resize(1000, 800);
  window.show();
  int picks = 0;
  // Stands in for the system's file dialog, counts its calls and returns no file, as if the user
  // had cancelled.
  ui::setImageFilePickerForTesting([&picks](QWidget*) -> std::optional<ui::PickedImageFile> {
    ++picks;
    return std::nullopt;
  });
  // Also runs when an assertion leaves the test early. Without it the picker, which refers to the
  // local counter, would stay installed after that counter is gone.
  const auto guard = qScopeGuard([] { ui::setImageFilePickerForTesting({}); });
  UserProfile profile;
  profile.id = 1;
  profile.firstName = QStringLiteral("Mia");
  // Closing comes first, so the counter must still be 0 after the first round and be 1 after the
  // second.
  for (const bool pick : {false, true}) {
    ui::launch(changeProfileImage(model, &window, profile, std::make_shared<NoCameras>()), &window);
    drainPostedEvents();
    ui::AppDialog* sheetDialog = openDialog();
    ASSERT_TRUE(sheetDialog);
    auto* sheet = sheetDialog->findChild<ui::PhotoActionSheet*>();
    ASSERT_TRUE(sheet);
    // The sheet finds its button by label. If it is missing, the failure lists the labels that are
    // there.
    auto* take = qobject_cast<ui::AppButton*>(sheet->button(QStringLiteral("Fotografieren")));
    ASSERT_TRUE(take) << sheet->buttonLabels().join(QLatin1Char(',')).toStdString();
    take->click();
    drainPostedEvents();
    // The action sheet must have closed by now, since the search returns the first open dialog and
    // the camera's buttons are expected in it.
    ui::AppDialog* camera = openDialog();
    ASSERT_TRUE(camera);
    ui::AppButton* close = buttonLabelled(*camera, QStringLiteral("Schließen"));
    ASSERT_TRUE(close) << "the camera's dialog has no way out";
    auto* instead = camera->findChild<ui::AppButton*>(QStringLiteral("capture_camera_pick_instead"));
    ASSERT_TRUE(instead) << "only the no-camera text, no way on";
    (pick ? instead : close)->click();
    drainPostedEvents();
    // Both ways must end without an open dialog, also after a cancelled file pick.
    EXPECT_FALSE(openDialog()) << pick;
    EXPECT_EQ(picks, pick ? 1 : 0);
  }
}

// A revealed PIN is read out across the desk: in the large display style,
// bold and spaced, with "Verstanden" centred under it, which closes the
// dialog.
TEST_F(UsersPageTest, ARevealedPinStandsLargeWithItsButtonCentredBelowIt) {
  QWidget window;
  window.resize(1000, 800);
  window.show();
  bool closed = false;
  // The coroutine takes its pointers as parameters because parameters are copied into its frame.
  // Captures would live in the temporary lambda object, which is gone before the dialog is closed.
  ui::launch(
      [](QWidget* context, bool* done) -> QCoro::Task<void> {
        QCoro::Task<void> showing = showPinDialog(context, QStringLiteral("Mit diesem PIN entsperrt Lena Kurz das Gerät."),
                                                  QStringLiteral("4826"), QStringLiteral("PIN von Lena Kurz"));
        // The flag is set only after the dialog's task has finished, so it shows that the awaiting
        // caller continues, not merely that the window vanished.
        co_await std::move(showing);
        *done = true;
      }(&window, &closed),
      &window);
  drainPostedEvents();
  ui::AppDialog* dialog = openDialog();
  ASSERT_TRUE(dialog);
  auto* pin = dialog->findChild<QLabel*>(QStringLiteral("revealedPin"));
  ASSERT_TRUE(pin);
  EXPECT_EQ(pin->text(), QStringLiteral("4826"));
  EXPECT_EQ(pin->font().pixelSize(), ui::currentAppTheme().text.displayLarge.font().pixelSize());
  EXPECT_EQ(pin->font().weight(), QFont::Bold);
  EXPECT_EQ(pin->font().letterSpacing(), 10);
  QList<ui::AppButton*> buttons;
  // Hidden buttons inside the dialog are left out, so the count covers what the user can press.
  for (ui::AppButton* b : dialog->findChildren<ui::AppButton*>())
    if (b->isVisibleTo(dialog)) buttons << b;
  ASSERT_EQ(buttons.size(), 1);
  ui::AppButton* understood = buttons.front();
  EXPECT_EQ(understood->params().label, QStringLiteral("Verstanden"));
  // Both rectangles are mapped into the dialog's coordinates, since positions relative to
  // different parents could not be compared.
  const QRect pinBox(pin->mapTo(dialog, QPoint(0, 0)), pin->size());
  const QRect buttonBox(understood->mapTo(dialog, QPoint(0, 0)), understood->size());
  EXPECT_GT(buttonBox.top(), pinBox.bottom());
  // One pixel of tolerance covers the rounding of whole-number centres: a box 100 wide starting at
  // 0 has its centre at 49, one 101 wide has it at 50.
  EXPECT_LE(std::abs(buttonBox.center().x() - pinBox.center().x()), 1)
      << "button at " << buttonBox.center().x() << ", PIN at " << pinBox.center().x();
  understood->click();
  drainPostedEvents();
  EXPECT_TRUE(closed);
  EXPECT_FALSE(openDialog());
}

TEST_F(UsersPageTest, TheMatrixShowsTheDefaultsAndAnInheritedUntickWithTheResetButton) {
  ASSERT_TRUE(runUntil([&] { return page().model().state().office != nullptr; }));
  drainPostedEvents();
  // Checked once before the loop below, which dereferences the boxes directly.
  ASSERT_NE(box(UserRole::receptionist, OfficePermission::deleteRecords), nullptr);
  // For the reception the exceptions are the rights that are off, for therapists those that are
  // on. A newly added right is thus expected to be ticked for the reception and unticked for
  // therapists unless it is listed here.
  const QStringList receptionOff = {QStringLiteral("Therapeuten erstellen"), QStringLiteral("Finanz-Statistik"),
                                    QStringLiteral("Einstellungen ändern")};
  const QStringList therapistOn = {QStringLiteral("Terminzeiten ändern"), QStringLiteral("Terminzeiten auf Tablet und Handy ändern"),
                                   QStringLiteral("Profilbild von Therapeuten ändern")};
  for (OfficePermission p : enumValues<OfficePermission>()) {
    const QString label = access::permissionLabel(p);
    EXPECT_EQ(box(UserRole::receptionist, p)->value(), !receptionOff.contains(label)) << label.toStdString();
    EXPECT_EQ(box(UserRole::therapist, p)->value(), therapistOn.contains(label)) << label.toStdString();
  }
  // While the matrix holds nothing but defaults there is nothing to restore, so the button does
  // not exist.
  EXPECT_EQ(resetButton(), nullptr);

  // Only the right to delete patients is unticked. The right to delete prescriptions must follow
  // by itself, since it inherits from it.
  box(UserRole::receptionist, permissionLabelled(QStringLiteral("Patienten löschen")))->tap();
  // The box is looked up again on each try because a rebuild of the matrix may replace the
  // widgets, and a pointer kept from before could dangle.
  ASSERT_TRUE(runUntil([&] {
    auto* b = box(UserRole::receptionist, permissionLabelled(QStringLiteral("Rezepte löschen")));
    return b && !b->value() && resetButton() != nullptr;
  }));
  // Waited for separately, as the ticks on screen do not prove that the change has reached the
  // stored office row.
  ASSERT_TRUE(runUntil([&] { return backendRow(QStringLiteral("office"), office())["role_permissions"].is_object(); }));
}

TEST_F(UsersPageTest, AnUnchangedPracticeReadAgainRebuildsNoTab) {
  ASSERT_TRUE(runUntil([&] { return page().model().state().office != nullptr; }));
  drainPostedEvents();
  // The widget addresses serve as identity: a rebuilt tab would hold a new table, while an
  // unchanged one still returns the same pointer after the second load.
  const QWidget* rights = matrix().findChild<QWidget*>(QStringLiteral("rightsTable"));
  const QWidget* users = page().usersPage()->usersSection()->findChild<QWidget*>(QStringLiteral("usersTable"));
  ASSERT_NE(rights, nullptr);
  ASSERT_TRUE(await(offices().loadOffice()).has_value());  // the same row once more
  drainPostedEvents();
  EXPECT_EQ(matrix().findChild<QWidget*>(QStringLiteral("rightsTable")), rights);
  EXPECT_EQ(page().usersPage()->usersSection()->findChild<QWidget*>(QStringLiteral("usersTable")), users);
}

TEST_F(UsersPageTest, TheTabsFollowTheRoleAndTheRights) {
  EXPECT_EQ(tabLabels(), (QStringList{"Stammdaten", "Benutzer und Geräte", "Dokumente & Bögen", "Leistungen", "Einstellungen"}));
  // The tabs are checked on a newly built page, so the old one has to go before the role changes.
  page_.reset();
  admin = false;
  EXPECT_EQ(page().usersPage(), nullptr);
  EXPECT_EQ(page().settingsTabs(), nullptr);
  EXPECT_EQ(tabLabels(), (QStringList{"Stammdaten", "Dokumente & Bögen", "Leistungen"}));
  page_.reset();
  // This single right brings back the settings tabs and the history tab for somebody who is not an
  // administrator. The object name checked below carries two flags, here false and true.
  rights = {OfficePermission::viewHistory};
  EXPECT_EQ(tabLabels().last(), QStringLiteral("Historie"));
  ASSERT_NE(page().settingsTabs(), nullptr);
  EXPECT_EQ(page().settingsTabs()->objectName(), QStringLiteral("settings-tabs-false-true"));
  EXPECT_EQ(page().settingsTabs()->content(), nullptr);
}

TEST_F(UsersPageTest, TheUsersTableListsAccountsLocalUsersAndTherapistsAndThePageIsDrawn) {
  const auto reception = fx.backend().createUser(office(), "anna.schulz@praxis-a.test", "passwort-e-123", "receptionist");
  (void)reception;
  // Bert exists only as a therapist and has no account, which gives the table its third kind of
  // row next to the signed-in administrator and the reception account.
  insertBackend(QStringLiteral("therapist"), Json{{"first_name", "Bert"}, {"last_name", "Bach"}, {"color", 3}});
  ASSERT_TRUE(await(offices().loadOffice()).has_value());
  // The practice's rows as the synchronisation would mirror them.
  for (const Json& r : backendRows(QStringLiteral("user_profile")))
    if (r["office_id"] == Json(office())) locator.get<db::UserProfileDao>()->insertOrReplace(UserProfile::fromJson(r));
  // The page reads the local mirror, so backend rows alone would not show up in it. Nothing
  // synchronises in this test, hence the copying by hand.
  for (const Json& r : backendRows(QStringLiteral("therapist"))) locator.get<db::TherapistDao>()->insertOrReplace(Therapist::fromJson(r));
  access::OfficeDevice laptop;
  laptop.id = QStringLiteral("9");
  // Ties the device to the signed-in administrator's account.
  laptop.userUuid = fx.admin().userId;
  laptop.deviceKey = QStringLiteral("laptop");
  laptop.deviceName = QStringLiteral("Laptop");
  laptop.platform = QStringLiteral("Linux");
  laptop.appVersion = QStringLiteral("1.0.0");
  laptop.lastSeenAt = DateTime::now();
  laptop.holdsPracticeKey = true;
  devices.add({laptop});

  // Three rows are expected: the administrator, Anna and Bert. The table fills asynchronously, so
  // the count is polled.
  ASSERT_TRUE(runUntil([&] { return page().usersPage()->usersSection()->rows().size() == 3; }));
  openPracticeTab(UsersPage::kSectionKey);
  UsersSection& users = *page().usersPage()->usersSection();
  QStringList names;
  for (const auto& r : users.rows()) names << r.name();
  EXPECT_EQ(names.last(), QStringLiteral("Bert Bach"));
  // The own row's delete button is disabled and says why.
  QWidget* ownDelete = users.findChild<QWidget*>(QStringLiteral("Du kannst deinen eigenen Benutzer nicht löschen."));
  ASSERT_NE(ownDelete, nullptr);
  EXPECT_FALSE(ownDelete->isEnabled());
  EXPECT_EQ(ownDelete->toolTip(), QStringLiteral("Du kannst deinen eigenen Benutzer nicht löschen."));
  // The own row has no role picker; the other account has one.
  const auto shownPickers = [&users] {
    // Visibility is judged relative to the section, so the count does not depend on whether the
    // window itself is on screen. Hidden pickers are not counted.
    int n = 0;
    for (auto* f : users.findChildren<ui::SelectFieldBase*>(QStringLiteral("Rolle"))) n += f->isVisibleTo(&users) ? 1 : 0;
    return n;
  };
  // Counts the widgets marked with the roleUnderName property that are shown, which tells the
  // narrow layout from the wide one.
  const auto rolesUnderNames = [&users] {
    int n = 0;
    for (auto* w : users.findChildren<QWidget*>())
      if (w->property("roleUnderName").toBool() && w->isVisibleTo(&users)) ++n;
    return n;
  };
  EXPECT_EQ(shownPickers(), 1);
  EXPECT_EQ(rolesUnderNames(), 0);
  // On a narrow window the role column gives way and the role stands under each name.
  page().resize(520, 860);
  drainPostedEvents();
  EXPECT_EQ(rolesUnderNames(), 3);
  // The picker must survive the change of layout: in the narrow form the other account's role can
  // still be edited, and its own picker is not shown twice.
  EXPECT_EQ(shownPickers(), 1);
  page().resize(1280, 860);
  // Widening again must undo the narrow form completely, so no role may be left standing under a
  // name.
  drainPostedEvents();
  EXPECT_EQ(rolesUnderNames(), 0);
  auto* own = users.findChild<ui::UserAvatar*>(QStringLiteral("user:admin@praxis-a.test"));
  EXPECT_NE(own, nullptr);

  // Sorted by role, the administrator comes first, then the reception and then the therapist,
  // regardless of the names.
  users.sortBy(UsersSortColumn::role, true);
  names.clear();
  for (const auto& r : users.rows()) names << r.name();
  EXPECT_EQ(names, (QStringList{QStringLiteral("admin@praxis-a.test"), QStringLiteral("anna.schulz@praxis-a.test"),
                                QStringLiteral("Bert Bach")}));
  openPracticeTab(UsersPage::kSectionKey);
  // The pictures go to the temporary directory for a person to look at. They are not compared with
  // anything, so a changed look does not fail the test.
  const QString shots = QDir::temp().filePath(QStringLiteral("tolvane-practice"));
  QDir().mkpath(shots);
  page().grab().save(shots + QStringLiteral("/users.png"));
  // The inner tabs are opened by index: 0 users, 1 invitations, 2 devices, 3 rights. Events are
  // drained before each picture so that the new tab has been laid out.
  page().usersPage()->openTab(2);
  drainPostedEvents();
  page().grab().save(shots + QStringLiteral("/devices.png"));
  page().usersPage()->openTab(3);
  drainPostedEvents();
  page().grab().save(shots + QStringLiteral("/rights.png"));
  page().usersPage()->openTab(1);
  drainPostedEvents();
  page().grab().save(shots + QStringLiteral("/invitations.png"));
}

// The devices table gives up its account column below 700 and its
// last-seen column below 900; name, status and the actions always stand.
TEST_F(UsersPageTest, TheDevicesTableDropsTheAccountAndLastSeenColumnsWhenNarrow) {
  access::OfficeDevice laptop;
  laptop.id = QStringLiteral("9");
  laptop.userUuid = fx.admin().userId;
  laptop.deviceKey = QStringLiteral("laptop");
  laptop.deviceName = QStringLiteral("Laptop");
  laptop.lastSeenAt = DateTime::now();
  devices.add({laptop});
  openPracticeTab(UsersPage::kSectionKey);
  page().usersPage()->openTab(2);
  drainPostedEvents();
  ui::TableView* table = nullptr;
  // The condition assigns the pointer as it polls, so table is set once the wait succeeds.
  ASSERT_TRUE(runUntil([&] { return (table = page().usersPage()->devices()->findChild<ui::TableView*>()) != nullptr; }));
  // Each limit is tested on both sides: 699 hides the account and 700 shows it, 899 hides the
  // last-seen column and 900 shows it.
  const struct {
    int width;
    QStringList headers;
  } cases[] = {{699, {"Gerät", "Status"}},
               {700, {"Gerät", "Konto", "Status"}},
               {899, {"Gerät", "Konto", "Status"}},
               {900, {"Gerät", "Konto", "Zuletzt aktiv", "Status"}}};
  for (const auto& c : cases) {
    // The table itself is resized, not the window, so the widths are those the columns react to,
    // without margins or navigation.
    table->resize(c.width, table->height());
    QStringList shown;
    // A visible column whose header has no text is skipped, so the expected lists name only the
    // titled columns.
    for (int column : table->visibleColumns()) {
      auto* label = qobject_cast<ui::ThemedText*>(table->headerCell(column));
      const QString text = label ? label->text() : QString();
      if (!text.isEmpty()) shown << text;
    }
    EXPECT_EQ(shown, c.headers) << c.width;
  }
}

// Links into the practice area (from links and the help assistant) reach
// the page through the process-wide pending link, which the application
// also registers as the kit's tab request source.
class RequestedTabTest : public UsersPageTest {
 protected:
  // The base runs first because it sets the hooks, and the device hook is then replaced by one
  // that counts how often the list is opened.
  void SetUp() override {
    UsersPageTest::SetUp();
    // Without animations a tab change is complete once the posted events are drained.
    ui::setReduceMotionOverride(true);
    ui::installedKitServices().tabRequests = tabRequests;
    hooks.deviceList = [this](qint64) {
      ++deviceListsOpened;
      return devices.stream();
    };
  }
  // The page goes first so that it cannot react to the link being cleared. The link lives as long
  // as the process and would otherwise be picked up by the next test's page.
  void TearDown() override {
    page_.reset();
    shell::pendingAreaLink().clearPendingAreaLink();
    ui::setReduceMotionOverride(std::nullopt);
  }
  // The process-wide link, not owned here (a deleter that does nothing).
  std::shared_ptr<ui::TabRequestSource> tabRequests{&shell::pendingAreaLink(), [](ui::TabRequestSource*) {}};
  ui::KitServicesScope kit{{}};
  int usersTab() { return page().usersPage()->tabs()->controller()->index(); }
  int deviceListsOpened = 0;
};

TEST_F(RequestedTabTest, ALinkSetBeforeThePageOpensSelectsItsTabsOnceLaidOutAndIsConsumed) {
  // practiceTab is the index in the outer tabs and usersTab the one inside the users page.
  // consumed tells whether the link must be gone afterwards.
  struct Case {
    const char* link;
    int practiceTab;
    int usersTab;
    bool consumed;
  };
  // The tabs of an administrator: Stammdaten, Benutzer und Geräte, Dokumente & Bögen, Leistungen, Einstellungen.
  const Case cases[] = {
      {"praxis:geraete", 1, 2, true},  // moved under "benutzer"
      {"benutzer:rechte", 1, 3, true},
      {"praxis:benutzer", 1, 0, true},
      {"benutzer", 1, 0, true},  // the older single key
      {"praxis:einstellungen", 4, 0, true},
      {"praxis:garten", 0, 0, false},
      {"benutzer:garten", 1, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.link);
    // The old page is removed before the link is set, so that only the page built below can take
    // it.
    page_.reset();
    deviceListsOpened = 0;
    const auto link = shell::pendingAreaLink().setPendingAreaLink(QString::fromUtf8(c.link));
    ASSERT_TRUE(link.has_value());
    ASSERT_NE(page().tabController(), nullptr);
    drainPostedEvents();
    EXPECT_EQ(page().tabController()->index(), c.practiceTab);
    EXPECT_EQ(usersTab(), c.usersTab);
    // A link is consumed only if it was resolved completely. "benutzer:garten" still opens the
    // outer users tab, but its second part fits no inner tab, so the link stays pending.
    EXPECT_EQ(shell::pendingAreaLink().link().has_value(), !c.consumed);
    // The devices tab starts its list when a link opens it, too.
    EXPECT_EQ(deviceListsOpened, c.usersTab == 2 ? 1 : 0);
    // Links that were not consumed would otherwise still be pending in the next round.
    shell::pendingAreaLink().clearPendingAreaLink();
  }
}

TEST_F(RequestedTabTest, ALinkWhileThePageIsOpenMovesToItsTabAndLaterLinksStillCount) {
  drainPostedEvents();
  ASSERT_EQ(usersTab(), 0);
  shell::pendingAreaLink().setPendingAreaLink(QStringLiteral("praxis:einladungen"));
  EXPECT_EQ(usersTab(), 0);  // not before the layout pass
  drainPostedEvents();
  EXPECT_EQ(usersTab(), 1);
  EXPECT_FALSE(shell::pendingAreaLink().link());
  // A second link on the same open page shows that taking the first one did not end the listening.
  shell::pendingAreaLink().setPendingAreaLink(QStringLiteral("praxis:geraete"));
  drainPostedEvents();
  EXPECT_EQ(usersTab(), 2);
  // The devices tab was opened once, so its list must have been requested exactly once.
  EXPECT_EQ(deviceListsOpened, 1);
  EXPECT_FALSE(shell::pendingAreaLink().link());
  // The page of somebody who is not an administrator has no users tab and leaves the link.
  page_.reset();
  admin = false;
  shell::pendingAreaLink().setPendingAreaLink(QStringLiteral("praxis:benutzer"));
  ASSERT_NE(page().tabController(), nullptr);
  drainPostedEvents();
  EXPECT_EQ(page().tabController()->index(), 0);
  // The link stays pending because this page has no tab for it, and dropping it would lose the
  // request.
  EXPECT_TRUE(shell::pendingAreaLink().link());
}

}  // namespace
}  // namespace tolvane::practice
