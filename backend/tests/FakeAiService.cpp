/*
 * Runs a small HTTP server on a loopback port and its own thread, so that tests can talk to a
 * scripted AI service. Each complete request is recorded, handed to the current script and
 * answered after the delay the script chose. The script runs on the server's thread, while tests
 * set it and read the requests from theirs.
 */
#include "FakeAiService.h"

#include <QHostAddress>
#include <QPointer>
#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

namespace tolvane::backend {

struct FakeAiService::State {
  QThread thread;
  QTcpServer* server = nullptr;  // lives on `thread`
  quint16 port = 0;
  // Guards script and requests. The port needs no lock: it is written before the constructor's
  // semaphore is released and only read afterwards.
  mutable std::mutex mutex;
  Script script;
  QList<Request> requests;

  void serve(QTcpSocket* socket) {
    auto buffer = std::make_shared<QByteArray>();
    QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket, buffer] {
      buffer->append(socket->readAll());
      const qsizetype end = buffer->indexOf("\r\n\r\n");
      // A request can arrive in several reads. Until it is complete the handler returns, and the
      // next read parses the buffer again from its start.
      if (end < 0) return;
      const QList<QByteArray> lines = buffer->left(end).split('\n');
      Request request;
      qsizetype length = 0;
      const QList<QByteArray> first = lines.value(0).trimmed().split(' ');
      request.path = QString::fromUtf8(first.value(1));
      for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        if (colon < 0) continue;
        const QByteArray name = line.left(colon).trimmed().toLower();
        const QByteArray value = line.mid(colon + 1).trimmed();
        if (name == "content-length") length = value.toLongLong();
        if (name == "authorization") request.authorization = value;
        if (name == "content-type") request.contentType = value;
      }
      // With the blank line found at 100 and a length of 20, the body starts at 104 and 124 bytes
      // are needed. Without a length header the body counts as empty.
      if (buffer->size() < end + 4 + length) return;
      request.body = buffer->mid(end + 4, length);
      buffer->clear();
      Script current;
      {
        // The script is copied here and called after the lock is released, so it may itself call
        // setScript() or requests() without a deadlock.
        std::lock_guard lock(mutex);
        requests.append(request);
        current = script;
      }
      const Answer answer = current ? current(request) : Answer{500, "{}", 0};
      const QByteArray reply = "HTTP/1.1 " + QByteArray::number(answer.status) +
                               " X\r\nContent-Type: application/json\r\nConnection: close\r\nContent-Length: " +
                               QByteArray::number(answer.body.size()) + "\r\n\r\n" + answer.body;
      QPointer<QTcpSocket> guard(socket);
      // A timer rather than a sleep keeps the thread free for other connections during the delay.
      // The client may hang up meanwhile, hence the guard.
      QTimer::singleShot(answer.delayMs, socket, [guard, reply] {
        if (!guard) return;
        guard->write(reply);
        // Closes only after the pending reply bytes are written.
        guard->disconnectFromHost();
      });
    });
    QObject::connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
  }
};

Json FakeAiService::Request::json() const {
  const auto parsed = parseJsonBytes(body);
  return parsed ? *parsed : Json(nullptr);
}

FakeAiService::FakeAiService() : state_(std::make_shared<State>()) {
  State* s = state_.get();
  s->thread.start();
  QSemaphore ready;
  auto* anchor = new QObject;
  anchor->moveToThread(&s->thread);
  QMetaObject::invokeMethod(
      anchor,
      [s, anchor, &ready] {
        // Created inside the queued call so that the server belongs to the thread whose event loop
        // drives it.
        s->server = new QTcpServer(anchor);
        QObject::connect(s->server, &QTcpServer::newConnection, s->server, [s] {
          while (QTcpSocket* socket = s->server->nextPendingConnection()) s->serve(socket);
        });
        // Port 0 lets the system pick a free one.
        s->server->listen(QHostAddress::LocalHost, 0);
        s->port = s->server->serverPort();
        ready.release();
      },
      Qt::QueuedConnection);
  // Waits until the port is known; the queued call also uses ready by reference, so this frame
  // must outlive it.
  ready.acquire();
  // Deletes the anchor, and the server as its child, when the thread ends.
  QObject::connect(&s->thread, &QThread::finished, anchor, &QObject::deleteLater);
}

FakeAiService::~FakeAiService() {
  // The thread must have ended before the state goes, as its handlers use the state through a
  // plain pointer.
  state_->thread.quit();
  state_->thread.wait();
}

QString FakeAiService::url() const { return QStringLiteral("http://127.0.0.1:%1").arg(state_->port); }

void FakeAiService::setScript(Script script) {
  std::lock_guard lock(state_->mutex);
  state_->script = std::move(script);
}

QList<FakeAiService::Request> FakeAiService::requests() const {
  std::lock_guard lock(state_->mutex);
  return state_->requests;
}

FakeAiService::Answer FakeAiService::chat(const QString& content, int promptTokens, int completionTokens) {
  const Json body{{"id", "chatcmpl-test"},
                  {"object", "chat.completion"},
                  {"choices", Json::array({Json{{"index", 0},
                                                {"message", Json{{"role", "assistant"}, {"content", toStd(content)}}},
                                                {"finish_reason", "stop"}}})},
                  {"usage", Json{{"prompt_tokens", promptTokens},
                                 {"completion_tokens", completionTokens},
                                 {"total_tokens", promptTokens + completionTokens}}}};
  return {200, jsonText(body).toUtf8(), 0};
}

FakeAiService::Answer FakeAiService::chatJson(const Json& content, int promptTokens, int completionTokens) {
  // The JSON travels as a string inside the message, so a client parses twice: the reply, then its
  // content.
  return chat(jsonText(content), promptTokens, completionTokens);
}

FakeAiService::Answer FakeAiService::transcription(const QString& text) {
  return {200, jsonText(Json{{"text", toStd(text)}}).toUtf8(), 0};
}

}  // namespace tolvane::backend
