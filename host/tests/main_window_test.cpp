// The window's last view goes at the program's end, after the event loop:
// a page it still held tells its waiter "closed without a result" then, and
// the waiting coroutine ends instead of staying behind.

#include "MainWindow.h"
#include "shell/routing/Navigator.h"
#include "shell/routing/RouteTable.h"

#include <QGuiApplication>
#include <QScreen>
#include <QVariant>
#include <QWidget>

#include <gtest/gtest.h>

namespace tolvane::host {
namespace {

struct PageWait {
  bool ended = false;
  QVariant result = QStringLiteral("none yet");
};

QCoro::Task<void> awaitDetailPage(shell::Navigator* navigator, PageWait* wait) {
  wait->result = co_await navigator->pushPage(new QWidget, QStringLiteral("Detail"));
  wait->ended = true;
}

TEST(MainWindowEnd, AWaitForAPageOfTheLastViewEndsWhenTheViewGoes) {
  const shell::RouteTable table{[]() -> const AuthClient* { return nullptr; }};
  MainWindow window;
  auto* navigator = new shell::Navigator(table, [] { return std::vector<std::shared_ptr<shell::NavigatorObserver>>{}; });
  window.putOnScreen(navigator);
  PageWait wait;
  QCoro::Task<void> waiting = awaitDetailPage(navigator, &wait);
  ASSERT_FALSE(wait.ended);

  // No event loop runs from here on, as after the program's loop has ended.
  window.putOnScreen(nullptr);
  EXPECT_TRUE(wait.ended);
  EXPECT_FALSE(wait.result.isValid());
}

// The first size is 1280 × 720 from (10, 10); on a smaller screen (the test
// platform's is 800 × 600, a laptop's 1280 × 800) the whole window, its
// caption's close button at the top right included, stays on the screen.
TEST(MainWindowPlace, TheFirstPlaceLiesInsideTheScreensAvailableArea) {
  QScreen* screen = QGuiApplication::primaryScreen();
  ASSERT_NE(screen, nullptr);
  const QRect available = screen->availableGeometry();
  ASSERT_LT(available.width(), 1290) << "the test needs a screen narrower than the first size";
  MainWindow window;
  EXPECT_TRUE(available.contains(window.geometry()))
      << "window " << window.geometry().x() << "," << window.geometry().y() << " " << window.width() << "x"
      << window.height() << " on a screen of " << available.width() << "x" << available.height();
}

}  // namespace
}  // namespace tolvane::host
