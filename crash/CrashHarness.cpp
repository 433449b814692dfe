/*
 * Plays both sides of a crash test. A Device works on a local database and a backend: opening
 * makes the database, synchronising builds the services over it, the burst writes through them,
 * and closing takes them down in reverse. KillableProcess runs a program and kills it when the
 * child reports over a pipe, after a delay or at a time limit; the first reason noted in end_
 * stays, and wait() returns it. The other functions turn tables into sorted text, compare two such
 * readings and word the tally of kills.
 */
#include "CrashHarness.h"

#include "core/ServiceLocator.h"
#include "data/client/RealtimeClient.h"
#include "data/repositories/DataServices.h"
#include "data/repositories/EntityRepository.h"
#include "data/sync/RemoteLoad.h"
#include "data/sync/SyncManager.h"
#include "data/sync/SyncSession.h"
#include "db/AppDatabase.h"
#include "db/DatabaseKey.h"
#include "db/OpenDatabase.h"
#include "db/Sqlite.h"
#include "db/TableDaos.h"
#include "model/FieldCipher.h"
#include "model/Patient.h"

#include "core/tests/TaskWait.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProcess>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>

#include <algorithm>
#include <cstdlib>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

namespace tolvane::crash {

using testing::await;

Device::Device(const BackendSettings& settings, QString path, QString key, std::optional<QString> oldKey)
    : client_(settings), path_(std::move(path)), key_(std::move(key)), oldKey_(std::move(oldKey)) {}

Device::~Device() {
  try {
    close();
  } catch (...) {
  }
}

void Device::open() {
  FieldCipher::install(key_);
  if (!db::prepareDatabaseKey(path_, key_, oldKey_))
    throw std::runtime_error("the local file opens under no known key");
  database_ = std::make_shared<db::AppDatabase>(db::currentSchemaSource());
  database_->open(path_, key_);
  database_->ensureIndexes();
}

void Device::signIn(const QString& email, const QString& password) {
  await(client_.auth().signInWithPassword(email, password));
}

// Builds the locator and the manager on the first call only; a later call loads again through the
// same ones. Needs open() before it, because the table access objects are registered on
// *database_.
QHash<QString, QString> Device::synchronise() {
  if (!manager_) {
    locator_ = std::make_unique<ServiceLocator>();
    // The deleter does nothing: client_ is a member of the device, and the shared pointer must not
    // free it.
    locator_->registerSingleton<BackendClient>(std::shared_ptr<BackendClient>(&client_, [](BackendClient*) {}));
    db::registerTableAccessObjects(*locator_, *database_);
    registerDataLayerServices(*locator_);
    locator_->registerSingleton<db::AppDatabase>(database_);
    SyncManager::Options options;
    options.retryDelay = std::chrono::milliseconds(20);
    manager_ = std::make_unique<SyncManager>(*locator_, options);
    manager_->tableLoader().setRetryWaitScale(0.01);
  }
  SyncSession::loadErrorsByTable().clear();
  await(manager_->initialLoad(true));
  return SyncSession::loadErrorsByTable();
}

// Awaits each operation before starting the next. With writes = 15, patients 2, 5, 8, 11 and 14
// get notes, 4, 9 and 14 are deleted, so 14 goes through both. Needs synchronise() first, which
// creates locator_.
void Device::writeBurst(const QString& tag, int writes, qint64 officeId) {
  EntityRepository& repo = *locator_->get<EntityRepository>();
  for (int i = 0; i < writes; ++i) {
    Patient p;
    p.firstName = QStringLiteral("Absturz");
    p.lastName = tag + QLatin1Char('-') + QString::number(i);
    p.officeId = officeId;
    std::optional<Patient> stored = await(repo.add(p));
    if (!stored) throw std::runtime_error("the backend refused a patient");
    if (i % 3 == 2) {
      stored->notes = QStringLiteral("geändert");
      if (!await(repo.update(*stored))) throw std::runtime_error("the backend refused a change");
    }
    if (i % 5 == 4 && !await(repo.softDelete<Patient>(*stored->id)))
      throw std::runtime_error("the backend refused a deletion");
  }
}

// Lets a running load finish before anything is torn down. The manager goes before the locator it
// was built on, and the locator before database_, because it holds a shared reference to the
// database. A repeated call, as from the destructor, finds null pointers to reset.
void Device::close() {
  if (manager_) await(manager_->waitForRunningLoad());
  await(client_.realtime().removeAllChannels());
  manager_.reset();
  locator_.reset();
  database_.reset();
}

QString integrityOf(db::AppDatabase& database) {
  QStringList lines;
  for (const db::Row& r : database.database().query(QStringLiteral("PRAGMA integrity_check")))
    lines << db::sqlValueText(r.at(0));
  return lines.join(QLatin1Char('\n'));
}

TableRows readTables(db::AppDatabase& database, const QStringList& tables) {
  TableRows out;
  for (const QString& table : tables) {
    QStringList rows;
    // Table names come from the schema, never from outside.
    for (const db::Row& r : database.database().query(QStringLiteral("SELECT * FROM ") + db::quoteIdentifier(table))) {
      QStringList cells;
      for (int i = 0; i < r.names().size(); ++i) cells << r.names()[i] + QLatin1Char('=') + db::sqlValueText(r.at(i));
      rows << cells.join(QLatin1Char('|'));
    }
    // Sorted by text because a SELECT without ORDER BY promises no order, and compareTables()
    // relies on both sides being sorted alike.
    std::sort(rows.begin(), rows.end());
    out.insert(table, rows);
  }
  return out;
}

// Goes through the tables of expected, so one found only in actual is not reported, while one
// absent from actual counts as having no rows. Rows are compared as whole texts: a changed row
// shows up once as missing and once as extra.
QStringList compareTables(const TableRows& expected, const TableRows& actual) {
  QStringList out;
  auto shortText = [](const QString& row) { return row.size() > 240 ? row.left(240) + QStringLiteral("…") : row; };
  for (auto it = expected.cbegin(); it != expected.cend(); ++it) {
    const QStringList want = it.value();
    const QStringList got = actual.value(it.key());
    // Both sorted: walk them side by side.
    QStringList missing, extra;
    qsizetype a = 0, b = 0;
    while (a < want.size() || b < got.size()) {
      // With want = [a, c] and got = [a, b], a matches, b sorts before c and is extra, then got is
      // used up and c is missing. Equal rows pair off one to one, so duplicates count.
      if (b >= got.size() || (a < want.size() && want[a] < got[b])) {
        missing << want[a++];
      } else if (a >= want.size() || got[b] < want[a]) {
        extra << got[b++];
      } else {
        ++a;
        ++b;
      }
    }
    if (missing.isEmpty() && extra.isEmpty()) continue;
    out << QStringLiteral("%1: %2 rows expected, %3 found, %4 missing or different, %5 extra")
               .arg(it.key())
               .arg(want.size())
               .arg(got.size())
               .arg(missing.size())
               .arg(extra.size());
    for (qsizetype i = 0; i < std::min<qsizetype>(missing.size(), 3); ++i)
      out << QStringLiteral("  expected: ") + shortText(missing[i]);
    for (qsizetype i = 0; i < std::min<qsizetype>(extra.size(), 3); ++i)
      out << QStringLiteral("  found:    ") + shortText(extra[i]);
  }
  return out;
}

QStringList synchronisedTables() {
  QStringList out;
  for (const auto& e : SyncManager::loaderEntries()) {
    const QString table = QString::fromLatin1(e.table);
    if (!out.contains(table)) out << table;
  }
  return out;
}

// ---------------------------------------------------------------------------

KillableProcess::KillableProcess() = default;

KillableProcess::~KillableProcess() {
  if (process_ && process_->state() != QProcess::NotRunning) {
    process_->kill();
    process_->waitForFinished(10000);
  }
  notifier_.reset();
  for (int fd : pipe_)
    if (fd >= 0) ::close(fd);
}

void KillableProcess::start(const QString& program, const QStringList& arguments, const QString& point,
                            const QProcessEnvironment& environment) {
  // Close-on-exec keeps other programs from inheriting the ends; a stray copy of the write end
  // would hold back the end of file that onPointReached() reads.
  if (::pipe2(pipe_, O_CLOEXEC) != 0) throw std::runtime_error("no pipe");
  process_ = std::make_unique<QProcess>();
  process_->setProgram(program);
  process_->setArguments(arguments);
  process_->setProcessChannelMode(QProcess::SeparateChannels);
  QProcessEnvironment env = environment;
  // A point inherited from the caller's environment is removed, so an empty point starts a child
  // without one.
  env.remove(QStringLiteral("TOLVANE_KILL_POINT"));
  if (!point.isEmpty()) env.insert(QStringLiteral("TOLVANE_KILL_POINT"), point);
  env.insert(QStringLiteral("TOLVANE_KILL_POINT_FD"), QStringLiteral("3"));
  process_->setProcessEnvironment(env);
  // The point's report goes to descriptor 3 of the child, the write end of
  // the pipe (dup2 leaves the copy open across exec).
  const int writeEnd = pipe_[1];
  process_->setChildProcessModifier([writeEnd] { ::dup2(writeEnd, 3); });
  notifier_ = std::make_unique<QSocketNotifier>(pipe_[0], QSocketNotifier::Read);
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { onPointReached(); });
  process_->start();
  if (!process_->waitForStarted(30000)) throw std::runtime_error("the child did not start");
  ::close(pipe_[1]);
  // Marks the end as closed, so the destructor does not close that number again.
  pipe_[1] = -1;
}

