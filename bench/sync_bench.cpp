// The synchronisation over a large practice (20,000 patients, 40,000
// prescriptions, 200,000 appointments with their sensitive columns
// encrypted), against the local backend on a thread of its own as the
// application embeds it:
//  - FirstLoad: every registered table loaded into an empty local database
//    (wall time, rows per second, peak memory), and on until the calendar's
//    list (the appointment read model, listening from before the load as
//    in the application) has been built from the loaded tables; several
//    rounds (TOLVANE_SYNC_BENCH_ROUNDS, 3), each after a floor run
//    (SqliteFloor's work) of its own, so that the ratio compares runs of
//    the same moment of a machine whose load changes. The load's clock
//    runs until every index is built, the ones it leaves for after its
//    last write too, as the floor's does; both goals are judged on these
//    rounds, the calendar listening as on the user's path. With
//    TOLVANE_SYNC_BENCH_ALONE=1 the same rounds run first in a child
//    process with nothing listening (the load alone, printed beside them,
//    not judged); with TOLVANE_SYNC_BENCH_NO_CALENDAR=1 only the load
//    without the calendar, which judges neither goal; with
//    TOLVANE_SYNC_BENCH_BACKEND_CORES=6,7 the backend's threads on cores of
//    their own (see backendCores); with
//    TOLVANE_SYNC_BENCH_TRACE=1 the
//    log, each announcement and each calendar list go to stderr, the last
//    two with their seconds since the load's start, beside the resident
//    memory as it moves and the heap's share of it; TOLVANE_SYNC_BENCH_HEAP,
//    _THREADS and _NO_FLOOR, see HeapAtPeak, ThreadTimes and BM_FirstLoad);
//  - DeltaLoad: the next load after 1,000 rows changed on the backend;
//  - BackendPage: single pages of the appointment table as the load asks
//    for them (first, middle and last page by id, one delta page);
//  - RawLimit: the same rows turned into entities and written with the
//    table access objects, 1,000 rows per transaction, no network;
//  - SqliteFloor: the already mapped rows bound to one prepared statement,
//    into tables without secondary indexes, one transaction per table, the
//    indexes built after the last table (the floor of a first load);
//  - SqliteIndexed: the same rows with the indexes in place, 1,000 rows per
//    transaction (what every page cost before the bulk load).
// The summary line compares the first load with the raw limit and the floor.
#include "BenchMain.h"
#include "Goal.h"
#include "SyncBenchFixture.h"

#include "core/Log.h"
#include "data/readmodels/ConsentFeeds.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/readmodels/AppointmentReadModel.h"
#include "data/repositories/DataWindowState.h"
#include "data/repositories/ChildRepositories.h"
#include "data/repositories/DataServices.h"
#include "data/repositories/EntityRepository.h"
#include "data/repositories/StreamCombiner.h"
#include "data/sync/RemoteLoad.h"
#include "db/AppDatabase.h"
#include "db/OpenDatabase.h"
#include "db/QueryStream.h"
#include "db/Schema.h"
#include "db/SchemaRepair.h"
#include "db/SyncStateStore.h"
#include "db/TableDaos.h"

#if __has_include("data/sync/SyncManager.h")
#include "data/sync/SyncManager.h"
#include "data/sync/SyncSession.h"
#define TOLVANE_SYNC_BENCH_HAS_SYNC_MANAGER 1
#endif

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

#include <QCoro/QCoroTask>
#include <benchmark/benchmark.h>

#include <sched.h>
#include <time.h>
#include <unistd.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <limits>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <tuple>

using namespace tolvane;
using namespace tolvane::bench;

