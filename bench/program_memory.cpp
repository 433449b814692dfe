// Resident memory of the real program over the large practice of the
// synchronisation benchmark (20,000 patients, 200,000 appointments), read
// from /proc/<pid>/status of the `tolvane` process itself once the calendar
// is painted and the memory has settled:
//  - the first start: the device signed in, its local database still empty,
//    so the program loads the whole practice from its local backend with the
//    calendar open (the sign-in itself is made beforehand by a helper process
//    of this benchmark, as the program stores one: the program is started on
//    a stored session and an empty data folder);
//  - an ordinary start: the same folder again, the database present.
//
//   bench_program_memory [runs]        (default 2 of each, alternated)
//
// Settled: the calendar's first paint logged (TOLVANE_VIEW_LOG), on the first
// start the first load's end logged too, then the resident size within 2 MB
// for 2 s (at most 60 s after that). The program runs on the offscreen
// platform with its own home and data folders and the file key store.

#include "FontFiles.h"
#include "Goal.h"
#include "SyncBenchFixture.h"

#include "core/SecureKeyStore.h"
#include "data/client/BackendClient.h"
#include "onboarding/OnboardingFlags.h"
#include "shell/PreferenceStore.h"
#include "shell/SecureSessionStore.h"
#include "shell/StartupSettings.h"
#include "ui/theme/Assets.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr double kGoalMb = 300;

// The environment of a program run in `folder`: its own home and data
// folders, the file key store, the offscreen platform, the checked assets
// (as the start-up benchmark starts the program).
QProcessEnvironment runEnvironment(const QString& folder) {
  QDir().mkpath(folder);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
    const QString sub = QDir(folder).filePath(QString::fromLatin1(name).toLower());
    QDir().mkpath(sub);
    env.insert(QString::fromLatin1(name), sub);
  }
  QFile::setPermissions(QDir(folder).filePath(QStringLiteral("xdg_runtime_dir")),
                        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("TOLVANE_SECURE_STORE"), QStringLiteral("file"));
  env.insert(QStringLiteral("TOLVANE_ASSETS_DIR"), tolvane::ui::assetsDir());
  env.remove(QStringLiteral("TOLVANE_BACKEND_URL"));
  env.remove(QStringLiteral("TOLVANE_BACKEND_KEY"));
  return env;
}

// In a run folder (this process started with runEnvironment): the embedded
// backend's folder holding a copy of the large practice, the device's own
// app key, the privacy step accepted, and a session of its administrator
// stored as the program stores one after a sign-in. No local database: the
// program's first start fetches the practice's key from the backend, makes
// the database and loads it.
int signIn(int argc, char** argv) {
  using namespace tolvane;
  QCoreApplication app(argc, argv);
  shell::setApplicationIdentity();
  const QString practiceDir = QString::fromLocal8Bit(argv[2]);
  const QString backendDir = shell::embeddedBackendFolder();
  try {
    bench::copyFolder(practiceDir, backendDir);
    SecureKeyStore& keys = SecureKeyStore::instance();
    keys.write(QString::fromLatin1(SecureKeyStore::kAppKeyEntry), bench::kAppKey);
    shell::PreferenceStore().setText(QString::fromLatin1(onboarding::kPrivacyAcceptedKey),
                                     QString::fromLatin1(onboarding::kPrivacyVersion));
    backend::LocalBackendOptions options;
    options.dataDir = backendDir;
    backend::LocalBackendThread server(options);
    server.start();
    auto sessions = std::make_shared<shell::SecureSessionStore>(keys, shell::embeddedBackendIdentity(backendDir));
    BackendClient client(BackendSettings{QUrl(server.baseUrl()), server.anonKey(), std::chrono::seconds(60)}, sessions);
    std::exception_ptr failed;
    bool done = false;
    QEventLoop loop;
    auto run = [](BackendClient* c, std::exception_ptr* error, bool* finished, QEventLoop* events) -> QCoro::Task<void> {
      try {
        co_await c->auth().signInWithPassword(bench::kAdminEmail, bench::kAdminPassword);
      } catch (...) {
        *error = std::current_exception();
      }
      *finished = true;
      events->quit();
    }(&client, &failed, &done, &loop);
    if (!done) loop.exec();
    if (failed) std::rethrow_exception(failed);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_program_memory: the sign-in failed: %s\n", e.what());
    return 1;
  }
  return 0;
}

struct Memory {
  double rssMb = -1, anonMb = -1, peakMb = -1;
};

// VmRSS, RssAnon and VmHWM of a running process, in MB (read as a stream:
// the file's size is 0).
Memory memoryOf(qint64 pid) {
  Memory m;
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string key;
  double kb = 0;
  while (status >> key) {
    if (key == "VmRSS:" && status >> kb) m.rssMb = kb / 1024;
    if (key == "RssAnon:" && status >> kb) m.anonMb = kb / 1024;
    if (key == "VmHWM:" && status >> kb) m.peakMb = kb / 1024;
  }
  return m;
}

