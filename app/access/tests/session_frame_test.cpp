// The session area in the application's frame: the card layer of ShellApp
// follows the registered notifier and lets the pointer through while empty.

#include "access/Logout.h"
#include "access/session/SessionFrame.h"
#include "access/session/SessionHandling.h"
#include "access/session/SyncProgressCard.h"

#include "core/ServiceLocator.h"
#include "data/sync/SyncProgress.h"
#include "shell/AppRoot.h"
#include "ui/layout/Layout.h"

#include <QWidget>

#include <gtest/gtest.h>

namespace tolvane::access {
namespace {

TEST(SessionFrame, TheCardLayerFollowsTheNotifierAndTheHooksAreSet) {
  auto notifier = std::make_shared<SyncProgressNotifier>();
  ServiceLocator::instance().registerSingleton<SyncProgressNotifier>(notifier);
  installSessionFrame();
  EXPECT_TRUE(bool(sessionHooks().replaceRootStack));
  EXPECT_TRUE(bool(logoutHooks().showLoginPage));
  // Without a root navigator there is no context and no login page to show.
  EXPECT_EQ(sessionHooks().currentContext(), nullptr);
  EXPECT_FALSE(sessionHooks().canNavigate());
  EXPECT_EQ(logoutHooks().showLoginPage(), nullptr);

  QWidget parent;
  parent.resize(640, 480);
  auto* layer = qobject_cast<ui::SyncProgressHost*>(shell::shellLayer(shell::ShellLayer::SyncCard)(&parent));
  ASSERT_NE(layer, nullptr);
  EXPECT_TRUE(layer->testAttribute(Qt::WA_TransparentForMouseEvents));
  notifier->start(std::nullopt, 0);
  EXPECT_NE(qobject_cast<SyncProgressCard*>(layer->card()), nullptr);
  EXPECT_FALSE(layer->testAttribute(Qt::WA_TransparentForMouseEvents));
  notifier->finish();
  EXPECT_EQ(layer->card(), nullptr);
  EXPECT_TRUE(layer->testAttribute(Qt::WA_TransparentForMouseEvents));

  delete layer;
  sessionHooks() = SessionHooks{};
  logoutHooks() = LogoutHooks{};
  shell::setShellLayer(shell::ShellLayer::SyncCard, {});
  ui::SyncProgressHost::setCardFactory({});
  ServiceLocator::instance().reset();
}

}  // namespace
}  // namespace tolvane::access