namespace {

using Clock = std::chrono::steady_clock;
double secondsSince(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The processor time of the calling thread (the UI thread's share of a load).
double threadCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// Runs a task to its end on this thread's event loop, which sleeps while
// nothing is to be done, as the application's does; errors come back here.
// (processEvents with a time limit ignores WaitForMoreEvents: a loop of it
// keeps the thread busy polling.)
template <class T>
T runTask(QCoro::Task<T> task) {
  std::exception_ptr error;
  std::optional<T> value;
  bool done = false;
  QEventLoop loop;
  auto wrapper = [](QCoro::Task<T> t, std::exception_ptr* err, std::optional<T>* out, bool* finished,
                    QEventLoop* events) -> QCoro::Task<void> {
    try {
      out->emplace(co_await std::move(t));
    } catch (...) {
      *err = std::current_exception();
    }
    *finished = true;
    events->quit();
  }(std::move(task), &error, &value, &done, &loop);
  if (!done) loop.exec();
  if (error) std::rethrow_exception(error);
  return std::move(*value);
}

// Runs the event loop for a while (realtime deliveries, deferred writes).
void runEventsFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// The rows the table loads reported as loaded ("✅ Successfully loaded N
// entities for ...").
qint64 loadedRowsIn(const QStringList& lines) {
  static const QRegularExpression re(QStringLiteral("Successfully loaded (\\d+) entities for"));
  qint64 total = 0;
  for (const QString& line : lines)
    if (const auto m = re.match(line); m.hasMatch()) total += m.captured(1).toLongLong();
  return total;
}

// With TOLVANE_SYNC_BENCH_HEAP=1, what the allocator holds at the load's
// highest resident size: a thread samples the size every 10 ms and takes
// the allocator's report at each new high; printed after the load, one line
// per heap arena (held from the system, of it free, in use).
class HeapAtPeak {
 public:
  HeapAtPeak() : on_(qEnvironmentVariableIntValue("TOLVANE_SYNC_BENCH_HEAP") == 1) {
    if (!on_) return;
    thread_ = std::thread([this] {
      qint64 high = 0;
      while (!stop_.load()) {
        const qint64 rss = memoryStatus().rssKb;
        if (rss > high + 2048) {
          high = rss;
          char* text = nullptr;
          size_t size = 0;
          if (FILE* f = open_memstream(&text, &size)) {
            malloc_info(0, f);
            std::fclose(f);
            std::lock_guard lock(mutex_);
            report_ = QByteArray(text, qsizetype(size));
            rssKb_ = rss;
            at_ = secondsSince(start_);
          }
          std::free(text);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    });
  }
  ~HeapAtPeak() { finish(); }
  void finish() {
    if (!thread_.joinable()) return;
    stop_ = true;
    thread_.join();
    std::lock_guard lock(mutex_);
    std::fprintf(stderr, "heap at the load's highest resident size, %lld MB after %.2f s:\n", rssKb_ / 1024, at_);
    static const QRegularExpression heap(QStringLiteral("<heap nr=\"(\\d+)\">(.*?)</heap>"),
                                         QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression total(QStringLiteral("<total type=\"(\\w+)\" count=\"(\\d+)\" size=\"(\\d+)\"/>"));
    static const QRegularExpression system(QStringLiteral("<system type=\"current\" size=\"(\\d+)\"/>"));
    const QString text = QString::fromUtf8(report_);
    double held = 0, free = 0;
    for (auto it = heap.globalMatch(text); it.hasNext();) {
      const auto m = it.next();
      const QString body = m.captured(2);
      double freeBytes = 0;
      for (auto t = total.globalMatch(body); t.hasNext();) freeBytes += t.next().captured(3).toDouble();
      const double sys = system.match(body).captured(1).toDouble();
      held += sys;
      free += freeBytes;
      std::fprintf(stderr, "  arena %s: %.1f MB held, %.1f MB free, %.1f MB in use\n", qPrintable(m.captured(1)),
                   sys / 1048576, freeBytes / 1048576, (sys - freeBytes) / 1048576);
    }
    const int tail = text.lastIndexOf(QStringLiteral("</heap>"));
    const QString rest = text.mid(tail);
    static const QRegularExpression mmap(QStringLiteral("<total type=\"mmap\" count=\"(\\d+)\" size=\"(\\d+)\"/>"));
    const auto mm = mmap.match(rest);
    std::fprintf(stderr, "  all arenas %.1f MB held, %.1f MB free, %.1f MB in use; %s large blocks mapped, %.1f MB\n",
                 held / 1048576, free / 1048576, (held - free) / 1048576, qPrintable(mm.captured(1)),
                 mm.captured(2).toDouble() / 1048576);
  }

 private:
  const bool on_;
  const Clock::time_point start_ = Clock::now();
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  QByteArray report_;
  qint64 rssKb_ = 0;
  double at_ = 0;
  std::thread thread_;
};

// With TOLVANE_SYNC_BENCH_THREADS=1, each thread's processor time during
// the load (its name, seconds), to see which part of the pipeline is busy.
class ThreadTimes {
 public:
  ThreadTimes() : on_(qEnvironmentVariableIntValue("TOLVANE_SYNC_BENCH_THREADS") == 1) {
    if (on_) before_ = read();
  }
  void print(double seconds) const {
    if (!on_) return;
    const QHash<QString, std::pair<QString, double>> after = read();
    std::vector<std::tuple<double, QString, QString>> rows;
    for (auto it = after.cbegin(); it != after.cend(); ++it) {
      const double used = it->second - before_.value(it.key(), {QString(), 0.0}).second;
      if (used > 0.005) rows.emplace_back(used, it.key(), it->first);
    }
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return std::get<0>(a) > std::get<0>(b); });
    std::fprintf(stderr, "threads' processor time during the load of %.2f s:\n", seconds);
    for (const auto& [used, tid, name] : rows)
      std::fprintf(stderr, "  %-8s %-20s %.2f s (%.0f %%)\n", qPrintable(tid), qPrintable(name), used, 100 * used / seconds);
  }

 private:
  static QHash<QString, std::pair<QString, double>> read() {
    QHash<QString, std::pair<QString, double>> out;
    const double tick = double(sysconf(_SC_CLK_TCK));
    const QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      QFile stat(tasks.filePath(tid + QStringLiteral("/stat")));
      if (!stat.open(QIODevice::ReadOnly)) continue;
      const QByteArray text = stat.readAll();
      const qsizetype open = text.indexOf('('), close = text.lastIndexOf(')');
      if (open < 0 || close < 0) continue;
      const QList<QByteArray> fields = text.mid(close + 2).split(' ');
      if (fields.size() < 13) continue;
      out.insert(tid, {QString::fromUtf8(text.mid(open + 1, close - open - 1)),
                       (fields[11].toDouble() + fields[12].toDouble()) / tick});
    }
    return out;
  }
  const bool on_;
  QHash<QString, std::pair<QString, double>> before_;
};

// With TOLVANE_SYNC_BENCH_WRITER=1, the floor's thread and the load's bulk
// writer measured the same way: wall time, processor time, the time spent
// waiting for a processor and the rest off the processor (blocked, mostly
// on the disk), from the scheduler's figures of the thread
// (/proc/.../schedstat), and its read and write calls with their bytes
// (/proc/.../io: a page read back is one read call).
struct ThreadWork {
  double wall = 0, running = 0, waiting = 0;
  qint64 reads = 0, writes = 0, readBytes = 0, writtenBytes = 0;
  double offProcessor() const { return std::max(0.0, wall - running - waiting); }
  ThreadWork operator-(const ThreadWork& o) const {
    return {wall - o.wall, running - o.running, waiting - o.waiting, reads - o.reads, writes - o.writes,
            readBytes - o.readBytes, writtenBytes - o.writtenBytes};
  }
};

bool writerFiguresWanted() { return qEnvironmentVariableIntValue("TOLVANE_SYNC_BENCH_WRITER") == 1; }

// `task`: "thread-self" or "self/task/<tid>".
ThreadWork threadWork(const QString& task) {
  ThreadWork w;
  w.wall = std::chrono::duration<double>(Clock::now().time_since_epoch()).count();
  QFile sched(QStringLiteral("/proc/") + task + QStringLiteral("/schedstat"));
  if (sched.open(QIODevice::ReadOnly)) {
    const QList<QByteArray> f = sched.readAll().trimmed().split(' ');
    if (f.size() >= 2) {
      w.running = f[0].toDouble() / 1e9;
      w.waiting = f[1].toDouble() / 1e9;
    }
  }
  QFile io(QStringLiteral("/proc/") + task + QStringLiteral("/io"));
  if (io.open(QIODevice::ReadOnly))
    for (const QByteArray& line : io.readAll().split('\n')) {
      const QList<QByteArray> kv = line.split(':');
      if (kv.size() != 2) continue;
      const qint64 v = kv[1].trimmed().toLongLong();
      if (kv[0] == "syscr") w.reads = v;
      if (kv[0] == "syscw") w.writes = v;
      if (kv[0] == "read_bytes") w.readBytes = v;
      if (kv[0] == "write_bytes") w.writtenBytes = v;
    }
  return w;
}

// The task of the thread named `name` in this process (empty: none).
QString taskNamed(const QByteArray& name) {
  const QDir tasks(QStringLiteral("/proc/self/task"));
  for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
    QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
    if (comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name) return QStringLiteral("self/task/") + tid;
  }
  return {};
}

void printThreadWork(const char* what, const ThreadWork& w, qint64 rows) {
  std::fprintf(stderr,
               "writer figures: %s: %.2f s, on the processor %.2f s, waiting for one %.3f s, off it %.2f s; "
               "%lld reads (%.1f MB from the disk), %lld writes (%.1f MB to the disk)%s\n",
               what, w.wall, w.running, w.waiting, w.offProcessor(), qlonglong(w.reads), w.readBytes / 1048576.0,
               qlonglong(w.writes), w.writtenBytes / 1048576.0,
               rows > 0 ? qPrintable(QStringLiteral("; %1 us of processor a row").arg(1e6 * w.running / double(rows), 0, 'f', 2))
                        : "");
}

// The figures of one round of the first load and the floor run before it.
struct LoadRound {
  double loadSeconds = 0, calendarSeconds = 0, floorRate = 0;
  // When the last index build the load left for after its end had ended
  // (0: none was left).
  double indexSeconds = 0;
  // The peak memory until the load returned, and until the calendar's list;
  // the resident memory at the load's start (a later round's includes what
  // the rounds before it left).
  qint64 rows = 0, peakKb = 0, calendarPeakKb = 0, baselineKb = 0;
  // The load's clock: until every index is built, as the floor's.
  double indexedSeconds() const { return std::max(indexSeconds, loadSeconds); }
  double loadRate() const { return rows / indexedSeconds(); }
  double calendarRate() const { return rows / calendarSeconds; }
};

double medianOf(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

template <class F>
std::vector<double> figuresOf(const std::vector<LoadRound>& rounds, F figure) {
  std::vector<double> out;
  for (const LoadRound& r : rounds) out.push_back(figure(r));
  return out;
}

// The results the summary line compares.
struct Results {
  // The first load to every index built, and to the load's return.
  std::optional<double> firstLoadSeconds, firstLoadReturnSeconds, firstLoadRate, rawRate, floorRate, indexedRate, indexBuildSeconds,
      deltaSeconds, convertSeconds, decryptSeconds, decryptInPlaceSeconds, firstLoadUiBusySeconds;
  std::vector<LoadRound> rounds;
  qsizetype calendarItems = 0;
  qint64 firstLoadRows = 0, rawRows = 0, deltaRows = 0, deltaLoadedRows = 0;
  qint64 firstLoadPeakKb = 0, firstLoadPeakDeltaKb = 0, baselineKb = 0;
  bool peakIsOwn = false;
  // The load alone (nothing listening), run in a process of its own before
  // this one's rounds so that its peak is not raised by them.
  struct Alone {
    qint64 rows = 0;
    double seconds = 0, rate = 0, ratio = 0, peakMb = 0;
  };
  std::optional<Alone> alone;
  QString aloneError;
  int failedTables = 0;
  int firstLoadAnnouncements = 0;
  QStringList failureLines, tableLines;
};
Results& results() {
  static Results r;
  return r;
}

const GeneratedPractice& practice() {
  static const GeneratedPractice p = [] {
    const QString root = QCoreApplication::applicationDirPath() + QStringLiteral("/sync_bench_data");
    return cachedPractice(root, PracticeSize::fromEnvironment());
  }();
  return p;
}

// The local rows of every table of the schema.
qint64 localRowCount(db::AppDatabase& database) {
  qint64 total = 0;
  for (const QString& table : database.tableNames()) {
    if (table == QLatin1String("sync_state")) continue;
    // Table names come from the schema, never from outside.
    const auto rows = database.database().query(QStringLiteral("SELECT COUNT(*) AS n FROM \"%1\"").arg(table));
    if (rows.isEmpty()) continue;
    const db::SqlValue& n = rows.first().value(QStringLiteral("n"));
    if (const qint64* count = std::get_if<qint64>(&n)) total += *count;
  }
  return total;
}


// For a traced round: how much of the resident memory is the heap's, in use
// and free, and how much is anonymous memory or mapped files.
void traceHeap() {
#if defined(__GLIBC__)
  const struct mallinfo2 heap = mallinfo2();
  qint64 anonKb = 0, fileKb = 0;
  QFile f(QStringLiteral("/proc/self/status"));
  if (f.open(QIODevice::ReadOnly))
    for (const QByteArray& line : f.readAll().split('\n')) {
      auto value = [&line] { return line.mid(9).trimmed().split(' ').value(0).toLongLong(); };
      if (line.startsWith("RssAnon:")) anonKb = value();
      if (line.startsWith("RssFile:")) fileKb = value();
    }
  std::fprintf(stderr, "trace heap: in use %.0f MB, free %.0f MB (%.0f MB of it at the tops), mapped blocks %.0f MB; "
               "resident anonymous %.0f MB, files %.0f MB\n",
               heap.uordblks / 1048576.0, heap.fordblks / 1048576.0, heap.keepcost / 1048576.0, heap.hblkhd / 1048576.0,
               anonKb / 1024.0, fileKb / 1024.0);
#endif
}

// With TOLVANE_SYNC_BENCH_BACKEND_CORES=<list as taskset takes it, "4,5" or
// "4-7">, the backend's threads run on those cores alone and the client's
// on the process's own: a practice's hosted backend runs on a machine of
// its own, while the embedded one shares the device's cores with the load.
// The cores the backend's thread starts on; every thread it starts
// inherits them. Empty: the process's cores for both.
QList<int> backendCores() {
  QList<int> cores;
  for (const QString& part : qEnvironmentVariable("TOLVANE_SYNC_BENCH_BACKEND_CORES").split(QLatin1Char(','), Qt::SkipEmptyParts)) {
    const QStringList range = part.split(QLatin1Char('-'));
    bool ok1 = false, ok2 = range.size() == 1;
    const int from = range.value(0).toInt(&ok1);
    const int to = range.size() == 2 ? range.value(1).toInt(&ok2) : from;
    if (!ok1 || !ok2 || range.size() > 2 || from < 0 || to < from || to >= CPU_SETSIZE)
      throw std::runtime_error("TOLVANE_SYNC_BENCH_BACKEND_CORES: not a list of cores: " + part.toStdString());
    for (int c = from; c <= to; ++c) cores.append(c);
  }
  return cores;
}

// Runs `start` with the calling thread on `cores` (none: as it is), then
// puts the thread's own cores back.
template <class F>
void onCores(const QList<int>& cores, F start) {
  if (cores.isEmpty()) {
    start();
    return;
  }
  cpu_set_t own;
  CPU_ZERO(&own);
  if (sched_getaffinity(0, sizeof(own), &own) != 0) throw std::runtime_error("the thread's cores are not known");
  cpu_set_t wanted;
  CPU_ZERO(&wanted);
  for (const int c : cores) CPU_SET(c, &wanted);
  if (sched_setaffinity(0, sizeof(wanted), &wanted) != 0)
    throw std::runtime_error("TOLVANE_SYNC_BENCH_BACKEND_CORES: the cores cannot be taken");
  try {
    start();
  } catch (...) {
    sched_setaffinity(0, sizeof(own), &own);
    throw;
  }
  sched_setaffinity(0, sizeof(own), &own);
}

// A device signed in to the practice: the backend (a copy of the generated
// folder) on its own thread, the client, an empty encrypted local database
// and the data layer wired over it.
struct Device {
  QTemporaryDir dir;
  std::unique_ptr<backend::LocalBackendThread> server;
  std::unique_ptr<BackendClient> client;
  std::shared_ptr<db::AppDatabase> database;
  ServiceLocator locator;
  std::unique_ptr<db::SyncStateRepository> stamps;
  std::unique_ptr<RemoteTableLoader> loader;
#ifdef TOLVANE_SYNC_BENCH_HAS_SYNC_MANAGER
  std::unique_ptr<SyncManager> sync;
#endif
  // The calendar's list, built by the appointment read model at each
  // announcement of its tables, as the application keeps it from its start.
  std::unique_ptr<StreamCombiner> combiner;
  std::shared_ptr<AppointmentRepository> appointments;
  std::optional<Clock::time_point> lastCalendarList;
  qsizetype calendarItems = 0;
  bool loaded = false;
  // Set for a traced round: the time its load started.
  std::optional<Clock::time_point> traceStart;

  Device() {
    if (!dir.isValid()) throw std::runtime_error("no temporary folder");
    const QString backendDir = dir.filePath(QStringLiteral("backend"));
    copyFolder(practice().dataDir, backendDir);
    backend::LocalBackendOptions options;
    options.dataDir = backendDir;
    options.fastPasswordHashing = true;
    server = std::make_unique<backend::LocalBackendThread>(options);
    onCores(backendCores(), [this] { server->start(); });
    client = std::make_unique<BackendClient>(
        BackendSettings{QUrl(server->baseUrl()), server->anonKey(), std::chrono::milliseconds(90000)});
    runTask(client->auth().signInWithPassword(kAdminEmail, kAdminPassword));
    database = openFreshDatabase(dir.filePath(QStringLiteral("local.db")));
    locator.registerSingleton<BackendClient>(std::shared_ptr<BackendClient>(client.get(), [](BackendClient*) {}));
    locator.registerSingleton<db::AppDatabase>(database);
    db::registerTableAccessObjects(locator, *database);
    registerDataLayerServices(locator);
#ifdef TOLVANE_SYNC_BENCH_HAS_SYNC_MANAGER
    sync = std::make_unique<SyncManager>(locator);
#else
    stamps = std::make_unique<db::SyncStateRepository>(db::syncStateDao(*database));
    loader = std::make_unique<RemoteTableLoader>(*stamps);
#endif
  }
  ~Device() {
    appointments.reset();
#ifdef TOLVANE_SYNC_BENCH_HAS_SYNC_MANAGER
    if (sync) sync->stopRealtime();
    sync.reset();
#endif
    locator.reset();
    client.reset();
    server.reset();
  }

  QString accessToken() const { return client->auth().currentSession()->accessToken; }

  // Builds the read model over the (still empty) tables as the program
  // registers it: the week the calendar opens on read first, the whole list
  // only once that week's list has been handed over and the events of that
  // turn have run, the held e-mails' appointments and the consent feeds as
  // its further inputs (the prescriptions' completeness check, which the
  // appointments area installs, is left out). Every list it hands the
  // calendar afterwards is noted with its time; the calendar's list is the
  // last one with appointments.
  void watchCalendar() {
    combiner = std::make_unique<StreamCombiner>();
    AppointmentRepository::Sources sources;
    sources.dataWindowStart = [] { return dataWindowStart(); };
    sources.firstViewDays = []() -> std::optional<std::pair<DateTime, DateTime>> {
      const DateTime now = DateTime::now().toLocal();
      DateTime day = DateTime::local(now.year(), now.month(), now.day());
      if (day.weekday() > 5) day = day.addDays(8 - day.weekday());
      const DateTime monday = day.addDays(1 - day.weekday());
      return std::pair{monday, monday.addDays(7)};
    };
    sources.heldEmailAppointmentIds = [entities = locator.get<EntityRepository>().get()] {
      return AppointmentRepository::watchHeldAppointmentIds(*entities);
    };
    connectConsentFeeds(sources, std::make_shared<ConsentFeedHub>([db = database.get()] {
      return ConsentFeedSources::of(*db);
    }));
    appointments = std::make_shared<AppointmentRepository>(
        *locator.get<EntityRepository>(), *locator.get<JoinTableRepository>(), *combiner,
        *locator.get<db::AppointmentDao>(), *locator.get<db::PrescriptionDao>(), sources);
    appointments->setCalendarRebuild([this](const AppointmentItems& items, const FocusWindow&) {
      lastCalendarList = Clock::now();
      calendarItems = items.size();
      if (traceStart) {
        std::fprintf(stderr, "trace %.3f calendar list %lld\n",
                     std::chrono::duration<double>(*lastCalendarList - *traceStart).count(), qlonglong(items.size()));
        traceHeap();
      }
    });
  }
  // Runs the event loop until the calendar has a list with appointments
  // and no newer one for `quietMs` (the lists still coming after the load;
  // at most two minutes); answers the time of its last list.
  Clock::time_point settleCalendar(int quietMs = 3000) {
    const auto limit = Clock::now() + std::chrono::seconds(120);
    for (;;) {
      const std::optional<Clock::time_point> before = lastCalendarList;
      runEventsFor(quietMs);
      if ((calendarItems > 0 && lastCalendarList == before) || Clock::now() > limit) break;
    }
    return lastCalendarList.value_or(Clock::now());
  }

  // The application's load (SyncManager.initialLoad, not silent, as after
  // a sign-in) where the manager is built; else every registration of the
  // three repositories at once, as the initial load starts them. Answers
  // the number of tables that failed.
  QCoro::Task<int> loadAllTables() {
#ifdef TOLVANE_SYNC_BENCH_HAS_SYNC_MANAGER
    co_await sync->initialLoad(false);
    co_return int(SyncSession::loadErrorsByTable().size());
#else
    std::vector<QCoro::Task<bool>> running;
    QList<EntityRepository*> repositories{locator.get<EntityRepository>().get(),
                                          locator.get<JoinTableRepository>().get(),
                                          locator.get<ChildTableRepository>().get()};
    for (EntityRepository* repository : repositories)
      for (const TableConfigBase* config : repository->registrations())
        running.push_back(loader->loadTable(*repository, *config));
    int failed = 0;
    for (auto& task : running)
      if (!co_await std::move(task)) ++failed;
    co_return failed;
#endif
  }

  // Changes `count` rows on the backend (appointments, patients and
  // prescriptions, 60/25/15), each as its own write so that its updated_at
  // moves. Answers table -> (id, the changed text) for the check.
  QList<std::tuple<QString, qint64, QString>> changeRows(int count) {
    const PracticeSize& size = practice().size;
    const int appointments = count * 60 / 100, patients = count * 25 / 100;
    const int prescriptions = count - appointments - patients;
    QList<std::tuple<QString, qint64, QString>> changes;
    auto spread = [](int i, int n, int total) { return qint64(1 + (qint64(i) * total) / std::max(1, n)); };
    for (int i = 0; i < appointments; ++i)
      changes.append({QStringLiteral("appointment"), spread(i, appointments, size.appointments),
                      QStringLiteral("Termin verschoben, Patient informiert (%1)").arg(i)});
    for (int i = 0; i < patients; ++i)
      changes.append({QStringLiteral("patient"), spread(i, patients, size.patients),
                      QStringLiteral("Neue Telefonnummer hinterlegt (%1)").arg(i)});
    for (int i = 0; i < prescriptions; ++i)
      changes.append({QStringLiteral("prescription"), spread(i, prescriptions, size.prescriptions),
                      QStringLiteral("Gonarthrose beidseits, Zustand nach Meniskusoperation (%1)").arg(i)});
    // Encrypted here: the server only ever sees ciphertexts.
    QList<std::pair<QString, std::pair<qint64, Json>>> writes;
    for (const auto& [table, id, text] : changes) {
      const char* column = table == QLatin1String("appointment") ? "note"
                           : table == QLatin1String("patient")   ? "notes"
                                                                 : "diagnosis";
      writes.append({table, {id, FieldCipher::instance().encryptRow(table, Json{{column, toStd(text)}})}});
    }
    QString error;
    server->invoke([&](backend::LocalBackend& b) {
      try {
        for (const auto& [table, change] : writes) b.updateRow(table, change.first, change.second);
      } catch (const std::exception& e) {
        error = QString::fromUtf8(e.what());
      }
    });
    if (!error.isEmpty()) throw std::runtime_error("changing rows failed: " + error.toStdString());
    return changes;
  }

  // How many of the changed rows hold the new text locally.
  int arrivedChanges(const QList<std::tuple<QString, qint64, QString>>& changes) {
    int arrived = 0;
    for (const auto& [table, id, text] : changes) {
      const QString sql = QStringLiteral("SELECT * FROM \"%1\" WHERE id = ?").arg(table);
      const auto rows = database->database().query(sql, {db::SqlValue(id)});
      if (table == QLatin1String("appointment")) {
        const auto list = db::mapRows(db::appointmentTable(), rows);
        arrived += !list.isEmpty() && list.first().note == text;
      } else if (table == QLatin1String("patient")) {
        const auto list = db::mapRows(db::patientTable(), rows);
        arrived += !list.isEmpty() && list.first().notes == text;
      } else {
        const auto list = db::mapRows(db::prescriptionTable(), rows);
        arrived += !list.isEmpty() && list.first().diagnosis == text;
      }
    }
    return arrived;
  }
};

// Built at first use, ended in main while the application object lives.
std::unique_ptr<Device>& deviceSlot() {
  static std::unique_ptr<Device> d;
  return d;
}
Device& device() {
  auto& d = deviceSlot();
  if (!d) d = std::make_unique<Device>();
  return *d;
}

// The rounds of BM_FirstLoad (TOLVANE_SYNC_BENCH_ROUNDS, at least 1).
int firstLoadRounds() {
  const int n = qEnvironmentVariableIntValue("TOLVANE_SYNC_BENCH_ROUNDS");
  return n > 0 ? n : 3;
}

double floorRun(Device& d, double* indexBuildSeconds = nullptr);

// For a traced round: the resident memory every few milliseconds, a line
// each time it moved by 8 MB from the last line, beside the trace's other
// lines, so that the peak can be placed among the load's and the list's
// steps.
class ResidentTrace {
 public:
  explicit ResidentTrace(Clock::time_point start) : start_(start) {
    thread_ = std::thread([this] {
      qint64 last = 0;
      while (!stop_.load()) {
        const qint64 kb = memoryStatus().rssKb;
        if (std::abs(kb - last) > 8 * 1024) {
          last = kb;
          std::fprintf(stderr, "trace %.3f resident %.0f MB\n", secondsSince(start_), kb / 1024.0);
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(3));
      }
    });
  }
  ~ResidentTrace() {
    stop_ = true;
    thread_.join();
  }
  ResidentTrace(const ResidentTrace&) = delete;
  ResidentTrace& operator=(const ResidentTrace&) = delete;

 private:
  Clock::time_point start_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// One first load into a fresh device whose calendar listens from before;
// the figures of the last round are kept for the summary's details.
bool calendarListens() { return qEnvironmentVariableIntValue("TOLVANE_SYNC_BENCH_NO_CALENDAR") != 1; }

// The first load alone, as the application's load without a screen
// listening: the same rounds in a child process of this benchmark with the
// calendar off, whose "ALONE" line is read back. A process of its own, so
// that neither peak stands on what the other's rounds left resident.
void runLoadAlone(Results& r) {
  QProcess child;
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  env.insert(QStringLiteral("TOLVANE_SYNC_BENCH_NO_CALENDAR"), QStringLiteral("1"));
  env.remove(QStringLiteral("TOLVANE_SYNC_BENCH_TRACE"));
  child.setProcessEnvironment(env);
  child.setProcessChannelMode(QProcess::SeparateChannels);
  child.setStandardErrorFile(QProcess::nullDevice());
  child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--benchmark_filter=^BM_FirstLoad")});
  if (!child.waitForStarted(30'000) || !child.waitForFinished(30 * 60'000)) {
    child.kill();
    r.aloneError = QStringLiteral("the load alone did not run: ") + child.errorString();
    return;
  }
  static const QRegularExpression line(QStringLiteral(
      "^ALONE rows=(\\d+) seconds=([0-9.]+) rate=([0-9.]+) ratio=([0-9.]+|nan) peak_mb=([0-9.]+)$"),
                                       QRegularExpression::MultilineOption);
  const QString out = QString::fromUtf8(child.readAllStandardOutput());
  const QRegularExpressionMatch m = line.match(out);
  if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0 || !m.hasMatch()) {
    r.aloneError = QStringLiteral("the load alone ended without its figures (exit code %1)").arg(child.exitCode());
    return;
  }
  r.alone = Results::Alone{m.captured(1).toLongLong(), m.captured(2).toDouble(), m.captured(3).toDouble(),
                           m.captured(4) == QStringLiteral("nan") ? std::numeric_limits<double>::quiet_NaN()
                                                                  : m.captured(4).toDouble(),
                           m.captured(5).toDouble()};
}

LoadRound firstLoadRound(Device& d, bool last) {
  Results& r = results();
  LoadRound round;
  const bool calendar = calendarListens();
  if (calendar) d.watchCalendar();
  r.peakIsOwn = resetPeakMemory();
  round.baselineKb = memoryStatus().rssKb;
  const bool trace = qEnvironmentVariableIntValue("TOLVANE_SYNC_BENCH_TRACE") == 1;
  LogCapture logs(trace);
  const double busyBefore = threadCpuSeconds();
  const auto start = Clock::now();
  if (trace) d.traceStart = start;
  // The load's start on the monotonic clock, for a timeline of the
  // threads sampled from outside the process (their schedstat).
  if (trace)
    std::fprintf(stderr, "trace start monotonic %lld ns\n",
                 static_cast<long long>(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                            std::chrono::steady_clock::now().time_since_epoch())
                                            .count()));
  std::optional<ResidentTrace> resident;
  if (trace) resident.emplace(start);
  // Each announcement makes every open list over its table read again.
  int announcements = 0;
  auto counting = d.database->tableChanges().listen([&](const QString& table) {
    ++announcements;
    if (trace) std::fprintf(stderr, "trace %.3f announce %s\n", secondsSince(start), qPrintable(table));
  });
  int failed = 0;
  // The bulk writer's thread starts with the first bulk load's job: looked
  // up then, its figures from its start.
  QString writerTask;
  std::optional<ThreadWork> writerBefore;
  double writerIdleBefore = 0;
  QTimer writerLookup;
  if (writerFiguresWanted()) {
    QObject::connect(&writerLookup, &QTimer::timeout, [&] {
      if (!writerTask.isEmpty()) return;
      writerTask = taskNamed("bulk writer");
      if (writerTask.isEmpty()) return;
      writerBefore = threadWork(writerTask);
      writerBefore->wall = std::chrono::duration<double>(start.time_since_epoch()).count();
      writerLookup.stop();
    });
    if (db::BulkWriter* writer = d.database->bulkWriter())
      writerIdleBefore = std::chrono::duration<double>(writer->timeWaitingForJobs()).count();
    writerLookup.start(1);
  }
  {
    ProfiledSection profiled;
    HeapAtPeak heapAtPeak;
    const ThreadTimes threadTimes;
    failed = runTask(d.loadAllTables());
    round.loadSeconds = secondsSince(start);
    if (writerBefore) {
      printThreadWork("load's bulk writer, to the load's end", threadWork(writerTask) - *writerBefore, 0);
      if (db::BulkWriter* writer = d.database->bulkWriter())
        std::fprintf(stderr, "writer figures: of it waiting for rows (no job to run) %.2f s\n",
                     std::chrono::duration<double>(writer->timeWaitingForJobs()).count() - writerIdleBefore);
    }
    heapAtPeak.finish();
    threadTimes.print(round.loadSeconds);
#ifdef TOLVANE_SYNC_BENCH_HAS_SYNC_MANAGER
    // The indexes no first screen reads by are built after the load, beside
    // the calendar's reading; noted when the last build has ended. The builds
    // run on the bulk writer and are told ended on the UI thread, which may
    // be building a list then: the clock stops where the writer's last job
    // ended (the floor's clock stops at its last index too).
    QTimer indexWatch;
    auto noteIndexes = [&] {
      if (round.indexSeconds > 0 || d.sync->tableLoader().indexBuildsPending() > 0) return;
      round.indexSeconds = secondsSince(start);
      if (db::BulkWriter* writer = d.database->bulkWriter())
        if (const std::optional<Clock::time_point> idle = writer->waitingSince(); idle && *idle > start)
          round.indexSeconds =
              std::clamp(std::chrono::duration<double>(*idle - start).count(), round.loadSeconds, round.indexSeconds);
      if (trace) std::fprintf(stderr, "trace %.3f every index built\n", round.indexSeconds);
      indexWatch.stop();
    };
    QObject::connect(&indexWatch, &QTimer::timeout, noteIndexes);
    if (d.sync->tableLoader().indexBuildsPending() > 0)
      indexWatch.start(2);
    else
      round.indexSeconds = round.loadSeconds;  // none left: every index was built when the load returned
#endif
    round.peakKb = memoryStatus().peakKb;
    round.calendarSeconds = round.loadSeconds;
    if (calendar)
      round.calendarSeconds = std::max(round.loadSeconds,
                                       std::chrono::duration<double>(d.settleCalendar() - start).count());
#ifdef TOLVANE_SYNC_BENCH_HAS_SYNC_MANAGER
    while (d.sync->tableLoader().indexBuildsPending() > 0) runEventsFor(2);
    noteIndexes();
#endif
  }
  d.loaded = true;
  const MemoryStatus after = memoryStatus();
  round.rows = localRowCount(*d.database);
  round.calendarPeakKb = after.peakKb;
  if (trace) {
    // What of the resident memory at the end was free heap the system could
    // have back.
    traceHeap();
    malloc_trim(0);
    std::fprintf(stderr, "trace after the list, freed heap handed back: resident %.0f MB\n",
                 memoryStatus().rssKb / 1024.0);
    // Where the anonymous memory lies: the main heap, the threads' heaps
    // (64 MB mappings), the rest.
    QFile maps(QStringLiteral("/proc/self/smaps"));
    if (maps.open(QIODevice::ReadOnly)) {
      qint64 heapKb = 0, threadHeapsKb = 0, otherAnonKb = 0, sizeKb = 0;
      int threadHeaps = 0;
      QByteArray name;
      for (const QByteArray& line : maps.readAll().split('\n')) {
        const QList<QByteArray> parts = line.simplified().split(' ');
        if (parts.size() >= 5 && parts[0].contains('-')) {  // a mapping's first line
          name = parts.size() >= 6 ? parts[5] : QByteArray();
          continue;
        }
        if (line.startsWith("Size:")) sizeKb = parts.value(1).toLongLong();
        if (!line.startsWith("Anonymous:")) continue;
        const qint64 kb = parts.value(1).toLongLong();
        if (name == "[heap]") {
          heapKb += kb;
        } else if (name.isEmpty() && sizeKb <= 65536 && sizeKb >= 1024 && kb > 0) {
          threadHeapsKb += kb;
          ++threadHeaps;
        } else {
          otherAnonKb += kb;
        }
      }
      std::fprintf(stderr, "trace anonymous: main heap %.0f MB, %d mappings of 1-64 MB (threads' heaps, stacks) %.0f MB, rest %.0f MB\n",
                   heapKb / 1024.0, threadHeaps, threadHeapsKb / 1024.0, otherAnonKb / 1024.0);
    }
  }
  if (!last) return round;
  r.failedTables = failed;
  r.firstLoadAnnouncements = announcements;
  r.firstLoadUiBusySeconds = threadCpuSeconds() - busyBefore;
  r.calendarItems = d.calendarItems;
  for (const QString& line : logs.lines())
    if (line.contains(QStringLiteral("❌")) || line.contains(QStringLiteral("⚠️"))) r.failureLines << line;
  // The tables that took longest, and the load's own end line.
  static const QRegularExpression took(QStringLiteral("(?:Successfully loaded \\d+ entities for \\w+ from remote|"
                                                      "Indexes of \\w+ built|Initial load completed) in (\\d+)ms"));
  QList<std::pair<qint64, QString>> timed;
  for (const QString& line : logs.lines())
    if (const auto m = took.match(line); m.hasMatch()) timed.append({m.captured(1).toLongLong(), line});
  std::sort(timed.begin(), timed.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
  for (qsizetype i = 0; i < std::min<qsizetype>(8, timed.size()); ++i) r.tableLines << timed[i].second;
  return round;
}

void BM_FirstLoad(benchmark::State& state) {
  Results& r = results();
  for (auto _ : state) {
    if (device().loaded) {
      state.SkipWithError("the first load runs once per process");
      break;
    }
    if (calendarListens() && qEnvironmentVariableIntValue("TOLVANE_SYNC_BENCH_ALONE") == 1) runLoadAlone(r);
    const int rounds = firstLoadRounds();
    for (int i = 0; i < rounds; ++i) {
      // A device of its own per round; the last one stays for the delta load.
      if (i > 0) deviceSlot() = std::make_unique<Device>();
      Device& d = device();
      // Without the floor run (TOLVANE_SYNC_BENCH_NO_FLOOR=1) a heap
      // profile's peak is the load's own; the ratios are then left out.
      const bool noFloor = qEnvironmentVariableIntValue("TOLVANE_SYNC_BENCH_NO_FLOOR") == 1;
      const double floor = noFloor ? std::numeric_limits<double>::quiet_NaN() : floorRun(d);
      malloc_trim(0);
      LoadRound round = firstLoadRound(d, i == rounds - 1);
      round.floorRate = floor;
      r.rounds.push_back(round);
    }
    const double seconds = medianOf(figuresOf(r.rounds, [](const LoadRound& x) { return x.calendarSeconds; }));
    state.SetIterationTime(seconds);
    r.firstLoadRows = r.rounds.back().rows;
    r.firstLoadSeconds = medianOf(figuresOf(r.rounds, [](const LoadRound& x) { return x.indexedSeconds(); }));
    r.firstLoadReturnSeconds = medianOf(figuresOf(r.rounds, [](const LoadRound& x) { return x.loadSeconds; }));
    r.firstLoadRate = medianOf(figuresOf(r.rounds, [](const LoadRound& x) { return x.loadRate(); }));
    // The peak of the first round, as the summary's: a later round's
    // starts from what the rounds before it left resident.
    const LoadRound& first = r.rounds.front();
    r.firstLoadPeakKb = first.peakKb;
    r.baselineKb = first.baselineKb;
    r.firstLoadPeakDeltaKb = first.peakKb - first.baselineKb;
  }
  state.counters["rows"] = double(r.firstLoadRows);
  state.counters["rows_per_s"] = r.firstLoadRate.value_or(0);
  state.counters["peak_rss_MB"] = r.firstLoadPeakKb / 1024.0;
  state.counters["peak_delta_MB"] = r.firstLoadPeakDeltaKb / 1024.0;
  state.counters["failed_tables"] = r.failedTables;
  state.counters["ui_busy_s"] = r.firstLoadUiBusySeconds.value_or(0);
  state.counters["announcements"] = r.firstLoadAnnouncements;
}

void BM_DeltaLoad(benchmark::State& state) {
  Device& d = device();
  Results& r = results();
  if (!d.loaded) {
    // Filtered to this benchmark alone: the first load comes first, untimed.
    LogCapture logs;
    runTask(d.loadAllTables());
    d.loaded = true;
  }
  int arrived = 0;
  for (auto _ : state) {
    const auto changes = d.changeRows(practice().size.deltaRows);
    // The realtime channels of the running device see the changes too; let
    // them settle so that the timed load is the load alone.
    runEventsFor(2000);
    LogCapture logs;
    const auto start = Clock::now();
    const int failed = runTask(d.loadAllTables());
    const double seconds = secondsSince(start);
    state.SetIterationTime(seconds);
    arrived = d.arrivedChanges(changes);
    r.deltaSeconds = seconds;
    r.deltaRows = changes.size();
    r.deltaLoadedRows = loadedRowsIn(logs.lines());
    state.counters["changed_rows"] = double(changes.size());
    state.counters["loaded_rows"] = double(r.deltaLoadedRows);
    state.counters["arrived_rows"] = arrived;
    state.counters["failed_tables"] = failed;
  }
}

// One GET of the backend, as the load sends it; answers the row count.
int backendGet(Device& d, const QString& pathAndQuery) {
  QNetworkAccessManager nam;
  QNetworkRequest request(QUrl(d.server->baseUrl() + pathAndQuery, QUrl::StrictMode));
  request.setRawHeader("apikey", d.server->anonKey().toUtf8());
  request.setRawHeader("Authorization", "Bearer " + d.accessToken().toUtf8());
  QNetworkReply* reply = nam.get(request);
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  loop.exec();
  const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  const QByteArray body = reply->readAll();
  reply->deleteLater();
  if (status != 200) throw std::runtime_error("backend answered " + std::to_string(status));
  const std::optional<Json> rows = parseJsonText(QString::fromUtf8(body));
  return rows && rows->is_array() ? int(rows->size()) : -1;
}

// 0: first page by id, 1: the middle page, 2: the last page, 3: one delta
// page (rows changed in the last hour, ordered by change time and id).
void BM_BackendPage(benchmark::State& state) {
  Device& d = device();
  const int which = int(state.range(0));
  const qint64 office = practice().officeId;
  const int total = practice().size.appointments;
  QString query = QStringLiteral("/rest/v1/appointment?select=*&office_id=eq.%1").arg(office);
  if (which == 3) {
    const QString since = backend::timestampText(backend::nowMicros() - 3600LL * 1000000LL);
    query += QStringLiteral("&updated_at=gt.%1&order=updated_at.asc.nullslast,id.asc.nullslast&limit=1000")
                 .arg(QString::fromLatin1(QUrl::toPercentEncoding(since)));
  } else {
    const int after = which == 0 ? 0 : which == 1 ? total / 2 : std::max(0, total - 1000);
    if (after > 0) query += QStringLiteral("&id=gt.%1").arg(after);
    query += QStringLiteral("&order=id.asc.nullslast&limit=1000");
  }
  int rows = 0;
  for (auto _ : state) rows = backendGet(d, query);
  state.counters["rows"] = rows;
}

// ---- the raw limit ---------------------------------------------------------------

// The backend rows of a table as the service reads them (untimed input).
Json backendRows(Device& d, const QString& table) {
  Json rows;
  d.server->invoke([&](backend::LocalBackend& b) { rows = b.rows(table); });
  return rows;
}

struct RawTimes {
  double convert = 0, insert = 0, decrypt = 0, decryptInPlace = 0;
  qint64 rows = 0;
};

template <class T, class Dao>
void rawTable(Device& d, Dao& dao, RawTimes& times) {
  Json rows = backendRows(d, QString::fromUtf8(T::kTable));
  for (size_t from = 0; from < rows.size(); from += 1000) {
    const auto t0 = Clock::now();
    QList<T> page;
    page.reserve(1000);
    for (size_t i = from; i < std::min(rows.size(), from + 1000); ++i) page.append(T::fromJson(rows[i]));
    const auto t1 = Clock::now();
    dao.insertAllOrReplace(page);
    times.convert += std::chrono::duration<double>(t1 - t0).count();
    times.insert += secondsSince(t1);
    times.rows += page.size();
  }
  // The field cipher's share of the conversion: the same rows decrypted
  // alone (what each reader does first), outside the timed total.
  const QString table = QString::fromUtf8(T::kTable);
  const FieldCipher& cipher = FieldCipher::instance();
  const auto d0 = Clock::now();
  size_t kept = 0;
  for (const Json& row : rows) kept += cipher.decryptRow(table, row).size();
  times.decrypt += secondsSince(d0);
  // The batch form the load's mapping uses: each row opened where it stands
  // (the thread's one context and buffers), on copies made untimed.
  for (size_t from = 0; from < rows.size(); from += 1000) {
    std::vector<Json> batch(rows.begin() + std::ptrdiff_t(from),
                            rows.begin() + std::ptrdiff_t(std::min(rows.size(), from + 1000)));
    const auto b0 = Clock::now();
    for (Json& row : batch) cipher.decryptRowInPlace(table, row);
    times.decryptInPlace += secondsSince(b0);
    kept += batch.size();
  }
  benchmark::DoNotOptimize(kept);
}

void BM_RawLimit(benchmark::State& state) {
  Device& d = device();
  Results& r = results();
  for (auto _ : state) {
    QTemporaryDir dir;
    auto database = openFreshDatabase(dir.filePath(QStringLiteral("raw.db")));
    RawTimes times;
    rawTable<Treatment>(d, db::treatmentDao(*database), times);
    rawTable<Room>(d, db::roomDao(*database), times);
    rawTable<Therapist>(d, db::therapistDao(*database), times);
    rawTable<Patient>(d, db::patientDao(*database), times);
    rawTable<Prescription>(d, db::prescriptionDao(*database), times);
    rawTable<Appointment>(d, db::appointmentDao(*database), times);
    const double seconds = times.convert + times.insert;
    state.SetIterationTime(seconds);
    r.rawRows = times.rows;
    r.rawRate = times.rows / seconds;
    state.counters["rows"] = double(times.rows);
    state.counters["rows_per_s"] = *r.rawRate;
    state.counters["convert_s"] = times.convert;
    state.counters["decrypt_s"] = times.decrypt;
    state.counters["decrypt_in_place_s"] = times.decryptInPlace;
    state.counters["insert_s"] = times.insert;
    r.convertSeconds = times.convert;
    r.decryptSeconds = times.decrypt;
    r.decryptInPlaceSeconds = times.decryptInPlace;
    if (r.firstLoadRate) state.counters["first_load_share"] = *r.firstLoadRate / *r.rawRate;
  }
  malloc_trim(0);
}

// Mapped rows of a table, bound to its insert statement.
struct BoundTable {
  QString insert;
  QList<QList<db::SqlValue>> rows;
};

template <class T>
BoundTable boundTable(Device& d, const db::TableDef<T>& def, const QString& insertStatement) {
  BoundTable out;
  out.insert = insertStatement;
  const Json rows = backendRows(d, QString::fromUtf8(T::kTable));
  out.rows.reserve(qsizetype(rows.size()));
  for (const Json& row : rows) out.rows.append(def.toRow(T::fromJson(row)));
  return out;
}

// The mapped rows of the three large tables, bound to their inserts.
QList<BoundTable> boundLargeTables(Device& d) {
  QList<BoundTable> tables;
  QTemporaryDir dir;
  auto scratch = openFreshDatabase(dir.filePath(QStringLiteral("scratch.db")));
  tables << boundTable(d, db::patientTable(), db::patientDao(*scratch).statements().insertOrReplace);
  tables << boundTable(d, db::prescriptionTable(), db::prescriptionDao(*scratch).statements().insertOrReplace);
  tables << boundTable(d, db::appointmentTable(), db::appointmentDao(*scratch).statements().insertOrReplace);
  return tables;
}

// Binds every row of the tables to one prepared insert per table, committing
// every `perTransaction` rows (0: one transaction per table); answers the rows.
qint64 insertBound(db::Connection& c, const QList<BoundTable>& tables, qsizetype perTransaction) {
  qint64 rows = 0;
  for (const BoundTable& t : tables) {
    db::Statement st = c.prepare(t.insert);
    const qsizetype step = perTransaction > 0 ? perTransaction : std::max<qsizetype>(1, t.rows.size());
    for (qsizetype from = 0; from < t.rows.size(); from += step) {
      c.exec(QStringLiteral("BEGIN"));
      for (qsizetype i = from; i < std::min(t.rows.size(), from + step); ++i) {
        st.bindAll(t.rows.at(i));
        while (st.step()) {
        }
        st.reset();
      }
      c.exec(QStringLiteral("COMMIT"));
    }
    rows += t.rows.size();
  }
  return rows;
}

// The floor once: the large tables' mapped rows (untimed) into a fresh
// file without secondary indexes, then the indexes; answers rows per second.
double floorRun(Device& d, double* indexBuildSeconds) {
  const QList<BoundTable> tables = boundLargeTables(d);
  QTemporaryDir dir;
  auto database = openFreshDatabase(dir.filePath(QStringLiteral("floor.db")));
  db::Connection& c = database->database();
  // The tables as a fresh file has them before any index is made.
  for (const QString& table : database->tableNames())
    for (const QString& index : db::indexNamesOf(table))
      c.exec(QStringLiteral("DROP INDEX IF EXISTS ") + db::quoteIdentifier(index));
  const bool figures = writerFiguresWanted();
  const ThreadWork before = figures ? threadWork(QStringLiteral("thread-self")) : ThreadWork{};
  const auto start = Clock::now();
  const qint64 rows = insertBound(c, tables, 0);
  const ThreadWork inserted = figures ? threadWork(QStringLiteral("thread-self")) : ThreadWork{};
  const auto indexStart = Clock::now();
  database->ensureIndexes();
  const double seconds = secondsSince(start);
  if (figures) {
    const ThreadWork indexed = threadWork(QStringLiteral("thread-self"));
    printThreadWork("floor, inserts", inserted - before, rows);
    printThreadWork("floor, indexes", indexed - inserted, 0);
    printThreadWork("floor, all", indexed - before, rows);
  }
  if (indexBuildSeconds) *indexBuildSeconds = secondsSince(indexStart);
  return rows / seconds;
}

void BM_SqliteFloor(benchmark::State& state) {
  Device& d = device();
  Results& r = results();
  for (auto _ : state) {
    double indexBuild = 0;
    const double rate = floorRun(d, &indexBuild);
    state.SetIterationTime(double(practice().size.patients + practice().size.prescriptions +
                                  practice().size.appointments) /
                           rate);
    r.floorRate = rate;
    r.indexBuildSeconds = indexBuild;
    state.counters["rows_per_s"] = rate;
    state.counters["index_build_s"] = indexBuild;
  }
}

void BM_SqliteIndexed(benchmark::State& state) {
  Device& d = device();
  Results& r = results();
  const QList<BoundTable> tables = boundLargeTables(d);
  for (auto _ : state) {
    QTemporaryDir dir;
    auto database = openFreshDatabase(dir.filePath(QStringLiteral("indexed.db")));
    const auto start = Clock::now();
    const qint64 rows = insertBound(database->database(), tables, 1000);
    const double seconds = secondsSince(start);
    state.SetIterationTime(seconds);
    r.indexedRate = rows / seconds;
    state.counters["rows"] = double(rows);
    state.counters["rows_per_s"] = *r.indexedRate;
  }
}

BENCHMARK(BM_FirstLoad)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_DeltaLoad)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_BackendPage)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_RawLimit)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_SqliteFloor)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_SqliteIndexed)->Unit(benchmark::kSecond)->UseManualTime()->Iterations(1);

