// The sign-in pages end to end against the local backend and the shell's
// session handling, driven through their view models: a registration that
// gets straight into a new practice, and the password mail's link that
// leads to the set-password page.

#include "access/login/LoginViewModel.h"
#include "SessionSyncSupport.h"
#include "access/login/SetPasswordPage.h"
#include "access/session/SessionHandling.h"

#include "../../data/tests/RepositoryFixture.h"
#include "LoginTestSupport.h"
#include "data/client/RealtimeClient.h"
#include "data/sync/SyncManager.h"
#include "db/InvoiceSeenStateStore.h"
#include "shell/PreferenceStore.h"
#include "shell/routing/RouteObject.h"

#include <QUrl>

namespace tolvane::access {
namespace {

using logintest::RecordingToasts;
using tolvane::testing::await;
using tolvane::testing::runUntil;

// The session handling of the shell on a real database, recording where it
// navigates.
class SignInJourneyTest : public tolvane::testing::RepositoryTest {
 protected:
  // Everything the handler may look up is registered before it is built on the locator, and the
  // hooks are in place before it is installed.
  void SetUp() override {
    wire();
    // The fixture keeps owning the database. The empty deleter lets the locator share it without
    // deleting it a second time.
    locator.registerSingleton<db::AppDatabase>(std::shared_ptr<db::AppDatabase>(database.get(), [](auto*) {}));
    locator.registerSingleton<shell::PreferenceStore>(
        std::make_shared<shell::PreferenceStore>(dir.filePath(QStringLiteral("prefs.ini"))));
    toasts = std::make_shared<RecordingToasts>();
    locator.registerSingleton<ui::ToastService>(toasts);
    manager = access::testing::registerSessionSync(locator, *database);

    sessionHooks().currentContext = [this] { return &page; };
    // Until the first navigation the answer is the login page, as if the user were still on it.
    sessionHooks().topRouteName = [this] { return routes.isEmpty() ? QStringLiteral("LoginRoute") : routes.last().name; };
    // Each replacement is appended, so the list keeps the whole path and its last entry is where
    // the user is now.
    sessionHooks().replaceRootStack = [this](const shell::RouteObject& route) { routes << route; };
    handler = std::make_unique<SessionHandler>(locator);
    handler->install();
  }
  void TearDown() override {
    // The handler goes first, while the hooks and the locator still exist. The hooks are then set
    // back because they are shared beyond this test and their lambdas hold this fixture. Last, the
    // running load and the channels are awaited so that nothing works on after the test.
    handler.reset();
    sessionHooks() = SessionHooks{};
    await(manager->waitForRunningLoad());
    await(client.realtime().removeAllChannels());
  }
  std::unique_ptr<LoginViewModel> makeViewModel() {
    // Uses the same locator and auth client as the handler, so a sign-in made here reaches the
    // session handling.
    auto viewModel = std::make_unique<LoginViewModel>(locator, client.auth(), LoginViewModelOptions{});
    viewModel->setContext(&page);
    return viewModel;
  }
  bool settled() {
    // Events run first, so that work which is only queued can begin; otherwise the checks could
    // find everything idle too early. The result is false if it does not come to rest in time.
    tolvane::testing::drainEvents();
    return runUntil([this] { return !handler->loadRunning() && !handler->cleanupPending() && !manager->isLoadRunning(); });
  }

  QWidget page;
  std::shared_ptr<RecordingToasts> toasts;
  std::shared_ptr<SyncManager> manager;
  std::unique_ptr<SessionHandler> handler;
  QList<shell::RouteObject> routes;
};

TEST_F(SignInJourneyTest, ARegisteredPracticeIsInAtOnce) {
  auto viewModel = makeViewModel();
  viewModel->showPasswordStep();
  viewModel->emailController().setText(QStringLiteral("gruenderin@praxis-neu.test"));
  viewModel->passwordController().setText(QStringLiteral("Eigene-Praxis-2026"));
  await(viewModel->signUp());
  EXPECT_TRUE(toasts->shown.empty());
  ASSERT_TRUE(client.auth().hasSession());
  const auto office = client.auth().currentUser()->officeId();
  ASSERT_TRUE(office.has_value());
  // Another office than the fixture's shows that a practice was newly created and not joined.
  EXPECT_NE(*office, fx.officeId());
  // The page stays where it is; the shell takes the new practice in.
  EXPECT_EQ(viewModel->state().screenState, LoginScreenState::password);
  ASSERT_TRUE(runUntil([&] { return handler->loadDone(); }));
  ASSERT_TRUE(settled());
  ASSERT_FALSE(routes.isEmpty());
  EXPECT_EQ(routes.last().name, QStringLiteral("MainScaffold"));
  // The calendar is nested in the main scaffold, not a route of its own beside it.
  ASSERT_EQ(routes.last().initialChildren.size(), 1);
  EXPECT_EQ(routes.last().initialChildren.first().name, QStringLiteral("CalendarRoute"));
}

TEST_F(SignInJourneyTest, ThePasswordMailLeadsToTheSetPasswordPageAndTheNewPasswordCounts) {
  auto viewModel = makeViewModel();
  viewModel->showPasswordStep();
  viewModel->emailController().setText(fx.admin().email);
  await(viewModel->sendPasswordReset());
  ASSERT_EQ(toasts->shown.size(), 1u);
  // Cleared so that the count further down covers the set-password page alone.
  toasts->shown.clear();

  const backend::HttpResult opened = fx.openLink(fx.lastLink(fx.admin().email));
  // The redirect is not followed; its Location header is the callback address, which the test
  // hands to the auth client itself.
  ASSERT_EQ(opened.status, 303);
  await(client.auth().handleLoginCallback(QUrl(QString::fromUtf8(opened.header("Location")))));
  ASSERT_TRUE(runUntil([&] { return !routes.isEmpty(); }));
  ASSERT_TRUE(settled());
  EXPECT_EQ(routes.last().name, QStringLiteral("SetPasswordRoute"));

  // Shares the auth client that took the callback, so the new password is set under that session.
  SetPasswordPage setPassword(*toasts, client.auth());
  setPassword.passwordController().setText(QStringLiteral("Wieder-Da-2026"));
  await(setPassword.setNewPassword());
  ASSERT_EQ(toasts->shown.size(), 1u);
  EXPECT_EQ(toasts->shown[0].kind, QStringLiteral("info"));
  // A fresh sign-in with the new password shows that the backend stored it; the client's existing
  // session would not prove that.
  const Json reply = fx.signInReply(fx.admin().email, QStringLiteral("Wieder-Da-2026"));
  EXPECT_TRUE(reply.is_object() && reply.contains("access_token"));
}

}  // namespace
}  // namespace tolvane::access
