#include "server/LocalBackendPrivate.h"

#include "server/RequestGuard.h"

#include "core/Log.h"

#include <QAbstractHttpServer>
#include <QFile>
#include <QPointer>
#include <QThread>
#include <QSslCertificate>
#include <QSslConfiguration>
#include <QSslKey>
#include <QSslSocket>
#include <QTcpSocket>
#include <QTimer>
#include <QUrlQuery>
#include <QWebSocket>

#include <cstring>
#include <iterator>
#include <map>
#include <utility>

#include <unistd.h>
#include <shared_mutex>

namespace tolvane::backend {

namespace http {
const char* reasonPhrase(int status) {
  switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 400: return "Bad Request";
    case 401: return "Unauthorized";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 406: return "Not Acceptable";
    case 409: return "Conflict";
    case 413: return "Content Too Large";
    case 416: return "Range Not Satisfiable";
    case 422: return "Unprocessable Entity";
    case 426: return "Upgrade Required";
    case 429: return "Too Many Requests";
    case 500: return "Internal Server Error";
    case 502: return "Bad Gateway";
    case 503: return "Service Unavailable";
    case 504: return "Gateway Timeout";
    default: return "Status";
  }
}

QByteArray methodName(QHttpServerRequest::Method m) {
  switch (m) {
    case QHttpServerRequest::Method::Get: return "GET";
    case QHttpServerRequest::Method::Post: return "POST";
    case QHttpServerRequest::Method::Patch: return "PATCH";
    case QHttpServerRequest::Method::Delete: return "DELETE";
    case QHttpServerRequest::Method::Head: return "HEAD";
    case QHttpServerRequest::Method::Put: return "PUT";
    case QHttpServerRequest::Method::Options: return "OPTIONS";
    default: return "OTHER";
  }
}

EncodedReply encodeReplyParts(const HttpReply& r) {
  EncodedReply out;
  out.head = "HTTP/1.1 " + QByteArray::number(r.status) + ' ' + reasonPhrase(r.status) + "\r\n";
  for (const auto& [k, v] : r.headers) out.head += k + ": " + v + "\r\n";
  out.head += "Content-Length: " + QByteArray::number(r.body.size()) + "\r\n\r\n";
  if (!r.noBody) out.body = r.body;
  return out;
}

QByteArray encodeReply(const HttpReply& r) {
  EncodedReply parts = encodeReplyParts(r);
  return parts.head + parts.body;
}

HttpReply jsonReply(int status, const Json& body) {
  return HttpReply{status, {{"Content-Type", "application/json; charset=utf-8"}}, jsonText(body).toUtf8()};
}

// The answer to a request that failed inside the server. The cause goes to
// the log only: it may name tables, values or internals.
HttpReply internalErrorReply(const char* where, const char* cause) {
  logf(QStringLiteral("⚠️ local backend: %1 failed: %2"), where, cause);
  return jsonReply(500, Json{{"code", "XX000"}, {"details", nullptr}, {"hint", nullptr},
                             {"message", "internal server error"}});
}

// The answer to a request the database cannot serve now (PostgreSQL
// stopped, restarting or out of reach; a timeout struck): 503 with the
// reason, in the error shape of the request's area. Nothing otherwise.
std::optional<HttpReply> unavailableReply(const std::exception& e, bool storage) {
  const auto text = unavailableDatabaseText(e);
  if (!text) return std::nullopt;
  logf(QStringLiteral("⚠️ local backend: database unavailable: %1"), QString::fromUtf8(e.what()));
  HttpReply reply = storage ? jsonReply(503, Json{{"statusCode", "503"}, {"error", "unavailable"}, {"message", text->toStdString()}})
                            : jsonReply(503, Json{{"code", "PGRST003"}, {"details", nullptr}, {"hint", nullptr},
                                                  {"message", text->toStdString()}});
  reply.headers.append(qMakePair(QByteArray("Retry-After"), QByteArray("1")));
  return reply;
}

// The answer of a test's injected fault with a status.
HttpReply injectedFaultReply(const FaultRule& fault) {
  return jsonReply(fault.status, Json{{"code", "injected"}, {"details", nullptr}, {"hint", nullptr},
                                      {"message", "injected fault"}});
}

bool isWebSocketUpgrade(const QHttpServerRequest& request) {
  return request.value("upgrade").compare("websocket", Qt::CaseInsensitive) == 0;
}

}  // namespace http

