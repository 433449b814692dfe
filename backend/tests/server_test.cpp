#include "server/LocalBackendFixture.h"

#include <QEventLoop>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTcpSocket>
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

// A start that announces its address before the rest of its work: a request
// sent then waits in the socket's queue and is answered once the start has
// ended, on the same port, with the keys announced.
TEST(ServerTest, ARequestSentWhenTheAddressIsAnnouncedIsAnsweredAfterTheStart) {
  QTemporaryDir dir;
  LocalBackendOptions o;
  o.dataDir = dir.path();
  o.fastPasswordHashing = true;
  LocalBackend server(o);
  QTcpSocket client;
  quint16 announcedPort = 0;
  QString announcedKey;
  const quint16 port = server.start([&] {
    announcedPort = server.port();
    announcedKey = server.anonKey();
    client.connectToHost(QHostAddress::LocalHost, server.port());
    ASSERT_TRUE(client.waitForConnected(5000));
    client.write("GET /client-config HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    ASSERT_TRUE(client.waitForBytesWritten(5000));
  });
  ASSERT_GT(announcedPort, 0);
  EXPECT_EQ(port, announcedPort);
  EXPECT_FALSE(announcedKey.isEmpty());
  EXPECT_EQ(server.anonKey(), announcedKey);
  QByteArray answer;
  QEventLoop loop;
  // The whole answer: its head and as many bytes as its Content-Length says.
  const auto complete = [&] {
    const qsizetype headEnd = answer.indexOf("\r\n\r\n");
    if (headEnd < 0) return false;
    const qsizetype at = answer.toLower().indexOf("content-length:");
    if (at < 0 || at > headEnd) return true;
    const qsizetype lineEnd = answer.indexOf("\r\n", at);
    const qint64 length = answer.mid(at + 15, lineEnd - at - 15).trimmed().toLongLong();
    return answer.size() >= headEnd + 4 + length;
  };
  QObject::connect(&client, &QTcpSocket::readyRead, &loop, [&] {
    answer += client.readAll();
    if (complete()) loop.quit();
  });
  QObject::connect(&client, &QTcpSocket::disconnected, &loop, &QEventLoop::quit);
  QTimer::singleShot(10000, &loop, &QEventLoop::quit);  // a limit, not a measure: no answer fails below
  loop.exec();
  answer += client.readAll();
  EXPECT_TRUE(answer.startsWith("HTTP/1.1 200")) << answer.constData();
  EXPECT_TRUE(answer.contains(announcedKey.toUtf8())) << answer.constData();
}

// A start that fails after it announced its address throws what a start
// in one piece throws, and leaves nothing listening on that address.
TEST(ServerTest, AStartThatFailsAfterItsAddressThrowsTheSameErrorAndStopsListening) {
  QTemporaryDir dir;
  LocalBackendOptions o;
  o.dataDir = dir.path();
  o.fastPasswordHashing = true;
  {
    LocalBackendThread first(o);
    first.start();
  }
  {
    QFile file(dir.filePath(QStringLiteral("backend.sqlite")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(QByteArray(8192, 'x'));
  }
  QFile::remove(dir.filePath(QStringLiteral("backend.sqlite-wal")));
  QFile::remove(dir.filePath(QStringLiteral("backend.sqlite-shm")));
  std::string whole;
  {
    LocalBackendThread inOnePiece(o);
    try {
      inOnePiece.start();
      ADD_FAILURE() << "a start on a file that is no database succeeded";
    } catch (const BackendError& e) {
      whole = e.what();
    }
  }
  ASSERT_FALSE(whole.empty());
  LocalBackendThread halves(o);
  ASSERT_TRUE(halves.beginStart());
  const QUrl announced(halves.baseUrl());
  ASSERT_GT(announced.port(), 0);
  EXPECT_FALSE(halves.anonKey().isEmpty());
  try {
    halves.finishStart();
    ADD_FAILURE() << "the start's second half succeeded";
  } catch (const BackendError& e) {
    EXPECT_EQ(std::string(e.what()), whole);
  }
  QTcpSocket probe;
  probe.connectToHost(QHostAddress::LocalHost, quint16(announced.port()));
  EXPECT_FALSE(probe.waitForConnected(5000));
  EXPECT_EQ(probe.error(), QAbstractSocket::ConnectionRefusedError);
}

// A thread whose start was begun and never finished by its caller ends it
// when stopped, and the data folder opens again afterwards.
TEST(ServerTest, AStartBegunAndNeverFinishedEndsWithTheThread) {
  QTemporaryDir dir;
  LocalBackendOptions o;
  o.dataDir = dir.path();
  o.fastPasswordHashing = true;
  {
    LocalBackendThread begun(o);
    ASSERT_TRUE(begun.beginStart());
  }
  LocalBackendThread again(o);
  const quint16 port = again.start();
  ASSERT_GT(port, 0);
  EXPECT_EQ(getStatus(again.baseUrl() + QStringLiteral("/client-config"), QString()), 200);
}

}  // namespace
