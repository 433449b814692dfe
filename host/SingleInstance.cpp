/*
 * Lets a second start hand its message to the instance already running on the same data folder,
 * over a local socket. Both sides derive the socket path from the user and the folder, so they
 * meet without further agreement. A connection carries one line, "raise" or "link ...", and gets
 * "ok" or "no" back before it closes.
 */
#include "SingleInstance.h"

#include "shell/DeepLinks.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalServer>
#include <QLocalSocket>

#include <unistd.h>

namespace tolvane::host {

namespace {
// Bytes a peer may send without a line end before it is cut off.
constexpr qint64 kMaxLine = 8192;
}

QString instanceSocketPath(const QString& dataFolder) {
  const QFileInfo info(dataFolder);
  // The canonical path is empty for a folder that does not exist, hence the fallback. For an
  // existing one, a symbolic link and its target give the same socket.
  const QString folder = info.canonicalFilePath().isEmpty() ? QDir::cleanPath(info.absoluteFilePath())
                                                            : info.canonicalFilePath();
  const QByteArray identity = QByteArray::number(qulonglong(::getuid())) + '\n' + folder.toUtf8();
  // Shortened because a Unix socket path holds only about a hundred bytes.
  const QString digest =
      QString::fromLatin1(QCryptographicHash::hash(identity, QCryptographicHash::Sha256).toHex().left(20));
  const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
  if (!runtime.isEmpty() && QFileInfo(runtime).isDir() && QFileInfo(runtime).isWritable())
    return QDir(runtime).filePath(QStringLiteral("tolvane-") + digest + QStringLiteral(".sock"));
  QDir().mkpath(folder);
  return QDir(folder).filePath(QStringLiteral("instance-") + digest.left(8) + QStringLiteral(".sock"));
}

QByteArray linkMessage(const QString& link) { return "link " + link.toUtf8() + '\n'; }
QByteArray raiseMessage() { return "raise\n"; }

// The timeout bounds each wait, not the whole call. False covers nobody listening, silence and a
// "no" alike.
bool handOverToRunningInstance(const QString& socketPath, const QByteArray& message, int timeoutMs) {
  QLocalSocket socket;
  socket.connectToServer(socketPath);
  if (!socket.waitForConnected(timeoutMs)) return false;
  socket.write(message);
  if (!socket.waitForBytesWritten(timeoutMs)) return false;
  QByteArray answer;
  while (!answer.contains('\n')) {
    if (!socket.waitForReadyRead(timeoutMs)) break;
    answer += socket.readAll();
    if (answer.size() > 16) break;
  }
  socket.disconnectFromServer();
  return answer.startsWith("ok\n");
}

InstanceServer::InstanceServer(QObject* parent) : QObject(parent), server_(new QLocalServer(this)) {
  server_->setSocketOptions(QLocalServer::UserAccessOption);
  connect(server_, &QLocalServer::newConnection, this, &InstanceServer::onConnection);
}

InstanceServer::~InstanceServer() = default;

bool InstanceServer::listen(const QString& socketPath) {
  // With an access option Qt binds in a private folder and renames the
  // socket into place, which would silently take the name from a running
  // instance: ask first whether somebody answers there.
  QLocalSocket probe;
  probe.connectToServer(socketPath);
  if (probe.waitForConnected(500)) {
    probe.disconnectFromServer();
    return false;
  }
  // Nobody answering: a socket left by a crashed instance, or nothing.
  QLocalServer::removeServer(socketPath);
  return server_->listen(socketPath);
}

void InstanceServer::onConnection() {
  while (QLocalSocket* socket = server_->nextPendingConnection()) {
    connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { onReadable(socket); });
    // Bytes that came before the connect above raised no readyRead here, so they are read now.
    if (socket->bytesAvailable() > 0) onReadable(socket);
  }
}

void InstanceServer::onReadable(QLocalSocket* socket) {
  if (!socket->canReadLine()) {
    // A partial line stays buffered until the next readyRead.
    if (socket->bytesAvailable() > kMaxLine) socket->abort();
    return;
  }
  const QByteArray line = socket->readLine(kMaxLine).trimmed();
  const QString text = QString::fromUtf8(line);
  bool understood = false;
  if (text == QLatin1String("raise")) {
    understood = true;
    Q_EMIT raiseRequested();
  } else if (text.startsWith(QLatin1String("link "))) {
    // Skips the five characters of "link ". A bare "link " was trimmed to "link" and never gets
    // here.
    const QString link = text.mid(5);
    if (shell::isDeepLink(link)) {
      understood = true;
      Q_EMIT linkReceived(link);
      // A link also brings the window to the front, where the sign-in goes on.
      Q_EMIT raiseRequested();
    }
  }
  // Written after the signals, so directly connected slots run while the sender still waits.
  socket->write(understood ? "ok\n" : "no\n");
  socket->flush();
  socket->disconnectFromServer();
}

}  // namespace tolvane::host