bool logHolds(const QString& path, qint64 from, const QString& text) {
  QFile log(path);
  return log.open(QIODevice::ReadOnly) && log.seek(from) && log.readAll().contains(text.toUtf8());
}

const QString kCalendarPainted = QStringLiteral("{\"object\":\"CalendarRoute\",\"painted\":true}");
const QString kFirstLoadEnded = QStringLiteral("Initial load completed");
// The program's lines of a first load that did not load every table.
const QStringList kFirstLoadFailed = {QStringLiteral("Initial load failed"), QStringLiteral("Initial load: ")};

struct Run {
  Memory settled;
  double paintedS = -1, settledS = -1;
  // Why the run has no figures; empty for a measured run.
  QString failure;
  QString errorLog;
};

// The program started in `folder` until its calendar is painted (and, with
// `loadEnded`, the first load's end logged) and its resident size has held
// within 2 MB for 2 s; then ended. A run that never got there, or whose
// first load left tables unloaded, has no figures (`failure` says why).
Run measure(const QString& program, const QString& folder, bool loadEnded) {
  QProcessEnvironment env = runEnvironment(folder);
  const QString viewLog = QDir(folder).filePath(QStringLiteral("views.jsonl"));
  QFile::remove(viewLog);
  env.insert(QStringLiteral("TOLVANE_VIEW_LOG"), viewLog);
  const QString errorLog = QDir(folder).filePath(QStringLiteral("stderr.log"));
  const qint64 logStart = QFileInfo(errorLog).size();
  QProcess process;
  process.setProcessEnvironment(env);
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(errorLog, QIODevice::Append);
  QElapsedTimer timer;
  timer.start();
  process.start(program, {});
  Run run;
  run.errorLog = errorLog;
  if (!process.waitForStarted(30000)) {
    run.failure = QStringLiteral("the program did not start");
    return run;
  }
  while (timer.elapsed() < 120000 && process.state() != QProcess::NotRunning) {
    if (run.paintedS < 0 && logHolds(viewLog, 0, kCalendarPainted)) run.paintedS = timer.elapsed() / 1000.0;
    if (run.paintedS >= 0 && (!loadEnded || logHolds(errorLog, logStart, kFirstLoadEnded))) break;
    QThread::msleep(20);
  }
  if (run.paintedS >= 0 && process.state() != QProcess::NotRunning) {
    QElapsedTimer steady;
    steady.start();
    Memory last = memoryOf(process.processId());
    const qint64 deadline = timer.elapsed() + 60000;
    while (timer.elapsed() < deadline && process.state() != QProcess::NotRunning) {
      QThread::msleep(100);
      const Memory now = memoryOf(process.processId());
      if (now.rssMb < 0) break;  // the program has ended
      if (std::abs(now.rssMb - last.rssMb) > 2) {
        last = now;
        steady.restart();
      } else if (steady.elapsed() >= 2000) {
        run.settled = now;
        run.settledS = timer.elapsed() / 1000.0;
        break;
      }
    }
  }
  process.terminate();
  if (!process.waitForFinished(10000)) {
    process.kill();
    process.waitForFinished();
  }
  if (loadEnded && std::any_of(kFirstLoadFailed.begin(), kFirstLoadFailed.end(),
                               [&](const QString& line) { return logHolds(errorLog, logStart, line); }))
    run.failure = QStringLiteral("the first load did not load every table");
  else if (run.paintedS < 0)
    run.failure = QStringLiteral("the calendar was never painted");
  else if (run.settled.rssMb < 0)
    run.failure = QStringLiteral("the resident size never settled");
  if (!run.failure.isEmpty()) run.settled = Memory{};
  return run;
}

// A failed run's program log: its first warnings and errors, where the
// cause stands, else its last lines.
void printLogCause(const QString& path) {
  QFile log(path);
  if (!log.open(QIODevice::ReadOnly)) return;
  const QList<QByteArray> lines = log.readAll().trimmed().split('\n');
  QList<QByteArray> shown;
  for (const QByteArray& line : lines)
    if (shown.size() < 8 && (line.contains("❌") || line.contains("⚠"))) shown << line;
  if (shown.isEmpty()) shown = lines.mid(std::max<qsizetype>(0, lines.size() - 8));
  for (const QByteArray& line : shown) std::fprintf(stderr, "    %s\n", line.constData());
}

// The middle value; of an even count the higher of the two middle ones.
double median(std::vector<double> v) {
  v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return x < 0; }), v.end());
  if (v.empty()) return -1;
  std::sort(v.begin(), v.end());
  return v[v.size() / 2];
}

