#include "server/LocalBackendFixture.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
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

}  // namespace
