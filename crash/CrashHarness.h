#pragma once
// What the crash tests share: a device (local file, client, repositories,
// synchronisation) that runs in the test or in a child process, a child
// process that can be killed at a named point or after a delay, and the
// comparison of two local files table by table.

#include "data/client/BackendClient.h"

#include <QByteArray>
#include <QHash>
#include <QMap>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <memory>
#include <optional>

class QProcess;
class QSocketNotifier;

namespace tolvane {
class ServiceLocator;
class SyncManager;
namespace db {
class AppDatabase;
}
}  // namespace tolvane

namespace tolvane::crash {

// One device as the application runs it.
class Device {
 public:
  Device(const BackendSettings& settings, QString path, QString key, std::optional<QString> oldKey = {});
  ~Device();

  // Brings the file to the key (an old key's file is rekeyed), opens it at
  // the current schema and ensures the indexes, as the start-up does.
  void open();
  void signIn(const QString& email, const QString& password);
  // Runs the synchronisation to its end; the tables that still failed with
  // their errors (empty when every table loaded).
  QHash<QString, QString> synchronise();
  // `writes` patients "<tag>-<n>" added through the repository; every third
  // one is changed afterwards and every fifth one deleted.
  void writeBurst(const QString& tag, int writes, qint64 officeId);
  void close();

  db::AppDatabase& database() { return *database_; }

 private:
  BackendClient client_;
  QString path_;
  QString key_;
  std::optional<QString> oldKey_;
  std::shared_ptr<db::AppDatabase> database_;
  std::unique_ptr<ServiceLocator> locator_;
  std::unique_ptr<SyncManager> manager_;
};

// "ok", or the problems PRAGMA integrity_check lists.
QString integrityOf(db::AppDatabase& database);

// Every row of each table as text, sorted; keyed by table.
using TableRows = QMap<QString, QStringList>;
TableRows readTables(db::AppDatabase& database, const QStringList& tables);
// The differences (first few per table), empty when the same.
QStringList compareTables(const TableRows& expected, const TableRows& actual);
// The tables the synchronisation mirrors, in load order.
QStringList synchronisedTables();

// A child process that stops at a named point (see core/KillPoint.h) and is
// killed there, or is killed after a delay.
class KillableProcess {
 public:
  enum class End { Finished, KilledAtPoint, KilledAfterDelay, TimedOut };
  KillableProcess();
  ~KillableProcess();

  // `point`: empty for none; "name" or "name#n".
  void start(const QString& program, const QStringList& arguments, const QString& point,
             const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment());
  // Kills the process after `ms` unless it ended before.
  void killAfter(int ms);
  // Runs the event loop until the process ended (killed or not).
  End wait(int limitMs = 240000);
  bool running() const;
  // A line the process printed on its standard output (blocking read).
  QByteArray readLine(int limitMs = 30000);
  int exitCode() const;
  // What it wrote on its error output (the last lines).
  QString errorTail() const;
  QProcess& process() { return *process_; }

 private:
  void onPointReached();
  std::unique_ptr<QProcess> process_;
  std::unique_ptr<QSocketNotifier> notifier_;
  int pipe_[2] = {-1, -1};
  std::optional<End> end_;
};

// A count of the kills by where they happened, printed at the end of a run.
struct KillTally {
  QMap<QString, int> kills;
  QMap<QString, int> notReached;
  QString summary() const;
};

// Kills per run: `fallback`, or TOLVANE_CRASH_KILLS for a long run.
int killsPerRun(int fallback);

}  // namespace tolvane::crash
