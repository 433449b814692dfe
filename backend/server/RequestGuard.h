#pragma once
// The listening socket of the HTTP server, with a look at every request's
// head before the server reads its body: a body larger than its route's
// limit is answered 413 (a body of unknown length 411), a body without one
// of the project's keys 401, and more large bodies at once than allowed
// 503, each before the rest of it is read; the connection is then closed.
// A storage upload is held to the limit of the bucket it goes to (never
// above the server's upload limit) and refused with the storage service's
// own answer.
// A large upload is not handed to the HTTP server: it is received piece by
// piece into a file of the spool folder and answered from there, so that
// the server never holds it whole.
// The server itself only ever holds bodies within the limits.

#include "base/ServerOptions.h"

#include <QHash>
#include <QPointer>
#include <QSslConfiguration>
#include <QTcpServer>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>

class QFile;
class QTcpSocket;

namespace tolvane::backend {

// An upload received into a file, with the head it came with.
struct SpooledUpload {
  QByteArray method;
  QByteArray target;  // as in the request line
  QList<QPair<QByteArray, QByteArray>> headers;
  QFile* body = nullptr;  // open for reading
};

class GuardedTcpServer : public QTcpServer {
 public:
  // `knownKey` tells whether an `apikey` is one of the project's keys.
  // `uploadLimit` answers, for a method and the path after "/storage/v1/",
  // the limit of the bucket an upload goes to (nothing when the request is
  // no upload); `uploadTooLarge` is the body of the answer to one over it.
  struct Uploads {
    std::function<std::optional<qint64>(const QByteArray& method, const QString& path)> limit;
    QByteArray tooLargeBody;
    // The folder large uploads are received into, and who answers one once
    // it is complete (the whole reply; empty: the connection is dropped).
    // Without `answer`, uploads reach the HTTP server like every request.
    QString spoolDir;
    std::function<QByteArray(const SpooledUpload&)> answer;
    // The object on whose thread `answer` runs (none: this server's); the
    // answer then comes back to the connection's thread.
    QObject* answerOn = nullptr;
  };
  GuardedTcpServer(ServerLimits limits, std::function<bool(const QByteArray&)> knownKey, Uploads uploads,
                   QObject* parent = nullptr);
  ~GuardedTcpServer() override;
  int largeBodiesNow() const { return *largeNow_; }
  // Connections speak TLS with this certificate and key from now on.
  void useTls(const QSslConfiguration& tls);
  // The large bodies at once are counted together with `other`'s (the
  // limit holds for all of a process's connections).
  void countLargeBodiesWith(const GuardedTcpServer& other) { largeNow_ = other.largeNow_; }
  // A plain connection whose first request head has come and asks for no
  // upgrade is given to `take` (which serves it on its own thread, with
  // serve()); every other connection is served here. Not with TLS.
  void handOffPlainConnections(std::function<void(qintptr handle)> take) { handOff_ = std::move(take); }
  // Serves the accepted connection `handle` here (a connection handed off
  // by another server).
  void serve(qintptr handle);
  // A connection served here that asks for a WebSocket upgrade is answered
  // 503 and closed: its realtime service lives on another thread, which a
  // new connection reaches (a WebSocket client opens one of its own anyway).
  void refuseUpgrades() { refuseUpgrades_ = true; }
  // Listens on a copy of `home`'s listening socket without accepting on it
  // (so that the HTTP server counts this one as listening); a connection
  // accepted here all the same goes to `home`, which decides where it is
  // served. False when the socket cannot be copied.
  bool listenBeside(GuardedTcpServer& home);

 protected:
  void incomingConnection(qintptr handle) override;

 private:
  // Makes the socket of `handle` and adds it to the pending connections.
  bool addConnection(qintptr handle);
  // Waits for the first request head of `handle` before it is handed off
  // or served here.
  void awaitFirstHead(qintptr handle);
  struct State;
  void inspect(QTcpSocket* socket, State& state);
  // Receives the body of the upload whose head `upload` holds into the
  // spool folder; `headLength` bytes of the head are still in the socket.
  void spool(QTcpSocket* socket, State& state, SpooledUpload upload, qint64 headLength, qint64 length);
  // `body` replaces the default error body when given; `bodyStillComing`
  // is what the client has yet to send of the refused request's body
  // (negative: unknown).
  void refuse(QTcpSocket* socket, State& state, int status, const char* reason, const char* message,
              const QByteArray& body = {}, qint64 bodyStillComing = -1);

  ServerLimits limits_;
  std::function<bool(const QByteArray&)> knownKey_;
  Uploads uploads_;
  std::shared_ptr<std::atomic<int>> largeNow_ = std::make_shared<std::atomic<int>>(0);
  std::optional<QSslConfiguration> tls_;
  std::function<void(qintptr)> handOff_;
  // Accepted connections whose first head has not come yet (closed with
  // this server).
  QHash<qintptr, QObject*> awaiting_;
  bool refuseUpgrades_ = false;
  QPointer<GuardedTcpServer> home_;
};

}  // namespace tolvane::backend
