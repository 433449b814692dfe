// The backend's throughput on both storage engines, side by side in one run:
// REST writes and reads per second with their p50/p99 latency at 1, 8 and 32
// concurrent clients, the first load's page serving rate, and on PostgreSQL
// the same with 1, 2 and 4 server processes on one database. Then two
// practices writing at once: rows per second and p99 on the embedded file
// and on PostgreSQL with one process and with two (one per practice).
//
// Then bank bookings written in batches, each row linked to one invoice:
// rows per second at 100 and 2,000 rows per request on both engines.
//
// Then reads on PostgreSQL with one process against two, alternated in the
// same minutes, with the share of the cores each left idle: the line
// "POSTGRESQL PROCESSES cores=…" says how many cores the run had, what they
// left to a second process, and judges the goal (two processes about twice
// one, from 4 cores). The line "TWO PRACTICES cores=…" does the same for
// the two practices' writes.
//
// Every figure goes through real `tolvane-backend` processes on loopback;
// each client keeps one HTTP/1.1 connection, as a device does. Usage:
//   bench_backend_bench [requests per client, default 150] [two-practices|bank-bookings|processes]
// ("two-practices", "bank-bookings", "processes": that part only). TOLVANE_BACKEND_PROGRAM
// names another server program to measure instead of the one built beside.
// PostgreSQL rows need the server programs (Debian package postgresql); the
// private server lives in a temporary folder and is removed at the end.
#include "Goal.h"
#include "core/Json.h"
#include "engines/PgSql.h"
#include "server/LocalBackend.h"
#include "server/PrivatePostgres.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTcpSocket>
#include <QTemporaryDir>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include <sched.h>
#include <unistd.h>

using namespace tolvane;
using namespace tolvane::backend;

namespace {

constexpr int kSeedPatients = 20'000;
constexpr int kPageRows = 1000;

// One keep-alive connection speaking just enough HTTP/1.1 for the
// benchmark: requests with a body length, answers with Content-Length.
class Connection {
 public:
  Connection(quint16 port, QByteArray anonKey, QByteArray token, int waitMs = 30000)
      : port_(port), key_(std::move(anonKey)), token_(std::move(token)), waitMs_(waitMs) {}

  // The status of the answer (0: none).
  int send(const QByteArray& method, const QByteArray& target, const QByteArray& body = {},
           QByteArray* answer = nullptr) {
    if (socket_.state() != QAbstractSocket::ConnectedState) {
      socket_.connectToHost(QStringLiteral("127.0.0.1"), port_);
      if (!socket_.waitForConnected(10000)) return 0;
    }
    QByteArray request = method + ' ' + target + " HTTP/1.1\r\nHost: 127.0.0.1\r\napikey: " + key_ +
                         "\r\nAuthorization: Bearer " + token_ + "\r\nPrefer: return=minimal\r\n";
    if (!body.isEmpty()) request += "Content-Type: application/json\r\n";
    request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    socket_.write(request);
    QByteArray in;
    qsizetype headEnd = -1;
    while ((headEnd = in.indexOf("\r\n\r\n")) < 0) {
      if (!socket_.waitForReadyRead(waitMs_)) return 0;
      in += socket_.readAll();
    }
    const QByteArray head = in.left(headEnd).toLower();
    const qsizetype at = head.indexOf("content-length:");
    const qint64 length = at < 0 ? 0 : head.mid(at + 15, head.indexOf('\r', at) - at - 15).trimmed().toLongLong();
    while (in.size() < headEnd + 4 + length) {
      if (!socket_.waitForReadyRead(waitMs_)) return 0;
      in += socket_.readAll();
    }
    if (answer) *answer = in.mid(headEnd + 4, length);
    if (head.contains("connection: close")) socket_.disconnectFromHost();
    return in.mid(9, 3).toInt();
  }

 private:
  QTcpSocket socket_;
  quint16 port_;
  QByteArray key_;
  QByteArray token_;
  int waitMs_;
};

// A `tolvane-backend` process on the data folder (and database); its port.
class ServerProcess {
 public:
  ServerProcess(const QString& dataDir, const QString& database, const QStringList& options = {}) {
    QStringList args = QStringList{QStringLiteral("--data"), dataDir} + options;
    if (!database.isEmpty()) args << QStringLiteral("--database") << database;
    process_.start(program(), args);
    QByteArray line;
    while (!line.contains('\n') && process_.waitForReadyRead(60000)) line += process_.readAllStandardOutput();
    port_ = line.trimmed().toUShort();
  }
  ~ServerProcess() {
    process_.terminate();
    if (!process_.waitForFinished(10000)) process_.kill();
    process_.waitForFinished(10000);
  }
  quint16 port() const { return port_; }
  qint64 pid() const { return process_.processId(); }
  // The server program built beside the benchmark, or TOLVANE_BACKEND_PROGRAM
  // (another build of it, to compare in one session).
  static QString program() {
    return qEnvironmentVariable("TOLVANE_BACKEND_PROGRAM", QStringLiteral(TOLVANE_BACKEND_EXECUTABLE));
  }