void KillableProcess::onPointReached() {
  char buffer[256];
  const ssize_t n = ::read(pipe_[0], buffer, sizeof buffer);
  if (n <= 0) {
    // The child ended and closed its end.
    notifier_->setEnabled(false);
    return;
  }
  if (!end_) end_ = End::KilledAtPoint;
  process_->kill();
}

void KillableProcess::killAfter(int ms) {
  QTimer::singleShot(ms, process_.get(), [this] {
    if (process_->state() == QProcess::NotRunning) return;
    if (!end_) end_ = End::KilledAfterDelay;
    process_->kill();
  });
}

// Runs a local event loop until the child finishes or limitMs passes, so the pipe's notifier and
// the killAfter() timer keep working meanwhile. Finished is the answer whenever no reason was
// noted, even for a child that crashed by itself.
KillableProcess::End KillableProcess::wait(int limitMs) {
  if (process_->state() != QProcess::NotRunning) {
    QEventLoop loop;
    QObject::connect(process_.get(), &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, [this, &loop] {
      if (!end_) end_ = End::TimedOut;
      process_->kill();
      loop.quit();
    });
    guard.start(limitMs);
    if (process_->state() != QProcess::NotRunning) loop.exec();
    process_->waitForFinished(10000);
  }
  // A report still in the pipe was the reason of the kill.
  if (!end_ && process_->exitStatus() == QProcess::CrashExit) {
    char buffer[256];
    // Non-blocking, because a read on an empty pipe waits as long as any process still holds the
    // write end.
    const int flags = ::fcntl(pipe_[0], F_GETFL);
    ::fcntl(pipe_[0], F_SETFL, flags | O_NONBLOCK);
    if (::read(pipe_[0], buffer, sizeof buffer) > 0) end_ = End::KilledAtPoint;
  }
  return end_.value_or(End::Finished);
}

