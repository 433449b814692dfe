#include "ui/Launch.h"

#include "FakeServices.h"
#include "UiTestSupport.h"
#include "core/Result.h"
#include "core/Stream.h"

#include <QTimer>

#include <qcoro/qcorotimer.h>

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>

namespace tolvane::ui {
namespace {

// A task that goes on from the event loop (a zero-length timer), as a
// request's answer would.
QCoro::Task<Result<int>> answerLater(int value, bool* resumed) {
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(0);
  co_await timer;
  *resumed = true;
  if (value < 0) co_return Error::refused(QStringLiteral("abgelehnt"));
  co_return value;
}

QCoro::Task<void> failLater(bool* resumed) {
  QTimer timer;
  timer.setSingleShot(true);
  timer.start(0);
  co_await timer;
  *resumed = true;
  throw std::runtime_error("kaputt");
}

class LaunchTest : public ::testing::Test {
 protected:
  void SetUp() override { installErrorReporter(reporter); }
  void TearDown() override { installErrorReporter(nullptr); }
  std::shared_ptr<testing::RecordingReporter> reporter = std::make_shared<testing::RecordingReporter>();
};

TEST_F(LaunchTest, TheContinuationGetsTheResultWhileTheGuardLives) {
  QObject guard;
  bool resumed = false;
  std::optional<Result<int>> seen;
  launch(answerLater(-1, &resumed), &guard, [&](Result<int> r) { seen = std::move(r); });
  EXPECT_FALSE(seen);  // still waiting for the event loop
  testing::drainEvents();
  ASSERT_TRUE(seen);
  ASSERT_FALSE(*seen);
  EXPECT_EQ(seen->error(), Error::refused(QStringLiteral("abgelehnt")));
}

TEST_F(LaunchTest, NothingContinuesOnceTheGuardIsGone) {
  auto* guard = new QObject;
  bool resumed = false;
  bool continued = false;
  launch(answerLater(7, &resumed), guard, [&](const Result<int>&) { continued = true; });
  delete guard;
  testing::drainEvents();
  EXPECT_TRUE(resumed);  // the task ran to its end (it owns its own checks) ...
  EXPECT_FALSE(continued);  // ... but launch's continuation did not run
}

TEST_F(LaunchTest, AnEscapingErrorIsLoggedAndReportedAlsoAfterTheGuardWent) {
  UncaughtErrorCapture uncaught;
  auto* guard = new QObject;
  bool resumed = false;
  launch(failLater(&resumed), guard);
  delete guard;
  testing::drainEvents();
  ASSERT_TRUE(resumed);
  EXPECT_EQ(uncaught.messages(), QStringList{QStringLiteral("kaputt")});
  EXPECT_EQ(reporter->exceptions, QStringList{QStringLiteral("kaputt")});
}

}  // namespace
}  // namespace tolvane::ui