namespace {

// The header names the routes read of a request (HttpRequest::value).
constexpr const char* kNamesRead[] = {"apikey",           "authorization", "upgrade",         "x-actor-name-b64",
                                      "x-actor-role",     "x-actor-source", "x-forwarded-for", "x-therapist-unlock"};

}  // namespace

HttpRequest::HttpRequest(const QHttpServerRequest& request)
    : url_(request.url()),
      method_(request.method()),
      headers_(request.headers()),
      body_(request.body()),
      remote_(request.remoteAddress()) {
  values_.reserve(std::size(kNamesRead));
  for (const char* name : kNamesRead) values_.push_back(request.value(QByteArray::fromRawData(name, qsizetype(std::strlen(name)))));
}

QByteArray HttpRequest::value(const QByteArray& name) const {
  for (std::size_t i = 0; i < std::size(kNamesRead); ++i)
    if (name == kNamesRead[i]) return values_[i];
  // A name the routes did not read when this was written: it has to be
  // added to kNamesRead.
  Q_ASSERT_X(false, "HttpRequest::value", name.constData());
  for (const auto& [k, v] : headers_)
    if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
  return {};
}

using namespace http;

class BackendHttpServer : public QAbstractHttpServer {
 public:
  // `home`: the server on the backend's own thread, which answers what a
  // connection thread's server hands to it (none: this is that server).
  explicit BackendHttpServer(LocalBackendPrivate* d, BackendHttpServer* home = nullptr) : d_(d), home_(home) {
    connect(this, &QAbstractHttpServer::newWebSocketConnection, this, [this] {
      while (hasPendingWebSocketConnections()) {
        QWebSocket* ws = nextPendingWebSocketConnection().release();
        if (home_) {
          // The realtime service lives on the server's thread; the guard
          // of a connection thread refuses upgrades before they get here.
          ws->abort();
          ws->deleteLater();
          continue;
        }
        try {
          const QByteArray key =
              QUrlQuery(ws->requestUrl()).queryItemValue(QStringLiteral("apikey"), QUrl::FullyDecoded).toUtf8();
          const bool service = constantTimeEquals(key, d_->auth->secrets().serviceKey.toUtf8());
          if (d_->realtime) d_->realtime->accept(ws, service);
          else ws->deleteLater();
        } catch (const std::exception& e) {
          logf(QStringLiteral("⚠️ local backend: realtime connection failed: %1"), e.what());
          ws->abort();
          ws->deleteLater();
        }
      }
    });
  }

 protected:
  // The one entry point of every HTTP request: nothing thrown below leaves it.
  bool handleRequest(const QHttpServerRequest& request, QTcpSocket* socket) override {
    std::optional<quint64> taken;
    auto turn = [&] {
      if (!taken) taken = takeTurn(socket);
      return *taken;
    };
    try {
      return handle(request, socket, turn);
    } catch (const std::exception& e) {
      if (const auto unavailable = unavailableReply(e, false)) deliver(socket, turn(), encodeReplyParts(*unavailable));
      else deliver(socket, turn(), encodeReplyParts(internalErrorReply("request", e.what())));
    } catch (...) {
      deliver(socket, turn(), encodeReplyParts(internalErrorReply("request", "unknown exception")));
    }
    return true;
  }