void print(const char* name, const Run& r) {
  std::printf("  %-15s painted %6.2f s  settled %6.2f s  rss %7.1f MB  anon %7.1f MB  peak %7.1f MB\n", name,
              r.paintedS, r.settledS, r.settled.rssMb, r.settled.anonMb, r.settled.peakMb);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && QByteArray(argv[1]) == "--sign-in") return signIn(argc, argv);
  QCoreApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 2;
  const QString tolvane = qEnvironmentVariable("TOLVANE_BENCH_EXECUTABLE", QStringLiteral(TOLVANE_EXECUTABLE));
  const QString self = QCoreApplication::applicationFilePath();
  const QString fonts = QDir(tolvane::ui::assetsDir()).filePath(QStringLiteral("fonts"));
  if (!tolvane::bench::fontsPresent("bench_program_memory", fonts)) return 2;

  tolvane::FieldCipher::install(tolvane::bench::kPracticeKey);
  const QString cache = QCoreApplication::applicationDirPath() + QStringLiteral("/sync_bench_data");
  const tolvane::bench::GeneratedPractice practice =
      tolvane::bench::cachedPractice(cache, tolvane::bench::PracticeSize::fromEnvironment());

  // TOLVANE_BENCH_ROOT keeps the run folders there after the run.
  QTemporaryDir temporary;
  const QString kept = qEnvironmentVariable("TOLVANE_BENCH_ROOT");
  if (!kept.isEmpty()) QDir(kept).removeRecursively();
  const QDir root(kept.isEmpty() ? temporary.path() : kept);
  // The stored session is bound to its folder's path: every run is made
  // in "device", from the copy of the signed-in folder.
  const QString device = root.filePath(QStringLiteral("device"));
  const QString signedIn = root.filePath(QStringLiteral("signed-in"));
  QProcess helper;
  helper.setProcessEnvironment(runEnvironment(device));
  helper.setProcessChannelMode(QProcess::ForwardedChannels);
  helper.start(self, {QStringLiteral("--sign-in"), practice.dataDir});
  if (!helper.waitForFinished(600000) || helper.exitCode() != 0 || !QDir().rename(device, signedIn)) {
    std::fprintf(stderr, "bench_program_memory: no signed-in folder\n");
    return 1;
  }

  std::vector<Run> first, ordinary;
  for (int i = 0; i < runs; ++i) {
    QDir(device).removeRecursively();
    tolvane::bench::copyFolder(signedIn, device);
    for (auto [runsOfKind, loadEnded] : {std::pair{&first, true}, std::pair{&ordinary, false}}) {
      runsOfKind->push_back(measure(tolvane, device, loadEnded));
      // A start without its figures fails the benchmark: no summary of the
      // others stands in for it.
      const Run& run = runsOfKind->back();
      if (!run.failure.isEmpty()) {
        std::fprintf(stderr, "bench_program_memory: FAILED: the %s start of run %d has no figures: %s; the program "
                     "logged:\n", loadEnded ? "first" : "ordinary", i + 1, qPrintable(run.failure));
        printLogCause(run.errorLog);
        return 1;
      }
    }
  }
  std::printf("resident memory of the program, %d runs of each (the first start, then an ordinary start)\n", runs);
  for (int i = 0; i < runs; ++i) {
    print("first start", first[std::size_t(i)]);
    print("ordinary start", ordinary[std::size_t(i)]);
  }
  const auto figure = [](const std::vector<Run>& v, auto field) {
    std::vector<double> values;
    for (const Run& r : v) values.push_back(field(r));
    return median(values);
  };
  const double firstRss = figure(first, [](const Run& r) { return r.settled.rssMb; });
  const double firstAnon = figure(first, [](const Run& r) { return r.settled.anonMb; });
  const double firstPainted = figure(first, [](const Run& r) { return r.paintedS; });
  const double ordinaryRss = figure(ordinary, [](const Run& r) { return r.settled.rssMb; });
  const double ordinaryAnon = figure(ordinary, [](const Run& r) { return r.settled.anonMb; });
  const bool met = firstRss <= kGoalMb && ordinaryRss <= kGoalMb;
  std::printf("PROGRAM MEMORY first_rss_mb=%.1f first_anon_mb=%.1f first_painted_s=%.2f ordinary_rss_mb=%.1f "
              "ordinary_anon_mb=%.1f%s\n",
              firstRss, firstAnon, firstPainted, ordinaryRss, ordinaryAnon,
              qPrintable(tolvane::bench::verdict(
                  QStringLiteral("resident <= 300 MB after both starts"), met,
                  // What stands over the goal, and how much of it is the heap
                  // (anonymous) rather than mapped files (code, fonts, the
                  // database's pages).
                  QStringLiteral("first start %1 MB, %2 MB over, %3 MB of it anonymous; ordinary start %4 MB, %5 MB "
                                 "over, %6 MB anonymous")
                      .arg(firstRss, 0, 'f', 1)
                      .arg(std::max(0.0, firstRss - kGoalMb), 0, 'f', 1)
                      .arg(firstAnon, 0, 'f', 1)
                      .arg(ordinaryRss, 0, 'f', 1)
                      .arg(std::max(0.0, ordinaryRss - kGoalMb), 0, 'f', 1)
                      .arg(ordinaryAnon, 0, 'f', 1))));
  return 0;
}
