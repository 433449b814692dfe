// The main scaffold's wiring: which navigation a window gets, "Mehr" and
// its sheet, the router key, the lock button, the quick actions with the
// leave check, and the help opening. The decisions themselves are tested
// in scaffold_navigation_test.cpp.

#include "core/ServiceLocator.h"
#include "data/client/AuthClient.h"
#include "data/client/SessionStore.h"
#include "shell/ProcessState.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RoutePages.h"
#include "shell/routing/RouteTable.h"
#include "shell/scaffold/MainScaffold.h"
#include "data/sync/SyncManager.h"
#include "shell/scaffold/QuickActions.h"
#include "shell/scaffold/RecordNavigation.h"
#include "shell/scaffold/ScaffoldGuide.h"
#include "data/readmodels/PatientReadModels.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "shell/scaffold/ScaffoldServices.h"
#include "ui/ActiveViewTracker.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/Toast.h"
#include "ui/guide/FeatureHint.h"
#include "ui/theme/Motion.h"

#include "ShellTestSupport.h"
#include "SignedInSession.h"

#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>

#include <gtest/gtest.h>

#include <QScopeGuard>

namespace tolvane::shell {
namespace {

// Keeps the texts instead of showing them, so a test can tell what the user would have been told.
// A denied permission is filed under errors, and the action callbacks of an info toast are dropped
// and never run.
class RecordingToasts : public ui::ToastService {
 public:
  void showInfo(QPointer<QWidget>, const QString& text, std::optional<QColor>) override { infos << text; }
  void showWarning(QPointer<QWidget>, const QString& text) override { warnings << text; }
  void showError(QPointer<QWidget>, const QString& text, std::exception_ptr) override { errors << text; }
  void showPermissionDenied(QPointer<QWidget>, const QString& text) override { errors << text; }
  void showInfoWithAction(QPointer<QWidget>, const QString& text, const QString&, std::function<void()>,
                          std::optional<QString>, std::function<void()>) override {
    infos << text;
  }
  QStringList infos, warnings, errors;
};

// Stands in for the access area. Writing a field directly tells nobody; the scaffold hears of it
// through changed(), which setRole emits. That is why tests set needsPin or pending first and call
// setRole afterwards.
class FakeAccess : public ScaffoldAccessSource {
 public:
  UserRole role() const override { return role_; }
  std::optional<RolePermissions> permissions() const override { return permissions_; }
  bool needsPinSetup() const override { return needsPin; }
  bool isLocked() const override { return locked; }
  bool personPending() const override { return pending; }
  QString pinPromptText() const override { return QStringLiteral("Bitte einen PIN vergeben."); }
  // The rule behind the lock key is the access area's; here only its call.
  void lockNow(QWidget* context) override {
    ++locks;
    // Kept as QPointer, so a context widget destroyed after the call reads as null instead of
    // leaving a dangling address.
    lockContexts << context;
  }
  void setRole(UserRole role, std::optional<RolePermissions> permissions = std::nullopt) {
    role_ = role;
    permissions_ = std::move(permissions);
    // Emitted even when role and permissions are the same as before, which tests use to announce a
    // change of one of the plain fields.
    Q_EMIT changed();
  }
  UserRole role_ = UserRole::receptionist;
  std::optional<RolePermissions> permissions_;
  bool needsPin = false;
  bool locked = false;
  bool pending = false;
  int locks = 0;
  QList<QPointer<QWidget>> lockContexts;
};

// A signed-in session of an office (the guards let MainScaffold open).
std::unique_ptr<AuthClient> signedInClient() { return testing::signedInClient(7); }

// Keeps the coroutine together with the flag that tells whether it has finished, so a test can
// hold on to both while it drives the event loop.
template <class T>
struct Running {
  bool done = false;
  QCoro::Task<void> runner;
};

// Runs the task in the background; `done` once it has finished.
std::shared_ptr<Running<void>> startRunning(QCoro::Task<void> task) {
  auto running = std::make_shared<Running<void>>();
  // The task and the shared state are passed as parameters and not captured. Parameters are moved
  // into the coroutine's own frame, while captures live in the lambda object, which is gone as
  // soon as startRunning returns.
  auto body = [](QCoro::Task<void> t, std::shared_ptr<Running<void>> r) -> QCoro::Task<void> {
    co_await std::move(t);
    r->done = true;
  };
  // A QCoro task starts right away and runs to its first real wait, so `done` can already be true
  // when startRunning returns.
  running->runner = body(std::move(task), running);
  return running;
}

// Puts a real navigator with a real scaffold on top of fake access and toasts, signed in as a
// receptionist in a landscape window. Much of what it sets up is process-wide state, which the
// destructor has to take back, or one test would leak into the next.
class ScaffoldTest : public ::testing::Test {
 protected:
  ScaffoldTest() {
    // Reduced motion makes a page switch finish at once, so positions can be read without waiting.
    // The slide test turns it off for itself.
    ui::setReduceMotionOverride(true);
    ServiceLocator::instance().registerSingleton<ui::ToastService>(toasts);
    setScaffoldAccessSource(&access);
    navigator = std::make_unique<Navigator>(table, [] { return std::vector<std::shared_ptr<NavigatorObserver>>{}; });
    // Has to come before the first route is opened. The quick actions, such as openPatients(), are
    // handed no navigator and need the process-wide router.
    appRouter().initialise(navigator.get());
    resize(1280, 720);
    navigator->show();
    navigator->replaceAll(MainScaffold());
    // Lets queued work run, so the test body starts with a scaffold that has been laid out.
    testing::drainEvents();
  }
  ~ScaffoldTest() override {
    // Open dialogs are closed first, so that an action still waiting for an answer gets one while
    // the navigator is there.
    for (auto* d : navigator->window()->findChildren<ui::AppDialog*>()) d->closeWith(std::nullopt);
    // The router must let go of the navigator before the next line destroys it.
    appRouter().release(navigator.get());
    navigator.reset();
    testing::drainEvents();
    // The access source is a member and dies after this body, so the global pointer to it has to
    // be cleared here.
    setScaffoldAccessSource(nullptr);
    setHelpAssistantOpener({});
    // A check is cleared by its token. One left over from a test would make a later test's quick
    // action stop and ask.
    if (const auto& check = unsavedChangesGuard().current()) unsavedChangesGuard().clear(check->token);
    mainNavBadges().emit({});
    ServiceLocator::instance().reset();
    ui::setReduceMotionOverride(std::nullopt);
  }
  void resize(int w, int h) {
    navigator->resize(w, h);
    testing::drainEvents();
  }
  // Looks at the top page first and then below it, so the scaffold is also found while another
  // page covers it. The result is null if there is none.
  MainScaffoldPage* scaffold() const {
    if (auto* page = qobject_cast<MainScaffoldPage*>(navigator->topPage())) return page;
    return navigator->findChild<MainScaffoldPage*>();
  }
  static QStringList labels(const QList<NavDestination*>& destinations) {
    QStringList out;
    for (auto* d : destinations) out << d->label();
    return out;
  }
  static void click(QWidget* w, QPoint at = {}) {
    // A null point stands for the centre. As QPoint(0, 0) counts as null too, the very top left
    // corner cannot be clicked this way.
    if (at.isNull()) at = w->rect().center();
    QMouseEvent press(QEvent::MouseButtonPress, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &press);
    // On a release, the button just let go is no longer among the pressed buttons, hence NoButton
    // here.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(at), w->mapToGlobal(QPointF(at)), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &release);
    testing::drainEvents();
  }
  // A closed dialog can stay among the window's children until it is deleted, so closed ones are
  // skipped. Null means that no dialog is waiting.
  ui::AppDialog* openDialog() const {
    for (auto* d : navigator->window()->findChildren<ui::AppDialog*>())
      if (!d->isClosed()) return d;
    return nullptr;
  }

