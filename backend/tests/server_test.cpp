#include "server/LocalBackendFixture.h"
#include "server_process.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>

#include <gtest/gtest.h>

using namespace tolvane;
using namespace tolvane::backend;

namespace {

int getStatus(const QString& url, const QString& key) {
  QNetworkAccessManager nam;
  QNetworkRequest req{QUrl(url)};
  req.setRawHeader("apikey", key.toUtf8());
  QNetworkReply* reply = nam.get(req);
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  loop.exec();
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  reply->deleteLater();
  return status;
}

// Opens a WebSocket and sends a heartbeat; the first text answer, or empty
// when the socket closed first.
QString heartbeat(const QString& url) {
  QWebSocket ws;
  QEventLoop loop;
  QString answer;
  QObject::connect(&ws, &QWebSocket::connected, &loop, [&] {
    ws.sendTextMessage(QStringLiteral(R"({"topic":"phoenix","event":"heartbeat","payload":{},"ref":"1"})"));
  });
  QObject::connect(&ws, &QWebSocket::textMessageReceived, &loop, [&](const QString& t) {
    answer = t;
    loop.quit();
  });
  QObject::connect(&ws, &QWebSocket::disconnected, &loop, &QEventLoop::quit);
  QObject::connect(&ws, qOverload<QAbstractSocket::SocketError>(&QWebSocket::error), &loop, &QEventLoop::quit);
  ws.open(QUrl(url));
  loop.exec();
  return answer;
}

TEST(ServerTest, RunsOnItsOwnThreadWithHttpAndWebSocketOnOnePort) {
  QTemporaryDir dir;
  LocalBackendOptions o;
  o.dataDir = dir.path();
  o.fastPasswordHashing = true;
  LocalBackendThread server(o);
  const quint16 port = server.start();
  ASSERT_GT(port, 0);
  qint64 office = 0;
  server.invoke([&](LocalBackend& b) { office = b.createPractice("a@b.test", "passwort-123").officeId; });
  EXPECT_GT(office, 0);
  EXPECT_EQ(getStatus(server.baseUrl() + "/rest/v1/app_version", server.anonKey()), 200);
  EXPECT_EQ(getStatus(server.baseUrl() + "/rest/v1/app_version", "wrong"), 401);

  const QString ws = QStringLiteral("ws://127.0.0.1:%1/realtime/v1/websocket?vsn=1.0.0&apikey=").arg(port);
  const QString answer = heartbeat(ws + server.anonKey());
  auto msg = parseJsonText(answer);
  ASSERT_TRUE(msg.has_value()) << answer.toStdString();
  EXPECT_EQ((*msg)["event"], "phx_reply");
  EXPECT_EQ((*msg)["payload"]["status"], "ok");
  EXPECT_EQ((*msg)["ref"], "1");
  EXPECT_TRUE(heartbeat(ws + "wrong").isEmpty());
  server.stop();
}

TEST(ServerTest, RefusesABusyPortAndAMissingFolder) {
  QTemporaryDir dir;
  LocalBackendOptions o;
  o.dataDir = dir.path() + "/a";
  LocalBackend first(o);
  const quint16 port = first.start();
  LocalBackendOptions o2;
  o2.dataDir = dir.path() + "/b";
  o2.port = port;
  LocalBackend second(o2);
  EXPECT_THROW(second.start(), BackendError);
  LocalBackend none(LocalBackendOptions{});
  EXPECT_THROW(none.start(), BackendError);
}

// The first start of a process does a part of its work on a thread of its
// own beside the rest (Qt's TLS set-up): a start that fails before its end
// still ends with its reason, in a process of its own (so that it is that
// process's first start), the way a start that cannot be had always did.
TEST(ServerTest, AProcessWhoseFirstStartFailsEndsWithTheReason) {
  QTemporaryDir dir;
  QTcpServer taken;
  ASSERT_TRUE(taken.listen(QHostAddress::LocalHost));
  struct Case {
    const char* name;
    QStringList args;
    QByteArray reason;
  };
  // A store that is not a database fails while the store is opened, beside
  // the thread; a taken port fails once the thread has been joined.
  const QString notADatabase = dir.filePath(QStringLiteral("not-a-database"));
  ASSERT_TRUE(QDir().mkpath(notADatabase));
  {
    QFile file(notADatabase + QStringLiteral("/backend.sqlite"));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(8192, 'x'));
  }
  const std::vector<Case> cases = {
      {"a store that is not a database", {QStringLiteral("--data"), notADatabase}, "not a database"},
      {"a port that is taken",
       {QStringLiteral("--data"), dir.filePath(QStringLiteral("fresh")), QStringLiteral("--port"),
        QString::number(taken.serverPort())},
       "cannot listen on port"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    QProcess process;
    process.setProgram(tolvane::backend::testing::serverProgram());
    process.setArguments(c.args);
    process.start();
    ASSERT_TRUE(process.waitForFinished(60000));
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(process.exitCode(), 1);
    EXPECT_TRUE(process.readAllStandardError().contains(c.reason));
  }
}

}  // namespace