 private:
  QProcess process_;
  quint16 port_ = 0;
};

// The cores this process may run on (taskset narrows them).
int usableCores() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) != 0) return int(std::thread::hardware_concurrency());
  return CPU_COUNT(&set);
}

struct Figures {
  double perSecond = 0;
  double p50Ms = 0;
  double p99Ms = 0;
  double meanMs = 0;
  int failures = 0;
};

Figures figuresOf(std::vector<double>& latenciesMs, double seconds, int failures) {
  Figures f;
  f.failures = failures;
  if (latenciesMs.empty() || seconds <= 0) return f;
  std::sort(latenciesMs.begin(), latenciesMs.end());
  f.perSecond = double(latenciesMs.size()) / seconds;
  f.p50Ms = latenciesMs[latenciesMs.size() / 2];
  f.p99Ms = latenciesMs[std::min(latenciesMs.size() - 1, latenciesMs.size() * 99 / 100)];
  double sum = 0;
  for (const double ms : latenciesMs) sum += ms;
  f.meanMs = sum / double(latenciesMs.size());
  return f;
}

// `clients` threads, spread over the processes' ports, each sending
// `requests` of what `make` builds for (client, request).
template <typename Make>
Figures run(const std::vector<quint16>& ports, const QByteArray& key, const QByteArray& token, int clients,
            int requests, Make make) {
  std::mutex lock;
  std::vector<double> latencies;
  std::atomic<int> failures{0};
  QElapsedTimer wall;
  wall.start();
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      Connection connection(ports[std::size_t(c) % ports.size()], key, token);
      std::vector<double> own;
      own.reserve(std::size_t(requests));
      for (int r = 0; r < requests; ++r) {
        const auto [method, target, body, expected] = make(c, r);
        QElapsedTimer one;
        one.start();
        const int status = connection.send(method, target, body);
        own.push_back(double(one.nsecsElapsed()) / 1e6);
        if (status != expected) ++failures;
      }
      std::lock_guard hold(lock);
      latencies.insert(latencies.end(), own.begin(), own.end());
    });
  }
  for (auto& t : threads) t.join();
  return figuresOf(latencies, double(wall.nsecsElapsed()) / 1e9, failures.load());
}

struct Request {
  QByteArray method;
  QByteArray target;
  QByteArray body;
  int expected;
};

void printRow(const char* engine, int processes, int clients, const Figures& w, const Figures& r) {
  std::printf("%-11s %5d %7d %10.0f %8.2f %8.2f %10.0f %8.2f %8.2f %6d\n", engine, processes, clients, w.perSecond,
              w.p50Ms, w.p99Ms, r.perSecond, r.p50Ms, r.p99Ms, w.failures + r.failures);
  std::fflush(stdout);
}

// `processes` servers on one data folder (and database) with one practice
// signed in and its seed rows; empty ports when a step failed.
struct Deployment {
  QString database;  // the PostgreSQL connection string (empty: the file)
  QTemporaryDir data;
  std::vector<std::unique_ptr<ServerProcess>> servers;
  std::vector<quint16> ports;
  QByteArray key;
  QByteArray token;
};

std::unique_ptr<Deployment> deploy(const char* engine, const QString& database, int processes) {
  auto d = std::make_unique<Deployment>();
  d->database = database;
  PracticeAccount admin;
  {
    // The practice and the folder's keys exist before the processes start.
    LocalBackendOptions o;
    o.dataDir = d->data.path();
    o.database = database;
    LocalBackend setUp(o);
    setUp.start();
    admin = setUp.createPractice(QStringLiteral("admin@praxis-bench.test"), QStringLiteral("passwort-bench-123"));
    d->key = setUp.anonKey().toUtf8();
  }
  for (int i = 0; i < processes; ++i) {
    d->servers.push_back(std::make_unique<ServerProcess>(d->data.path(), database));
    if (d->servers.back()->port() == 0) {
      std::fprintf(stderr, "%s: a server process did not start\n", engine);
      return nullptr;
    }
    d->ports.push_back(d->servers.back()->port());
  }
  {
    Connection signIn(d->ports[0], d->key, {});
    QByteArray answer;
    const Json credentials{{"email", toStd(admin.email)}, {"password", toStd(admin.password)}};
    signIn.send("POST", "/auth/v1/token?grant_type=password", jsonText(credentials).toUtf8(), &answer);
    const auto parsed = parseJsonBytes(answer);
    if (!parsed || !parsed->contains("access_token")) {
      std::fprintf(stderr, "%s: sign-in failed: %s\n", engine, answer.constData());
      return nullptr;
    }
    d->token = QByteArray::fromStdString((*parsed)["access_token"].get<std::string>());
  }
  // The seed: patients written in batches, as an import does.
  Connection seed(d->ports[0], d->key, d->token);
  for (int first = 0; first < kSeedPatients; first += 500) {
    Json rows = Json::array();
    for (int i = first; i < first + 500; ++i)
      rows.push_back(Json{{"first_name", "Vorname" + std::to_string(i)},
                          {"last_name", "Nachname" + std::to_string(i)},
                          {"city", "Musterstadt"},
                          {"zip", "12345"}});
    if (seed.send("POST", "/rest/v1/patient", jsonText(rows).toUtf8()) != 201) {
      std::fprintf(stderr, "%s: the seed was refused\n", engine);
      return nullptr;
    }
  }
  return d;
}

