// Start-up time of the real program: process start → first frame of the
// window, on the offscreen platform with temporary folders, cold (fresh
// folders: new database, new embedded backend data) and warm (the same
// folders again), against a minimal Qt program that shows one widget.
//
//   bench_startup_bench [runs]          (default 10 runs of each)
//
// The programs report their first shown root view through TOLVANE_VIEW_LOG;
// the time until that line appears is taken, then the program is ended.
//
// The benchmark refuses to run where the application's fonts are missing: the
// program then starts without loading any (a warning in its log is all) and
// measures a start that no installation has. The program is given the very
// assets folder that was checked.

#include "ui/theme/Assets.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <cstdio>
#include <vector>

namespace {

int minimalWidget(int argc, char** argv) {
  QApplication app(argc, argv);
  QWidget w;
  w.setObjectName(QStringLiteral("Minimal"));
  w.resize(1280, 720);
  w.show();
  QTimer::singleShot(0, &w, [] {
    QFile f(qEnvironmentVariable("TOLVANE_VIEW_LOG"));
    if (f.open(QIODevice::Append)) f.write("{\"object\":\"Minimal\"}\n");
  });
  return app.exec();
}

// Milliseconds from the start of the process to its first view line, or -1.
double timeToFirstView(const QString& program, const QStringList& args, const QString& folder,
                       const QString& expectedObject) {
  QDir().mkpath(folder);
  const QString viewLog = QDir(folder).filePath(QStringLiteral("views.jsonl"));
  QFile::remove(viewLog);
  QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
  for (const char* name : {"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_RUNTIME_DIR"}) {
    const QString sub = QDir(folder).filePath(QString::fromLatin1(name).toLower());
    QDir().mkpath(sub);
    env.insert(QString::fromLatin1(name), sub);
  }
  QFile::setPermissions(QDir(folder).filePath(QStringLiteral("xdg_runtime_dir")), QFileDevice::ReadOwner |
                                                                                      QFileDevice::WriteOwner |
                                                                                      QFileDevice::ExeOwner);
  env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
  env.insert(QStringLiteral("TOLVANE_SECURE_STORE"), QStringLiteral("file"));
  env.insert(QStringLiteral("TOLVANE_VIEW_LOG"), viewLog);
  env.insert(QStringLiteral("TOLVANE_ASSETS_DIR"), tolvane::ui::assetsDir());
  env.remove(QStringLiteral("TOLVANE_BACKEND_URL"));
  env.remove(QStringLiteral("TOLVANE_BACKEND_KEY"));

  QProcess process;
  process.setProcessEnvironment(env);
  process.setStandardOutputFile(QProcess::nullDevice());
  process.setStandardErrorFile(QDir(folder).filePath(QStringLiteral("stderr.log")), QIODevice::Append);
  QElapsedTimer timer;
  timer.start();
  process.start(program, args);
  double result = -1;
  while (timer.elapsed() < 30000) {
    QFile log(viewLog);
    if (log.open(QIODevice::ReadOnly) && log.readAll().contains(expectedObject.toUtf8())) {
      result = double(timer.nsecsElapsed()) / 1e6;
      break;
    }
    if (process.state() == QProcess::NotRunning) break;
    QThread::usleep(200);
  }
  process.terminate();
  if (!process.waitForFinished(10000)) {
    process.kill();
    process.waitForFinished();
  }
  return result;
}

struct Figures {
  double median = -1, minimum = -1;
};
Figures summarise(std::vector<double> v) {
  v.erase(std::remove(v.begin(), v.end(), -1.0), v.end());
  if (v.empty()) return {};
  std::sort(v.begin(), v.end());
  return {v[v.size() / 2], v.front()};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && QByteArray(argv[1]) == "--minimal-widget") return minimalWidget(argc, argv);
  QCoreApplication app(argc, argv);
  const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 10;
  const QString tolvane = qEnvironmentVariable("TOLVANE_BENCH_EXECUTABLE", QStringLiteral(TOLVANE_EXECUTABLE));
  const QString self = QCoreApplication::applicationFilePath();

  const QString fonts = QDir(tolvane::ui::assetsDir()).filePath(QStringLiteral("fonts"));
  if (QDir(fonts)
          .entryList({QStringLiteral("*.woff2"), QStringLiteral("*.woff"), QStringLiteral("*.ttf"),
                      QStringLiteral("*.otf")},
                     QDir::Files)
          .isEmpty()) {
    std::fprintf(stderr,
                 "bench_startup_bench: no application fonts in %s; the program would start without them. "
                 "Install them (scripts/install-deps) or point TOLVANE_ASSETS_DIR at an assets folder with fonts.\n",
                 qPrintable(fonts));
    return 2;
  }

  QTemporaryDir root;
  std::vector<double> cold, warm, minimal;
  for (int i = 0; i < runs; ++i) {
    const QString folder = root.filePath(QStringLiteral("run%1").arg(i));
    cold.push_back(timeToFirstView(tolvane, {}, folder, QStringLiteral("\"ShellApp\"")));
    warm.push_back(timeToFirstView(tolvane, {}, folder, QStringLiteral("\"ShellApp\"")));
    minimal.push_back(timeToFirstView(self, {QStringLiteral("--minimal-widget")},
                                      root.filePath(QStringLiteral("minimal%1").arg(i)), QStringLiteral("Minimal")));
  }
  const Figures c = summarise(cold), w = summarise(warm), m = summarise(minimal);
  std::printf("start-up to first frame, %d runs each (median / best, ms)\n", runs);
  std::printf("  minimal Qt widget   %8.1f / %8.1f\n", m.median, m.minimum);
  std::printf("  tolvane cold        %8.1f / %8.1f   (+%.1f over the minimal program)\n", c.median, c.minimum,
              c.median - m.median);
  std::printf("  tolvane warm        %8.1f / %8.1f   (+%.1f over the minimal program)\n", w.median, w.minimum,
              w.median - m.median);
  std::printf("  goal: cold start under 500 ms -> %s\n", c.median >= 0 && c.median < 500 ? "met" : "not met");
  return 0;
}
