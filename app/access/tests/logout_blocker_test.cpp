// The logout blocker on the application's frame: one full-window layer in
// the logout layer's place that takes the pointer everywhere.

#include "access/Logout.h"

#include "AccessTestSupport.h"
#include "shell/AppRoot.h"

#include <QMouseEvent>
#include <gtest/gtest.h>

namespace tolvane::access {
namespace {

TEST(LogoutBlocker, CoversTheShellBelowTheCaptionButtonsAndGoesAway) {
  shell::ShellApp shellApp;
  shellApp.resize(800, 600);
  shellApp.show();
  showLogoutBlocker();
  QPointer<QWidget> blocker = logoutBlocker();
  ASSERT_TRUE(blocker);
  EXPECT_EQ(blocker->parentWidget(), &shellApp);
  showLogoutBlocker();  // at most one
  EXPECT_EQ(shellApp.findChildren<QWidget*>(QStringLiteral("LogoutOverlay")).size(), 1);

  // Whatever lies under the pointer in the content, the blocker is hit first.
  EXPECT_EQ(shellApp.childAt(400, 300), blocker.data());
  if (QWidget* caption = shellApp.layer(shell::ShellLayer::CaptionButtons)) {
    const QPoint inCaption = caption->geometry().center();
    EXPECT_NE(shellApp.childAt(inCaption), blocker.data());
  }
  shellApp.resize(1000, 700);
  testing::drainEvents();
  EXPECT_EQ(blocker->geometry(), shellApp.rect());

  hideLogoutBlocker();
  EXPECT_EQ(logoutBlocker(), nullptr);
  testing::drainEvents();
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_TRUE(blocker.isNull());
}

TEST(LogoutBlocker, WithoutAShellNothingIsShown) {
  showLogoutBlocker();
  EXPECT_EQ(logoutBlocker(), nullptr);
  hideLogoutBlocker();
}

}  // namespace
}  // namespace tolvane::access