// A patient's row by id, as the detail screens ask; the seed's ids are the
// first ones of the table.
Request patientRead(int c, int r) {
  const int id = 1 + (c * 7919 + r * 104729) % kSeedPatients;
  return Request{"GET", "/rest/v1/patient?select=*&id=eq." + QByteArray::number(id), {}, 200};
}

// One engine with `processes` servers on one data folder (and database):
// the practice, its seed rows, then the measured rounds.
void measure(const char* engine, const QString& database, int processes, int requests,
             std::vector<std::pair<int, double>>* firstLoad) {
  const std::unique_ptr<Deployment> d = deploy(engine, database, processes);
  if (!d) return;
  const std::vector<quint16>& ports = d->ports;
  const QByteArray& key = d->key;
  const QByteArray& token = d->token;
  for (int clients : {1, 8, 32}) {
    const int perClient = std::max(10, requests * 8 / std::max(clients, 8));
    const Figures writes = run(ports, key, token, clients, perClient, [](int c, int r) {
      return Request{"POST", "/rest/v1/patient",
                     jsonText(Json{{"first_name", "Neu" + std::to_string(c)},
                                   {"last_name", "Bank" + std::to_string(r)}})
                         .toUtf8(),
                     201};
    });
    const Figures reads = run(ports, key, token, clients, perClient, patientRead);
    printRow(engine, processes, clients, writes, reads);
  }
  // The first load: every page of the patient table in id order, 8 devices at once.
  const int pages = kSeedPatients / kPageRows;
  QElapsedTimer wall;
  wall.start();
  const Figures load = run(ports, key, token, 8, pages, [](int, int r) {
    return Request{"GET",
                   "/rest/v1/patient?select=*&order=id.asc&limit=" + QByteArray::number(kPageRows) + "&offset=" +
                       QByteArray::number(r * kPageRows),
                   {},
                   200};
  });
  firstLoad->push_back({processes, load.perSecond});
}

// The idle and the whole time of the cores this process may run on, from
// /proc/stat (ticks since the machine's start); zeros where unreadable.
std::pair<double, double> coreTicks() {
  cpu_set_t set;
  CPU_ZERO(&set);
  if (sched_getaffinity(0, sizeof(set), &set) != 0) return {0, 0};
  QFile stat(QStringLiteral("/proc/stat"));
  if (!stat.open(QIODevice::ReadOnly)) return {0, 0};
  double idle = 0, all = 0;
  for (const QByteArray& line : stat.readAll().split('\n')) {
    if (!line.startsWith("cpu") || line.size() < 4 || !std::isdigit(static_cast<unsigned char>(line[3]))) continue;
    const QList<QByteArray> fields = line.simplified().split(' ');
    if (fields.size() < 6 || !CPU_ISSET(fields[0].mid(3).toInt(), &set)) continue;
    for (qsizetype i = 1; i < fields.size(); ++i) all += fields[i].toDouble();
    idle += fields[4].toDouble() + fields[5].toDouble();  // idle and waiting for I/O
  }
  return {idle, all};
}

// Processor time (seconds, user and system) of a process or of one of its
// threads, from /proc; 0 where unreadable.
double processorSeconds(qint64 pid, qint64 thread = 0) {
  QFile stat(thread ? QStringLiteral("/proc/%1/task/%2/stat").arg(pid).arg(thread)
                    : QStringLiteral("/proc/%1/stat").arg(pid));
  if (!stat.open(QIODevice::ReadOnly)) return 0;
  const QByteArray line = stat.readAll();
  // The fields after the command's name, which may hold blanks: state is
  // the first, utime the 12th, stime the 13th.
  const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
  if (fields.size() < 13) return 0;
  return (fields[11].toDouble() + fields[12].toDouble()) / double(sysconf(_SC_CLK_TCK));
}

// The processes of the PostgreSQL server a deployment's database is on:
// its sessions and its own workers.
std::vector<qint64> postgresProcesses(const QString& database) {
  std::vector<qint64> pids;
  try {
    PgConnection db(database);
    auto st = db.prepare(QStringLiteral("SELECT pid FROM pg_stat_activity WHERE pid <> pg_backend_pid()"));
    while (st->step()) pids.push_back(st->int64(0));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "postgresql: its processes not found: %s\n", e.what());
  }
  return pids;
}

