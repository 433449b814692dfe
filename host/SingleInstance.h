#pragma once
// One running instance per user and application data folder: the local
// database and the embedded backend's data must not be opened twice. A
// later start hands its sign-in link to the running instance, or asks it to
// raise its window, and ends.
//
// The socket lives in the user's runtime folder (XDG_RUNTIME_DIR, mode
// 0700), else in the application data folder — never in the shared /tmp,
// where another user could listen under the expected name and receive the
// links with their one-time codes. Its name carries a digest of the user
// and the data folder, so two data folders (a test's and a developer's)
// never talk to each other. The server accepts only the owner
// (UserAccessOption); a socket left by a crash is removed before listening.
//
// Protocol: one line from the client, "link <url>" or "raise", answered by
// "ok". Links are data: only the application's scheme is taken, and they
// are never logged.

#include <QByteArray>
#include <QObject>
#include <QString>

class QLocalServer;
class QLocalSocket;

namespace tolvane::host {

// The socket path for a data folder.
QString instanceSocketPath(const QString& dataFolder);

// Sends one message to a running instance and waits for its answer; false
// when nobody listens or nobody answers within the time.
bool handOverToRunningInstance(const QString& socketPath, const QByteArray& message, int timeoutMs = 3000);
QByteArray linkMessage(const QString& link);
QByteArray raiseMessage();

class InstanceServer : public QObject {
  Q_OBJECT
 public:
  explicit InstanceServer(QObject* parent = nullptr);
  ~InstanceServer() override;

  // False when another instance listens already or the socket cannot be made.
  bool listen(const QString& socketPath);

 Q_SIGNALS:
  void linkReceived(const QString& link);
  void raiseRequested();

 private:
  void onConnection();
  void onReadable(QLocalSocket* socket);

  QLocalServer* server_;
};

}  // namespace tolvane::host
