#pragma once
// The listening socket of the HTTP server, with a look at every request's
// head before the server reads its body: a body larger than its route's
// limit is answered 413 (a body of unknown length 411), a body without one
// of the project's keys 401, and more large bodies at once than allowed
// 503, each before the rest of it is read; the connection is then closed.
// The server itself only ever holds bodies within the limits.

#include "LocalBackend.h"

#include <QTcpServer>

#include <functional>

class QTcpSocket;

namespace tolvane::backend {

class GuardedTcpServer : public QTcpServer {
 public:
  // `knownKey` tells whether an `apikey` is one of the project's keys.
  GuardedTcpServer(ServerLimits limits, std::function<bool(const QByteArray&)> knownKey, QObject* parent = nullptr);
  int largeBodiesNow() const { return largeNow_; }

 protected:
  void incomingConnection(qintptr handle) override;

 private:
  struct State;
  void inspect(QTcpSocket* socket, State& state);
  void refuse(QTcpSocket* socket, State& state, int status, const char* reason, const char* message);

  ServerLimits limits_;
  std::function<bool(const QByteArray&)> knownKey_;
  int largeNow_ = 0;
};

}  // namespace tolvane::backend