QString rate(const std::optional<double>& v) {
  return v ? QStringLiteral("%1 rows/s").arg(*v, 0, 'f', 0) : QStringLiteral("not measured");
}

// The goals are stated for the full practice: judged on a run of that size
// only. A smaller run is never met; a larger one (TOLVANE_BENCH_SCALE=2)
// shows how the figures grow and is not judged against them.
// What of a goal of a ratio and a peak a run missed, with its figures.
QString missedParts(double ratio, double minRatio, double peakMb, double maxPeakMb) {
  QStringList parts;
  if (ratio < minRatio) parts << QStringLiteral("ratio %1").arg(ratio, 0, 'f', 3);
  if (peakMb > maxPeakMb) parts << QStringLiteral("peak %1 MB").arg(peakMb, 0, 'f', 0);
  return parts.join(QStringLiteral(", "));
}

QString sizedVerdict(const QString& goal, bool met, qint64 ranRows, const QString& reason) {
  const double scale = practice().size.scale;
  if (scale < 1.0)
    return QStringLiteral(" goal %1: not met (ran on %2 rows at scale %3, the goal is for the full practice)")
        .arg(goal, QString::number(ranRows))
        .arg(scale);
  if (scale > 1.0) return QStringLiteral(" goal %1: not judged at scale %2").arg(goal).arg(scale);
  return bench::verdict(goal, met, reason);
}

