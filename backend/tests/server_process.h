#pragma once
// A tolvane-backend process of a test: started on a data folder (and a
// PostgreSQL database), its port read from the first line it prints, ended
// with the test.

#include "server/LocalBackend.h"

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>

namespace tolvane::backend::testing {

// The server program: as ctest names it, else the one built beside the tests.
inline QString serverProgram() {
  const QString named = qEnvironmentVariable("TOLVANE_BACKEND_PROGRAM");
  if (!named.isEmpty()) return named;
  return QCoreApplication::applicationDirPath() + QStringLiteral("/tolvane-backend");
}

// A server in this process on its own data folder, on the embedded file or
// on `database` (to make what the processes then serve).
inline std::unique_ptr<LocalBackend> startServer(const QString& dataDir, const QString& database) {
  LocalBackendOptions o;
  o.dataDir = dataDir;
  o.database = database;
  o.fastPasswordHashing = true;
  auto server = std::make_unique<LocalBackend>(o);
  server->start();
  return server;
}

class ServerProcess {
 public:
  // `database` empty: the encrypted file of the folder. `zone`: the clock
  // zone (TZ) of the process's machine, else the test's.
  ServerProcess(const QString& program, const QString& dataDir, const QString& database,
                const QStringList& options = {}, const char* zone = nullptr) {
    QStringList args{QStringLiteral("--data"), dataDir};
    if (!database.isEmpty()) args << QStringLiteral("--database") << database;
    if (zone) {
      QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
      env.insert(QStringLiteral("TZ"), QString::fromLatin1(zone));
      process_.setProcessEnvironment(env);
    }
    process_.setProgram(program);
    process_.setArguments(args + options);
    process_.setProcessChannelMode(QProcess::SeparateChannels);
    process_.start();
    QByteArray line;
    while (!line.contains('\n') && process_.waitForReadyRead(60000)) line += process_.readAllStandardOutput();
    port_ = line.trimmed().toUShort();
  }
  ~ServerProcess() { end(); }
  ServerProcess(const ServerProcess&) = delete;
  ServerProcess& operator=(const ServerProcess&) = delete;

  QString baseUrl() const { return QStringLiteral("http://127.0.0.1:%1").arg(port_); }
  quint16 port() const { return port_; }
  qint64 pid() const { return process_.processId(); }
  QString errors() { return QString::fromUtf8(process_.readAllStandardError()); }
  // Ends the process; everything it wrote to its log (standard error).
  QString endAndReadLog() {
    end();
    return errors();
  }

 private:
  void end() {
    if (process_.state() == QProcess::NotRunning) return;
    process_.terminate();
    if (!process_.waitForFinished(10000)) process_.kill();
    process_.waitForFinished(10000);
  }

  QProcess process_;
  quint16 port_ = 0;
};

}  // namespace tolvane::backend::testing