// Where the processor time went while one process served the reads: the
// server process (its main thread, which receives every request, apart),
// PostgreSQL's processes and the benchmark's clients.
struct ProcessorTime {
  double server = 0, mainThread = 0, postgres = 0, clients = 0;
  // Each thread of the servers (by its id): the one kept busiest is what
  // one process's serial part is, wherever its connections are served.
  std::map<qint64, double> threads;
  // The threads that read requests and send answers: the main thread and
  // the connection threads (named "connections").
  double serving = 0;
};

// A thread's name, from /proc.
QByteArray threadName(qint64 pid, qint64 thread) {
  QFile comm(QStringLiteral("/proc/%1/task/%2/comm").arg(pid).arg(thread));
  return comm.open(QIODevice::ReadOnly) ? comm.readAll().trimmed() : QByteArray();
}
ProcessorTime processorTimeNow(const Deployment& d, const std::vector<qint64>& postgres) {
  ProcessorTime t;
  for (const auto& s : d.servers) {
    t.server += processorSeconds(s->pid());
    t.mainThread += processorSeconds(s->pid(), s->pid());
    for (const QString& task :
         QDir(QStringLiteral("/proc/%1/task").arg(s->pid())).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
      const qint64 thread = task.toLongLong();
      const double seconds = processorSeconds(s->pid(), thread);
      t.threads[thread] = seconds;
      if (thread == s->pid() || threadName(s->pid(), thread) == "connections") t.serving += seconds;
    }
  }
  for (qint64 pid : postgres) t.postgres += processorSeconds(pid);
  t.clients = processorSeconds(getpid());
  return t;
}

double median(std::vector<double> v) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