 public:
  // A connection's answers go out in the order of its requests, also when
  // a later one is answered first by another thread.
  quint64 takeTurn(QTcpSocket* socket) {
    auto it = outboxes_.find(socket);
    if (it == outboxes_.end()) {
      it = outboxes_.insert(socket, Outbox{});
      connect(socket, &QObject::destroyed, this, [this, socket] { outboxes_.remove(socket); });
    }
    return it->next++;
  }
  void deliver(const QPointer<QTcpSocket>& socket, quint64 turn, const EncodedReply& reply) {
    if (!socket) return;
    auto it = outboxes_.find(socket.data());
    if (it == outboxes_.end()) return;
    it->ready.emplace(turn, reply);
    while (!it->ready.empty() && it->ready.begin()->first == it->written) {
      if (socket->state() == QAbstractSocket::ConnectedState) {
        const EncodedReply& next = it->ready.begin()->second;
        socket->write(next.head);
        if (!next.body.isEmpty()) socket->write(next.body);
      }
      it->ready.erase(it->ready.begin());
      ++it->written;
    }
  }

 protected:

  void missingHandler(const QHttpServerRequest& request, QTcpSocket* socket) override {
    if (request.url().path() == QLatin1String("/realtime/v1/websocket")) {
      socket->write(encodeReply(jsonReply(401, Json{{"message", "Invalid API key"}})));
      socket->disconnectFromHost();
      return;
    }
    socket->write(encodeReply(jsonReply(404, Json{{"message", "not found"}})));
  }

 private:
  // Where an answer goes: the server of its connection (whose thread sends
  // it), the connection and the request's turn among its answers.
  struct Delivery {
    QPointer<BackendHttpServer> server;
    QPointer<QTcpSocket> socket;
    quint64 turn = 0;
  };

  // `turnOf` gives the request its place among the connection's answers
  // (WebSocket upgrades take none).
  template <typename Turn>
  bool handle(const QHttpServerRequest& request, QTcpSocket* socket, Turn& turnOf) {
    const QString path = request.url().path();
    if (path == QLatin1String("/realtime/v1/websocket")) {
      // Counting the request as handled lets the base class upgrade it; a
      // socket without one of the project's keys is refused.
      const QByteArray key = QUrlQuery(request.url()).queryItemValue(QStringLiteral("apikey")).toUtf8();
      const Secrets& s = d_->auth->secrets();
      if (!constantTimeEquals(key, s.anonKey.toUtf8()) && !constantTimeEquals(key, s.serviceKey.toUtf8()))
        return false;
      // Frames of another protocol version would be ignored one by one,
      // heartbeats included, and the client left waiting; it is told at once.
      const QString vsn = QUrlQuery(request.url()).queryItemValue(QStringLiteral("vsn"), QUrl::FullyDecoded);
      if (!isRealtimeProtocol(vsn)) {
        HttpReply reply = jsonReply(
            400, Json{{"error", "unsupported_protocol"},
                      {"message", toStd(QStringLiteral("unsupported realtime protocol version %1: this server speaks %2 and %3")
                                            .arg(vsn.left(40), QLatin1String(kRealtimeProtocol),
                                                 QLatin1String(kRealtimeArrayProtocol)))}});
        reply.headers.append(qMakePair(QByteArray("Connection"), QByteArray("close")));
        socket->write(encodeReply(reply));
        socket->disconnectFromHost();
        return true;
      }
      if (!isWebSocketUpgrade(request)) {
        // Nothing would ever answer a plain request here.
        HttpReply reply = jsonReply(426, Json{{"message", "the realtime service speaks WebSocket only"}});
        reply.headers.append(qMakePair(QByteArray("Upgrade"), QByteArray("websocket")));
        reply.headers.append(qMakePair(QByteArray("Connection"), QByteArray("close")));
        socket->write(encodeReply(reply));
        socket->disconnectFromHost();
      }
      return true;
    }
    const QByteArray method = methodName(request.method());
    auto fault = d_->takeFault(method, path);
    if (fault && fault->dropConnection) {
      socket->abort();
      return true;
    }
    const Delivery to{this, socket, turnOf()};
    HttpRequest copy(request);
    if (!home_) {
      answer(copy, fault, to);
      return true;
    }
    // A connection thread's: a read of tables goes from here to a reader
    // thread, every other request to the server's thread.
    if (!fault && (method == "GET" || method == "HEAD") && path.startsWith(QLatin1String("/rest/v1/")) &&
        postRead(copy, method, to))
      return true;
    QMetaObject::invokeMethod(
        home_, [home = home_, copy = std::move(copy), fault = std::move(fault), to] { home->answer(copy, fault, to); },
        Qt::QueuedConnection);
    return true;
  }

