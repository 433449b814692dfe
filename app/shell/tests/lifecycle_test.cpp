// The shell's pages and controls as they come and go: the pages of its
// own routes built without showing ask the backend nothing and run no
// timer; the update check leaves the version record's channel it joined;
// the import monitor stops with its owner; the update-required page's view
// model, disposed, tells nobody of its retry. And the text forms of the
// shell's records and of the synchronisation's exception.

#include "core/ServiceLocator.h"
#include "data/sync/DataWindow.h"
#include "data/sync/SyncSession.h"
#include "shell/routing/RouteArgs.h"
#include "shell/routing/RoutePages.h"
#include "shell/scaffold/MainScaffold.h"
#include "shell/version/AppVersionService.h"
#include "shell/version/InviteAcceptedPage.h"
#include "shell/version/UpdateNotices.h"
#include "shell/version/WhatsNew.h"
#include "shell/info/DataCheckPrompt.h"
#include "shell/info/LogoutOverlay.h"
#include "shell/PreferenceStore.h"
#include "ui/feedback/Toast.h"

#include "../../data/tests/RequestRecorder.h"
#include "ShellTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace tolvane::shell {
namespace {

// The application's locator for the test, emptied again at the end.
class ShellCreation : public ::testing::Test {
 protected:
  // The locator is one object for the whole process, so it is emptied before anything is
  // registered; a service left by an earlier test would otherwise still be there.
  void SetUp() override {
    ServiceLocator::instance().reset();
    // buildRoutePage is handed a route and no client, so the recorder's client goes where code
    // that looks one up will find it, and its requests land in the list the tests read.
    ServiceLocator::instance().registerSingleton<BackendClient>(recorder.client());
    ServiceLocator::instance().registerSingleton<ui::ToastService>(std::make_shared<ui::AppToastService>());
  }
  void TearDown() override {
    // Events still queued run while the client and the toast service are registered; after the
    // reset a late handler would find neither.
    testing::drainEvents();
    ServiceLocator::instance().reset();
  }
  // GoogleTest makes a new fixture for each test, so the recorder starts empty, and as a member it
  // outlives TearDown.
  tolvane::testing::RequestRecorder recorder;
  testing::TemporaryXdg xdg;
};

TEST_F(ShellCreation, TheShellsOwnPagesAskNothingAndRunNoTimerUntilShown) {
  const QList<RouteObject> routes = {
      MainScaffold(),
      InviteAcceptedRoute(QStringLiteral("anna@praxis.example")),
      LicensesRoute(),
      RouteObject(QStringLiteral("LicenseRoute"),
                  shareRouteArgs(LicenseRouteArgs{std::nullopt, QStringLiteral("qt6"), {QStringLiteral("LGPL")}})),
      PrivacyRoute(),
      TermsRoute(),
  };
  for (const RouteObject& route : routes) {
    // Each page has no parent and belongs to this pointer, so it is gone before the next route is
    // built.
    std::unique_ptr<QWidget> page(buildRoutePage(RoutePageRequest{route}));
    ASSERT_TRUE(page) << route.name.toStdString();
    EXPECT_EQ(tolvane::testing::activeTimers(page.get()), QStringList()) << route.name.toStdString();
  }
  // Read after the last page was destroyed, so a request made while building or tearing down any
  // of the six pages counts too.
  EXPECT_EQ(recorder.requests(), QStringList());
}

TEST_F(ShellCreation, TheFramesNoticesOverlaysAndPromptsBuiltWithoutShowingAskNothingAndRunNoTimer) {
  auto client = recorder.client();
  AppVersionService versions(client.get(), QStringLiteral("linux"), QStringLiteral("1.0.0"));
  PreferenceStore preferences(xdg.path(QStringLiteral("prefs.ini")));
  UpdateCheckHost::Options options;
  options.service = &versions;
  options.preferences = &preferences;
  // Declared before the list of widgets, so the overlay built on it is destroyed first; a parent
  // that went first would delete a child the list still owns.
  QWidget host;
  std::vector<std::pair<const char*, std::unique_ptr<QWidget>>> built;
  // Has to stay the first entry: the check near the end casts built.front() to UpdateBanner
  // without testing the type.
  built.emplace_back("UpdateBanner", std::make_unique<UpdateBanner>(&versions));
  built.emplace_back("UpdateRequiredPage", std::make_unique<UpdateRequiredPage>(QStringLiteral("Bitte aktualisieren")));
  built.emplace_back("UpdateCheckHost", std::make_unique<UpdateCheckHost>(new QWidget, options));
  built.emplace_back("WhatsNewHost", std::make_unique<WhatsNewHost>(new QWidget, &preferences, nullptr));
  built.emplace_back("DataCheckPrompt", std::make_unique<DataCheckPrompt>());
  built.emplace_back("LogoutOverlay", std::make_unique<LogoutOverlay>(&host));
  for (const auto& [name, widget] : built) EXPECT_EQ(tolvane::testing::activeTimers(widget.get()), QStringList()) << name;
  // Building an UpdateCheckHost must not join the channel; its first show does that.
  EXPECT_FALSE(versions.isWatching());
  EXPECT_EQ(recorder.requests(), QStringList());
  // A fresh banner offers the download.
  EXPECT_FALSE(static_cast<UpdateBanner*>(built.front().second.get())->launching());
  // The widgets go while the service and the preferences they point to are alive, and before the
  // connections are counted, so the count covers their destruction as well.
  built.clear();
  EXPECT_EQ(recorder.connections(), 0);
}

TEST_F(ShellCreation, TheInvitePageAsksForTheDownloadAddressesOnlyOnceShown) {
  std::unique_ptr<QWidget> page(buildRoutePage(RoutePageRequest{InviteAcceptedRoute()}));
  EXPECT_EQ(recorder.requests(), QStringList());
  // Until the rows arrive the fixed download choices stand.
  auto* invite = qobject_cast<InviteAcceptedPage*>(page.get());
  ASSERT_TRUE(invite);
  EXPECT_TRUE(invite->card(QStringLiteral("Windows")));
  EXPECT_EQ(invite->addressFor(QStringLiteral("windows")), downloadFallbacks().windows);
  page->resize(800, 900);
  // Shown, hidden and shown again: the second show must not ask a second time, which the count of
  // one below checks.
  page->show();
  page->hide();
  page->show();
  // The request is waited for in the event loop, since it need not have reached the recorder when
  // show() returns.
  ASSERT_TRUE(testing::runUntil([&] { return !recorder.requests().isEmpty(); }));
  const QStringList asked = recorder.requests();
  // Stops the test here on a wrong count, so first() is never called on an empty list.
  ASSERT_EQ(asked.size(), 1);
  EXPECT_TRUE(asked.first().startsWith(QStringLiteral("GET /rest/v1/app_version?"))) << asked.first().toStdString();
}

TEST_F(ShellCreation, TheUpdateCheckLeavesTheChannelItJoinedAndNoOther) {
  auto client = recorder.client();
  AppVersionService service(client.get(), QStringLiteral("linux"), QStringLiteral("1.0.0"));
  UpdateCheckHost::Options options;
  options.service = &service;
  // A fixed day in place of the clock, so the result does not depend on when the test runs.
  options.today = [] { return QDate(2026, 12, 18); };
  {
    // The block ends the host's life while the service lives on, so the check after it sees what
    // the destructor did.
    UpdateCheckHost host(nullptr, options);
    EXPECT_FALSE(service.isWatching());  // nothing before the first show
    host.show();
    // No events are run after show(), so joining has to happen within the call itself.
    EXPECT_TRUE(service.isWatching());
  }
  EXPECT_FALSE(service.isWatching());
  // Joined by someone else: a host going away leaves it alone.
  service.watchVersionRecord();
  {
    // This host finds the channel already joined. It may leave on destruction only what its own
    // show joined, so the service must still be watching afterwards.
    UpdateCheckHost host(nullptr, options);
    host.show();
  }
  EXPECT_TRUE(service.isWatching());
  service.stopWatchingVersionRecord();
  service.stopWatchingVersionRecord();  // a second time: nothing to leave
  EXPECT_FALSE(service.isWatching());
}

TEST(DataImportMonitorLifecycle, ItsPollStopsWhenItGoes) {
  tolvane::testing::RequestRecorder recorder;
  auto client = recorder.client();
  // Held by pointer so that the test can destroy it in the middle of its poll.
  auto monitor = std::make_unique<DataImportMonitor>(client.get());
  monitor->watch(7);
  EXPECT_TRUE(monitor->isWatching());
  monitor->watch(7);  // the same practice while watching: nothing new
  // Waits until the poll has really begun; without a first request, the unchanged count at the end
  // would prove nothing about stopping.
  EXPECT_TRUE(testing::runUntil([&] { return recorder.requests().size() == 1; }));
  // No stop is called first: destruction alone has to end the poll. The events run next would
  // bring out a call still queued, and the count must stay at 1.
  monitor.reset();
  testing::drainEvents();
  EXPECT_EQ(recorder.requests().size(), 1);
}

TEST(UpdateRequiredLifecycle, ADisposedViewModelTellsNobodyOfItsRetry) {
  std::function<void()> retry;
  DownloadSeams seams;
  seams.openUrl = [](const QUrl&) { return true; };
  // Keeps the delayed call instead of starting a timer, so the test decides when it runs, here
  // after dispose().
  seams.later = [&retry](std::chrono::milliseconds, QObject*, std::function<void()> call) { retry = std::move(call); };
  UpdateRequiredViewModel model(seams);
  QObject listener;
  int told = 0;
  QObject::connect(&model, &UpdateRequiredViewModel::changed, &listener, [&told] { ++told; });
  model.startDownload(QStringLiteral("https://tolvane.example/download"));
  EXPECT_EQ(told, 1);
  // Calling an empty std::function throws, so the test ends here if startDownload scheduled
  // nothing.
  ASSERT_TRUE(retry);
  model.dispose();
  // The model is disposed but not destroyed, so the call still reaches a live object. It leaves
  // the retry offered, yet told stays at the 1 from startDownload: disposal silences the signal,
  // not the state.
  retry();
  EXPECT_EQ(told, 1);
  EXPECT_TRUE(model.retryOffered());
}

TEST(ShellTextForms, ScaffoldStateRouteArgumentsAndTheSessionException) {
  MainScaffoldState state;
  // The only field changed from its default; the rest of the expected text therefore pins the
  // defaults. The badge's missing message must print as null, and enum values carry their type's
  // name but no namespace.
  state.navBadges.insert(MainNavItemType::calendar, ui::NavBadge{ui::MainNavBadgeTone::success, 5, std::nullopt});
  EXPECT_EQ(state.toString(),
            QStringLiteral("MainScaffoldState(online: true, userRole: UserRole.therapist, permissions: null, navBadges: "
                           "{MainNavItemType.calendar: NavBadge(tone: MainNavBadgeTone.success, count: 5, message: "
                           "null)}, heldAppointmentMailsCount: 0, currentAccessNeedsPinSetup: false, "
                           "roomManagementEnabled: false, appointmentRequestsEnabled: false)"));
  // An empty map prints as bare braces, and the comma after it shows that the next field still
  // follows.
  EXPECT_TRUE(MainScaffoldState{}.toString().contains(QStringLiteral("navBadges: {}, ")));

  // Route arguments: braces, the same value rules.
  EXPECT_EQ((LicenseRouteArgs{std::nullopt, QStringLiteral("qt6"), {}}.toString()),
            QStringLiteral("LicenseRouteArgs{key: null, name: qt6, licenses: []}"));
  EXPECT_EQ(LoginRouteArgs{}.toString(), QStringLiteral("LoginRouteArgs{key: null, initialEmail: null}"));

  // The name passed in appears unchanged inside the fixed German sentence.
  const SessionChangedException e(QStringLiteral("room"));
  EXPECT_EQ(e.toString(),
            QStringLiteral("SessionChangedException: Anmeldung gewechselt — Abgleich von room verworfen."));
}

}  // namespace
}  // namespace tolvane::shell