bool KillableProcess::running() const { return process_ && process_->state() != QProcess::NotRunning; }

// Waits in steps of up to 100 ms for a whole line. An empty result can mean the limit, the end of
// the child or a blank line.
QByteArray KillableProcess::readLine(int limitMs) {
  QElapsedTimer timer;
  timer.start();
  while (!process_->canReadLine()) {
    if (process_->state() == QProcess::NotRunning || timer.elapsed() > limitMs) return {};
    process_->waitForReadyRead(100);
  }
  return process_->readLine().trimmed();
}

int KillableProcess::exitCode() const { return process_->exitCode(); }

QString KillableProcess::errorTail() const {
  const QString text = QString::fromUtf8(process_->readAllStandardError());
  QStringList lines = text.split(QLatin1Char('\n'));
  if (lines.size() > 40) lines = lines.mid(lines.size() - 40);
  return lines.join(QLatin1Char('\n'));
}

// Two kills at a and one at b read "3 kills: 2 × a, 1 × b"; points not reached follow after a
// semicolon and are not in the total.
QString KillTally::summary() const {
  QStringList parts;
  int total = 0;
  for (auto it = kills.cbegin(); it != kills.cend(); ++it) {
    parts << QStringLiteral("%1 × %2").arg(it.value()).arg(it.key());
    total += it.value();
  }
  QString text = QStringLiteral("%1 kills: %2").arg(total).arg(parts.join(QStringLiteral(", ")));
  if (!notReached.isEmpty()) {
    QStringList missed;
    for (auto it = notReached.cbegin(); it != notReached.cend(); ++it)
      missed << QStringLiteral("%1 × %2").arg(it.value()).arg(it.key());
    text += QStringLiteral("; ran to the end without reaching: ") + missed.join(QStringLiteral(", "));
  }
  return text;
}

int killsPerRun(int fallback) {
  const char* text = std::getenv("TOLVANE_CRASH_KILLS");
  // atoi gives 0 for text that is no number, so unset, unreadable, zero and negative values lead
  // to the fallback.
  const int n = text ? std::atoi(text) : 0;
  return n > 0 ? n : fallback;
}

}  // namespace tolvane::crash