  // On a connection thread: hands a read of tables to a reader thread;
  // false when no reader threads run (the server's thread answers it).
  bool postRead(const HttpRequest& request, const QByteArray& method, const Delivery& to) {
    std::shared_lock hold(d_->poolsMutex);
    if (!d_->readers || d_->writers.empty()) return false;
    DeferredRest deferred;
    HttpReply reply = d_->route(request, &deferred);
    if (deferred.run && !deferred.write) {
      post(*d_->readers, std::move(deferred.run), method == "HEAD", to);
      return true;
    }
    // The route answered it itself (a failure before the read was made).
    if (method == "HEAD") reply.noBody = true;
    deliver(to.socket, to.turn, encodeReplyParts(reply));
    return true;
  }

  // On the server's thread: answers `request`, whichever connection it
  // came on; nothing thrown below leaves it.
  void answer(const HttpRequest& request, const std::optional<FaultRule>& fault, const Delivery& to) {
    try {
      answerChecked(request, fault, to);
    } catch (const std::exception& e) {
      if (const auto unavailable = unavailableReply(e, false)) send(to, encodeReplyParts(*unavailable));
      else send(to, encodeReplyParts(internalErrorReply("request", e.what())));
    } catch (...) {
      send(to, encodeReplyParts(internalErrorReply("request", "unknown exception")));
    }
  }

  void answerChecked(const HttpRequest& request, const std::optional<FaultRule>& fault, const Delivery& to) {
    const QByteArray method = methodName(request.method());
    HttpReply reply;
    DeferredRest deferred;
    if (fault && fault->status > 0) {
      reply = injectedFaultReply(*fault);
    } else {
      reply = d_->route(request, fault && fault->delayMs > 0 ? nullptr : &deferred);
    }
    if (deferred.runOutside) {
      d_->outsideCalls.start([to, run = std::move(deferred.runOutside)] {
        HttpReply answer;
        try {
          answer = run();
        } catch (const std::exception& e) {
          answer = internalErrorReply("function", e.what());
        }
        sendFromThread(to, answer);
      });
      return;
    }
    if (deferred.run) {
      post(deferred.write ? d_->writerFor(deferred.practice) : *d_->readers, std::move(deferred.run), method == "HEAD",
           to);
      return;
    }
    if (method == "HEAD") reply.noBody = true;
    const EncodedReply encoded = encodeReplyParts(reply);
    if (fault && fault->delayMs > 0) {
      QTimer::singleShot(fault->delayMs, this, [this, to, encoded] { send(to, encoded); });
    } else {
      send(to, encoded);
    }
  }

  // Runs a request's work on a thread of `pool`; its answer goes to `to`.
  static void post(EnginePool& pool, std::function<HttpReply(Engine&)> run, bool head, const Delivery& to) {
    pool.post([to, head, run = std::move(run)](Engine* engine, const std::exception_ptr& failure) -> EnginePool::Then {
      HttpReply answer;
      try {
        if (!engine) std::rethrow_exception(failure);
        answer = run(*engine);
      } catch (const std::exception& e) {
        if (const auto unavailable = unavailableReply(e, false)) answer = *unavailable;
        else answer = internalErrorReply("request", e.what());
      }
      if (head) answer.noBody = true;
      // Sent once the thread is free again: the client's next request,
      // which the answer may prompt at once, comes to this thread.
      return [to, answer = std::move(answer)] { sendFromThread(to, answer); };
    });
  }

