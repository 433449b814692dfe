// The backend's realtime decoder: frames sent over a real socket to the
// local backend (joins with their `postgres_changes` bindings and filters,
// access tokens, leaves, heartbeats). "$TOKEN" in an input stands for a
// valid access token of the practice's administrator. After each input a
// heartbeat is sent and its answer awaited, so that the input was handled;
// a socket the server closed is opened again.
#include "core/Json.h"
#include "core/Log.h"

#include "FuzzSupport.h"
#include "server/LocalBackend.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebSocket>

#include <cstdio>
#include <cstdlib>

using namespace tolvane;

namespace {

struct Server {
  QTemporaryDir dir;
  std::unique_ptr<backend::LocalBackend> backend;
  QString token;
  std::unique_ptr<QWebSocket> socket;
  qint64 ref = 0;
  QString awaitedRef;
  bool answered = false;

  Server() {
    backend::LocalBackendOptions options;
    options.dataDir = dir.path();
    options.fastPasswordHashing = true;
    backend = std::make_unique<backend::LocalBackend>(options);
    backend->start();
    const backend::PracticeAccount admin =
        backend->createPractice(QStringLiteral("admin@praxis-a.test"), QStringLiteral("passwort-a-123"));
    QNetworkAccessManager nam;
    QNetworkRequest request(QUrl(backend->baseUrl() + QStringLiteral("/auth/v1/token?grant_type=password")));
    request.setRawHeader("apikey", backend->anonKey().toUtf8());
    request.setRawHeader("Content-Type", "application/json");
    const Json body{{"email", toStd(admin.email)}, {"password", toStd(admin.password)}};
    QNetworkReply* reply = nam.post(request, jsonText(body).toUtf8());
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const Json answer = parseJsonOrDiscarded(reply->readAll());
    delete reply;
    if (!answer.is_object() || !answer.contains("access_token")) {
      std::fprintf(stderr, "realtime fuzz: no sign-in\n");
      std::abort();
    }
    token = fromStd(answer["access_token"].get<std::string>());
  }

  void connect() {
    socket = std::make_unique<QWebSocket>();
    QObject::connect(socket.get(), &QWebSocket::textMessageReceived, [this](const QString& text) {
      const Json msg = parseJsonOrDiscarded(text);
      if (msg.is_object() && msg.value("ref", Json()) == Json(toStd(awaitedRef))) answered = true;
    });
    QUrl url(backend->baseUrl().replace(QStringLiteral("http://"), QStringLiteral("ws://")) +
             QStringLiteral("/realtime/v1/websocket?apikey=") + backend->anonKey() + QStringLiteral("&vsn=1.0.0"));
    QEventLoop loop;
    QObject::connect(socket.get(), &QWebSocket::connected, &loop, &QEventLoop::quit);
    QObject::connect(socket.get(), &QWebSocket::disconnected, &loop, &QEventLoop::quit);
    socket->open(url);
    loop.exec();
  }

  void send(const QString& text) {
    if (!socket || socket->state() != QAbstractSocket::ConnectedState) connect();
    socket->sendTextMessage(text);
    awaitedRef = QString::number(++ref);
    answered = false;
    const Json heartbeat{{"topic", "phoenix"}, {"event", "heartbeat"}, {"payload", Json::object()},
                         {"ref", toStd(awaitedRef)}};
    socket->sendTextMessage(jsonText(heartbeat));
    QEventLoop loop;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
      if (answered || socket->state() != QAbstractSocket::ConnectedState) loop.quit();
    });
    QObject::connect(socket.get(), &QWebSocket::disconnected, &loop, &QEventLoop::quit);
    poll.start(0);
    QTimer guard;
    guard.setSingleShot(true);
    // A server that neither answers nor closes within seconds hangs: that
    // is a finding.
    QObject::connect(&guard, &QTimer::timeout, [] {
      std::fprintf(stderr, "realtime fuzz: the heartbeat after the input was never answered\n");
      std::abort();
    });
    guard.start(5000);
    loop.exec();
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz::initialise();
  static LogCapture quiet;
  quiet.clear();
  static Server server;
  QString text = QString::fromUtf8(fuzz::bytes(data, size));
  text.replace(QLatin1String("$TOKEN"), server.token);
  server.send(text);
  return 0;
}