void printSummary() {
  const Results& r = results();
  // The floor of the summary: the rounds' own (SqliteFloor's when it ran alone).
  const std::optional<double> floor =
      r.rounds.empty() ? r.floorRate
                       : std::optional<double>(medianOf(figuresOf(r.rounds, [](const LoadRound& x) { return x.floorRate; })));
  const PracticeSize& size = practice().size;
  std::printf("\nsync bench: %d patients, %d prescriptions, %d appointments (scale %g)\n", size.patients,
              size.prescriptions, size.appointments, size.scale);
  if (const QString cores = qEnvironmentVariable("TOLVANE_SYNC_BENCH_BACKEND_CORES"); !cores.isEmpty())
    std::printf("  the backend's threads on cores %s, the load's and the floor's on the process's own (as a "
                "hosted backend runs beside the device)\n",
                qPrintable(cores));
  if (r.firstLoadSeconds)
    std::printf("  first load:   %lld rows in %.1f s to every index built (returned after %.1f s) = %s; peak RSS %.0f MB in the first round (+%.0f MB over %.0f MB before its load%s)%s\n",
                r.firstLoadRows, *r.firstLoadSeconds, r.firstLoadReturnSeconds.value_or(0),
                qPrintable(rate(r.firstLoadRate)), r.firstLoadPeakKb / 1024.0,
                r.firstLoadPeakDeltaKb / 1024.0, r.baselineKb / 1024.0,
                r.peakIsOwn ? "" : "; peak not reset, includes set-up",
                r.failedTables ? qPrintable(QStringLiteral("; %1 tables FAILED").arg(r.failedTables)) : "");
  if (r.firstLoadUiBusySeconds)
    std::printf("    UI thread busy %.2f s of the %.1f s\n", *r.firstLoadUiBusySeconds, r.firstLoadSeconds.value_or(0));
  for (const QString& line : r.failureLines.mid(0, 10)) std::printf("    %s\n", qPrintable(line));
  for (const QString& line : r.tableLines) std::printf("    %s\n", qPrintable(line));
  if (r.deltaSeconds)
    std::printf("  delta load:   %lld rows changed on the backend, %lld rows loaded, in %.0f ms\n", r.deltaRows,
                r.deltaLoadedRows, *r.deltaSeconds * 1000);
  std::printf("  raw limit:    %s (entities from backend rows, table access objects, 1000 rows per transaction)\n",
              qPrintable(rate(r.rawRate)));
  if (r.convertSeconds && r.decryptSeconds && *r.convertSeconds > 0)
    std::printf("  field cipher: %.2f s of the %.2f s that turn the rows into entities on one thread (%.0f %%)\n",
                *r.decryptSeconds, *r.convertSeconds, 100.0 * *r.decryptSeconds / *r.convertSeconds);
  if (r.convertSeconds && r.decryptInPlaceSeconds && *r.convertSeconds > 0)
    std::printf("  field cipher, the rows opened in place (as the load maps them): %.2f s (%.0f %% of the same %.2f s)\n",
                *r.decryptInPlaceSeconds, 100.0 * *r.decryptInPlaceSeconds / *r.convertSeconds, *r.convertSeconds);
  std::printf("  SQLite floor: %s (mapped rows, one prepared insert, no secondary indexes, one transaction per "
              "table, indexes built afterwards in %.1f s)\n",
              qPrintable(rate(floor)), r.indexBuildSeconds.value_or(0));
  std::printf("  with indexes: %s (the same rows, indexes in place, 1000 rows per transaction)\n",
              qPrintable(rate(r.indexedRate)));
  for (size_t i = 0; i < r.rounds.size(); ++i) {
    const LoadRound& x = r.rounds[i];
    std::printf("  round %zu:      floor %.0f rows/s, then first load %.0f rows/s (every index built after %.2f s, "
                "returned after %.2f s), calendar's list after %.2f s = %.0f rows/s; ratios %.3f / %.3f; peak RSS "
                "%.0f MB (%.0f MB with the calendar's list)\n",
                i + 1, x.floorRate, x.loadRate(), x.indexedSeconds(), x.loadSeconds, x.calendarSeconds,
                x.calendarRate(), x.loadRate() / x.floorRate, x.calendarRate() / x.floorRate, x.peakKb / 1024.0,
                x.calendarPeakKb / 1024.0);
  }
  if (r.calendarItems > 0)
    std::printf("  calendar:     %lld appointments in the calendar's list of the last round\n",
                qlonglong(r.calendarItems));
  if (r.firstLoadRate && floor && !r.rounds.empty()) {
    auto median = [&](auto figure) { return medianOf(figuresOf(r.rounds, figure)); };
    // The peaks of the first round: a later round's high-water mark starts
    // from what the rounds before left resident.
    const LoadRound& first = r.rounds.front();
    const double loadPeakMb = first.peakKb / 1024.0;
    const double calendarPeakMb = first.calendarPeakKb / 1024.0;
    const double loadRatio = median([](const LoadRound& x) { return x.loadRate() / x.floorRate; });
    const double calendarRatio = median([](const LoadRound& x) { return x.calendarRate() / x.floorRate; });
    // Both goals are judged on the rounds with the calendar listening, the
    // user's path: the list is built inside the load's time and memory, as
    // in the program. The load alone (the calendar off) is printed beside,
    // never judged.
    std::optional<Results::Alone> alone = r.alone;
    if (!calendarListens()) {
      alone = Results::Alone{r.firstLoadRows, r.firstLoadSeconds.value_or(0), *r.firstLoadRate, loadRatio, loadPeakMb};
      std::printf("ALONE rows=%lld seconds=%.3f rate=%.0f ratio=%.4f peak_mb=%.1f\n", alone->rows, alone->seconds,
                  alone->rate, alone->ratio, alone->peakMb);
    } else if (alone) {
      std::printf("  load alone:   %lld rows in %.2f s = %.0f rows/s, ratio %.3f, peak RSS %.0f MB (a process of its "
                  "own, the calendar not listening, medians of its rounds, the peak of its first; not judged)\n",
                  alone->rows, alone->seconds, alone->rate, alone->ratio, alone->peakMb);
    } else if (!r.aloneError.isEmpty()) {
      std::printf("  load alone:   %s\n", qPrintable(r.aloneError));
    }
    const bool loadMet = loadRatio >= 0.9 && loadPeakMb <= 263.0;
    std::printf("SUMMARY %lld rows (scale %g); first load %.0f rows/s (%.1f s, peak RSS %.0f MB), to the calendar's "
                "list %.0f rows/s (%.1f s, peak RSS %.0f MB), floor %.0f rows/s, ratio %.3f (first load / floor), %.3f "
                "(to the calendar's list / floor); medians of %zu rounds, each ratio against the floor run just "
                "before, peaks of the first round, the load's clock to every index built; first load alone %s; raw "
                "limit %.0f rows/s; with indexes %.0f rows/s; delta load %.0f ms;%s;%s\n",
                r.firstLoadRows, size.scale, *r.firstLoadRate, r.firstLoadSeconds.value_or(0), loadPeakMb,
                median([](const LoadRound& x) { return x.calendarRate(); }),
                median([](const LoadRound& x) { return x.calendarSeconds; }), calendarPeakMb, *floor, loadRatio,
                calendarRatio, r.rounds.size(),
                alone ? qPrintable(QStringLiteral("%1 rows/s (%2 s, peak RSS %3 MB), ratio %4")
                                       .arg(alone->rate, 0, 'f', 0)
                                       .arg(alone->seconds, 0, 'f', 1)
                                       .arg(alone->peakMb, 0, 'f', 0)
                                       .arg(alone->ratio, 0, 'f', 3))
                      : "not measured",
                r.rawRate.value_or(0), r.indexedRate.value_or(0),
                r.deltaSeconds.value_or(0) * 1000,
                // Without the calendar listening the run is not the user's
                // path and no list was built: neither goal is judged.
                calendarListens()
                    ? qPrintable(sizedVerdict(QStringLiteral("first load ratio >= 0.9 and peak <= 263 MB"), loadMet,
                                              r.firstLoadRows, missedParts(loadRatio, 0.9, loadPeakMb, 263.0)))
                    : " goal first load: not judged (the calendar did not listen)",
                calendarListens()
                    ? qPrintable(sizedVerdict(
                          QStringLiteral("to the calendar's list ratio >= 0.8 and peak <= 300 MB"),
                          calendarRatio >= 0.8 && calendarPeakMb <= 300.0, r.firstLoadRows,
                          missedParts(calendarRatio, 0.8, calendarPeakMb, 300.0) +
                              QStringLiteral("; the list %1 s after the load's return")
                                  .arg(median([](const LoadRound& x) { return x.calendarSeconds - x.loadSeconds; }),
                                       0, 'f', 2)))
                    : " goal to the calendar's list: not judged (the calendar did not listen)");
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const int status = tolvane::bench::runBenchmarks(
      argc, argv,
      [] {
        FieldCipher::install(kPracticeKey);
        (void)practice();  // generate before anything is timed
      },
      [] {
        printSummary();
        deviceSlot().reset();
      });
  // A first load that left tables unloaded measured less than the practice:
  // its figures stand for nothing, so the run fails.
  if (status == 0 && results().failedTables > 0) {
    std::fprintf(stderr, "bench_sync_bench: FAILED: the first load left %d tables unloaded\n", results().failedTables);
    return 1;
  }
  return status;
}
