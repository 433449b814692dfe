// The single-instance channel: a later start hands its link over (it
// reaches the deep-link stream, and its query never the log) or asks the
// running instance to raise its window; a socket left by a crash does not
// block the next start; two data folders never meet.

#include "SingleInstance.h"

#include "core/Log.h"
#include "shell/DeepLinks.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFuture>
#include <QTemporaryDir>
#include <QThread>
#include <QtConcurrent>
#include <gtest/gtest.h>

namespace tolvane::host {
namespace {

// The hand-over blocks, as in a second process; the running instance
// answers from this thread's event loop.
bool handOverFromAnotherThread(const QString& path, const QByteArray& message) {
  QFuture<bool> done = QtConcurrent::run([path, message] { return handOverToRunningInstance(path, message, 5000); });
  QElapsedTimer timer;
  timer.start();
  while (!done.isFinished() && timer.elapsed() < 20000) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(1);
  }
  return done.isFinished() && done.result();
}

class SingleInstanceTest : public ::testing::Test {
 protected:
  SingleInstanceTest() { qunsetenv("XDG_RUNTIME_DIR"); }
  QTemporaryDir dir;
};

TEST_F(SingleInstanceTest, ALinkIsHandedOverToTheStreamAndNeverLogged) {
  const QString path = instanceSocketPath(dir.path());
  InstanceServer server;
  ASSERT_TRUE(server.listen(path));
  QStringList received;
  int raised = 0;
  QObject::connect(&server, &InstanceServer::linkReceived, [&](const QString& l) {
    received << l;
    shell::publishDeepLink(l);
  });
  QObject::connect(&server, &InstanceServer::raiseRequested, [&] { ++raised; });
  QStringList streamed;
  auto sub = shell::deepLinks().listen([&](const QString& l) { streamed << l; });

  LogCapture logs;
  const QString link = QStringLiteral("de.velmor.praxis://login-callback?code=one-time-123");
  EXPECT_TRUE(handOverFromAnotherThread(path, linkMessage(link)));
  for (int i = 0; i < 20 && !streamed.contains(link); ++i) QCoreApplication::processEvents();
  EXPECT_EQ(received, QStringList{link});
  EXPECT_TRUE(streamed.contains(link));
  EXPECT_EQ(raised, 1);
  EXPECT_FALSE(logs.contains(QStringLiteral("one-time-123")));

  // Anything but the application's scheme is refused.
  EXPECT_FALSE(handOverFromAnotherThread(path, linkMessage(QStringLiteral("https://example.org/?code=x"))));
  EXPECT_EQ(received.size(), 1);
}

TEST_F(SingleInstanceTest, APlainSecondStartRaisesTheWindow) {
  const QString path = instanceSocketPath(dir.path());
  InstanceServer server;
  ASSERT_TRUE(server.listen(path));
  int raised = 0;
  QObject::connect(&server, &InstanceServer::raiseRequested, [&] { ++raised; });
  EXPECT_TRUE(handOverFromAnotherThread(path, raiseMessage()));
  EXPECT_EQ(raised, 1);

  // A second server on the same folder is refused while the first runs.
  InstanceServer second;
  EXPECT_FALSE(second.listen(path));
}

TEST_F(SingleInstanceTest, NobodyListeningMeansANormalStart) {
  EXPECT_FALSE(handOverToRunningInstance(instanceSocketPath(dir.path()), raiseMessage(), 500));
}

TEST_F(SingleInstanceTest, AStaleSocketOfACrashedInstanceIsReplaced) {
  const QString path = instanceSocketPath(dir.path());
  {
    QFile leftOver(path);
    ASSERT_TRUE(leftOver.open(QIODevice::WriteOnly));
  }
  InstanceServer server;
  ASSERT_TRUE(server.listen(path));
  EXPECT_TRUE(handOverFromAnotherThread(path, raiseMessage()));
}

TEST_F(SingleInstanceTest, TwoDataFoldersUseTwoSockets) {
  QTemporaryDir other;
  EXPECT_NE(instanceSocketPath(dir.path()), instanceSocketPath(other.path()));
  EXPECT_EQ(instanceSocketPath(dir.path()), instanceSocketPath(dir.path() + QStringLiteral("/")));
  // Inside the user's own folder, not the shared temporary one.
  EXPECT_TRUE(instanceSocketPath(dir.path()).startsWith(dir.path()));
  qputenv("XDG_RUNTIME_DIR", other.path().toUtf8());
  EXPECT_TRUE(instanceSocketPath(dir.path()).startsWith(other.path()));
  qunsetenv("XDG_RUNTIME_DIR");
}

}  // namespace
}  // namespace tolvane::host