// Two processes against one on PostgreSQL, on the work a second process
// can take over: reads, which run side by side in any number of processes
// (one practice's writes stay one after the other across processes, under
// its lock, and two practices' writes already run side by side in one
// process, each on a writer thread of its own: neither is what processes
// double). A deployment of one process and one of two, each with its own
// database, the practice and its seed, measured in alternated rounds in the
// same minutes. What the cores allow: the clients, the server processes and
// PostgreSQL's own processes share the cores this process may run on, so a
// second process can serve more only where a core is left for it.
void measureProcesses(int requests, int rounds) {
  const QString why = PrivatePostgres::unavailableReason();
  const int cores = usableCores();
  const QString goal =
      QStringLiteral("two processes about twice one (at least 1.8x) on reads at 32 clients, judged from 4 cores");
  if (!why.isEmpty()) {
    std::printf("POSTGRESQL PROCESSES cores=%d; goal %s: not judged (no PostgreSQL: %s)\n", cores, qPrintable(goal),
                why.toUtf8().constData());
    return;
  }
  std::printf("\nreads on PostgreSQL, one process against two, alternated rounds (%d reads per client)\n", requests);
  std::printf("%-11s %5s %5s %10s %8s %8s %10s %8s %8s %6s %6s\n", "engine", "procs", "round", "reads/s 8", "p50ms",
              "p99ms", "reads/s 32", "p50ms", "p99ms", "failed", "idle32");
  PrivatePostgres server;
  const std::unique_ptr<Deployment> one = deploy("postgresql", server.createDatabase(), 1);
  const std::unique_ptr<Deployment> two = one ? deploy("postgresql", server.createDatabase(), 2) : nullptr;
  if (!one || !two) {
    std::printf("POSTGRESQL PROCESSES cores=%d; goal %s: not judged (a server did not start)\n", cores,
                qPrintable(goal));
    return;
  }
  std::vector<double> ratios8, ratios32, rates32[2], idle32[2];
  // One client's reads on one process, each round: the time a read takes
  // when it waits behind no other (see `clientsAllow` below).
  std::vector<double> aloneMs;
  // One process's 32-client reads, all rounds: the processor time of each
  // part and the time it took.
  ProcessorTime usedByOne;
  double secondsOfOne = 0;
  for (int round = 0; round < rounds; ++round) {
    double at8[2] = {0, 0}, at32[2] = {0, 0};
    for (int i = 0; i < 2; ++i) {
      const Deployment& d = i == 0 ? *one : *two;
      if (i == 0) aloneMs.push_back(run(d.ports, d.key, d.token, 1, requests, patientRead).meanMs);
      const Figures r8 = run(d.ports, d.key, d.token, 8, requests, patientRead);
      // After the 8 clients' reads, which opened the server's sessions.
      const std::vector<qint64> postgres = i == 0 ? postgresProcesses(d.database) : std::vector<qint64>{};
      const ProcessorTime before = i == 0 ? processorTimeNow(d, postgres) : ProcessorTime{};
      QElapsedTimer wall;
      wall.start();
      const auto [idleBefore, allBefore] = coreTicks();
      const Figures r32 = run(d.ports, d.key, d.token, 32, requests, patientRead);
      const auto [idleAfter, allAfter] = coreTicks();
      if (i == 0) {
        const ProcessorTime after = processorTimeNow(d, postgres);
        secondsOfOne += double(wall.nsecsElapsed()) / 1e9;
        usedByOne.server += after.server - before.server;
        usedByOne.mainThread += after.mainThread - before.mainThread;
        usedByOne.serving += after.serving - before.serving;
        for (const auto& [thread, seconds] : after.threads) {
          const auto was = before.threads.find(thread);
          usedByOne.threads[thread] += seconds - (was == before.threads.end() ? 0 : was->second);
        }
        usedByOne.postgres += after.postgres - before.postgres;
        usedByOne.clients += after.clients - before.clients;
      }
      // The share of the cores left idle while the 32 clients read.
      const double idle = allAfter > allBefore ? (idleAfter - idleBefore) / (allAfter - allBefore) : 0;
      idle32[i].push_back(idle);
      std::printf("%-11s %5d %5d %10.0f %8.2f %8.2f %10.0f %8.2f %8.2f %6d %5.0f%%\n", "postgresql", i + 1, round + 1,
                  r8.perSecond, r8.p50Ms, r8.p99Ms, r32.perSecond, r32.p50Ms, r32.p99Ms, r8.failures + r32.failures,
                  100 * idle);
      std::fflush(stdout);
      at8[i] = r8.perSecond;
      at32[i] = r32.perSecond;
      rates32[i].push_back(r32.perSecond);
    }
    ratios8.push_back(at8[1] / std::max(at8[0], 1e-9));
    ratios32.push_back(at32[1] / std::max(at32[0], 1e-9));
  }
  const double ratio = median(ratios32);
  const auto [low, high] = std::minmax_element(ratios32.begin(), ratios32.end());
  // What the cores allow: a second process can only use what one process,
  // with the clients and PostgreSQL beside it, left idle of the cores: the
  // same reads can at most fill that share.
  const double idleOne = median(idle32[0]);
  const double coresAllow = idleOne < 1 ? 1.0 / (1.0 - idleOne) : 0;
  // What the clients allow: each of the 32 waits for its answer before it
  // sends the next read, so they read at most 32 reads per the time one
  // read takes alone, however many processes serve them. A second process
  // can only shorten the reads that wait behind others in the first.
  const double alone = median(aloneMs);
  const double clientsMostRate = alone > 0 ? 32.0 * 1000.0 / alone : 0;
  const double clientsAllow = clientsMostRate / std::max(median(rates32[0]), 1e-9);
  // Cores kept busy (processor seconds a second) by each part.
  const auto busy = [&](double seconds) { return secondsOfOne > 0 ? seconds / secondsOfOne : 0; };
  double busiest = 0;
  for (const auto& [thread, seconds] : usedByOne.threads) busiest = std::max(busiest, seconds);
  // Processor time per read of the 32 clients (microseconds).
  const double reads = 32.0 * requests * rounds;
  const auto perRead = [&](double seconds) { return reads > 0 ? seconds / reads * 1e6 : 0; };
  std::printf("one process, 32 clients: cores busy with the server %.2f (its main thread %.2f, %.1f us a read; the "
              "threads serving the connections %.2f, %.1f us a read; its busiest thread %.2f, %.1f us a read), "
              "PostgreSQL %.2f, the clients %.2f, of %d\n",
              busy(usedByOne.server), busy(usedByOne.mainThread), perRead(usedByOne.mainThread),
              busy(usedByOne.serving), perRead(usedByOne.serving), busy(busiest), perRead(busiest),
              busy(usedByOne.postgres), busy(usedByOne.clients), cores);
  std::printf("POSTGRESQL PROCESSES cores=%d reads_32_one=%.0f reads_32_two=%.0f ratio_32=%.2f (%.2f-%.2f) "
              "ratio_8=%.2f idle_one=%.0f%% idle_two=%.0f%% server_one=%.2f main_thread_one=%.2f "
              "busiest_thread_one=%.2f postgres_one=%.2f clients_one=%.2f read_alone_ms=%.3f clients_allow=%.2f cores_allow=%.2f;",
              cores, median(rates32[0]), median(rates32[1]), ratio, *low, *high, median(ratios8), 100 * idleOne,
              100 * median(idle32[1]), busy(usedByOne.server), busy(usedByOne.mainThread), busy(busiest),
              busy(usedByOne.postgres), busy(usedByOne.clients), alone, clientsAllow, coresAllow);
  const QString shares = QStringLiteral("the server itself kept %1 of them busy, PostgreSQL %2, the clients %3")
                             .arg(busy(usedByOne.server), 0, 'f', 2)
                             .arg(busy(usedByOne.postgres), 0, 'f', 2)
                             .arg(busy(usedByOne.clients), 0, 'f', 2);
  QString reason = QStringLiteral("%1x while one process left %2% of the %3 cores idle (%4)")
                       .arg(ratio, 0, 'f', 2)
                       .arg(100 * idleOne, 0, 'f', 0)
                       .arg(cores)
                       .arg(shares);
  if (std::min(coresAllow, clientsAllow) < 1.8)
    reason += QStringLiteral("; the cores allow at most %1x one process's reads (its idle share filled with the same "
                             "work), and a read alone takes %2 ms, so the 32 clients, each waiting for its answer, "
                             "read at most %3/s (%4x one process) however many processes serve them: %5 hold a second "
                             "process back")
                  .arg(coresAllow, 0, 'f', 2)
                  .arg(alone, 0, 'f', 3)
                  .arg(clientsMostRate, 0, 'f', 0)
                  .arg(clientsAllow, 0, 'f', 2)
                  .arg(coresAllow <= clientsAllow ? QStringLiteral("the cores") : QStringLiteral("the clients' loop"));
  if (cores < 4)
    std::printf(" goal %s: not judged (%s; the clients, both server processes and PostgreSQL share %d cores)\n",
                qPrintable(goal), qPrintable(reason), cores);
  else
    std::printf("%s\n", qPrintable(tolvane::bench::verdict(goal, ratio >= 1.8, reason)));
  std::fflush(stdout);
}

