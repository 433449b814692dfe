#pragma once
// Shared helpers of the backend's own tests.

#include "server/LocalBackendFixture.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QRegularExpression>
#include <QTimer>
#include <QTcpSocket>
#include <QWebSocket>
#include <QUrl>
#include <QFileInfo>

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tolvane::backend::testing {

class BackendTest : public ::testing::Test {
 protected:
  LocalBackendFixture fx;
  QString token;
  void SetUp() override { token = fx.signIn(fx.admin()); }

  HttpResult get(const QString& pathAndQuery, const QString& tok, QList<QPair<QByteArray, QByteArray>> h = {}) {
    return fx.request("GET", pathAndQuery, {}, tok, h);
  }
  HttpResult send(const QByteArray& method, const QString& path, const Json& body, const QString& tok,
                  QList<QPair<QByteArray, QByteArray>> h = {{"Prefer", "return=representation"}}) {
    return fx.request(method, path, jsonText(body).toUtf8(), tok, h);
  }
  // Inserts a row as the given user and returns the stored row.
  Json add(const QString& table, const Json& row, const QString& tok) {
    auto r = send("POST", QStringLiteral("/rest/v1/%1?select=*").arg(table), row, tok,
                  {{"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}});
    EXPECT_EQ(r.status, 201) << r.body.toStdString();
    return r.json();
  }
};

// ---- realtime: a bare WebSocket client --------------------------------------

// Runs the event loop until `done` holds (or a generous limit passes).
template <class F>
inline bool waitUntil(F done, int limitMs = 10000) {
  QElapsedTimer t;
  t.start();
  while (!done()) {
    if (t.elapsed() > limitMs) return false;
    QEventLoop loop;
    QTimer::singleShot(5, &loop, &QEventLoop::quit);
    loop.exec();
  }
  return true;
}

// A text field, or "" when absent or not text.
inline std::string str(const Json& m, const char* key) {
  return m.is_object() && m.contains(key) && m[key].is_string() ? m[key].get<std::string>() : std::string();
}

class Ws {
 public:
  explicit Ws(const QString& url) {
    QObject::connect(&ws, &QWebSocket::textMessageReceived, [this](const QString& t) {
      inbox.push_back(parseJsonText(t).value_or(Json()));
    });
    QObject::connect(&ws, &QWebSocket::disconnected, [this] { closed = true; });
    ws.open(QUrl(url));
    waitUntil([this] { return ws.state() == QAbstractSocket::ConnectedState || closed; });
  }
  void send(const Json& msg) { ws.sendTextMessage(jsonText(msg)); }
  // The next message matching `pred`, skipping (and dropping) others before it.
  Json next(const std::function<bool(const Json&)>& pred) {
    Json found;
    waitUntil([&] {
      while (!inbox.empty()) {
        Json m = inbox.front();
        inbox.pop_front();
        if (pred(m)) {
          found = m;
          return true;
        }
      }
      return closed;
    });
    return found;
  }
  Json nextEvent(const QString& event, const QString& topic = {}) {
    return next([&](const Json& m) {
      return str(m, "event") == toStd(event) && (topic.isEmpty() || str(m, "topic") == toStd(topic));
    });
  }
  Json join(const QString& topic, const Json& bindings, const QString& token, const QString& ref) {
    send(Json{{"topic", toStd(topic)},
              {"event", "phx_join"},
              {"payload", {{"config", {{"postgres_changes", bindings}}}, {"access_token", toStd(token)}}},
              {"ref", toStd(ref)},
              {"join_ref", toStd(ref)}});
    return next([&](const Json& m) { return str(m, "event") == "phx_reply" && str(m, "ref") == toStd(ref); });
  }
  // Messages that arrived so far, without waiting.
  std::vector<Json> drain() {
    QEventLoop loop;
    QTimer::singleShot(50, &loop, &QEventLoop::quit);
    loop.exec();
    std::vector<Json> out(inbox.begin(), inbox.end());
    inbox.clear();
    return out;
  }
  QWebSocket ws;
  std::deque<Json> inbox;
  bool closed = false;
};

// Sends a request on a socket of its own and returns at once, the request
// still being answered: read the socket for its answer.
inline std::unique_ptr<QTcpSocket> sendApart(LocalBackendFixture& fx, const QByteArray& method, const QString& path,
                                      const QByteArray& body, const QString& token) {
  auto socket = std::make_unique<QTcpSocket>();
  socket->connectToHost(QStringLiteral("127.0.0.1"), fx.backend().port());
  EXPECT_TRUE(waitUntil([&] { return socket->state() == QAbstractSocket::ConnectedState; }));
  socket->write(method + ' ' + path.toUtf8() + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + fx.anonKey().toUtf8() +
                "\r\nAuthorization: Bearer " + token.toUtf8() +
                "\r\nContent-Type: application/json\r\nPrefer: return=minimal\r\nContent-Length: " +
                QByteArray::number(body.size()) + "\r\n\r\n" + body);
  EXPECT_TRUE(waitUntil([&] { return socket->bytesToWrite() == 0; }));
  return socket;
}

// The answer's head (status line and headers) on a socket of sendApart;
// empty when none came within `limitMs`.
inline QByteArray answerHead(QTcpSocket& socket, int limitMs) {
  QByteArray answer;
  const bool came = waitUntil([&] {
    answer += socket.readAll();
    return answer.contains("\r\n\r\n");
  }, limitMs);
  return came ? answer.left(answer.indexOf("\r\n\r\n")) : QByteArray();
}

inline Json binding(const char* table, const char* event = "*", const char* filter = nullptr) {
  Json b{{"event", event}, {"schema", "public"}, {"table", table}};
  if (filter) b["filter"] = filter;
  return b;
}

// The machine's clock zone (TZ) for one test, put back afterwards: what the
// server writes must not follow it.
class MachineZone {
 public:
  explicit MachineZone(const char* zone) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    setenv("TZ", zone, 1);
    tzset();
  }
  ~MachineZone() {
    if (old_) setenv("TZ", old_->c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }
  MachineZone(const MachineZone&) = delete;
  MachineZone& operator=(const MachineZone&) = delete;

 private:
  std::optional<std::string> old_;
};

}  // namespace tolvane::backend::testing
