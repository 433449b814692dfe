// A mailed login link end to end on one machine: the running application
// (its start-up against the local backend) sends it from the login page's
// view model, the browser opens it, and a second start hands the callback
// over the single-instance socket; the running instance is signed in.

#include "access/login/LoginViewModel.h"

#include "../../shell/tests/ShellTestSupport.h"
#include "LoginTestSupport.h"
#include "SingleInstance.h"
#include "core/SecureKeyStore.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "db/DatabaseFile.h"
#include "server/LocalBackendFixture.h"
#include "shell/DeepLinks.h"
#include "shell/StartupSequence.h"

#include <QFuture>
#include <QUrl>
#include <QtConcurrent>

namespace tolvane::access {
namespace {

using tolvane::testing::await;
using tolvane::testing::runUntil;

const QString kAppKey = QStringLiteral("00112233445566778899aabbccddeeff00112233445566778899aabbccddeeff");

// The running application (its start-up against the local backend) and a
// second start that hands it the link over the single-instance socket.
class ForwardedLinkTest : public ::testing::Test {
 protected:
  ForwardedLinkTest() {
    db::clearDatabaseResetForTesting();
    qunsetenv("XDG_RUNTIME_DIR");
    keyStore = tolvane::testing::fileKeyStore(xdg);
    tolvane::testing::startUpInFolders(options, xdg, fx.baseUrl(), fx.anonKey(), kAppKey, locator, *keyStore, limit,
                                       reportLimit);
    qputenv("TOLVANE_APP_KEY", kAppKey.toUtf8());
  }
  ~ForwardedLinkTest() override {
    locator.reset();
    qunsetenv("TOLVANE_APP_KEY");
  }

  tolvane::testing::TemporaryXdg xdg;
  backend::LocalBackendFixture fx;
  std::unique_ptr<SecureKeyStore> keyStore;
  ServiceLocator locator;
  tolvane::testing::RecordingHost host;
  tolvane::testing::Gate limit, reportLimit;
  shell::StartupOptions options;
};

TEST_F(ForwardedLinkTest, ALoginLinkFromTheOutboxSignsInTheRunningInstance) {
  shell::Startup startup(host, {}, options);
  auto running = startup.run();
  ASSERT_TRUE(runUntil([&] { return running.isReady(); }));
  ASSERT_EQ(startup.outcome(), shell::Startup::Outcome::Running) << startup.failureText().toStdString();
  AuthClient& auth = startup.backendClient()->auth();
  ASSERT_FALSE(auth.hasSession());

  // The running instance listens for later starts, as the host does.
  const QString socket = host::instanceSocketPath(xdg.path(QStringLiteral("instance")));
  host::InstanceServer server;
  ASSERT_TRUE(server.listen(socket));
  QObject::connect(&server, &host::InstanceServer::linkReceived,
                   [](const QString& link) { shell::publishDeepLink(link); });

  QWidget page;
  {
    LoginViewModel viewModel(locator, auth, LoginViewModelOptions{});
    viewModel.setContext(&page);
    viewModel.emailController().setText(fx.admin().email);
    await(viewModel.sendLoginLink());
    ASSERT_EQ(viewModel.state().screenState, LoginScreenState::emailSent);
  }
  // The browser opens the mailed link; the desktop starts a second instance
  // with the callback URL, which hands it over and ends.
  const backend::HttpResult opened = fx.openLink(fx.lastLink(fx.admin().email));
  ASSERT_EQ(opened.status, 303);
  const QString callback = QString::fromUtf8(opened.header("Location"));
  ASSERT_TRUE(callback.startsWith(QStringLiteral("de.velmor.praxis://login-callback?code=")));
  QFuture<bool> handedOver =
      QtConcurrent::run([socket, callback] { return host::handOverToRunningInstance(socket, host::linkMessage(callback), 5000); });
  ASSERT_TRUE(runUntil([&] { return handedOver.isFinished() && auth.hasSession(); }));
  EXPECT_TRUE(handedOver.result());
  EXPECT_EQ(auth.currentUser()->officeId(), fx.officeId());
  locator.reset();
  startup.shutdown();
}

}  // namespace
}  // namespace tolvane::access