// Two practices writing at once, each with `clients / 2` clients that
// insert patients one by one: with one process all go to it; with two, each
// practice's clients go to a process of their own. Prints rows/s and the
// latencies of all writes together.
// Rows per second of both practices together; nothing when a server did not
// start or a sign-in failed.
// `idle`, when given, is the share of the cores left idle while they wrote.
std::optional<double> measureTwoPractices(const char* engine, const QString& database, int processes, int clients,
                                          int requests, const QStringList& options = {}, double* idle = nullptr) {
  QTemporaryDir data;
  PracticeAccount admins[2];
  QByteArray key;
  {
    LocalBackendOptions o;
    o.dataDir = data.path();
    o.database = database;
    LocalBackend setUp(o);
    setUp.start();
    admins[0] = setUp.createPractice(QStringLiteral("admin@praxis-eins.test"), QStringLiteral("passwort-bench-123"));
    admins[1] = setUp.createPractice(QStringLiteral("admin@praxis-zwei.test"), QStringLiteral("passwort-bench-123"));
    key = setUp.anonKey().toUtf8();
  }
  std::vector<std::unique_ptr<ServerProcess>> servers;
  for (int i = 0; i < processes; ++i) {
    servers.push_back(std::make_unique<ServerProcess>(data.path(), database, options));
    if (servers.back()->port() == 0) {
      std::fprintf(stderr, "%s: a server process did not start\n", engine);
      return std::nullopt;
    }
  }
  QByteArray tokens[2];
  for (int p = 0; p < 2; ++p) {
    Connection signIn(servers[0]->port(), key, {});
    QByteArray answer;
    const Json credentials{{"email", toStd(admins[p].email)}, {"password", toStd(admins[p].password)}};
    signIn.send("POST", "/auth/v1/token?grant_type=password", jsonText(credentials).toUtf8(), &answer);
    const auto parsed = parseJsonBytes(answer);
    if (!parsed || !parsed->contains("access_token")) {
      std::fprintf(stderr, "%s: sign-in failed: %s\n", engine, answer.constData());
      return std::nullopt;
    }
    tokens[p] = QByteArray::fromStdString((*parsed)["access_token"].get<std::string>());
  }
  std::mutex lock;
  std::vector<double> latencies;
  std::atomic<int> failures{0};
  const auto [idleBefore, allBefore] = coreTicks();
  QElapsedTimer wall;
  wall.start();
  std::vector<std::thread> threads;
  for (int c = 0; c < clients; ++c) {
    threads.emplace_back([&, c] {
      const int practice = c % 2;
      Connection connection(servers[std::size_t(practice) % servers.size()]->port(), key, tokens[practice]);
      std::vector<double> own;
      own.reserve(std::size_t(requests));
      for (int r = 0; r < requests; ++r) {
        const QByteArray body =
            jsonText(Json{{"first_name", "Neu" + std::to_string(c)}, {"last_name", "Zeile" + std::to_string(r)}})
                .toUtf8();
        QElapsedTimer one;
        one.start();
        const int status = connection.send("POST", "/rest/v1/patient", body);
        own.push_back(double(one.nsecsElapsed()) / 1e6);
        if (status != 201) ++failures;
      }
      std::lock_guard hold(lock);
      latencies.insert(latencies.end(), own.begin(), own.end());
    });
  }
  for (auto& t : threads) t.join();
  const Figures f = figuresOf(latencies, double(wall.nsecsElapsed()) / 1e9, failures.load());
  const auto [idleAfter, allAfter] = coreTicks();
  if (idle) *idle = allAfter > allBefore ? (idleAfter - idleBefore) / (allAfter - allBefore) : 0;
  std::printf("%-11s %5d %7d %-20s %10.0f %8.2f %8.2f %6d\n", engine, processes, clients,
              options.isEmpty() ? "" : options.join(QLatin1Char(' ')).toUtf8().constData(), f.perSecond, f.p50Ms,
              f.p99Ms, f.failures);
  std::fflush(stdout);
  return f.perSecond;
}

