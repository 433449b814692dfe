// The guards against real sessions of the local backend, the deep-link
// rule, and the route observer against the backend's tracking_event.

#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/services/UsageEvents.h"
#include "shell/DeepLinks.h"
#include "shell/ProcessState.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RoutePages.h"
#include "shell/routing/RoutedContent.h"
#include "shell/routing/RouteTable.h"
#include "ui/theme/Motion.h"

#include "ShellTestSupport.h"
#include "server/LocalBackendFixture.h"

#include <gtest/gtest.h>

namespace tolvane::shell {
namespace {

class RouteGuardTest : public ::testing::Test {
 protected:
  RouteGuardTest()
      : client(BackendSettings{QUrl(fx.baseUrl()), fx.anonKey(), std::chrono::milliseconds(30000)}),
        table([this]() -> const AuthClient* { return &client.auth(); }) {
    ui::setReduceMotionOverride(true);
  }
  ~RouteGuardTest() override {
    ServiceLocator::instance().reset();
    testing::drainEvents();
    ui::setReduceMotionOverride(std::nullopt);
  }

  void signInAsAdmin() { testing::await(client.auth().signInWithPassword(fx.admin().email, fx.admin().password)); }
  // An account of its own (no practice: registration does not create one
  // here), with `metadata` as the user-editable metadata; its address
  // confirmed by the mailed link, whose callback signs in (without it no
  // session is given).
  void signUpAndSignIn(const QString& email, const Json& metadata) {
    const QString password = QStringLiteral("Passwort-neu-123");
    testing::await(client.auth().signUp(email, password, metadata));
    const QString link = fx.lastLink(email);
    ASSERT_FALSE(link.isEmpty());
    const backend::HttpResult opened = fx.openLink(link);
    ASSERT_EQ(opened.status, 303) << opened.body.toStdString();
    testing::await(client.auth().handleLoginCallback(QUrl(QString::fromUtf8(opened.header("Location")))));
  }
  static backend::AuthOptions withoutNewPractices() {
    backend::AuthOptions options;
    options.registrationOpen = false;
    return options;
  }
  QString opens(const QString& path) { return table.resolve(table.matchPath(path)).name; }

