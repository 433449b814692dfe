#pragma once
// Test and benchmark support: a PostgreSQL server of its own in a temporary
// folder (initdb there, the server on a unix socket in that folder, no TCP
// listener), stopped and removed with the object. The folder is in memory
// (/dev/shm) when that has room. Never the machine's own cluster. Run as
// root, the server runs as "nobody", as PostgreSQL insists.

#include <QHash>
#include <QString>
#include <QTemporaryDir>

namespace tolvane::backend {

class PrivatePostgres {
 public:
  // Why no private server can be started here (the server binaries are
  // missing: Debian package postgresql); empty when it can.
  static QString unavailableReason();

  // Starts the server; throws std::runtime_error with the server's log.
  PrivatePostgres();
  ~PrivatePostgres();
  PrivatePostgres(const PrivatePostgres&) = delete;
  PrivatePostgres& operator=(const PrivatePostgres&) = delete;

  // A new empty database; its libpq connection string.
  QString createDatabase();
  // A new database that already holds the server's tables, as its first
  // start would create them: a copy of a template database whose tables
  // were created once, at the first call. Creating them takes the server
  // longer than copying them (some hundred statements of tables, indexes
  // and functions per database).
  QString createSchemaDatabase();
  // Removes a database made by one of the two above (given by its
  // connection string), closing the connections still open to it.
  void dropDatabase(const QString& database);
  QString conninfo(const QString& database) const;
  // Stops the server ("fast" or "immediate", as pg_ctl's -m) and starts it
  // again on the same folder, for tests of an outage; throws
  // std::runtime_error with the server's log.
  void stop(const QString& mode);
  void start();

  // The one server of this process, started at the first call and stopped
  // at its end: every LocalBackendFixture on PostgreSQL gets a database of
  // its own on it.
  static PrivatePostgres& shared();

 private:
  bool runTool(const QString& tool, const QStringList& args, QString* output);

  QTemporaryDir dir_;
  QString bin_;
  QString dataDir_;
  QString newDatabaseName();
  QString madeDatabase(const QString& name);

  int databases_ = 0;
  bool schemaTemplate_ = false;
  QHash<QString, QString> names_;  // connection string -> database name
  bool running_ = false;
};

// The engine the backend's tests run on: TOLVANE_BACKEND_ENGINE=postgresql
// selects PostgreSQL (a private server), anything else the embedded file.
bool testsUsePostgres();

}  // namespace tolvane::backend