  // An answer made on this server's thread goes out from its connection's.
  void send(const Delivery& to, const EncodedReply& encoded) {
    if (to.server.data() == this) return deliver(to.socket, to.turn, encoded);
    sendEncoded(to, encoded);
  }

  // An answer made on another thread goes out from its connection's.
  static void sendFromThread(const Delivery& to, const HttpReply& answer) { sendEncoded(to, encodeReplyParts(answer)); }

  static void sendEncoded(const Delivery& to, EncodedReply encoded) {
    BackendHttpServer* server = to.server.data();
    if (!server) return;
    QMetaObject::invokeMethod(
        server, [to, encoded = std::move(encoded)] {
          if (to.server) to.server->deliver(to.socket, to.turn, encoded);
        },
        Qt::QueuedConnection);
  }

  struct Outbox {
    quint64 next = 0;     // the turn of the connection's next request
    quint64 written = 0;  // the turn whose answer goes out next
    std::map<quint64, EncodedReply> ready;
  };
  LocalBackendPrivate* d_;
  BackendHttpServer* home_;
  QHash<QTcpSocket*, Outbox> outboxes_;
};

// A thread that serves the plain HTTP connections handed to it with a
// server of its own (LocalBackendOptions::connectionThreads).
class ConnectionThread {
 public:
  ConnectionThread(LocalBackendPrivate* d, BackendHttpServer* home, GuardedTcpServer& homeTcp,
                   GuardedTcpServer::Uploads uploads) {
    thread_.setObjectName(QStringLiteral("connections"));
    thread_.start();
    auto* anchor = new QObject;
    anchor->moveToThread(&thread_);
    QMetaObject::invokeMethod(
        anchor,
        [&] {
          server_ = new BackendHttpServer(d, home);
          tcp_ = new GuardedTcpServer(d->options.limits, [d](const QByteArray& key) {
            const Secrets& s = d->auth->secrets();
            return !key.isEmpty() &&
                   (constantTimeEquals(key, s.anonKey.toUtf8()) || constantTimeEquals(key, s.serviceKey.toUtf8()));
          }, std::move(uploads), server_);
          tcp_->countLargeBodiesWith(homeTcp);
          tcp_->refuseUpgrades();
          if (!tcp_->listenBeside(homeTcp)) failed_ = true;
          server_->bind(tcp_);
          delete anchor;
        },
        Qt::BlockingQueuedConnection);
  }
  // Closes its connections (their answers still on the way are dropped).
  ~ConnectionThread() {
    QMetaObject::invokeMethod(server_, [this] { delete server_; }, Qt::BlockingQueuedConnection);
    thread_.quit();
    thread_.wait();
  }
  // Whether its server could not be made to listen (then it serves none).
  bool failed() const { return failed_; }
  ConnectionThread(const ConnectionThread&) = delete;
  ConnectionThread& operator=(const ConnectionThread&) = delete;

  // Serves the accepted connection `handle` on this thread; closed when
  // the thread ends before it takes it.
  void serve(qintptr handle) {
    struct Held {
      qintptr handle = -1;
      ~Held() {
        if (handle >= 0) ::close(int(handle));
      }
    };
    auto held = std::make_shared<Held>();
    held->handle = handle;
    QMetaObject::invokeMethod(
        tcp_, [tcp = tcp_, held] { tcp->serve(std::exchange(held->handle, qintptr(-1))); }, Qt::QueuedConnection);
  }

 private:
  QThread thread_;
  BackendHttpServer* server_ = nullptr;
  GuardedTcpServer* tcp_ = nullptr;
  bool failed_ = false;
};

