// The navigator: pushes with their results, pops with the page's pop
// check, the kit's route interface, the page registry and the observers.

#include "data/client/AuthClient.h"
#include "shell/routing/Navigator.h"
#include "shell/ErrorSurface.h"
#include "shell/ToolkitHooks.h"
#include "ui/ErrorReporter.h"
#include "shell/page/PageFrame.h"
#include "shell/routing/RoutePages.h"
#include "ui/page/PageFrame.h"
#include "ui/page/StyledText.h"
#include "shell/routing/RouteTable.h"
#include "ui/ActiveViewTracker.h"
#include "ui/text/ThemedText.h"
#include "ui/theme/Motion.h"

#include "ShellTestSupport.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <gtest/gtest.h>

namespace tolvane::shell {
namespace {

// Drives a navigator through pushes, pops, redirects and dialogs without a backend and checks
// stack depth, top page, awaited results and observer calls. The fixture starts with the login
// route as the only page, so a depth of 1 means nothing lies above it. Tests register page
// factories in a process-wide registry, and the fixture clears the names it has noted when it
// ends. An observer held by the fixture collects route names in call order, which lets a test tell
// a push from going back or replacing.
class CountingObserver : public NavigatorObserver {
 public:
  void didPush(const RouteObject& route, const RouteObject*) override { pushed << route.name; }
  void didPop(const RouteObject& route, const RouteObject*) override { popped << route.name; }
  QStringList pushed;
  QStringList popped;
};

// Signed out, and without motion so pushes land at once.
class NavigatorTest : public ::testing::Test {
 protected:
  // Motion is switched off before the navigator exists, so its first page already lands without a
  // transition. The observer callback returns the same shared object each time, which keeps the
  // recorded names readable from the tests.
  NavigatorTest() {
    ui::setReduceMotionOverride(true);
    observer = std::make_shared<CountingObserver>();
    navigator = std::make_unique<Navigator>(
        table, [this] { return std::vector<std::shared_ptr<NavigatorObserver>>{observer}; });
    navigator->resize(800, 600);
    navigator->replaceAll(LoginRoute());
  }
  // The navigator goes first, while the page factories and the motion override still stand;
  // draining then handles what its destruction posted. Registrations and the override outlive a
  // test, so leaving them set would change the tests that run later.
  ~NavigatorTest() override {
    navigator.reset();
    testing::drainEvents();
    for (const QString& name : registered) registerRoutePage(name, {});
    ui::setReduceMotionOverride(std::nullopt);
  }
  // A page of the given route that shows nothing.
  void registerBlank(const QString& name) {
    // Noted so that the destructor can replace the factory with an empty one.
    registered << name;
    registerRoutePage(name, [](const RoutePageRequest& r) { return new QWidget(r.parent); });
  }
  // Waits for a push to complete. The outer optional tells whether it completed at all: it stays
  // empty when the wait runs out. For a QVariant task, a filled optional with an invalid QVariant
  // means completion without a result. The task is moved from, so it can be finished only once.
  template <class T>
  static std::optional<T> finish(QCoro::Task<T>& task) {
    std::optional<T> out;
    // The lambda needs a name: a coroutine lambda's captures live in the closure object, not in
    // the coroutine frame, so the closure must outlive the wait below.
    auto run = [&]() -> QCoro::Task<void> { out = co_await std::move(task); };
    auto running = run();
    testing::runUntil([&] { return out.has_value(); }, 5000);
    return out;
  }

