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

#include <QSslConfiguration>
#include <QTcpServer>

#include <functional>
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
  };
  GuardedTcpServer(ServerLimits limits, std::function<bool(const QByteArray&)> knownKey, Uploads uploads,
                   QObject* parent = nullptr);
  int largeBodiesNow() const { return largeNow_; }
  // Connections speak TLS with this certificate and key from now on.
  void useTls(const QSslConfiguration& tls);

 protected:
  void incomingConnection(qintptr handle) override;

 private:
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
  int largeNow_ = 0;
  std::optional<QSslConfiguration> tls_;
};

}  // namespace tolvane::backend