  backend::LocalBackendFixture fx{withoutNewPractices()};
  BackendClient client;
  RouteTable table;
};

TEST_F(RouteGuardTest, SignedOutTheGuardsLeadToTheLoginRoute) {
  EXPECT_EQ(opens(QStringLiteral("/")), QStringLiteral("LoginRoute"));
  EXPECT_EQ(opens(QStringLiteral("/no-office-route")), QStringLiteral("LoginRoute"));
  const RouteObject login = table.resolve(table.matchPath(QStringLiteral("/")));
  EXPECT_EQ(login, LoginRoute());  // without an e-mail
}

TEST_F(RouteGuardTest, AMemberOfAPracticePassesAndDetailPagesNeedTheirRecord) {
  signInAsAdmin();
  EXPECT_EQ(opens(QStringLiteral("/")), QStringLiteral("MainScaffold"));
  EXPECT_EQ(opens(QStringLiteral("/patient-detail-route")), QStringLiteral("PatientDetailRoute"));
  EXPECT_EQ(opens(QStringLiteral("/no-office-route")), QStringLiteral("NoOfficeRoute"));
  // A detail page without its record ends on the calendar.
  const RouteObject detail = table.resolve(table.matchPath(QStringLiteral("/appointment-detail-route")));
  EXPECT_EQ(detail, MainScaffold());
  EXPECT_TRUE(detail.initialChildren.isEmpty());
  EXPECT_EQ(table.resolve(AppointmentDetailRoute(AppointmentDetailRouteArgs{})).name,
            QStringLiteral("AppointmentDetailRoute"));
  // The same session, signed out again: read at every navigation.
  testing::await(client.auth().signOut());
  EXPECT_EQ(opens(QStringLiteral("/patient-detail-route")), QStringLiteral("LoginRoute"));
}

TEST_F(RouteGuardTest, WithoutAPracticeTheNoOfficePageOpensAndStays) {
  signUpAndSignIn(QStringLiteral("ohne@praxis.test"), Json::object());
  EXPECT_EQ(opens(QStringLiteral("/")), QStringLiteral("NoOfficeRoute"));
  EXPECT_EQ(opens(QStringLiteral("/invoice-editor-route")), QStringLiteral("NoOfficeRoute"));
  // Only the sign-in guard runs on it: no second redirect.
  QStringList visited;
  EXPECT_EQ(table.resolve(NoOfficeRoute(), &visited).name, QStringLiteral("NoOfficeRoute"));
  EXPECT_EQ(visited, QStringList{QStringLiteral("NoOfficeRoute")});
}

TEST_F(RouteGuardTest, APracticeInTheUserEditableMetadataDoesNotCount) {
  signUpAndSignIn(QStringLiteral("selbst@praxis.test"), Json{{"office_id", fx.officeId()}});
  ASSERT_TRUE(client.auth().currentUser());
  EXPECT_EQ(client.auth().currentUser()->userMetadata["office_id"], fx.officeId());
  EXPECT_EQ(opens(QStringLiteral("/")), QStringLiteral("NoOfficeRoute"));
}

TEST(DeepLinkRoutes, OnlyTheTwoLinkPagesOpenFromOutside) {
  struct Case {
    const char* link;
    std::optional<const char*> path;
  };
  const Case cases[] = {
      {"de.velmor.praxis://set-password", "/set-password"},
      {"de.velmor.praxis://set-password?token=x", "/set-password"},
      {"de.velmor.praxis:///set-password/", "/set-password"},
      {"de.velmor.praxis://invite-accepted", "/invite-accepted"},
      {"de.velmor.praxis://invite-accepted?email=a%40b.test&next=/bank-api-debug-route",
       "/invite-accepted?email=a%40b.test"},
      {"de.velmor.praxis://login-callback?code=abc", std::nullopt},
      {"de.velmor.praxis://bank-api-debug-route", "/"},
      {"de.velmor.praxis://gkv-stammdaten-import-route", "/gkv-stammdaten-import-route"},
      {"de.velmor.praxis://patient-detail-route", "/"},
      {"https://example.test/set-password", std::nullopt},
  };
  for (const Case& c : cases) {
    const auto path = deepLinkRoutePath(QString::fromLatin1(c.link));
    if (c.path) {
      EXPECT_EQ(path, QString::fromLatin1(*c.path)) << c.link;
    } else {
      EXPECT_EQ(path, std::nullopt) << c.link;
    }
  }
}

TEST_F(RouteGuardTest, ALinkToABackOfficePageLandsOnTheCalendar) {
  signInAsAdmin();
  Navigator navigator(table, {});
  navigator.replaceAll(LoginRoute());
  navigator.navigatePath(*deepLinkRoutePath(QStringLiteral("de.velmor.praxis://bank-api-debug-route")));
  EXPECT_EQ(navigator.topRoute()->name, QStringLiteral("MainScaffold"));
  // From inside the application the page opens (its own checks apply).
  auto task = navigator.push(BankApiDebugRoute());
  EXPECT_EQ(navigator.topRoute()->name, QStringLiteral("BankApiDebugRoute"));
}

TEST_F(RouteGuardTest, StatisticsOpensOutsideTheScaffoldByRouteAndAsATabByPath) {
  signInAsAdmin();
  QList<bool> childLevels;
  registerRoutePage(QStringLiteral("StatisticsRoute"), [&](const RoutePageRequest& r) {
    childLevels << r.childLevel;
    return new QWidget(r.parent);
  });
  Navigator navigator(table, {});
  navigator.replaceAll(MainScaffold());
  auto task = navigator.push(StatisticsRoute());
  EXPECT_EQ(navigator.depth(), 2);
  EXPECT_EQ(navigator.topRoute()->name, QStringLiteral("StatisticsRoute"));
  EXPECT_EQ(childLevels, QList<bool>{false});
  // By path it is the scaffold's tab: back to the scaffold, which now asks for it.
  navigator.navigatePath(QStringLiteral("/statistics-route"));
  EXPECT_EQ(navigator.depth(), 1);
  ASSERT_EQ(navigator.topRoute()->initialChildren.size(), 1);
  EXPECT_EQ(navigator.topRoute()->initialChildren.first().name, QStringLiteral("StatisticsRoute"));
  const RouteObject tab = navigator.topRoute()->initialChildren.first();
  std::unique_ptr<QWidget> tabPage(buildRoutePage(RoutePageRequest{tab, true}));
  EXPECT_EQ(childLevels, (QList<bool>{false, true}));
  registerRoutePage(QStringLiteral("StatisticsRoute"), {});
}

TEST(RoutedContent, OpensOnItsGuardsAndFollowsALinkOnce) {
  ui::setReduceMotionOverride(true);
  // Signed out (no backend client in the locator): the login page.
  std::unique_ptr<QWidget> content(buildRoutedContent(nullptr));
  auto* navigator = qobject_cast<Navigator*>(content.get());
  ASSERT_TRUE(navigator);
  EXPECT_EQ(navigator->topRoute()->name, QStringLiteral("LoginRoute"));
  publishDeepLink(QStringLiteral("de.velmor.praxis://set-password"));
  ASSERT_TRUE(testing::runUntil([&] { return navigator->topRoute()->name == QLatin1String("SetPasswordRoute"); }));
  EXPECT_EQ(navigator->depth(), 2);
  // After its first frame it is the root navigator and fills the router slot.
  testing::drainEvents();
  EXPECT_EQ(rootNavigator(), navigator);
  EXPECT_EQ(appRouter().navigator(), navigator);
  // A rebuilt view tree (built while the old one still exists) takes both
  // over, and does not follow the replayed link again.
  std::unique_ptr<QWidget> rebuilt(buildRoutedContent(nullptr));
  testing::drainEvents();
  auto* next = qobject_cast<Navigator*>(rebuilt.get());
  EXPECT_EQ(appRouter().navigator(), next);
  content.reset();
  EXPECT_EQ(appRouter().navigator(), next);
  EXPECT_EQ(rootNavigator(), next);
  EXPECT_EQ(next->topRoute()->name, QStringLiteral("LoginRoute"));
  EXPECT_EQ(next->depth(), 1);
  rebuilt.reset();
  EXPECT_FALSE(appRouter().isInitialised());
  testing::drainEvents();
  ui::setReduceMotionOverride(std::nullopt);
}

class RouteObserverTest : public RouteGuardTest {
 protected:
  RouteObserverTest() {
    ServiceLocator::instance().registerSingleton<TrackingService>(
        std::make_shared<TrackingService>(QPointer<BackendClient>(&client)));
  }
  Json storedEvents() {
    const auto reply = fx.request("GET", QStringLiteral("/rest/v1/tracking_event?select=*&order=id"), {},
                                  fx.signIn(fx.admin()));
    EXPECT_EQ(reply.status, 200);
    return reply.json();
  }
};

TEST_F(RouteObserverTest, APushRecordsOneScreenOpenedAndNothingElseDoes) {
  signInAsAdmin();
  Navigator navigator(table, &rootRouteObservers);
  navigator.replaceAll(MainScaffold());               // a replacement
  navigator.pushPage(new QWidget, QStringLiteral("  "));  // a name of blanks
  navigator.pushPage(new QWidget);                    // unnamed (a review page)
  navigator.pop();
  navigator.navigate(MainScaffold({CommunicationRoute()}));  // back to the scaffold
  auto task = navigator.push(PatientDetailRoute());
  ASSERT_TRUE(testing::runUntil([&] { return storedEvents().size() >= 1; }));
  testing::drainEvents();
  const Json rows = storedEvents();
  ASSERT_EQ(rows.size(), 1u) << rows.dump();
  EXPECT_EQ(rows[0]["event"], "screen_opened");
  EXPECT_EQ(rows[0]["properties"], (Json{{"screen", "PatientDetailRoute"}}));
}

TEST(AppRouteObserver, RecordsNothingWithoutATrackingService) {
  AppRouteObserver observer;
  // No service registered: nothing is recorded and nothing is thrown.
  EXPECT_NO_THROW(observer.didPush(PatientDetailRoute(), nullptr));
}

}  // namespace
}  // namespace tolvane::shell