  // Declared before the navigator, which is built on it, so that it is destroyed after it.
  RouteTable table{[]() -> const AuthClient* { return nullptr; }};
  std::shared_ptr<CountingObserver> observer;
  std::unique_ptr<Navigator> navigator;
  QStringList registered;
};

TEST_F(NavigatorTest, AnUnbuiltRouteOpensTheNotBuiltPage) {
  ASSERT_EQ(navigator->depth(), 1);
  auto* page = qobject_cast<NotBuiltPage*>(navigator->topPage());
  ASSERT_TRUE(page);
  EXPECT_EQ(page->objectName(), QStringLiteral("LoginRoute"));
  EXPECT_EQ(navigator->currentWidget(), page);
  QStringList texts;
  for (auto* t : page->findChildren<ui::ThemedText*>()) texts << t->text();
  // The area's German name is the title in the frame's header.
  ASSERT_TRUE(page->frame());
  ASSERT_TRUE(page->frame()->header());
  EXPECT_EQ(page->frame()->header()->params().title, QStringLiteral("Anmeldung"));
  for (auto* t : page->frame()->header()->findChildren<ui::StyledText*>()) texts << t->text();
  EXPECT_TRUE(texts.contains(QStringLiteral("Anmeldung")));
  EXPECT_FALSE(texts.contains(QStringLiteral("LoginRoute")));
  EXPECT_TRUE(texts.contains(QString::fromUtf8(kNotBuiltText)));
  // The first page is the stack's floor: no back action pops it.
  EXPECT_FALSE(navigator->pop());
  // The kit's return value for the floor page is left open: the check fails only if the call
  // reports success and the depth has changed. && evaluates the call first, so the depth is read
  // afterwards.
  EXPECT_FALSE(ui::closeCurrentRoute(page) && navigator->depth() != 1);
  EXPECT_EQ(navigator->depth(), 1);
  // replaceAll is no push.
  EXPECT_TRUE(observer->pushed.isEmpty());
}

// Every route without a page of its own (in this binary none of the areas
// registers theirs) is titled with German words, never an identifier.
TEST_F(NavigatorTest, EveryNotBuiltPageIsTitledWithTheAreasGermanName) {
  // Matches a lower-case letter directly followed by a capital, or a trailing Route or Page.
  // "LoginRoute" matches at "nR", while "Warteliste" does not match.
  static const QRegularExpression identifier(QStringLiteral("[a-z][A-Z]|Route$|Page$"));
  QStringList names;
  for (const RouteEntry& e : table.routes()) {
    // An entry that redirects to the root is left out itself, but its children are still
    // collected.
    if (!e.redirectsToRoot) names << e.name;
    for (const RouteEntry& child : e.children) names << child.name;
  }
  names << QStringLiteral("AllAppointmentsPage");
  int checked = 0;
  for (const QString& name : names) {
    if (hasRoutePage(name)) continue;
    NotBuiltPage page(name);
    const QString title = page.frame()->header()->params().title;
    EXPECT_FALSE(title.isEmpty()) << name.toStdString();
    // "Ansicht" counts as the title of a route that has no name of its own, so a new route without
    // a German title fails here.
    EXPECT_NE(title, QStringLiteral("Ansicht")) << name.toStdString() << " has no name in the table";
    EXPECT_FALSE(identifier.match(title).hasMatch()) << name.toStdString() << " → " << title.toStdString();
    ++checked;
  }
  // Keeps the loop from passing with little or nothing checked, for instance if the table came
  // back empty or most names were skipped.
  EXPECT_GT(checked, 40);
  // Writes a picture only when the environment variable names a folder; nothing is asserted about
  // it.
  if (const QByteArray shots = qgetenv("TOLVANE_SCREENSHOTS"); !shots.isEmpty()) {
    NotBuiltPage page(QStringLiteral("WaitlistRoute"));
    page.resize(1000, 500);
    page.show();
    tolvane::testing::drainEvents();
    page.grab().save(QString::fromLocal8Bit(shots) + QStringLiteral("/not_built_page.png"));
  }
  EXPECT_EQ(routeTitle(QStringLiteral("WaitlistRoute")), QStringLiteral("Warteliste"));
  EXPECT_EQ(routeTitle(QStringLiteral("PatientSelectionRoute")), QStringLiteral("Patientenauswahl"));
  EXPECT_EQ(routeTitle(QStringLiteral("AllAppointmentsPage")), QStringLiteral("Alle Termine"));
}

TEST_F(NavigatorTest, ARegisteredPageReplacesTheNotBuiltPage) {
  registerRoutePage(QStringLiteral("PrivacyRoute"), [](const RoutePageRequest& r) {
    auto* page = new QWidget(r.parent);
    page->setObjectName(QStringLiteral("PrivacyPage"));
    return page;
  });
  // This factory bypasses registerBlank, so its name has to be noted by hand for the destructor to
  // clear it.
  registered << QStringLiteral("PrivacyRoute");
  auto task = navigator->push(PrivacyRoute());
  EXPECT_EQ(navigator->topPage()->objectName(), QStringLiteral("PrivacyPage"));
  EXPECT_FALSE(qobject_cast<NotBuiltPage*>(navigator->topPage()));
  EXPECT_EQ(observer->pushed, QStringList{QStringLiteral("PrivacyRoute")});
  // The two routes without content open an empty page.
  for (const char* name : {"BodyMapRoute", "AppointmentsWithoutPrescriptionRoute"}) {
    const RouteObject route{QString::fromLatin1(name)};
    // Built directly, without a navigator, so the unique_ptr owns the page.
    std::unique_ptr<QWidget> empty(buildRoutePage(RoutePageRequest{route}));
    EXPECT_FALSE(qobject_cast<NotBuiltPage*>(empty.get())) << name;
    EXPECT_EQ(empty->objectName(), QString::fromLatin1(name));
    EXPECT_TRUE(empty->children().isEmpty()) << name;
  }
}

// The process's error hooks installed (as the start-up does): a page whose
// factory throws opens as an error surface, reported once per kind of
// error, and the window stays usable.
TEST_F(NavigatorTest, APageWhoseFactoryThrowsOpensAsAnErrorSurface) {
  // Keeps only the messages; both exception callbacks are deliberately empty, so what a test reads
  // in sent is the message path alone.
  struct Reports : ui::ErrorReporter {
    void captureMessage(const QString& message, ui::ReportLevel, const ui::ReportScope&) override { sent << message; }
    void captureException(const QString&, const QString&, const ui::ReportScope&) override {}
    void captureCaughtException(std::exception_ptr, const QStringList&, const ui::ReportScope&) override {}
    QStringList sent;
  };
  auto reports = std::make_shared<Reports>();
  ToolkitHooks::Options options;
  options.reporter = [reports] { return reports; };
  auto hooks = std::make_shared<ToolkitHooks>(std::move(options));
  hooks->setPreviousHandler({});
  ToolkitHooks::install(hooks);
  // The hooks are process-wide, and the guard removes them on every way out of the test, including
  // a failed assertion that returns early.
  const auto uninstall = qScopeGuard([] { ToolkitHooks::install(nullptr); });
  for (const char* name : {"PrivacyRoute", "TermsRoute"}) {
    registered << QString::fromLatin1(name);
    registerRoutePage(QString::fromLatin1(name), [](const RoutePageRequest&) -> QWidget* {
      throw std::logic_error("the page cannot be built");
    });
  }
  auto first = navigator->push(PrivacyRoute());
  EXPECT_TRUE(qobject_cast<ErrorSurface*>(navigator->topPage()));
  auto second = navigator->push(TermsRoute());
  EXPECT_TRUE(qobject_cast<ErrorSurface*>(navigator->topPage()));
  // Login plus two error surfaces: a page that fails to build still takes its place on the stack.
  EXPECT_EQ(navigator->depth(), 3);
  // Two pages failed but one message was sent, because both threw std::logic_error. The message
  // carries the type, not the exception's own text.
  EXPECT_EQ(reports->sent, QStringList{QStringLiteral("Fehlerfläche angezeigt: std::logic_error")});
}

TEST_F(NavigatorTest, ARouteShownAsADialogLeavesTheStackAsItIs) {
  int opened = 0;
  // Counts openings from push, navigate and replaceAll, one each, hence 3 below. replaceAll is the
  // telling case: it would otherwise clear the stack, yet the login page must stay on top.
  registerRouteDialog(QStringLiteral("TermsRoute"), [&opened](const RoutePageRequest& r) {
    EXPECT_NE(r.parent, nullptr);
    ++opened;
  });
  const int depth = navigator->depth();
  auto pushed = navigator->push(TermsRoute());
  navigator->navigate(TermsRoute());
  navigator->replaceAll(TermsRoute());
  EXPECT_EQ(opened, 3);
  EXPECT_EQ(navigator->depth(), depth);
  EXPECT_NE(navigator->topRoute()->name, QStringLiteral("TermsRoute"));
  // An empty opener takes the dialog registration away. The route then builds as a page again, and
  // the count stays at 3.
  registerRouteDialog(QStringLiteral("TermsRoute"), {});
  std::unique_ptr<QWidget> page(buildRoutePage(RoutePageRequest{TermsRoute()}));
  EXPECT_NE(page, nullptr);
  EXPECT_EQ(opened, 3);
}

TEST_F(NavigatorTest, PushCompletesWithThePagesResultOrNone) {
  registerBlank(QStringLiteral("TermsRoute"));
  auto first = pushRouteFrom(navigator->topPage(), TermsRoute());
  ASSERT_EQ(navigator->depth(), 2);
  EXPECT_TRUE(navigator->pop(QVariant(QStringLiteral("gespeichert"))));
  // An optional compared with a plain value is equal only if it is filled, so a push that never
  // completes fails here too.
  EXPECT_EQ(finish(first), QVariant(QStringLiteral("gespeichert")));

  auto second = navigator->push(TermsRoute());
  ASSERT_TRUE(ui::closeCurrentRoute(navigator->topPage()));
  const auto none = finish(second);
  ASSERT_TRUE(none.has_value());
  // Closing through the kit passes no value, and the caller gets an invalid QVariant rather than
  // waiting on.
  EXPECT_FALSE(none->isValid());
  EXPECT_EQ(observer->popped, (QStringList{"TermsRoute", "TermsRoute"}));
}

TEST_F(NavigatorTest, AwaitingCallersHearNoneWhenTheNavigatorGoes) {
  auto pending = navigator->push(TermsRoute());
  // Destroys the navigator while the push is still awaited. The pending task must complete with no
  // result, or its caller would hang. The destructor's own reset then finds an empty pointer and
  // does nothing.
  navigator.reset();
  const auto result = finish(pending);
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(result->isValid());
}

TEST_F(NavigatorTest, AMaybePopAsksThePagesPopCheck) {
  registerBlank(QStringLiteral("TermsRoute"));
  auto task = navigator->push(TermsRoute());
  bool allow = false;
  int asked = 0;
  // Captures by reference, so setting allow to true later changes the answer without registering
  // the check again.
  ui::setPopCheck(navigator->topPage(), [&] {
    ++asked;
    return allow;
  });
  EXPECT_FALSE(ui::maybePopCurrentRoute(navigator->topPage()));
  EXPECT_FALSE(navigator->maybePop());  // the screen framework's way
  EXPECT_EQ(navigator->depth(), 2);
  allow = true;
  EXPECT_TRUE(ui::maybePopCurrentRoute(navigator->topPage()));
  EXPECT_EQ(navigator->depth(), 1);
  // Two refused attempts and one that went through: the check is asked afresh each time, whether
  // the request comes from the kit or from the navigator.
  EXPECT_EQ(asked, 3);
}

TEST_F(NavigatorTest, TheScreenFrameworkPopsBackToADepth) {
  for (int i = 0; i < 3; ++i) navigator->pushPage(new QWidget, QStringLiteral("Review"));
  ASSERT_EQ(navigator->depth(), 4);
  // The second argument is the depth to end at, not the number of pages to pop: from 4, two pages
  // go.
  ui::popBackTo(*navigator, 2);
  EXPECT_EQ(navigator->depth(), 2);
}

TEST_F(NavigatorTest, GuardedPushesAreRedirectedAndGetNoResult) {
  // Signed out: a guarded push lands on the login page already shown.
  navigator->pushPage(new QWidget, QStringLiteral("Review"));
  auto task = navigator->push(PatientDetailRoute());
  // The depth is 1, not 3: the guard turns the push into the login route, which is already at the
  // bottom, so the Review page above it is popped.
  EXPECT_EQ(navigator->depth(), 1);
  EXPECT_EQ(navigator->topRoute()->name, QStringLiteral("LoginRoute"));
  // The redirected push still has to complete, without a value; otherwise the caller would wait
  // for a page that was never opened.
  const auto result = finish(task);
  ASSERT_TRUE(result.has_value());
  EXPECT_FALSE(result->isValid());
}

TEST_F(NavigatorTest, NavigateGoesBackToARouteOnTheStackElsePushes) {
  registerBlank(QStringLiteral("TermsRoute"));
  registerBlank(QStringLiteral("PrivacyRoute"));
  navigator->navigate(TermsRoute());
  navigator->navigate(PrivacyRoute());
  EXPECT_EQ(navigator->depth(), 3);
  navigator->navigatePath(QStringLiteral("/terms-route"));
  EXPECT_EQ(navigator->depth(), 2);
  EXPECT_EQ(navigator->topRoute()->name, QStringLiteral("TermsRoute"));
  // Going back to TermsRoute adds no third entry. This is checked before the next step, which
  // pushes another route.
  EXPECT_EQ(observer->pushed, (QStringList{"TermsRoute", "PrivacyRoute"}));
  navigator->navigatePath(QStringLiteral("/set-password"));
  EXPECT_EQ(navigator->topRoute()->name, QStringLiteral("SetPasswordRoute"));
}

TEST_F(NavigatorTest, NavigatingBackStopsAtAPageThatMayNotBeLeft) {
  registerBlank(QStringLiteral("TermsRoute"));
  navigator->navigate(TermsRoute());
  navigator->pushPage(new QWidget, QStringLiteral("Editor"));
  ui::setPopCheck(navigator->topPage(), [] { return false; });  // unsaved changes
  navigator->navigate(LoginRoute());
  // The stack is Login, TermsRoute, Editor. Going back has to leave Editor first, and its check
  // refuses, so nothing is removed and the depth stays 3. Once the check is cleared, the same call
  // reaches depth 1.
  EXPECT_EQ(navigator->depth(), 3);
  EXPECT_EQ(navigator->topRoute()->name, QStringLiteral("Editor"));
  ui::clearPopCheck(navigator->topPage());
  navigator->navigate(LoginRoute());
  EXPECT_EQ(navigator->depth(), 1);
}

TEST_F(NavigatorTest, PushesZoomAndFadeInUnlessMotionIsReduced) {
  // Overrides the fixture's setting to force motion on, whatever the system prefers; the fixture's
  // destructor drops the override again.
  ui::setReduceMotionOverride(false);
  navigator->show();
  testing::drainEvents();
  navigator->pushPage(new QWidget, QStringLiteral("Review"));
  EXPECT_TRUE(navigator->isTransitionRunning());
  EXPECT_EQ(navigator->depth(), 2);  // the stack changed at once
  ui::setReduceMotionOverride(true);
  // Pushed right after the animated one, without waiting for that transition: the stack must still
  // count both pages.
  navigator->pushPage(new QWidget, QStringLiteral("Review"));
  EXPECT_EQ(navigator->depth(), 3);
}

TEST(RootNavigator, IsNoneUntilSetAndForwardsTheScreenRouter) {
  EXPECT_EQ(rootNavigator(), nullptr);
  // Fetched while no root navigator is set, and the same object is used after one is. It therefore
  // has to look up the root at each call; until then it reports depth 0 and pops nothing.
  auto router = rootScreenRouter();
  EXPECT_EQ(router->depth(), 0);
  EXPECT_FALSE(router->maybePop());
  RouteTable table([]() -> const AuthClient* { return nullptr; });
  {
    // The inner block ends the navigator's life before the test does, so that the check after it
    // sees the root pointer cleared without an explicit call.
    Navigator navigator(table, {});
    navigator.replaceAll(LoginRoute());
    navigator.pushPage(new QWidget);
    setRootNavigator(&navigator);
    EXPECT_EQ(router->depth(), 2);
    EXPECT_TRUE(router->maybePop());
    EXPECT_EQ(router->depth(), 1);
  }
  EXPECT_EQ(rootNavigator(), nullptr);  // gone with its widget
  testing::drainEvents();
}

}  // namespace
}  // namespace tolvane::shell