  // The order of the members matters: the table reads auth, and the navigator works with the
  // table. Declared last, the navigator would also be the first of them to go.
  std::shared_ptr<RecordingToasts> toasts = std::make_shared<RecordingToasts>();
  FakeAccess access;
  std::unique_ptr<AuthClient> auth = signedInClient();
  RouteTable table{[this]() -> const AuthClient* { return auth.get(); }};
  std::unique_ptr<Navigator> navigator;
};

// At text scale 1 and without insets, 720 of height leaves 720 − 197 = 523 for rows of 90, which
// makes five. At 1000 it is 803, enough for eight.
TEST_F(ScaffoldTest, AWideWindowGetsTheSideMenuWithMehrWhenRowsDoNotFit) {
  auto* s = scaffold();
  ASSERT_TRUE(s);
  EXPECT_TRUE(s->sideMenu()->isVisible());
  EXPECT_FALSE(s->bottomBar()->isVisible());
  // The count covers the entries the role may see, not those in the rail, so it stays 8 although
  // four of them are behind "Mehr".
  EXPECT_EQ(s->visibleItems().size(), 8);
  // 720 high: five rows fit, so four entries and "Mehr".
  EXPECT_EQ(labels(s->sideMenu()->destinations()),
            (QStringList{"Termine", "Patienten", "Therapeuten", "Abrechnung", "Mehr"}));
  EXPECT_EQ(s->sideMenu()->dock()->size(), QSize(56, 56));
  // Tall enough for all eight rows: no "Mehr".
  resize(1400, 1000);
  EXPECT_EQ(s->sideMenu()->destinations().size(), 8);
}

// The scaffold lays its navigation out at every render and resize: the side
// menu keeps its rows while they would show the same, and makes them anew
// when an entry's badge, the active entry or the rows that fit change.
TEST_F(ScaffoldTest, TheSideMenuKeepsItsRowsUntilWhatTheyShowChanges) {
  auto* s = scaffold();
  ASSERT_TRUE(s);
  // The fixture does not reset this signal, so the guard does, also when an ASSERT leaves the test
  // early.
  auto reset = qScopeGuard([] { liveChangesLate().emit(false); });
  struct Step {
    const char* what;
    std::function<void()> act;
    bool kept;
    int rows;
    int selected;
  };
  MainNavBadges badges;
  badges.insert(MainNavItemType::patients, ui::NavBadge{ui::MainNavBadgeTone::error, 3, std::nullopt});
  // The steps run one after another on the same scaffold and build on each other: entry 1, chosen
  // in the fifth step, is still selected in the sixth. A height of 730 leaves 533 for rows of 90,
  // still five, so that resize must not make new ones.
  const Step steps[] = {
      {"another render", [] { liveChangesLate().emit(true); }, true, 5, 0},
      {"a resize that fits the same rows", [this] { resize(1300, 730); }, true, 5, 0},
      {"a badge", [&badges] { mainNavBadges().emit(badges); }, false, 5, 0},
      {"the same badge again", [&badges] { mainNavBadges().emit(badges); }, true, 5, 0},
      {"another entry chosen", [s] { s->chooseNavSlot(1); }, false, 5, 1},
      {"more rows fit", [this] { resize(1400, 1000); }, false, 8, 1},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    const QList<NavDestination*> before = s->sideMenu()->destinations();
    step.act();
    testing::drainEvents();
    const QList<NavDestination*> after = s->sideMenu()->destinations();
    // The lists hold pointers, so equality means the very same widgets and not just the same
    // labels. Rows made anew for nothing would lose hover, focus or a press in progress.
    EXPECT_EQ(after == before, step.kept);
    ASSERT_EQ(after.size(), step.rows);
    // Besides the chosen row this also checks that no other row is selected.
    for (int i = 0; i < after.size(); ++i) EXPECT_EQ(after[i]->isSelected(), i == step.selected) << i;
  }
}

// Online, but the realtime channels wait several seconds to join again:
// a quiet line says that other devices' changes come late, and goes once
// they are joined; offline, the offline bar says more.
TEST_F(ScaffoldTest, LateLiveChangesAreSaidInAQuietLineWhileOnline) {
  auto* s = scaffold();
  ASSERT_TRUE(s);
  auto reset = qScopeGuard([] { liveChangesLate().emit(false); });
  EXPECT_FALSE(s->liveChangesLateNotice()->isVisible());
  liveChangesLate().emit(true);
  testing::drainEvents();
  EXPECT_TRUE(s->liveChangesLateNotice()->isVisible());
  // Pictures are written just on request, into a folder next to the test binary; a normal run
  // leaves no files behind.
  if (qEnvironmentVariable("TOLVANE_SAVE_TEST_IMAGES") == QStringLiteral("1")) {
    const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/test-images");
    QDir().mkpath(dir);
    s->grab().save(dir + QStringLiteral("/scaffold_live_changes_late.png"));
  }
  EXPECT_EQ(s->liveChangesLateNotice()->text(),
            QStringLiteral("Änderungen anderer Geräte kommen gerade verzögert an — die Verbindung zum Server wird neu "
                           "aufgebaut."));
  liveChangesLate().emit(false);
  testing::drainEvents();
  EXPECT_FALSE(s->liveChangesLateNotice()->isVisible());
}

TEST_F(ScaffoldTest, ATallWindowGetsTheBottomBarAndMehrOpensTheSheetWithoutSwitching) {
  // A portrait window gets the bar, and 700 is below the 800 limit, so the eight entries become
  // four and "Mehr".
  resize(700, 1000);
  auto* s = scaffold();
  EXPECT_FALSE(s->sideMenu()->isVisible());
  EXPECT_TRUE(s->bottomBar()->isVisible());
  EXPECT_EQ(labels(s->bottomBar()->destinations()), (QStringList{"Termine", "Patienten", "Therapeuten", "Abrechnung", "Mehr"}));

  // A click on the last fifth of the bar is the "Mehr" slot.
  click(s->bottomBar(), QPoint(s->bottomBar()->width() - 5, 10));
  // The bar has five slots of 140, and a click at 695 falls into slot 4. That slot names no page,
  // which is why the active index is still 0 afterwards.
  ASSERT_TRUE(s->moreSheet());
  EXPECT_EQ(s->activeIndex(), 0);
  EXPECT_EQ(labels(s->moreSheet()->rows()), (QStringList{"Nachrichten", "Statistik", "Praxis", "Profil"}));
  // The sheet may take up to 85 % of the window's height, so a strip of the page behind it stays
  // in view.
  EXPECT_LE(s->moreSheet()->sheet()->height(), int(s->window()->height() * 0.85));

  // A row closes the sheet first, then activates the page behind it.
  s->moreSheet()->tapRow(1);
  testing::drainEvents();
  EXPECT_FALSE(s->moreSheet());
  // Rows of the sheet count from the first hidden entry: row 1 behind four shown entries is index
  // 5.
  EXPECT_EQ(s->activeIndex(), 5);
  EXPECT_EQ(s->visibleItems()[5].type, MainNavItemType::statistics);
  // The hidden page is active: "Mehr" is selected, and the sheet marks it.
  EXPECT_TRUE(s->bottomBar()->destinations().last()->isSelected());
  s->showOverflowSheet();
  ASSERT_TRUE(s->moreSheet());
  for (auto* row : s->moreSheet()->rows()) {
    EXPECT_EQ(row->isSelected(), row->label() == QStringLiteral("Statistik")) << row->label().toStdString();
    const auto* text = row->findChild<QLabel*>();
    // The bold text has to go with the selection in both directions: the marked row has it and the
    // others don't.
    EXPECT_EQ(text->font().weight() == QFont::DemiBold, row->isSelected());
  }
}

TEST_F(ScaffoldTest, ASheetRowActsOnItsReleaseSoThePressCannotReachThePageBelow) {
  resize(700, 1000);
  auto* s = scaffold();
  s->showOverflowSheet();
  ASSERT_TRUE(s->moreSheet());
  // Through the window, as the platform delivers them: the release goes
  // to the widget that took the press while it is still there.
  auto send = [](QWidget* w, QEvent::Type type, QPoint at) {
    // The events go to the QWindow and not straight to the widget, so Qt itself decides who
    // receives them. Sent directly, as click() does, a release would reach the row even if the
    // sheet had closed on the press.
    QWindow* window = w->window()->windowHandle();
    const QPointF inWindow = w->mapTo(w->window(), QPointF(at));
    QMouseEvent event(type, inWindow, w->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      type == QEvent::MouseButtonPress ? Qt::LeftButton : Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(window, &event);
    testing::drainEvents();
  };
  NavDestination* row = s->moreSheet()->rows().at(1);
  const QPoint at = row->rect().center();
  send(row, QEvent::MouseButtonPress, at);
  EXPECT_TRUE(s->moreSheet()) << "the sheet closed on the press: its release went to the page below";
  EXPECT_EQ(s->activeIndex(), 0);
  send(row, QEvent::MouseButtonRelease, at);
  EXPECT_FALSE(s->moreSheet());
  EXPECT_EQ(s->activeIndex(), 5);

  // A press that leaves the row before its release chooses nothing.
  s->showOverflowSheet();
  // The rows are fetched again because the earlier pointer belonged to the sheet that has just
  // closed.
  row = s->moreSheet()->rows().at(2);
  send(row, QEvent::MouseButtonPress, row->rect().center());
  // The point is relative to the row and lies outside it. The row still gets this release, as it
  // took the press, and has to see for itself that the pointer has left.
  send(row, QEvent::MouseButtonRelease, QPoint(-20, -20));
  EXPECT_TRUE(s->moreSheet());
  EXPECT_EQ(s->activeIndex(), 5);
}

TEST_F(ScaffoldTest, ThePageChosenStaysWhenAPageAboveIsClosedAndANewRouteStillSwitches) {
  auto* s = scaffold();
  // As the program opens it: the scaffold's route names its first page.
  navigator->navigate(MainScaffold({CalendarRoute()}));
  testing::drainEvents();
  // Index 5 is deliberately not the tab that the route names; otherwise a wrong return to the
  // first tab would go unnoticed.
  s->setActiveIndex(5);
  navigator->pushPage(new QWidget, QStringLiteral("Terms"));
  testing::drainEvents();
  navigator->pop();
  testing::drainEvents();
  EXPECT_EQ(s->activeIndex(), 5) << "back from a page above, the scaffold went to its route's first tab";

  navigator->navigate(MainScaffold({CalendarRoute()}));
  testing::drainEvents();
  // Opening the route again is a new request, even with the same content, and therefore does
  // switch. Coming back from a page above is none.
  EXPECT_EQ(s->activeIndex(), 0);
  // The scaffold already on show is reused, so its built pages survive the new route.
  EXPECT_EQ(scaffold(), s);
}

TEST_F(ScaffoldTest, PagesAreBuiltOnTheirFirstVisitAndANewKeyStartsANewRouterOnItsFirstTab) {
  auto* s = scaffold();
  EXPECT_TRUE(s->pageAt(0));
  EXPECT_FALSE(s->pageAt(1));
  s->setActiveIndex(1);
  // A QPointer, because the test wants to see this page destroyed further down.
  QPointer<QWidget> patients = s->pageAt(1);
  ASSERT_TRUE(patients);
  // pageAt() gives the frame that carries the top inset; the page itself sits inside it.
  auto* notBuilt = patients->findChild<NotBuiltPage*>();
  ASSERT_TRUE(notBuilt);
  EXPECT_EQ(notBuilt->routeName(), QStringLiteral("PatientsRoute"));
  // The patients page keeps 32 of space above it, the invoices none.
  EXPECT_EQ(patients->layout()->contentsMargins().top(), 32);
  s->setActiveIndex(3);
  EXPECT_EQ(s->pageAt(3)->layout()->contentsMargins().top(), 0);

  const QString oldKey = s->routerKey();
  // The receptionist loses the back-office right.
  RolePermissions rights;
  // With the messages right alone the receptionist keeps calendar, patients, therapists, messages
  // and profile, which are the five entries expected below.
  rights.role = UserRole::receptionist;
  rights.permissions.insert(OfficePermission::messagesTab);
  access.setRole(UserRole::receptionist, rights);
  testing::drainEvents();
  // Processing events does not reliably carry out deleteLater(), so the deferred deletions are
  // delivered explicitly. Without this the old page could still be there when the QPointer is
  // checked.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_NE(s->routerKey(), oldKey);
  EXPECT_EQ(s->activeIndex(), 0);
  EXPECT_FALSE(patients);
  EXPECT_EQ(s->visibleItems().size(), 5);

  // Leaving out the permissions resets them to nullopt, so the role decides again and the rights
  // given above are gone.
  access.setRole(UserRole::therapist);
  testing::drainEvents();
  EXPECT_EQ(s->routerKey(), QStringLiteral("UserRole.therapist-calendar-patients-therapists-profile"));
}

// A stored session's start: the role read before the account's row has
// answered is a stand-in, and a router made for it would build the first
// tab only for the answer to build it anew.
TEST_F(ScaffoldTest, WhileThePersonIsNotKnownNoTabIsBuiltAndTheAnswerBuildsThePageAskedFor) {
  // Set before the scaffold is replaced: the one built by the fixture already has its router, and
  // the waiting state shows just in a new one.
  access.pending = true;
  navigator->replaceAll(MainScaffold({PatientsRoute()}));
  testing::drainEvents();
  auto* s = qobject_cast<MainScaffoldPage*>(navigator->topPage());
  ASSERT_TRUE(s);
  // An empty key means that no router has been made yet.
  EXPECT_TRUE(s->routerKey().isEmpty());
  EXPECT_TRUE(s->findChildren<NotBuiltPage*>().isEmpty());
  // The route asked for meanwhile is kept for the first router.
  navigator->navigate(MainScaffold({PatientsRoute()}));
  testing::drainEvents();
  EXPECT_TRUE(s->findChildren<NotBuiltPage*>().isEmpty());

  // Cleared before setRole, because that call emits changed() and the scaffold reads the flag in
  // answer to it.
  access.pending = false;
  access.setRole(UserRole::admin);
  testing::drainEvents();
  EXPECT_EQ(s->routerKey(), mainTabRouterKey(UserRole::admin, visibleMainNavItems(UserRole::admin, std::nullopt)));
  ASSERT_TRUE(s->pageAt(s->activeIndex()));
  EXPECT_EQ(s->visibleItems().at(s->activeIndex()).routeName, QStringLiteral("PatientsRoute"));
  // Each page built once, none of them for the stand-in role.
  QStringList built;
  for (auto* page : s->findChildren<NotBuiltPage*>()) built << page->routeName();
  built.sort();
  EXPECT_EQ(built, QStringList({QStringLiteral("CalendarRoute"), QStringLiteral("PatientsRoute")}));
}

TEST_F(ScaffoldTest, TheActiveEntryIsTheFirstStepOfTheBreadcrumbTrail) {
  auto tracker = std::make_shared<ui::ActiveViewTracker>();
  // The scaffold was built before this tracker was registered and still reports to it, so the
  // tracker must be looked up at the switch and not be remembered from construction.
  ServiceLocator::instance().registerSingleton<ui::ActiveViewTracker>(tracker);
  auto* s = scaffold();
  s->setActiveIndex(1);
  EXPECT_EQ(tracker->currentSection(), QStringLiteral("Patienten"));
  // The way through a navigation slot has to report the section just as setting the index does.
  s->chooseNavSlot(0);
  EXPECT_EQ(tracker->currentSection(), QStringLiteral("Termine"));
}

TEST_F(ScaffoldTest, TabPagesAreTheTrailsRootNotStepsOfIt) {
  auto tracker = std::make_shared<ui::ActiveViewTracker>();
  ServiceLocator::instance().registerSingleton<ui::ActiveViewTracker>(tracker);
  // The navigator belongs to the fixture's unique_ptr. The empty deleter lets the locator share
  // the pointer without deleting it a second time.
  ServiceLocator::instance().registerSingleton<ui::ScreenRouter>(
      std::shared_ptr<ui::ScreenRouter>(navigator.get(), [](ui::ScreenRouter*) {}));
  auto* s = scaffold();
  s->setActiveIndex(1);
  s->setActiveIndex(2);
  testing::drainEvents();
  // The tabs show the same NotBuiltPage class as the page pushed below. What counts for the trail
  // is therefore where a page sits, not its type.
  EXPECT_TRUE(tracker->entries().isEmpty());
  // A not-built page pushed on top is a step.
  auto pushed = navigator->pushPage(new NotBuiltPage(QStringLiteral("SomeDetailRoute")));
  testing::drainEvents();
  ASSERT_EQ(tracker->entries().size(), 1);
  EXPECT_EQ(tracker->entries().first().key, QStringLiteral("SomeDetailRoute"));
}

// The calendar's open quick view is the selected appointment: it goes when
// the user changes section or opens a page on top, not when the trail
// shrinks or the same entry is chosen again.
TEST_F(ScaffoldTest, ASectionChangeOrAPageOpenedOnTopClearsTheSelectedAppointment) {
  auto tracker = std::make_shared<ui::ActiveViewTracker>();
  ServiceLocator::instance().registerSingleton<ui::ActiveViewTracker>(tracker);
  ServiceLocator::instance().registerSingleton<ui::ScreenRouter>(
      std::shared_ptr<ui::ScreenRouter>(navigator.get(), [](ui::ScreenRouter*) {}));
  // Built anew with the tracker there, as it is from start-up on.
  navigator->replaceAll(MainScaffold());
  testing::drainEvents();
  // The counter is shared and captured by value, so the installed callback stays valid even if an
  // ASSERT ends the test before it is taken out again.
  auto cleared = std::make_shared<int>(0);
  setSelectedAppointmentClearer([cleared] { ++*cleared; });
  auto* s = scaffold();
  ASSERT_TRUE(s);
  // Choosing the section that is already active is no change and must leave the quick view open.
  s->setActiveIndex(s->activeIndex());
  EXPECT_EQ(*cleared, 0);
  s->setActiveIndex(1);
  EXPECT_EQ(*cleared, 1);
  auto pushed = navigator->pushPage(new NotBuiltPage(QStringLiteral("SomeDetailRoute")));
  testing::drainEvents();
  ASSERT_EQ(tracker->entries().size(), 1);
  // One came from the section change and one from the trail growing by the pushed page. Shrinking
  // the trail and popping the page, below, add nothing.
  EXPECT_EQ(*cleared, 2);
  tracker->remove(QStringLiteral("SomeDetailRoute"));
  EXPECT_TRUE(tracker->entries().isEmpty());
  EXPECT_EQ(*cleared, 2);
  navigator->pop();
  testing::drainEvents();
  EXPECT_EQ(*cleared, 2);
  // The clearer is process-wide and the fixture does not reset it.
  setSelectedAppointmentClearer({});
}

TEST_F(ScaffoldTest, ASwitchSlidesTheNewPageInFromTheSideOfItsDirection) {
  // The fixture turns motion off, so without this line there would be no slide to look at.
  ui::setReduceMotionOverride(false);
  resize(700, 1000);  // portrait: horizontal
  auto* s = scaffold();
  s->setActiveIndex(1);
  // The first switch is brought to its end, so that the slide measured next starts from a page at
  // rest.
  s->switcher()->finishSlide();
  s->setActiveIndex(3);
  ASSERT_TRUE(s->switcher()->isSliding());
  // From 1 to 3 the index grows, so the new page starts to the right of its place and moves left
  // to 0. The other axis must not move at all.
  EXPECT_GT(s->pageAt(3)->x(), 0);  // from the right
  EXPECT_EQ(s->pageAt(3)->y(), 0);
  s->switcher()->finishSlide();
  EXPECT_EQ(s->pageAt(3)->pos(), QPoint(0, 0));

  resize(1280, 720);  // landscape: vertical
  // From 3 back to 1 the direction is -1, which in landscape means starting above, at a negative
  // y.
  s->setActiveIndex(1);
  ASSERT_TRUE(s->switcher()->isSliding());
  EXPECT_LT(s->pageAt(1)->y(), 0);  // back: from above
  s->switcher()->finishSlide();

  ui::setReduceMotionOverride(true);
  s->setActiveIndex(2);
  EXPECT_FALSE(s->switcher()->isSliding());
  EXPECT_EQ(s->pageAt(2)->pos(), QPoint(0, 0));
}

TEST_F(ScaffoldTest, SperrenRunsTheLockKeyOfTheAccessAreaInTheScaffoldsContext) {
  auto* s = scaffold();
  // Both PIN states are tried, to show that the scaffold makes no difference between them.
  // needsPin is a plain field, so setRole is called to announce it.
  for (const bool needsPin : {true, false}) {
    access.needsPin = needsPin;
    access.setRole(UserRole::receptionist);
    testing::drainEvents();
    click(s->sideMenu()->lockButton());
  }
  // The scaffold keeps no rule of its own: every press goes to lockNow.
  ASSERT_EQ(access.locks, 2);
  // The context decides where the access area can attach a dialog, so it has to be the scaffold or
  // a widget inside it, and it must still be alive.
  for (const QPointer<QWidget>& context : access.lockContexts) {
    ASSERT_TRUE(context);
    EXPECT_TRUE(context == s || s->isAncestorOf(context));
  }
  // Even with a PIN still missing, the scaffold shows no warning itself; that is left to lockNow.
  EXPECT_TRUE(toasts->warnings.isEmpty());
}

// After an appointment mail was held, the messages entry of the side menu
// says once where such mails wait, as long as one still does.
TEST_F(ScaffoldTest, TheMessagesEntryOffersTheHeldMailsHintWhileAHeldMailWaits) {
  // Neither signal is reset by the fixture. Left on, they would offer the hint in later tests as
  // well.
  const auto reset = qScopeGuard([] {
    heldMailsAttention().emit(false);
    heldAppointmentMailsCount().emit(0);
  });
  resize(1400, 1000);  // all eight rows, "Nachrichten" among them
  auto* s = scaffold();
  ASSERT_TRUE(s);
  QWidget* target = s->sideMenu()->heldMailsHintTarget();
  ASSERT_TRUE(target);
  ui::FeatureHint* hint = ui::FeatureHint::of(target);
  ASSERT_TRUE(hint);
  EXPECT_EQ(hint->setup().id, QStringLiteral("held_mails_intro"));
  EXPECT_EQ(hint->setup().title, QStringLiteral("Terminpläne zum Versand"));
  EXPECT_EQ(hint->setup().side, ui::HintBubbleSide::rightOfTarget);

  struct Case {
    bool attention;
    int held;
    bool offered;
  };
  // The hint needs both, the attention and at least one held mail; one alone is not enough. The
  // last case follows the one that offers it and shows that the hint is withdrawn once the last
  // mail is gone, although the attention is still set.
  for (const Case& c : {Case{false, 0, false}, Case{true, 0, false}, Case{false, 2, false}, Case{true, 2, true},
                        Case{true, 0, false}}) {
    SCOPED_TRACE(QStringLiteral("attention %1, held %2").arg(c.attention).arg(c.held).toStdString());
    heldMailsAttention().emit(c.attention);
    heldAppointmentMailsCount().emit(c.held);
    testing::drainEvents();
    EXPECT_EQ(hint->isEnabled(), c.offered);
  }

  // It points at the messages entry's icon.
  heldMailsAttention().emit(true);
  heldAppointmentMailsCount().emit(1);
  testing::drainEvents();
  // Looked up after the signals have been sent, since the side menu may make its rows anew on a
  // change and older pointers would then be stale.
  NavDestination* messages = nullptr;
  for (NavDestination* d : s->sideMenu()->destinations())
    if (d->label() == QStringLiteral("Nachrichten")) messages = d;
  ASSERT_TRUE(messages);
  EXPECT_TRUE(target->isVisible());
  // The two widgets need not have the same parent, so both rectangles are brought into the
  // scaffold's coordinates before they are compared.
  EXPECT_EQ(QRect(target->mapTo(s, QPoint(0, 0)), target->size()),
            QRect(messages->icon()->mapTo(s, QPoint(0, 0)), messages->icon()->size()));

  // Under "Mehr" the entry has no icon in the rail to point at.
  resize(1280, 720);
  // At a height of 720 five rows fit and the messages go behind "Mehr", so a target left visible
  // would point at some other entry.
  EXPECT_FALSE(target->isVisible());
}

TEST_F(ScaffoldTest, F5WithUnsavedPatientChangesAsksFirstAndAbbrechenKeepsTheForm) {
  auto* form = new QWidget;
  auto pushed = navigator->pushPage(form, QStringLiteral("PatientDetailRoute"));
  testing::drainEvents();
  bool discarded = false;
  // The check consists of the page it belongs to, the question whether something is unsaved, which
  // is always yes here, and what to do when the user discards.
  unsavedChangesGuard().store({form, [] { return true; }, [&] { discarded = true; }});

  auto kept = startRunning(openPatients());
  // The action runs up to the dialog and waits there. The test has to wait for the dialog first,
  // because openDialog() is null until then.
  ASSERT_TRUE(testing::runUntil([&] { return openDialog() != nullptr; }, 2000));
  openDialog()->cancel();
  ASSERT_TRUE(testing::runUntil([&] { return kept->done; }, 2000));
  EXPECT_EQ(navigator->topPage(), form);
  EXPECT_FALSE(discarded);

  // The second attempt asks again: cancelling must keep the check stored, or the next key press
  // would lose the changes without a word.
  auto left = startRunning(openPatients());
  ASSERT_TRUE(testing::runUntil([&] { return openDialog() != nullptr; }, 2000));
  openDialog()->confirm();
  ASSERT_TRUE(testing::runUntil([&] { return left->done; }, 2000));
  // Confirming runs the discard step before the page goes, so the form's owner can drop its state.
  EXPECT_TRUE(discarded);
  ASSERT_TRUE(scaffold());
  EXPECT_EQ(navigator->topPage(), scaffold());
  // The active entry is looked up by type, since its index depends on what the role may see.
  EXPECT_EQ(scaffold()->visibleItems()[scaffold()->activeIndex()].type, MainNavItemType::patients);
}

TEST_F(ScaffoldTest, F4JumpsToTodayAlsoWhileTheCalendarIsShown) {
  auto* s = scaffold();
  s->setActiveIndex(2);
  // The counter is process-wide and may already stand above 0, so the test compares with the value
  // found here.
  const int before = calendarTodayRequests().state();
  auto first = startRunning(openCalendarToday());
  ASSERT_TRUE(testing::runUntil([&] { return first->done; }, 2000));
  EXPECT_EQ(s->activeIndex(), 0);
  EXPECT_EQ(calendarTodayRequests().state(), before + 1);
  auto again = startRunning(openCalendarToday());
  ASSERT_TRUE(testing::runUntil([&] { return again->done; }, 2000));
  EXPECT_EQ(s->activeIndex(), 0);
  // The tab is the same as before, so the number is the one sign of the second request. A plain
  // flag that was already set would not make the calendar jump again.
  EXPECT_EQ(calendarTodayRequests().state(), before + 2);
}

TEST_F(ScaffoldTest, F1TwiceInQuickSuccessionOpensTheHelpOnce) {
  // The gate keeps the first opening unfinished, so that the second key press falls into the
  // middle of it.
  testing::Gate gate;
  int opened = 0;
  HelpOpenRequest seen;
  setHelpAssistantOpener([&](HelpOpenRequest request) -> QCoro::Task<void> {
    ++opened;
    seen = request;
    return gate.waiter()();
  });
  auto first = startRunning(openHelp());
  auto second = startRunning(openHelp());
  testing::drainEvents();
  EXPECT_EQ(opened, 1);
  // The second call returns at once. It is dropped and not queued, so no further help window
  // follows when the first one is done.
  EXPECT_TRUE(second->done);
  EXPECT_TRUE(helpOpening());
  gate.open();
  ASSERT_TRUE(testing::runUntil([&] { return first->done; }, 2000));
  // The mark is taken back after the opener has finished, not as soon as it was called; from then
  // on the help can be opened again.
  EXPECT_FALSE(helpOpening());
  EXPECT_EQ(seen.roleText, QStringLiteral("receptionist"));
  EXPECT_EQ(seen.screenDescription, QStringLiteral("Kalender / Termine"));  // the active tab
  ASSERT_TRUE(seen.screenshotPng.has_value());
  QImage shot;
  ASSERT_TRUE(shot.loadFromData(*seen.screenshotPng, "PNG"));
  // 1280 × 1.5 is 1920 and 720 × 1.5 is 1080: the picture is taken in device pixels, which keeps
  // small text readable.
  EXPECT_EQ(shot.size(), QSize(1920, 1080));  // the window at pixel ratio 1.5

  // A locked device opens no help.
  access.locked = true;
  // The field was set without changed(), so the lock must be read at the moment of the call.
  auto locked = startRunning(openHelp());
  testing::drainEvents();
  EXPECT_EQ(opened, 1);
}

TEST_F(ScaffoldTest, TheRenderedScaffoldAtBothSizes) {
  mainNavBadges().emit(MainNavBadges{{MainNavItemType::communication, ui::NavBadge{ui::MainNavBadgeTone::error, 2, {}}},
                                     {MainNavItemType::office, ui::NavBadge{ui::MainNavBadgeTone::error, std::nullopt, {}}}});
  testing::drainEvents();
  // One landscape and one portrait size, both too small for eight entries, so "Mehr" is the last
  // entry in either navigation.
  for (const QSize size : {QSize(1280, 720), QSize(700, 1000)}) {
    resize(size.width(), size.height());
    auto* s = scaffold();
    const QList<NavDestination*> nav =
        s->isPortrait() ? s->bottomBar()->destinations() : s->sideMenu()->destinations();
    ASSERT_FALSE(nav.isEmpty());
    EXPECT_EQ(nav.last()->label(), QStringLiteral("Mehr"));
    QImage image(size, QImage::Format_ARGB32);
    // A new QImage holds undefined pixels. The fill gives the parts that nobody paints a fixed
    // colour.
    image.fill(Qt::black);
    navigator->render(&image);
    if (qEnvironmentVariable("TOLVANE_SAVE_TEST_IMAGES") == QStringLiteral("1")) {
      const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/test-images");
      QDir().mkpath(dir);
      image.save(dir + QStringLiteral("/scaffold_%1x%2.png").arg(size.width()).arg(size.height()));
    }
  }
}


// A stream that never delivers anything (the time-out decides).
template <class T>
Stream<T> silent() {
  // The sink is dropped without a value, and the empty subscription has nothing to stop, so
  // whoever waits for the first value runs into its own time-out.
  return Stream<T>::create([](StreamSink<T>) { return Subscription(); });
}

PatientWithDetails patientRow(qint64 id, bool deleted = false) {
  PatientWithDetails p;
  p.patient.id = id;
  p.patient.firstName = QStringLiteral("Eva");
  p.patient.lastName = QStringLiteral("Kern");
  p.patient.deleted = deleted;
  return p;
}

// Patient 5 exists, prescription 8 has no patient, appointment 3 has no
// local row, therapist 2 is the only therapist; patient 6 never answers.
RecordSources historySources() {
  RecordSources s;
  // Short enough that the case without an answer costs little, and far below the 2000 ms that the
  // tests wait for an action to finish.
  s.timeout = std::chrono::milliseconds(20);
  s.appointmentsTimeout = std::chrono::milliseconds(20);
  s.patientWithDetails = [](qint64 id) -> Stream<std::optional<PatientWithDetails>> {
    if (id == 5) return Stream<std::optional<PatientWithDetails>>::value(patientRow(5));
    if (id == 6) return silent<std::optional<PatientWithDetails>>();
    return Stream<std::optional<PatientWithDetails>>::value(std::nullopt);
  };
  s.prescriptionWithDetails = [](qint64 id) -> Stream<std::optional<PrescriptionWithDetails>> {
    // The answer has an id but no patient, whatever prescription is asked for. An action that
    // needs the patient has to get it from the patient source.
    PrescriptionWithDetails p;
    p.prescription.edit().id = id;
    return Stream<std::optional<PrescriptionWithDetails>>::value(p);
  };
  s.localAppointment = [](qint64) { return std::optional<Appointment>(); };
  s.appointmentsOfPatient = [](qint64) { return Stream<SharedList<AppointmentWithDetails>>::value({}); };
  s.therapists = [] {
    TherapistWithDetails t;
    t.therapist.id = 2;
    const SharedList<TherapistWithDetails> list{std::make_shared<const TherapistWithDetails>(t)};
    return Stream<SharedList<TherapistWithDetails>>::value(list);
  };
  return s;
}

TEST_F(ScaffoldTest, AHistoryPanelOfAMissingRecordOrAnotherTableOpensNothing) {
  struct Case {
    const char* table;
    std::optional<qint64> id;
    const char* opens;  // the route on top afterwards
  };
  // Each record that cannot be shown leaves the scaffold on top, with no empty detail page. The
  // invoice opens without any source being set for it here, so its id alone is enough.
  const Case cases[] = {
      {"patient", 5, "PatientDetailRoute"},
      {"patient", 4, "MainScaffold"},           // deleted or missing: no record
      {"patient", 6, "MainScaffold"},           // no answer within the time-out
      {"patient", std::nullopt, "MainScaffold"},
      {"prescription", 8, "MainScaffold"},      // a prescription without patient
      {"appointment", 3, "MainScaffold"},       // no local row
      {"therapist", 9, "MainScaffold"},         // not in the list
      {"therapist", 2, "TherapistDetailRoute"},
      {"invoice", 11, "InvoiceDetailRoute"},
      {"sent_email", 5, "MainScaffold"},        // no page of its own
  };
  for (const Case& c : cases) {
    // Puts the scaffold back on top before each case, so a page opened by the case before cannot
    // pass for a result of this one.
    navigator->replaceAll(MainScaffold());
    testing::drainEvents();
    auto run = startRunning(openChangeHistoryRecord(scaffold(), QString::fromLatin1(c.table), c.id, historySources()));
    ASSERT_TRUE(testing::runUntil([&] { return run->done; }, 2000)) << c.table;
    testing::drainEvents();
    EXPECT_EQ(navigator->topRoute()->name, QString::fromLatin1(c.opens)) << c.table << " " << c.id.value_or(-1);
  }
}

TEST_F(ScaffoldTest, APageGoneWhileTheRecordLoadsStopsTheAction) {
  auto* form = new QWidget;
  auto pushed = navigator->pushPage(form, QStringLiteral("HistoryPanel"));
  testing::drainEvents();
  // Patient 5 would open without trouble, so if nothing opens here, the vanished page is the
  // reason.
  auto run = startRunning(openChangeHistoryRecord(form, QStringLiteral("patient"), 5, historySources()));
  navigator->pop();
  // Makes sure the page is really destroyed and not just marked for deletion when the action goes
  // on.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  // The action must still be under way at this point; had it finished before the page went, the
  // test would prove nothing.
  ASSERT_FALSE(run->done);
  ASSERT_TRUE(testing::runUntil([&] { return run->done; }, 2000));
  EXPECT_EQ(navigator->topRoute()->name, QStringLiteral("MainScaffold"));
}

TEST_F(ScaffoldTest, APrescriptionForCompletionNeedsALivePatient) {
  auto sources = historySources();
  // Patient 4 has no record, so the action ends without opening the prescription, although
  // prescription 8 itself would be found.
  auto deleted = startRunning(openPrescriptionForCompletion(scaffold(), 4, 8, nullptr, sources));
  ASSERT_TRUE(testing::runUntil([&] { return deleted->done; }, 2000));
  EXPECT_EQ(navigator->topRoute()->name, QStringLiteral("MainScaffold"));

  auto opened = startRunning(openPrescriptionForCompletion(scaffold(), 5, 8, nullptr, sources));
  ASSERT_TRUE(testing::runUntil([&] { return opened->done; }, 2000));
  testing::drainEvents();
  ASSERT_EQ(navigator->topRoute()->name, QStringLiteral("PrescriptionDetailRoute"));
  const auto* args = navigator->topRoute()->argsAs<PrescriptionDetailRouteArgs>();
  ASSERT_TRUE(args);
  EXPECT_TRUE(args->startInEditMode);
  // Prescription 8 comes without a patient from its source, so the one in the arguments is the
  // patient loaded by id.
  EXPECT_EQ(args->patient->patient.id, 5);
}

SentEmail heldMail(qint64 id, const char* kind, Json metadata, const char* status = "pending") {
  SentEmail e;
  e.id = id;
  e.status = QString::fromLatin1(status);
  // The kind is written into the metadata next to the appointment ids, which is where the search
  // has to read both.
  metadata["hold_kind"] = kind;
  e.metadata = std::move(metadata);
  return e;
}

TEST(HeldMailOfAppointment, TheFirstHeldMailOfAnAppointmentKindNamingTheAppointment) {
  // Appointment 7 is named by four of the mails. Mail 1 is a reminder and so of the wrong kind,
  // mail 2 names appointment 8, and mail 3 has already been sent. Mail 4 is the first that fits,
  // and mail 5 would fit too but comes later. The ids may stand under different keys, here those
  // for rescheduled and for plain appointments.
  const QList<SentEmail> mails{
      heldMail(1, "reminder", Json{{"appointment_ids", Json::array({7})}}),
      heldMail(2, "new_appointments", Json{{"appointment_ids", Json::array({8})}}),
      heldMail(3, "appointment_changes", Json{{"cancelled_appointment_ids", Json::array({7})}}, "sent"),
      heldMail(4, "booking_decision", Json{{"rescheduled_appointment_ids", Json::array({7})}}),
      heldMail(5, "appointment_changes", Json{{"appointment_ids", Json::array({7})}}),
  };
  const auto found = heldMailOfAppointment(mails, 7);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->id, 4);
  EXPECT_FALSE(heldMailOfAppointment(mails, 9));
}

TEST_F(ScaffoldTest, WithoutAHeldMailTheMessagesTabOpens) {
  AppointmentWithDetails appointment;
  appointment.appointment.edit().id = 7;
  RecordSources sources;
  // The one mail names the appointment but is a reminder, so the search finds nothing and the
  // action falls back to the messages tab. The other sources stay unset, as this path does not
  // need them.
  sources.holdableSentEmails = [] { return QList<SentEmail>{heldMail(1, "reminder", Json{{"appointment_ids", Json::array({7})}})}; };
  auto run = startRunning(openHeldMailOfAppointment(scaffold(), appointment, sources));
  ASSERT_TRUE(testing::runUntil([&] { return run->done; }, 2000));
  testing::drainEvents();
  ASSERT_EQ(navigator->topRoute()->name, QStringLiteral("MainScaffold"));
  EXPECT_EQ(scaffold()->visibleItems()[scaffold()->activeIndex()].type, MainNavItemType::communication);
}


TEST_F(ScaffoldTest, TheGuidesHooksHearTheFirstShowEveryEntryAndEveryStateChange) {
  QStringList heard;
  ScaffoldGuideHooks hooks;
  hooks.started = [&](MainScaffoldPage&) { heard << QStringLiteral("started"); };
  hooks.startChecks = [&](MainScaffoldPage&) { heard << QStringLiteral("checks"); };
  hooks.tabChanged = [&](MainScaffoldPage&, const std::optional<QString>& label) {
    heard << QStringLiteral("tab ") + label.value_or(QStringLiteral("none"));
  };
  // This hook hears any change of the state, so it is narrowed to the badges; other changes would
  // otherwise get into the list compared below.
  hooks.stateChanged = [&](MainScaffoldPage&, const MainScaffoldState& before, const MainScaffoldState& now) {
    if (before.navBadges != now.navBadges) heard << QStringLiteral("badges");
  };
  // Installed before the scaffold is replaced: the fixture's own scaffold has had its first show
  // already, and "started" comes once per page.
  installScaffoldGuideHooks(hooks);
  navigator->replaceAll(MainScaffold());
  testing::drainEvents();
  ASSERT_TRUE(scaffold());
  EXPECT_EQ(heard.count(QStringLiteral("started")), 1);
  EXPECT_TRUE(heard.contains(QStringLiteral("tab Termine")));
  EXPECT_FALSE(heard.contains(QStringLiteral("checks")));  // 20 s later
  heard.clear();
  scaffold()->setActiveIndex(1);
  MainNavBadges badges;
  badges.insert(MainNavItemType::patients, ui::NavBadge{ui::MainNavBadgeTone::error, 2, std::nullopt});
  mainNavBadges().emit(badges);
  testing::drainEvents();
  // The whole list is compared, so the order counts and so does the absence of repeats: one tab
  // change and one badge change are heard once each.
  EXPECT_EQ(heard, (QStringList{QStringLiteral("tab Patienten"), QStringLiteral("badges")}));
  // The hooks hold references to the local list, so they have to be removed before it goes out of
  // scope; the fixture's clean-up runs later and would still call them.
  installScaffoldGuideHooks({});
}

}  // namespace
}  // namespace tolvane::shell