void measureTwoPracticesOnBoth(int requests) {
  constexpr int kClients = 16;
  std::printf("\ntwo practices writing at once (%d clients, half per practice, %d inserts each)\n", kClients,
              requests);
  std::printf("%-11s %5s %7s %-20s %10s %8s %8s %6s\n", "engine", "procs", "clients", "options", "rows/s", "p50ms",
              "p99ms", "failed");
  measureTwoPractices("sqlite", QString(), 1, kClients, requests);
  const QString why = PrivatePostgres::unavailableReason();
  if (!why.isEmpty()) {
    std::printf("postgresql: not measured (%s)\n", why.toUtf8().constData());
    return;
  }
  PrivatePostgres server;
  // One request thread: the process's writes one after the other, as one
  // process wrote before; then the default.
  const QStringList oneThread{QStringLiteral("--request-threads"), QStringLiteral("1")};
  measureTwoPractices("postgresql", server.createDatabase(), 1, kClients, requests, oneThread);
  measureTwoPractices("postgresql", server.createDatabase(), 2, kClients, requests, oneThread);
  double idleOne = 0, idleTwo = 0;
  const std::optional<double> one =
      measureTwoPractices("postgresql", server.createDatabase(), 1, kClients, requests, {}, &idleOne);
  const std::optional<double> two =
      measureTwoPractices("postgresql", server.createDatabase(), 2, kClients, requests, {}, &idleTwo);
  // The clients, the server processes and PostgreSQL's own share the cores
  // this process may run on: a second process can only serve more where a
  // core is free for it, and only where one process does not already run
  // the practices side by side.
  const int cores = usableCores();
  const QString goal = QStringLiteral("two processes about twice one (at least 1.8x) at the default threads, judged "
                                      "from 4 cores");
  if (!one || !two) {
    std::printf("TWO PRACTICES cores=%d ratio=-; goal %s: not judged (a server did not start)\n", cores,
                qPrintable(goal));
    return;
  }
  const double ratio = *two / std::max(*one, 1e-9);
  // One process at its default threads already writes both practices side
  // by side, each on a writer thread of its own, and each practice's writes
  // stay one after the other under its lock across processes: a second
  // process adds no chain, whatever the cores.
  const QString reason =
      QStringLiteral("%1x; one process left %2% of the %3 cores idle and already wrote both practices side by side, "
                     "a writer thread each; each practice's writes stay one after the other under its lock, so a "
                     "second process adds no chain")
          .arg(ratio, 0, 'f', 2)
          .arg(100 * idleOne, 0, 'f', 0)
          .arg(cores);
  std::printf("TWO PRACTICES cores=%d ratio=%.2f idle_one=%.0f%% idle_two=%.0f%%;", cores, ratio, 100 * idleOne,
              100 * idleTwo);
  if (cores < 4)
    std::printf(" goal %s: not judged (%s; the 16 clients, both server processes and PostgreSQL share %d cores)\n",
                qPrintable(goal), qPrintable(reason), cores);
  else
    std::printf("%s\n", qPrintable(tolvane::bench::verdict(goal, ratio >= 1.8, reason)));
}

