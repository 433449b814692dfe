#include "server/RequestGuard.h"

#include <QSslSocket>

#include "base/PrivateFiles.h"
#include "core/Json.h"

#include <QPointer>
#include <QSocketNotifier>
#include <QTcpSocket>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <memory>

#ifdef Q_OS_LINUX
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#endif
#include <cerrno>
#include <unistd.h>

namespace tolvane::backend {

namespace {

constexpr qint64 kLargeBody = 64 * 1024;
constexpr int kMaxHead = 256 * 1024;  // long filter lists travel in the URL
// How long a refused request's body is still read and dropped: at most,
// and since the client last sent something.
constexpr int kRefusedDrainMs = 5000;
constexpr int kRefusedIdleMs = 1000;
constexpr qint64 kSpoolPiece = 256 * 1024;
constexpr int kSpoolIdleMs = 30'000;  // an upload that stops arriving is given up

// What has arrived of a body still coming is acknowledged at once. A
// client writes a body in pieces and, by Nagle's algorithm (which Qt's
// HTTP client leaves on), holds back a last short piece until the pieces
// before it are acknowledged, while this side, left alone, delays its
// acknowledgement by up to 40 ms: a request whose body happened to end in
// such a piece (a batch of 500 bookings of about 50 kB) waited that long
// before its last bytes came.
void acknowledgeNow(QTcpSocket* socket) {
#if defined(Q_OS_LINUX) && defined(TCP_QUICKACK)
  const qintptr fd = socket->socketDescriptor();
  if (fd < 0) return;
  const int on = 1;
  ::setsockopt(int(fd), IPPROTO_TCP, TCP_QUICKACK, &on, sizeof on);
#else
  Q_UNUSED(socket);
#endif
}

// How long a connection handed off by its first request may take to send
// that request's head before it is served where it was accepted.
constexpr int kFirstHeadWaitMs = 1000;

// Whether `data`, the first bytes of a connection, hold a whole request
// head that asks for no upgrade.
bool isPlainFirstHead(const QByteArray& data) {
  const qsizetype end = data.indexOf("\r\n\r\n");
  if (end < 0) return false;
  const QList<QByteArray> lines = data.left(end).split('\n');
  for (qsizetype i = 1; i < lines.size(); ++i) {
    const qsizetype colon = lines[i].indexOf(':');
    if (colon > 0 && lines[i].left(colon).trimmed().compare("upgrade", Qt::CaseInsensitive) == 0) return false;
  }
  return true;
}

}  // namespace

struct GuardedTcpServer::State {
  QByteArray head;       // the head read so far of the request now arriving
  qint64 bodyLeft = 0;   // bytes of the current body still to come
  bool large = false;    // counted among the large bodies in flight
  bool passThrough = false;  // a WebSocket after its upgrade: frames, not requests
  bool refused = false;
};

GuardedTcpServer::GuardedTcpServer(ServerLimits limits, std::function<bool(const QByteArray&)> knownKey,
                                   Uploads uploads, QObject* parent)
    : QTcpServer(parent), limits_(limits), knownKey_(std::move(knownKey)), uploads_(std::move(uploads)) {}

GuardedTcpServer::~GuardedTcpServer() {
  // The connections that never sent their first head end here.
  const auto awaiting = awaiting_;
  awaiting_.clear();
  for (auto it = awaiting.begin(); it != awaiting.end(); ++it) {
    delete it.value();
    ::close(int(it.key()));
  }
}

void GuardedTcpServer::useTls(const QSslConfiguration& tls) { tls_ = tls; }

void GuardedTcpServer::incomingConnection(qintptr handle) {
  if (home_) {
    // Accepted beside the home server: it decides, on its thread.
    QMetaObject::invokeMethod(home_.data(), [home = home_, handle] {
      if (home) home->awaitFirstHead(handle);
      else ::close(int(handle));
    }, Qt::QueuedConnection);
    return;
  }
  if (handOff_ && !tls_) return awaitFirstHead(handle);
  addConnection(handle);
}

bool GuardedTcpServer::listenBeside(GuardedTcpServer& home) {
  const int copy = ::dup(int(home.socketDescriptor()));
  if (copy < 0) return false;
  if (!setSocketDescriptor(copy)) {
    ::close(copy);
    return false;
  }
  pauseAccepting();
  home_ = &home;
  return true;
}

void GuardedTcpServer::serve(qintptr handle) {
  // Outside the listening socket's own notification nothing else tells the
  // HTTP server of it.
  if (!addConnection(handle)) return;
  Q_EMIT newConnection();
  // Taking a pending connection lets the listening socket accept again:
  // beside the home server this one accepts none.
  if (home_) pauseAccepting();
}

void GuardedTcpServer::awaitFirstHead(qintptr handle) {
  auto* waiter = new QObject(this);
  awaiting_.insert(handle, waiter);
  auto* notifier = new QSocketNotifier(handle, QSocketNotifier::Read, waiter);
  auto decided = std::make_shared<bool>(false);
  auto decide = [this, handle, waiter, notifier, decided](bool waitedLongEnough) {
    if (*decided) return;
    bool plain = false;
    if (!waitedLongEnough) {
      // Looked at, not read: whoever serves the connection reads it whole.
      char first[8192];
      const ssize_t n = ::recv(int(handle), first, sizeof first, MSG_PEEK | MSG_DONTWAIT);
      if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return;
      plain = n > 0 && isPlainFirstHead(QByteArray::fromRawData(first, qsizetype(n)));
    }
    *decided = true;
    notifier->setEnabled(false);
    awaiting_.remove(handle);
    waiter->deleteLater();
    if (plain) handOff_(handle);
    else serve(handle);
  };
  connect(notifier, &QSocketNotifier::activated, waiter, [decide] { decide(false); });
  QTimer::singleShot(kFirstHeadWaitMs, waiter, [decide] { decide(true); });
}

bool GuardedTcpServer::addConnection(qintptr handle) {
  QTcpSocket* socket = nullptr;
  if (tls_) {
    // The head is inspected once decrypted, as on a plain connection; a
    // failed handshake ends the connection.
    auto* ssl = new QSslSocket(this);
    ssl->setSslConfiguration(*tls_);
    socket = ssl;
  } else {
    socket = new QTcpSocket(this);
  }
  if (!socket->setSocketDescriptor(handle)) {
    delete socket;
    return false;
  }
  if (auto* ssl = qobject_cast<QSslSocket*>(socket)) {
    connect(ssl, &QSslSocket::errorOccurred, ssl, [ssl](QAbstractSocket::SocketError) {
      if (!ssl->isEncrypted()) ssl->abort();
    });
    ssl->startServerEncryption();
  }
  auto state = std::make_shared<State>();
  // Connected before the HTTP server's own slot, so each chunk is seen first.
  connect(socket, &QTcpSocket::readyRead, this, [this, socket, state] { inspect(socket, *state); });
  connect(socket, &QTcpSocket::disconnected, this, [this, state] {
    if (state->large) --*largeNow_;
    state->large = false;
  });
  addPendingConnection(socket);
  return true;
}

void GuardedTcpServer::refuse(QTcpSocket* socket, State& state, int status, const char* reason, const char* message,
                              const QByteArray& givenBody, qint64 bodyStillComing) {
  state.refused = true;
  if (state.large) --*largeNow_;
  state.large = false;
  // The HTTP server reads nothing more of this connection.
  disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
  const QByteArray body = !givenBody.isEmpty() ? givenBody : jsonText(Json{{"code", status == 413 ? "PGRST413" : status == 401 ? "401" : std::to_string(status)},
                                        {"message", message},
                                        {"details", nullptr},
                                        {"hint", nullptr}})
                              .toUtf8();
  QByteArray reply = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reason + "\r\n";
  reply += "Content-Type: application/json; charset=utf-8\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\nConnection: close\r\n";
  if (status == 503) reply += "Retry-After: 1\r\n";
  reply += "\r\n" + body;
  socket->write(reply);
  // What the client still sends is read and dropped (never kept): a socket
  // closed with bytes unread, or with more still arriving, answers them with
  // a reset, and a client that sends its whole body before it reads would
  // lose the answer to it. So the connection ends once the declared body
  // has come, when the client closes, when it sent nothing for
  // kRefusedIdleMs, or after kRefusedDrainMs at the latest.
  socket->setReadBufferSize(64 * 1024);
  socket->skip(socket->bytesAvailable());
  auto left = std::make_shared<qint64>(bodyStillComing);
  auto closing = std::make_shared<bool>(false);
  auto close = [socket, closing] {
    if (*closing) return;
    *closing = true;
    socket->disconnectFromHost();
    QTimer::singleShot(2000, socket, [socket] { socket->abort(); });
  };
  auto* idle = new QTimer(socket);
  idle->setSingleShot(true);
  connect(idle, &QTimer::timeout, socket, close);
  idle->start(kRefusedIdleMs);
  connect(socket, &QTcpSocket::readyRead, socket, [socket, left, close, idle] {
    const qint64 dropped = socket->skip(socket->bytesAvailable());
    idle->start(kRefusedIdleMs);
    if (*left < 0) return;
    *left -= std::max<qint64>(dropped, 0);
    if (*left <= 0) close();
  });
  if (*left == 0) close();
  QTimer::singleShot(kRefusedDrainMs, socket, close);
}

void GuardedTcpServer::spool(QTcpSocket* socket, State& state, SpooledUpload upload, qint64 headLength,
                             qint64 length) {
  // The HTTP server reads nothing more of this connection: the upload and
  // its answer are ours, and the connection ends after it.
  disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
  auto file = std::make_shared<QTemporaryFile>(uploads_.spoolDir + QStringLiteral("/upload-XXXXXX"));
  if (!makePrivateDir(uploads_.spoolDir) || !file->open() || !makePrivate(int(file->handle())))
    return refuse(socket, state, 503, "Service Unavailable", "The upload cannot be received now; try again");
  socket->skip(headLength);
  // What the socket buffers is bounded; the rest waits in the network.
  socket->setReadBufferSize(kSpoolPiece);
  auto* idle = new QTimer(socket);
  idle->setSingleShot(true);
  idle->setInterval(kSpoolIdleMs);
  connect(idle, &QTimer::timeout, socket, [socket] { socket->abort(); });
  // The file goes with the socket's last connection when the upload is cut
  // off; the State lives as long as the socket.
  auto left = std::make_shared<qint64>(length);
  State* st = &state;
  auto pump = [this, socket, st, file, left, idle, upload]() mutable {
    while (*left > 0 && socket->bytesAvailable() > 0) {
      const QByteArray piece = socket->read(std::min(*left, kSpoolPiece));
      if (piece.isEmpty()) break;
      if (file->write(piece) != piece.size()) return socket->abort();
      *left -= piece.size();
    }
    if (*left > 0) {
      acknowledgeNow(socket);
      return idle->start();
    }
    disconnect(socket, &QTcpSocket::readyRead, nullptr, nullptr);
    idle->stop();
    if (st->large) {
      st->large = false;
      --*largeNow_;
    }
    const auto finish = [socket, file](const QByteArray& reply) {
      file->remove();
      if (reply.isEmpty()) return socket->abort();
      socket->write(reply);
      socket->disconnectFromHost();
    };
    if (!file->flush() || !file->seek(0)) return finish({});
    upload.body = file.get();
    if (!uploads_.answerOn || uploads_.answerOn->thread() == thread()) return finish(uploads_.answer(upload));
    // Answered on its thread, sent from this one: the file is read there
    // meanwhile, and ends here.
    const QPointer<GuardedTcpServer> self(this);
    const QPointer<QTcpSocket> connection(socket);
    QMetaObject::invokeMethod(
        uploads_.answerOn,
        [self, connection, finish, answer = uploads_.answer, upload]() mutable {
          const QByteArray reply = answer(upload);
          if (!self) return;
          QMetaObject::invokeMethod(
              self.data(),
              [connection, finish = std::move(finish), reply] {
                if (connection) finish(reply);
              },
              Qt::QueuedConnection);
        },
        Qt::QueuedConnection);
  };
  connect(socket, &QTcpSocket::readyRead, socket, pump);
  pump();
}

void GuardedTcpServer::inspect(QTcpSocket* socket, State& state) {
  if (state.passThrough || state.refused) return;
  const QByteArray data = socket->peek(socket->bytesAvailable());
  qsizetype pos = 0;
  while (pos < data.size()) {
    if (state.bodyLeft > 0) {
      const qint64 take = std::min<qint64>(state.bodyLeft, data.size() - pos);
      state.bodyLeft -= take;
      pos += qsizetype(take);
      if (state.bodyLeft == 0 && state.large) {
        state.large = false;
        --*largeNow_;
      }
      continue;
    }
    const qsizetype before = state.head.size();
    // Only a head that starts the unread data can be taken from the HTTP
    // server: nothing of it has been read there yet.
    const bool headAtStart = before == 0 && pos == 0;
    state.head += data.mid(pos, kMaxHead + 4 - before);
    const qsizetype end = state.head.indexOf("\r\n\r\n");
    if (end < 0) {
      if (state.head.size() > kMaxHead)
        return refuse(socket, state, 431, "Request Header Fields Too Large", "The request head is too large");
      return;
    }
    pos += end + 4 - before;
    const QByteArray head = state.head.left(end);
    state.head.clear();
    const QList<QByteArray> lines = head.split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    const QByteArray target = requestLine.value(1);
    qint64 length = 0;
    bool chunked = false, upgrade = false;
    QByteArray apikey;
    QList<QPair<QByteArray, QByteArray>> headers;
    for (qsizetype i = 1; i < lines.size(); ++i) {
      const QByteArray line = lines[i].trimmed();
      const qsizetype colon = line.indexOf(':');
      if (colon <= 0) continue;
      const QByteArray name = line.left(colon).trimmed().toLower();
      const QByteArray value = line.mid(colon + 1).trimmed();
      headers.append({line.left(colon).trimmed(), value});
      if (name == "content-length") {
        bool ok = false;
        length = value.toLongLong(&ok);
        if (!ok || length < 0) return refuse(socket, state, 400, "Bad Request", "Invalid Content-Length");
      } else if (name == "transfer-encoding") {
        chunked = !value.isEmpty() && value.toLower() != "identity";
      } else if (name == "upgrade") {
        upgrade = value.toLower() == "websocket";
      } else if (name == "apikey") {
        apikey = value;
      }
    }
    if (upgrade) {
      if (refuseUpgrades_)
        return refuse(socket, state, 503, "Service Unavailable",
                      "Open a new connection for the realtime service", {}, 0);
      state.passThrough = true;
      return;
    }
    if (chunked) return refuse(socket, state, 411, "Length Required", "A request body needs its Content-Length");
    if (length == 0) continue;
    const QUrl url(QString::fromLatin1(target));
    const QString path = url.path();
    const bool storage = path.startsWith(QLatin1String("/storage/v1/"));
    qint64 limit = storage ? limits_.uploadBytes : limits_.bodyBytes;
    if (!storage && path.startsWith(QLatin1String("/functions/v1/"))) {
      const auto own = limits_.functionBodyBytes.constFind(path.mid(14));
      if (own != limits_.functionBodyBytes.cend()) limit = *own;
    }
    // An object is held to its bucket's own limit from the head on; a form
    // upload by its whole body, since its file part cannot be smaller.
    const std::optional<qint64> bucketLimit =
        storage && uploads_.limit ? uploads_.limit(requestLine.value(0), path.mid(12)) : std::nullopt;
    if (bucketLimit) limit = std::min(limit, *bucketLimit);
    // The bytes of this body not yet received (what the socket holds now is
    // all of `data`).
    const auto stillComing = [&] { return std::max<qint64>(0, length - (data.size() - pos)); };
    if (apikey.isEmpty()) apikey = QUrlQuery(url).queryItemValue(QStringLiteral("apikey"), QUrl::FullyDecoded).toUtf8();
    if (!knownKey_(apikey))
      return refuse(socket, state, 401, "Unauthorized", apikey.isEmpty() ? "No API key found in request" : "Invalid API key",
                    {}, stillComing());
    if (length > limit)
      return refuse(socket, state, 413, "Payload Too Large",
                    storage ? "The upload exceeds the server's limit" : "The request body exceeds the server's limit",
                    bucketLimit ? uploads_.tooLargeBody : QByteArray(), stillComing());
    if (length > kLargeBody) {
      // Counted first, so that connections on other threads at the same
      // moment cannot pass the limit together.
      if (largeNow_->fetch_add(1) >= limits_.largeBodiesAtOnce) {
        --*largeNow_;
        return refuse(socket, state, 503, "Service Unavailable", "Too many large requests at once; try again", {},
                      stillComing());
      }
      state.large = true;
    }
    if (bucketLimit && uploads_.answer && headAtStart && length > kLargeBody)
      return spool(socket, state, SpooledUpload{requestLine.value(0), target, headers, nullptr}, pos, length);
    state.bodyLeft = length;
  }
  if (state.bodyLeft > 0) acknowledgeNow(socket);
}

}  // namespace tolvane::backend