namespace {

// The listening socket's TLS settings from PEM files; BackendError with the
// file at fault.
QSslConfiguration tlsConfiguration(const QString& certificateFile, const QString& keyFile) {
  if (certificateFile.isEmpty() || keyFile.isEmpty())
    throw BackendError("local backend: TLS needs both a certificate and its key");
  const QList<QSslCertificate> chain = QSslCertificate::fromPath(certificateFile, QSsl::Pem);
  if (chain.isEmpty() || chain.first().isNull())
    throw BackendError("local backend: no certificate in " + certificateFile.toStdString());
  QFile keyIn(keyFile);
  if (!keyIn.open(QIODevice::ReadOnly)) throw BackendError("local backend: cannot read the key " + keyFile.toStdString());
  const QByteArray pem = keyIn.readAll();
  QSslKey key(pem, QSsl::Rsa, QSsl::Pem);
  if (key.isNull()) key = QSslKey(pem, QSsl::Ec, QSsl::Pem);
  if (key.isNull()) throw BackendError("local backend: no private key in " + keyFile.toStdString());
  QSslConfiguration tls = QSslConfiguration::defaultConfiguration();
  tls.setLocalCertificateChain(chain);
  tls.setPrivateKey(key);
  tls.setPeerVerifyMode(QSslSocket::VerifyNone);  // clients are told apart by their tokens
  tls.setProtocol(QSsl::TlsV1_2OrLater);
  return tls;
}

}  // namespace

LocalBackendPrivate::~LocalBackendPrivate() = default;

quint16 LocalBackendPrivate::listen() {
  server = std::make_unique<BackendHttpServer>(this);
  startPools();
  auto* tcp = new GuardedTcpServer(options.limits, [this](const QByteArray& key) {
    const Secrets& s = auth->secrets();
    return !key.isEmpty() && (constantTimeEquals(key, s.anonKey.toUtf8()) || constantTimeEquals(key, s.serviceKey.toUtf8()));
  }, GuardedTcpServer::Uploads{&Storage::uploadLimit, Storage::objectTooLargeBody(), storage->spoolDir(),
                               [this](const SpooledUpload& upload) { return answerSpooledUpload(upload); }},
                                server.get());
  if (!options.tlsCertificateFile.isEmpty() || !options.tlsKeyFile.isEmpty()) {
    try {
      tcp->useTls(tlsConfiguration(options.tlsCertificateFile, options.tlsKeyFile));
    } catch (const BackendError&) {
      server.reset();
      throw;
    }
  }
  if (!tcp->listen(QHostAddress(options.host), options.port)) {
    server.reset();
    throw BackendError("local backend: cannot listen on port " + std::to_string(options.port));
  }
  server->bind(tcp);
  if (options.connectionThreads > 0 && options.tlsCertificateFile.isEmpty()) {
    // Their uploads are answered here, where the storage lives.
    GuardedTcpServer::Uploads uploads{&Storage::uploadLimit, Storage::objectTooLargeBody(), storage->spoolDir(),
                                      [this](const SpooledUpload& upload) { return answerSpooledUpload(upload); },
                                      server.get()};
    for (int i = 0; i < options.connectionThreads; ++i) {
      auto thread = std::make_unique<ConnectionThread>(this, server.get(), *tcp, uploads);
      if (thread->failed()) {
        logf(QStringLiteral("⚠️ local backend: a connection thread could not listen; its connections are served here"));
        continue;
      }
      connectionThreads.push_back(std::move(thread));
    }
    tcp->handOffPlainConnections([this, tcp](qintptr handle) {
      if (connectionThreads.empty()) return tcp->serve(handle);
      connectionThreads[nextConnectionThread++ % connectionThreads.size()]->serve(handle);
    });
  }
  return tcp->serverPort();
}

void LocalBackendPrivate::stopConnectionThreads() { connectionThreads.clear(); }

void LocalBackendPrivate::closeServer() {
  stopConnectionThreads();
  server.reset();
}

}  // namespace tolvane::backend
