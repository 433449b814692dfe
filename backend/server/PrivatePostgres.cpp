#include "server/PrivatePostgres.h"

#include "engines/PgSql.h"
#include "engines/Sql.h"
#include "rest/PgSchema.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QStorageInfo>

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <memory>
#include <stdexcept>

namespace tolvane::backend {

namespace {

// Free room a memory folder must have to take the server: the template
// database, the few databases of the running tests (each is dropped with
// its test) and the write-ahead log, bounded below.
constexpr qint64 kMemoryFolderRoom = 1024LL * 1024 * 1024;

// The folder of initdb, pg_ctl and postgres: TOLVANE_POSTGRES_BIN, else
// Debian's newest /usr/lib/postgresql/<version>/bin, else the PATH.
QString serverBinaries() {
  const QString given = qEnvironmentVariable("TOLVANE_POSTGRES_BIN");
  if (!given.isEmpty()) return QFileInfo::exists(given + QStringLiteral("/initdb")) ? given : QString();
  QDir versions(QStringLiteral("/usr/lib/postgresql"));
  int best = -1;
  QString found;
  for (const QString& v : versions.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    bool ok = false;
    const int n = v.toInt(&ok);
    const QString bin = versions.filePath(v) + QStringLiteral("/bin");
    if (ok && n > best && QFileInfo::exists(bin + QStringLiteral("/initdb")) &&
        QFileInfo::exists(bin + QStringLiteral("/pg_ctl"))) {
      best = n;
      found = bin;
    }
  }
  if (!found.isEmpty()) return found;
  const QString initdb = QStandardPaths::findExecutable(QStringLiteral("initdb"));
  return initdb.isEmpty() ? QString() : QFileInfo(initdb).absolutePath();
}

// A value of a libpq connection string, quoted.
QString quotedValue(const QString& v) {
  QString out = v;
  out.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
  out.replace(QLatin1Char('\''), QStringLiteral("\\'"));
  return QLatin1Char('\'') + out + QLatin1Char('\'');
}

// The server's folder: in memory (/dev/shm) when that has room, else in
// the temporary folder. A database of the server is some five hundred
// files; on a disk mounted with online discard every removed file waits for
// its blocks to be discarded, and removing a test run's databases took
// minutes after its last test.
QString serverFolderTemplate() {
  const QString memory = QStringLiteral("/dev/shm");
  const QFileInfo info(memory);
  if (info.isDir() && info.isWritable()) {
    const QStorageInfo storage(memory);
    if (storage.isValid() && storage.bytesAvailable() >= kMemoryFolderRoom)
      return memory + QStringLiteral("/tolvane-postgres-XXXXXX");
  }
  return QDir::tempPath() + QStringLiteral("/tolvane-postgres-XXXXXX");
}

struct Account {
  bool drop = false;
  uid_t uid = 0;
  gid_t gid = 0;
};

// PostgreSQL refuses to run as root: then the server's tools run as nobody.
Account serverAccount() {
  Account a;
  if (::geteuid() != 0) return a;
  const passwd* pw = ::getpwnam("nobody");
  if (!pw) throw std::runtime_error("running as root, and there is no account \"nobody\" for the PostgreSQL server");
  a.drop = true;
  a.uid = pw->pw_uid;
  a.gid = pw->pw_gid;
  return a;
}

}  // namespace

QString PrivatePostgres::unavailableReason() {
  if (serverBinaries().isEmpty())
    return QStringLiteral("the PostgreSQL server binaries (initdb, pg_ctl) are missing: scripts/install-deps installs "
                          "Debian's postgresql");
  QString why;
  if (!postgresAvailable(&why)) return why;
  return {};
}

bool PrivatePostgres::runTool(const QString& tool, const QStringList& args, QString* output) {
  QProcess p;
  p.setProgram(bin_ + QLatin1Char('/') + tool);
  p.setArguments(args);
  p.setProcessChannelMode(QProcess::MergedChannels);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("LC_ALL"), QStringLiteral("C"));
  for (const char* name : {"PGHOST", "PGPORT", "PGDATA", "PGUSER", "PGDATABASE", "PGPASSWORD"})
    env.remove(QLatin1String(name));
  p.setProcessEnvironment(env);
  const Account account = serverAccount();
  if (account.drop)
    p.setChildProcessModifier([account] {
      // Only async-signal-safe calls between fork and exec.
      if (::setgroups(0, nullptr) != 0 || ::setgid(account.gid) != 0 || ::setuid(account.uid) != 0) ::_exit(126);
    });
  p.start();
  const bool done = p.waitForFinished(180000);
  if (output) *output = QString::fromLocal8Bit(p.readAll());
  return done && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

PrivatePostgres::PrivatePostgres() : dir_(serverFolderTemplate()) {
  const QString why = unavailableReason();
  if (!why.isEmpty()) throw std::runtime_error(why.toStdString());
  if (!dir_.isValid()) throw std::runtime_error("no temporary folder for the PostgreSQL server");
  bin_ = serverBinaries();
  dataDir_ = dir_.path() + QStringLiteral("/data");
  const Account account = serverAccount();
  if (account.drop && ::chown(QFile::encodeName(dir_.path()).constData(), account.uid, account.gid) != 0)
    throw std::runtime_error("cannot hand the PostgreSQL folder to nobody");
  QString log;
  if (!runTool(QStringLiteral("initdb"),
               {QStringLiteral("-D"), dataDir_, QStringLiteral("-U"), QStringLiteral("tolvane"),
                QStringLiteral("--auth=trust"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                QStringLiteral("--locale=C"), QStringLiteral("--no-sync")},
               &log))
    throw std::runtime_error("initdb failed: " + log.toStdString());
  // Only the unix socket in this folder; a throwaway cluster needs no
  // durability.
  {
    QFile conf(dataDir_ + QStringLiteral("/postgresql.conf"));
    if (!conf.open(QIODevice::Append | QIODevice::Text)) throw std::runtime_error("cannot configure the PostgreSQL server");
    conf.write(QStringLiteral("\nlisten_addresses = ''\nunix_socket_directories = '%1'\nfsync = off\n"
                              "synchronous_commit = off\nfull_page_writes = off\nmax_connections = 200\n"
                              "shared_buffers = 32MB\nmax_wal_size = 128MB\nmin_wal_size = 32MB\n")
                   .arg(dir_.path())
                   .toUtf8());
  }
  start();
}

void PrivatePostgres::start() {
  QString log;
  if (!runTool(QStringLiteral("pg_ctl"),
               {QStringLiteral("-D"), dataDir_, QStringLiteral("-l"), dir_.path() + QStringLiteral("/server.log"),
                QStringLiteral("-w"), QStringLiteral("-t"), QStringLiteral("120"), QStringLiteral("start")},
               &log)) {
    QFile serverLog(dir_.path() + QStringLiteral("/server.log"));
    const QString more = serverLog.open(QIODevice::ReadOnly) ? QString::fromUtf8(serverLog.readAll()) : QString();
    throw std::runtime_error("the PostgreSQL server did not start: " + (log + more).toStdString());
  }
  running_ = true;
}

void PrivatePostgres::stop(const QString& mode) {
  QString log;
  if (!runTool(QStringLiteral("pg_ctl"),
               {QStringLiteral("-D"), dataDir_, QStringLiteral("-m"), mode, QStringLiteral("-w"), QStringLiteral("stop")},
               &log))
    throw std::runtime_error("the PostgreSQL server did not stop: " + log.toStdString());
  running_ = false;
}

PrivatePostgres::~PrivatePostgres() {
  if (running_)
    runTool(QStringLiteral("pg_ctl"),
            {QStringLiteral("-D"), dataDir_, QStringLiteral("-m"), QStringLiteral("immediate"), QStringLiteral("-w"),
             QStringLiteral("stop")},
            nullptr);
}

QString PrivatePostgres::conninfo(const QString& database) const {
  return QStringLiteral("host=%1 dbname=%2 user=tolvane").arg(quotedValue(dir_.path()), quotedValue(database));
}

QString PrivatePostgres::newDatabaseName() {
  // Names of our own making: a process id and a counter.
  return QStringLiteral("t%1_%2").arg(::getpid()).arg(++databases_);
}

QString PrivatePostgres::madeDatabase(const QString& name) {
  const QString info = conninfo(name);
  names_.insert(info, name);
  return info;
}

QString PrivatePostgres::createDatabase() {
  const QString name = newDatabaseName();
  PgConnection admin(conninfo(QStringLiteral("postgres")));
  admin.exec(QStringLiteral("CREATE DATABASE %1").arg(name).toLatin1().constData());
  return madeDatabase(name);
}

QString PrivatePostgres::createSchemaDatabase() {
  const QString templateName = QStringLiteral("tolvane_schema_template");
  PgConnection admin(conninfo(QStringLiteral("postgres")));
  if (!schemaTemplate_) {
    admin.exec(QStringLiteral("CREATE DATABASE %1").arg(templateName).toLatin1().constData());
    {
      SqlDb db;
      db.openPostgres(conninfo(templateName));
      createPostgresSchema(db);
    }
    // A copy needs the template to itself: no one connects to it again.
    admin.exec(QStringLiteral("ALTER DATABASE %1 WITH ALLOW_CONNECTIONS false").arg(templateName).toLatin1().constData());
    schemaTemplate_ = true;
  }
  const QString name = newDatabaseName();
  admin.exec(QStringLiteral("CREATE DATABASE %1 TEMPLATE %2").arg(name, templateName).toLatin1().constData());
  return madeDatabase(name);
}

void PrivatePostgres::dropDatabase(const QString& database) {
  const auto it = names_.constFind(database);
  if (it == names_.constEnd()) return;
  const QString name = *it;
  names_.erase(it);
  PgConnection admin(conninfo(QStringLiteral("postgres")));
  // FORCE: a connection the server has not yet seen closed does not keep
  // the database.
  admin.exec(QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name).toLatin1().constData());
}

PrivatePostgres& PrivatePostgres::shared() {
  static std::unique_ptr<PrivatePostgres> server;
  if (!server) server = std::make_unique<PrivatePostgres>();
  return *server;
}

bool testsUsePostgres() {
  return qEnvironmentVariable("TOLVANE_BACKEND_ENGINE").compare(QLatin1String("postgresql"), Qt::CaseInsensitive) == 0;
}

}  // namespace tolvane::backend