// Bank bookings as a statement import or a client's batch writes them: one
// request of `rows` bookings, every one linked to the same invoice (whose
// status follows their credits). Three requests per size, each for an
// invoice of its own, on one process of the engine.
void measureBankBookings(const char* engine, const QString& database) {
  QTemporaryDir data;
  PracticeAccount admin;
  QByteArray key;
  {
    LocalBackendOptions o;
    o.dataDir = data.path();
    o.database = database;
    LocalBackend setUp(o);
    setUp.start();
    admin = setUp.createPractice(QStringLiteral("admin@praxis-bank.test"), QStringLiteral("passwort-bench-123"));
    key = setUp.anonKey().toUtf8();
  }
  ServerProcess server(data.path(), database);
  if (server.port() == 0) {
    std::fprintf(stderr, "%s: the server process did not start\n", engine);
    return;
  }
  QByteArray token;
  {
    Connection signIn(server.port(), key, {});
    QByteArray answer;
    const Json credentials{{"email", toStd(admin.email)}, {"password", toStd(admin.password)}};
    signIn.send("POST", "/auth/v1/token?grant_type=password", jsonText(credentials).toUtf8(), &answer);
    const auto parsed = parseJsonBytes(answer);
    if (!parsed || !parsed->contains("access_token")) {
      std::fprintf(stderr, "%s: sign-in failed: %s\n", engine, answer.constData());
      return;
    }
    token = QByteArray::fromStdString((*parsed)["access_token"].get<std::string>());
  }
  // A request of the slow form takes minutes: the connection waits for it.
  Connection connection(server.port(), key, token, 30 * 60 * 1000);
  constexpr qint64 kPatient = 900000;
  if (connection.send("POST", "/rest/v1/patient", jsonText(Json{{"id", kPatient}, {"last_name", "Muster"}}).toUtf8()) !=
      201) {
    std::fprintf(stderr, "%s: the patient was refused\n", engine);
    return;
  }
  qint64 invoiceId = kPatient;
  int booking = 0;
  for (const int rows : {100, 2000}) {
    std::vector<double> latencies;
    int failures = 0;
    double seconds = 0;
    for (int round = 0; round < 3; ++round) {
      ++invoiceId;
      const Json invoice{{"id", invoiceId},
                         {"patient_id", kPatient},
                         {"status", "issued"},
                         {"type", "private"},
                         {"total_cents", rows},
                         {"public_invoice_number", "R2612-" + std::to_string(invoiceId)}};
      if (connection.send("POST", "/rest/v1/invoice", jsonText(invoice).toUtf8()) != 201) ++failures;
      Json bookings = Json::array();
      for (int i = 0; i < rows; ++i)
        bookings.push_back(Json{{"hash", "bench-" + std::to_string(++booking)}, {"amount", 0.01}, {"invoice_id", invoiceId}});
      const QByteArray body = jsonText(bookings).toUtf8();
      QElapsedTimer one;
      one.start();
      if (connection.send("POST", "/rest/v1/bank_transaction", body) != 201) ++failures;
      const double ms = double(one.nsecsElapsed()) / 1e6;
      latencies.push_back(ms);
      seconds += ms / 1000;
    }
    std::sort(latencies.begin(), latencies.end());
    std::printf("%-11s %6d %7zu %10.0f %10.1f %10.1f %6d\n", engine, rows, latencies.size(),
                double(rows) * double(latencies.size()) / seconds, latencies[latencies.size() / 2], latencies.back(),
                failures);
    std::fflush(stdout);
  }
}

void measureBankBookingsOnBoth() {
  std::printf("\nbank bookings linked to one invoice, written in one request (three requests per size)\n");
  std::printf("%-11s %6s %7s %10s %10s %10s %6s\n", "engine", "rows", "reqs", "rows/s", "p50 ms", "max ms", "failed");
  measureBankBookings("sqlite", QString());
  const QString why = PrivatePostgres::unavailableReason();
  if (!why.isEmpty()) {
    std::printf("postgresql: not measured (%s)\n", why.toUtf8().constData());
    return;
  }
  PrivatePostgres server;
  measureBankBookings("postgresql", server.createDatabase());
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const int requests = argc > 1 ? std::max(10, std::atoi(argv[1])) : 150;
  if (argc > 2 && std::strcmp(argv[2], "two-practices") == 0) {
    measureTwoPracticesOnBoth(requests);
    return 0;
  }
  if (argc > 2 && std::strcmp(argv[2], "bank-bookings") == 0) {
    measureBankBookingsOnBoth();
    return 0;
  }
  if (argc > 2 && std::strcmp(argv[2], "processes") == 0) {
    measureProcesses(requests, 3);
    return 0;
  }
  std::printf("%-11s %5s %7s %10s %8s %8s %10s %8s %8s %6s\n", "engine", "procs", "clients", "writes/s", "w p50ms",
              "w p99ms", "reads/s", "r p50ms", "r p99ms", "failed");
  std::vector<std::pair<int, double>> fileLoad, pgLoad;
  measure("sqlite", QString(), 1, requests, &fileLoad);
  const QString why = PrivatePostgres::unavailableReason();
  if (!why.isEmpty()) {
    std::printf("postgresql: not measured (%s)\n", why.toUtf8().constData());
  } else {
    PrivatePostgres server;
    for (int processes : {1, 2, 4}) measure("postgresql", server.createDatabase(), processes, requests, &pgLoad);
  }
  std::printf("\nfirst load (pages of %d patients, 8 devices at once)\n", kPageRows);
  for (const auto& [processes, rate] : fileLoad) std::printf("sqlite      %5d procs %8.1f pages/s\n", processes, rate);
  for (const auto& [processes, rate] : pgLoad) std::printf("postgresql  %5d procs %8.1f pages/s\n", processes, rate);
  // These rates compare the engines and the processes; no goal is set for
  // them (the two-practice and bank parts below judge theirs).
  std::printf("BACKEND REST cores=%d; goal none set for these rates: not judged\n", usableCores());
  measureProcesses(requests, 3);
  measureTwoPracticesOnBoth(requests);
  measureBankBookingsOnBoth();
  return 0;
}
