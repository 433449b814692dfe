// Start-up time of the real program: process start → first frame of the
// window, on the offscreen platform with temporary folders, against a
// minimal Qt program that shows one widget:
//  - the login page, cold (fresh folders: new database, new embedded
//    backend data) and warm (the same folders again);
//  - the calendar with a stored session over the large practice of the
//    synchronisation benchmark (its generated backend folder, a session
//    signed in once and the first load done before the timed runs), to the
//    calendar's first painted frame, every timed start in the folder put
//    back as the untimed start before them left it with its files closed
//    as the program's close leaves them;
//  - the first start after the sign-in on an empty device: a session just
//    signed in and stored, no local database, so that the program itself
//    makes its local file and loads the whole practice, to the calendar's
//    first frame that holds appointments (each run on a fresh copy of the
//    folder as the sign-in left it).
//
//  - Qt's own share of the calendar's first frame: a window of Qt's widgets
//    alone of the same shape as that frame (the widgets the program's first
//    frame holds, listed by its untimed start), under the program's style,
//    style sheet and fonts, with no data and none of the program's logic,
//    timed as the minimal program is; the calendar's time less this one's
//    is the program's own share.
//
//   bench_startup_bench [runs]          (default 10 runs of each; at most
//                                        5 first starts)
//   bench_startup_bench --put-back      (with TOLVANE_BENCH_ROOT: its
//                                        "session" folder as the timed
//                                        starts found it)
//
// The programs report their first shown root view, and the calendar its
// first paint, through TOLVANE_VIEW_LOG; the time until that line appears
// is taken, then the program is ended (a calendar run once its stored
// session's refresh has ended, untimed: ended amid it, the next start would
// find the session gone).
//
// The benchmark refuses to run where the application's fonts are missing: the
// program then starts without loading any (a warning in its log is all) and
// measures a start that no installation has. The program is given the very
// assets folder that was checked.

#include "FontFiles.h"
#include "Goal.h"
#include "SyncBenchFixture.h"

#include "core/SecureKeyStore.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/repositories/DataServices.h"
#include "data/services/PracticeKeyService.h"
#include "data/sync/RemoteLoad.h"
#include "data/sync/SyncManager.h"
#include "db/DatabaseFile.h"
#include "db/DatabaseKey.h"
#include "db/OpenDatabase.h"
#include "db/Sqlite.h"
#include "onboarding/OnboardingFlags.h"
#include "shell/PreferenceStore.h"
#include "shell/SecureSessionStore.h"
#include "shell/StartupSettings.h"
#include "ui/theme/Assets.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Theme.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCalendarWidget>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFrame>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QSlider>
#include <QStackedWidget>
#include <QTabBar>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QThread>
#include <QTimer>
#include <QToolButton>
#include <QWidget>

#include <functional>
#include <map>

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

// One of Qt's own widgets of the class the program's window list names; a
// class not made here (or one that cannot be made alone) is a plain widget.
QWidget* makeQtWidget(const QString& name, QWidget* parent) {
  static const std::map<QString, std::function<QWidget*(QWidget*)>> makers = {
      {QStringLiteral("QLabel"), [](QWidget* p) { return new QLabel(p); }},
      {QStringLiteral("QPushButton"), [](QWidget* p) { return new QPushButton(p); }},
      {QStringLiteral("QAbstractButton"), [](QWidget* p) { return new QPushButton(p); }},
      {QStringLiteral("QToolButton"), [](QWidget* p) { return new QToolButton(p); }},
      {QStringLiteral("QCheckBox"), [](QWidget* p) { return new QCheckBox(p); }},
      {QStringLiteral("QRadioButton"), [](QWidget* p) { return new QRadioButton(p); }},
      {QStringLiteral("QFrame"), [](QWidget* p) { return new QFrame(p); }},
      {QStringLiteral("QScrollArea"), [](QWidget* p) { return new QScrollArea(p); }},
      {QStringLiteral("QAbstractScrollArea"), [](QWidget* p) { return new QScrollArea(p); }},
      {QStringLiteral("QScrollBar"), [](QWidget* p) { return new QScrollBar(p); }},
      {QStringLiteral("QStackedWidget"), [](QWidget* p) { return new QStackedWidget(p); }},
      {QStringLiteral("QLineEdit"), [](QWidget* p) { return new QLineEdit(p); }},
      {QStringLiteral("QTextEdit"), [](QWidget* p) { return new QTextEdit(p); }},
      {QStringLiteral("QPlainTextEdit"), [](QWidget* p) { return new QPlainTextEdit(p); }},
      {QStringLiteral("QComboBox"), [](QWidget* p) { return new QComboBox(p); }},
      {QStringLiteral("QSlider"), [](QWidget* p) { return new QSlider(p); }},
      {QStringLiteral("QProgressBar"), [](QWidget* p) { return new QProgressBar(p); }},
      {QStringLiteral("QTabBar"), [](QWidget* p) { return new QTabBar(p); }},
      {QStringLiteral("QCalendarWidget"), [](QWidget* p) { return new QCalendarWidget(p); }},
  };
  const auto it = makers.find(name);
  return it == makers.end() ? new QWidget(parent) : it->second(parent);
}

// A window of Qt's widgets alone, of the same shape as the program's first
// frame (the list TOLVANE_FIRST_FRAME_WIDGETS made: the same widgets' Qt
// classes in the same tree, with their places, shown or hidden, fonts,
// own style sheets and texts), under the program's style, palette,
// application style sheet and fonts, to its first painted frame: Qt's own
// share of the program's first frame, with no data and none of the
// program's logic (its own widgets paint as Qt's plain ones do). The widgets
// Qt makes inside its own (a scroll area's viewport and bars) are found
// among those rather than made twice.
int qtShapedWindow(int argc, char** argv) {
  tolvane::shell::setApplicationIdentity();
  QApplication app(argc, argv);
  // Beside the window's start as in the program (the font database needs
  // the application object).
  tolvane::ui::startLoadingApplicationFonts();
  QFile list(QString::fromLocal8Bit(argv[2]));
  if (!list.open(QIODevice::ReadOnly)) return 1;
  QList<QJsonObject> lines;
  while (!list.atEnd()) {
    const QJsonObject line = QJsonDocument::fromJson(list.readLine()).object();
    if (!line.isEmpty()) lines.append(line);
  }
  tolvane::ui::applyTheme(app);
  std::vector<QWidget*> path;  // the last widget made at each depth
  std::map<QWidget*, QList<QWidget*>> unmatched;  // widgets Qt made inside a parent, not yet named by the list
  QWidget* window = nullptr;
  for (const QJsonObject& line : lines) {
    const int depth = line.value(QStringLiteral("depth")).toInt();
    const QString name = line.value(QStringLiteral("name")).toString();
    const QString kind = line.value(QStringLiteral("class")).toString();
    QWidget* parent = depth > 0 && depth <= int(path.size()) ? path[depth - 1] : nullptr;
    if (depth > 0 && !parent) continue;
    QWidget* widget = nullptr;
    if (parent) {
      QList<QWidget*>& made = unmatched[parent];
      const auto found = std::find_if(made.begin(), made.end(), [&](QWidget* w) {
        return w->objectName() == name && QLatin1String(w->metaObject()->className()) == kind;
      });
      if (found != made.end()) {
        widget = *found;
        made.erase(found);
      }
    }
    if (!widget) {
      auto* area = parent && parent->objectName() == QLatin1String("qt_scrollarea_viewport")
                       ? qobject_cast<QScrollArea*>(parent->parentWidget())
                       : nullptr;
      widget = makeQtWidget(kind, area ? nullptr : parent);
      if (area && !area->widget()) area->setWidget(widget);
      else if (area) widget->setParent(parent);
      widget->setObjectName(name);
      widget->setGeometry(line.value(QStringLiteral("x")).toInt(), line.value(QStringLiteral("y")).toInt(),
                          line.value(QStringLiteral("w")).toInt(), line.value(QStringLiteral("h")).toInt());
    }
    QList<QWidget*>& inside = unmatched[widget];
    for (QObject* child : widget->children())
      if (child->isWidgetType() && !inside.contains(child)) inside.append(static_cast<QWidget*>(child));
    if (line.contains(QStringLiteral("style"))) widget->setStyleSheet(line.value(QStringLiteral("style")).toString());
    QFont font;
    if (font.fromString(line.value(QStringLiteral("font")).toString()) && font != widget->font()) widget->setFont(font);
    widget->setAutoFillBackground(line.value(QStringLiteral("fill")).toBool());
    const QString text = line.value(QStringLiteral("text")).toString();
    if (auto* label = qobject_cast<QLabel*>(widget)) label->setText(text);
    else if (auto* button = qobject_cast<QAbstractButton*>(widget)) button->setText(text);
    if (depth > 0) widget->setVisible(line.value(QStringLiteral("shown")).toBool());
    path.resize(depth);
    path.push_back(widget);
    if (!window) window = widget;
  }
  if (!window) return 1;
  // Written after the window's first paint, as the program's painted line.
  struct FirstPaint : QObject {
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Paint && watched->isWidgetType() && !done) {
        done = true;
        QTimer::singleShot(0, this, [window = static_cast<QWidget*>(watched)->window()] {
          QFile f(qEnvironmentVariable("TOLVANE_VIEW_LOG"));
          if (f.open(QIODevice::Append)) f.write("{\"object\":\"QtShape\"}\n");
          // To look at the window beside the program's (after the line: untimed).
          const QString png = qEnvironmentVariable("TOLVANE_FIRST_FRAME_PNG");
          if (!png.isEmpty()) window->grab().save(png);
        });
      }
      return false;
    }
    bool done = false;
  } firstPaint;
  app.installEventFilter(&firstPaint);
  window->show();
  return app.exec();
}

// The environment of a program run in `folder`: its own home and data
// folders, the file key store, the offscreen platform, the checked assets.
QProcessEnvironment runEnvironment(const QString& folder) {
  QDir().mkpath(folder);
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
  env.insert(QStringLiteral("TOLVANE_ASSETS_DIR"), tolvane::ui::assetsDir());
  env.remove(QStringLiteral("TOLVANE_BACKEND_URL"));
  env.remove(QStringLiteral("TOLVANE_BACKEND_KEY"));
  return env;
}

// The lines the program logs once the stored session's refresh at start has
// ended, one way or the other. A program ended while that refresh is out
// leaves a rotated token behind that its next start cannot use, and that
// start then shows the login page: the calendar runs let it end first.
const QStringList kSessionRefreshEnded = {QStringLiteral("Auth state change: tokenRefreshed"),
                                          QStringLiteral("Session refresh failed"),
                                          QStringLiteral("Session refresh übersprungen")};

// Milliseconds from the start of the process to the first line of its view
// log that holds `expected`, or -1 after `limitMs`. With `settledBy`, the program is ended
// only once its log (after this start) holds one of those lines, or 10 s
// after the frame; that wait is not timed.
double timeToFirstView(const QString& program, const QStringList& args, const QString& folder,
                       const QString& expected, const QStringList& settledBy = {}, int limitMs = 30000,
                       const QProcessEnvironment& extra = {}) {
  QProcessEnvironment env = runEnvironment(folder);
  for (const QString& name : extra.keys()) env.insert(name, extra.value(name));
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
  process.start(program, args);
  double result = -1;
  while (timer.elapsed() < limitMs) {
    QFile log(viewLog);
    if (log.open(QIODevice::ReadOnly) && log.readAll().contains(expected.toUtf8())) {
      result = double(timer.nsecsElapsed()) / 1e6;
      break;
    }
    if (process.state() == QProcess::NotRunning) break;
    QThread::usleep(200);
  }
  if (result >= 0 && !settledBy.isEmpty()) {
    QElapsedTimer settling;
    settling.start();
    while (settling.elapsed() < 10000 && process.state() != QProcess::NotRunning) {
      QFile log(errorLog);
      if (log.open(QIODevice::ReadOnly) && log.seek(logStart)) {
        const QString text = QString::fromUtf8(log.readAll());
        if (std::any_of(settledBy.cbegin(), settledBy.cend(), [&](const QString& l) { return text.contains(l); }))
          break;
      }
      QThread::msleep(5);
    }
  }
  process.terminate();
  if (!process.waitForFinished(10000)) {
    process.kill();
    process.waitForFinished();
  }
  return result;
}

// The line the program writes after the calendar's first paint.
const QString kCalendarPainted = QStringLiteral("{\"object\":\"CalendarRoute\",\"painted\":true}");

// In a run folder (this process started with runEnvironment): the embedded
// backend's folder as the program finds it, holding a copy of the large
// practice, the device's own app key (and, after the first load, the
// practice's key it fetched), a session of its
// administrator stored as the program stores one after a sign-in, the
// privacy step accepted as on every device that has been used once (else
// the start would show that step over the calendar, which a returning user
// never sees), and, unless `load` is false, the local database after the
// first load, made by the program's own data layer with its deferred
// indexes built, as a program left open after its sign-in leaves it.
int storeSession(int argc, char** argv, bool load) {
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
    ServiceLocator locator;
    locator.registerSingleton<SecureKeyStore>(std::shared_ptr<SecureKeyStore>(&keys, [](SecureKeyStore*) {}));
    const auto sharedClient = std::shared_ptr<BackendClient>(&client, [](BackendClient*) {});
    locator.registerSingleton<BackendClient>(sharedClient);
    // The first load fetches the practice's key from the backend and keeps
    // it in the secure store, as the program's does: the later starts then
    // open the practice's rows with it from their first moment, as a
    // device that has loaded its practice once does.
    locator.registerSingleton<PracticeKeyService>(std::make_shared<PracticeKeyService>(sharedClient, keys));
    std::exception_ptr failed;
    bool done = false;
    QEventLoop loop;
    auto signIn = [](ServiceLocator* l, BackendClient* c, bool withLoad, std::exception_ptr* error, bool* finished,
                     QEventLoop* events) -> QCoro::Task<void> {
      try {
        co_await c->auth().signInWithPassword(bench::kAdminEmail, bench::kAdminPassword);
        if (!withLoad) {
          *finished = true;
          events->quit();
          co_return;
        }
        db::openLocalDatabase(*l);
        registerDataLayerServices(*l);
        SyncManager sync(*l);
        co_await sync.initialLoad(false);
        // The indexes the load leaves for after its last write are built
        // seconds after it, as in a program that stays open after its
        // sign-in; a process ended before would leave them to a later
        // start's opening.
        while (sync.tableLoader().indexBuildsPending() > 0) {
          QEventLoop indexes;
          QTimer::singleShot(10, &indexes, &QEventLoop::quit);
          indexes.exec();
        }
        sync.stopRealtime();
      } catch (...) {
        *error = std::current_exception();
      }
      *finished = true;
      events->quit();
    }(&locator, &client, load, &failed, &done, &loop);
    if (!done) loop.exec();
    locator.reset();
    if (failed) std::rethrow_exception(failed);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_startup_bench: storing the session failed: %s\n", e.what());
    return 1;
  }
  return 0;
}

// In a run folder (this process started with runEnvironment): the embedded
// backend's file and the local file as the program's own close leaves them.
// The benchmark ends every start from outside, which leaves each file's
// write-ahead log behind (up to the automatic checkpoint's 4 MB after some
// tens of starts); a user's program at its close moves the log into the
// file and removes it, which the last connection's close here does too.
int closeFiles(int argc, char** argv) {
  using namespace tolvane;
  QCoreApplication app(argc, argv);
  shell::setApplicationIdentity();
  try {
    {
      backend::SqlDb backendFile;
      backendFile.open(shell::embeddedBackendFolder() + QStringLiteral("/backend.sqlite"));
    }
    const QString local = db::existingDatabasePath();
    if (!local.isEmpty()) {
      db::Connection localFile = db::Connection::open(local, false);
      localFile.query(db::keyPragma(SecureKeyStore::instance().appKey()));
      localFile.query(QStringLiteral("SELECT count(*) FROM sqlite_master"));
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_startup_bench: closing the files failed: %s\n", e.what());
    return 1;
  }
  return 0;
}

// The benchmark's own files in a run folder, not the program's.
bool benchOwnFile(const QString& relative) {
  return relative == QLatin1String("stderr.log") || relative == QLatin1String("views.jsonl");
}

// Copies a file with its time of change, by which `putBack` tells a file
// that a start changed.
bool copyWithTime(const QString& from, const QString& to) {
  QFile::remove(to);
  QDir().mkpath(QFileInfo(to).absolutePath());
  if (!QFile::copy(from, to)) return false;
  QFile::setPermissions(to, QFile::permissions(from));
  QFile target(to);
  return target.open(QIODevice::ReadWrite) &&
         target.setFileTime(QFileInfo(from).lastModified(), QFileDevice::FileModificationTime);
}

// The folder of the timed starts as every one of them finds it: `folder`
// copied to `kept`, the benchmark's own logs left out.
bool keepFolder(const QString& folder, const QString& kept) {
  QDir(kept).removeRecursively();
  QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (it.hasNext()) {
    const QString source = it.next();
    const QString relative = QDir(folder).relativeFilePath(source);
    if (!benchOwnFile(relative) && !copyWithTime(source, QDir(kept).filePath(relative))) return false;
  }
  return true;
}

// Puts `folder` back as `kept` holds it, in place (the stored session is
// bound to its path): a file whose size or time of change differs from its
// kept copy is copied back, one that the kept folder lacks (a log a start
// left) is removed. A start changes few files (the logs of both databases,
// the secure store's rotated session); the databases' files themselves
// only when a checkpoint ran, and are then copied back whole. Every timed
// start then meets the same folder: without it each start found the logs
// of all before it, and the backend's tokens, audit rows and usage events
// of every start before.
bool putBack(const QString& kept, const QString& folder) {
  QDirIterator inFolder(folder, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (inFolder.hasNext()) {
    const QString file = inFolder.next();
    const QString relative = QDir(folder).relativeFilePath(file);
    if (!benchOwnFile(relative) && !QFileInfo::exists(QDir(kept).filePath(relative)) && !QFile::remove(file))
      return false;
  }
  QDirIterator inKept(kept, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
  while (inKept.hasNext()) {
    const QFileInfo source(inKept.next());
    const QFileInfo target(QDir(folder).filePath(QDir(kept).relativeFilePath(source.filePath())));
    if (target.exists() && target.size() == source.size() &&
        target.lastModified() == source.lastModified())
      continue;
    if (!copyWithTime(source.filePath(), target.filePath())) return false;
  }
  return true;
}

// A run folder with a stored session, not yet started, kept as `signedIn`
// (the later starts' folder with its first load done; the first start's
// with none): each run then goes in `folder` on a fresh copy of it, or in
// `folder` itself after renaming it back (the same path, which the stored
// session is bound to). False (with the reason printed) when that fails.
bool prepareStoredSession(const QString& self, const QString& folder, const QString& signedIn, bool load) {
  tolvane::FieldCipher::install(tolvane::bench::kPracticeKey);
  const QString cache = QCoreApplication::applicationDirPath() + QStringLiteral("/sync_bench_data");
  const tolvane::bench::GeneratedPractice practice =
      tolvane::bench::cachedPractice(cache, tolvane::bench::PracticeSize::fromEnvironment());
  QElapsedTimer timer;
  timer.start();
  QProcess store;
  store.setProcessEnvironment(runEnvironment(folder));
  store.setProcessChannelMode(QProcess::ForwardedChannels);
  QStringList arguments{QStringLiteral("--store-session"), practice.dataDir};
  if (!load) arguments << QStringLiteral("--no-load");
  store.start(self, arguments);
  if (!store.waitForFinished(600000) || store.exitCode() != 0) {
    std::fprintf(stderr, "bench_startup_bench: no stored session\n");
    return false;
  }
  if (load)
    std::printf("stored session: signed in and first load of the large practice done in %.1f s (untimed)\n",
                timer.elapsed() / 1000.0);
  else
    std::printf("stored session for the first start: signed in, no local database, in %.1f s (untimed)\n",
                timer.elapsed() / 1000.0);
  if (!QDir().rename(folder, signedIn)) {
    std::fprintf(stderr, "bench_startup_bench: cannot keep the signed-in folder\n");
    return false;
  }
  return true;
}

// The first start after the sign-in on an empty device: `folder` made
// again from the signed-in copy, then the program started there to the
// calendar's first frame with appointments, which comes after the
// program's own first load (the painted line waits for them).
double timeFirstStart(const QString& program, const QString& folder, const QString& signedIn) {
  QDir(folder).removeRecursively();
  tolvane::bench::copyFolder(signedIn, folder);
  // The whole practice loaded first: far longer than a start on a loaded machine.
  return timeToFirstView(program, {}, folder, kCalendarPainted, kSessionRefreshEnded, 120000);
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
  if (argc > 2 && QByteArray(argv[1]) == "--qt-shaped-window") return qtShapedWindow(argc, argv);
  if (argc > 2 && QByteArray(argv[1]) == "--store-session")
    return storeSession(argc, argv, !(argc > 3 && QByteArray(argv[3]) == "--no-load"));
  if (argc > 1 && QByteArray(argv[1]) == "--close-files") return closeFiles(argc, argv);
  QCoreApplication app(argc, argv);
  if (argc > 1 && QByteArray(argv[1]) == "--put-back") {
    const QDir keptRoot(qEnvironmentVariable("TOLVANE_BENCH_ROOT"));
    if (keptRoot.path().isEmpty() || keptRoot.path() == QLatin1String(".") ||
        !QFileInfo(keptRoot.filePath(QStringLiteral("session-kept"))).isDir()) {
      std::fprintf(stderr, "bench_startup_bench --put-back: TOLVANE_BENCH_ROOT holds no kept session folder\n");
      return 1;
    }
    const bool back =
        putBack(keptRoot.filePath(QStringLiteral("session-kept")), keptRoot.filePath(QStringLiteral("session")));
    return back ? 0 : 1;
  }
  const int runs = argc > 1 ? std::max(1, QString::fromLocal8Bit(argv[1]).toInt()) : 10;
  const QString tolvane = qEnvironmentVariable("TOLVANE_BENCH_EXECUTABLE", QStringLiteral(TOLVANE_EXECUTABLE));
  const QString self = QCoreApplication::applicationFilePath();

  const QString fonts = QDir(tolvane::ui::assetsDir()).filePath(QStringLiteral("fonts"));
  if (!tolvane::bench::fontsPresent("bench_startup_bench", fonts)) return 2;

  // TOLVANE_BENCH_ROOT keeps the run folders in that folder after the run
  // (a start profiled by hand runs in its "session" folder, at the path its
  // stored session is bound to; `--put-back` puts it back from
  // "session-kept" between such starts); by default they go with the run.
  QTemporaryDir temporary;
  const QString kept = qEnvironmentVariable("TOLVANE_BENCH_ROOT");
  if (!kept.isEmpty()) QDir(kept).removeRecursively();
  const QDir root(kept.isEmpty() ? temporary.path() : kept);
  const QString sessionFolder = root.filePath(QStringLiteral("session"));
  const QString signedIn = root.filePath(QStringLiteral("signed-in"));
  const QString firstFolder = root.filePath(QStringLiteral("first"));
  const QString firstSignedIn = root.filePath(QStringLiteral("first-signed-in"));
  if (!prepareStoredSession(self, firstFolder, firstSignedIn, false)) return 1;
  std::vector<double> firstStarts;
  for (int i = 0; i < std::min(runs, 5); ++i) firstStarts.push_back(timeFirstStart(tolvane, firstFolder, firstSignedIn));
  if (std::count(firstStarts.begin(), firstStarts.end(), -1.0) == qsizetype(firstStarts.size())) {
    std::fprintf(stderr, "bench_startup_bench: the calendar did not show after the first load; see %s\n",
                 qPrintable(QDir(firstFolder).filePath(QStringLiteral("stderr.log"))));
    return 1;
  }
  // The log of the last first start stays with the run folders (where the
  // time went: the load's and the index builds' lines).
  QFile::remove(root.filePath(QStringLiteral("first-start.log")));
  QFile::rename(QDir(firstFolder).filePath(QStringLiteral("stderr.log")), root.filePath(QStringLiteral("first-start.log")));
  QDir(firstFolder).removeRecursively();
  QDir(firstSignedIn).removeRecursively();
  if (!prepareStoredSession(self, sessionFolder, signedIn, true) || !QDir().rename(signedIn, sessionFolder)) return 1;
  // One start untimed: what a start keeps for the next one (fonts unpacked
  // among it) is made by the first, which the figures above hold. It lists
  // its first frame's widgets for the window of Qt's widgets alone.
  const QString widgetList = root.filePath(QStringLiteral("first-frame-widgets.jsonl"));
  QFile::remove(widgetList);
  QProcessEnvironment listing;
  listing.insert(QStringLiteral("TOLVANE_FIRST_FRAME_WIDGETS"), widgetList);
  if (timeToFirstView(tolvane, {}, sessionFolder, kCalendarPainted, kSessionRefreshEnded, 30000, listing) < 0) {
    std::fprintf(stderr, "bench_startup_bench: the calendar did not show with the stored session; see %s\n",
                 qPrintable(QDir(sessionFolder).filePath(QStringLiteral("stderr.log"))));
    return 1;
  }
  // The folder as that start left it, its files as the program's close
  // leaves them, is what every timed start finds (put back before each).
  const QString sessionKept = root.filePath(QStringLiteral("session-kept"));
  {
    QProcess close;
    close.setProcessEnvironment(runEnvironment(sessionFolder));
    close.setProcessChannelMode(QProcess::ForwardedChannels);
    close.start(self, {QStringLiteral("--close-files")});
    if (!close.waitForFinished(120000) || close.exitCode() != 0 || !keepFolder(sessionFolder, sessionKept)) {
      std::fprintf(stderr, "bench_startup_bench: cannot keep the stored-session folder\n");
      return 1;
    }
  }
  static const QString kLoginPage = QStringLiteral("\"ShellApp\"");
  // The window of Qt's widgets alone needs the list; a program that wrote
  // none (one from before the list) is measured without it.
  const bool shaped = QFileInfo(widgetList).size() > 0;
  if (!shaped) std::printf("the program listed no widgets of its first frame: Qt's share not measured\n");
  std::vector<double> cold, warm, calendar, minimal, qtShape;
  // Its folder keeps the fonts' unpacked copies as the program's does: one
  // start untimed makes them.
  const QString shapeFolder = root.filePath(QStringLiteral("qtshape"));
  const QStringList shapeArguments{QStringLiteral("--qt-shaped-window"), widgetList};
  if (shaped) (void)timeToFirstView(self, shapeArguments, shapeFolder, QStringLiteral("QtShape"));
  for (int i = 0; i < runs; ++i) {
    const QString folder = root.filePath(QStringLiteral("run%1").arg(i));
    cold.push_back(timeToFirstView(tolvane, {}, folder, kLoginPage));
    warm.push_back(timeToFirstView(tolvane, {}, folder, kLoginPage));
    if (!putBack(sessionKept, sessionFolder)) {
      std::fprintf(stderr, "bench_startup_bench: cannot put the stored-session folder back\n");
      return 1;
    }
    calendar.push_back(timeToFirstView(tolvane, {}, sessionFolder, kCalendarPainted, kSessionRefreshEnded));
    minimal.push_back(timeToFirstView(self, {QStringLiteral("--minimal-widget")},
                                      root.filePath(QStringLiteral("minimal%1").arg(i)), QStringLiteral("Minimal")));
    if (shaped)
      qtShape.push_back(timeToFirstView(self, shapeArguments, shapeFolder, QStringLiteral("QtShape")));
  }
  const Figures c = summarise(cold), w = summarise(warm), s = summarise(calendar), m = summarise(minimal),
                f = summarise(firstStarts), q = summarise(qtShape);
  // A run that never showed its frame (30 s) is left out of the figures;
  // say so, with what the program logged about its session.
  const auto failed = std::count(calendar.begin(), calendar.end(), -1.0);
  if (failed > 0) {
    std::printf("calendar, stored: %d of %d runs did not reach the painted calendar\n", int(failed), runs);
    QFile log(QDir(sessionFolder).filePath(QStringLiteral("stderr.log")));
    if (log.open(QIODevice::ReadOnly)) {
      for (const QByteArray& line : log.readAll().split('\n'))
        if (line.contains("Session refresh failed") || line.contains("No existing session"))
          std::printf("  %s\n", line.constData());
    }
  }
  std::printf("start-up to first frame, %d runs each (median / best, ms)\n", runs);
  std::printf("  minimal Qt widget   %8.1f / %8.1f\n", m.median, m.minimum);
  std::printf("  login page cold     %8.1f / %8.1f   (+%.1f over the minimal program)\n", c.median, c.minimum,
              c.median - m.median);
  std::printf("  login page warm     %8.1f / %8.1f   (+%.1f over the minimal program)\n", w.median, w.minimum,
              w.median - m.median);
  std::printf("  calendar, stored    %8.1f / %8.1f   (+%.1f over the minimal program; first painted calendar "
              "frame, large practice)\n",
              s.median, s.minimum, s.median - m.median);
  if (q.median >= 0)
    std::printf("  Qt's widgets alone  %8.1f / %8.1f   (a window of Qt's widgets of the same shape as the calendar's "
                "first frame, the program's style, style sheet and fonts, no data: %.1fx the minimal program; the "
                "program's own share %.1f ms)\n",
                q.median, q.minimum, m.median > 0 ? q.median / m.median : 0.0, s.median - q.median);
  std::printf("  calendar, first     %8.1f / %8.1f   (the first start after the sign-in on an empty device: the "
              "program's own first load to the calendar with appointments, %zu runs)\n",
              f.median, f.minimum, firstStarts.size());
  // Two goals for the calendar, each judged on its own: a quarter of a
  // second, and within eight times the minimal program of the same run
  // (which shows the machine's load); one met does not hide the other.
  const double ratio = m.median > 0 && s.median >= 0 ? s.median / m.median : 0.0;
  const bool absoluteMet = s.median >= 0 && s.median <= 250;
  const bool ratioMet = s.median >= 0 && m.median > 0 && s.median <= 8 * m.median;
  // The first start after the sign-in: at most four seconds to the calendar
  // with appointments.
  constexpr double kFirstStartGoalMs = 4000;
  const bool firstMet = f.median >= 0 && f.median <= kFirstStartGoalMs;
  auto missedBy = [](double figure, double goal, const char* unit) {
    return figure < 0 ? QStringLiteral("no run reached the frame")
                      : QStringLiteral("%1 %2, %3 %2 over").arg(figure, 0, 'f', 1).arg(QLatin1String(unit)).arg(
                            figure - goal, 0, 'f', 1);
  };
  std::printf("STARTUP SUMMARY calendar_ms=%.1f calendar_best_ms=%.1f first_start_ms=%.1f login_cold_ms=%.1f "
              "login_warm_ms=%.1f minimal_ms=%.1f ratio=%.1f first_best_ms=%.1f qt_shape_ms=%.1f qt_shape_ratio=%.1f "
              "own_share_ms=%.1f;%s;%s;%s\n",
              s.median, s.minimum, f.median, c.median, w.median, m.median, ratio, f.minimum, q.median,
              m.median > 0 && q.median >= 0 ? q.median / m.median : 0.0,
              q.median >= 0 && s.median >= 0 ? s.median - q.median : -1.0,
              qPrintable(tolvane::bench::verdict(QStringLiteral("calendar <= 250 ms"), absoluteMet,
                                                 missedBy(s.median, 250, "ms"))),
              qPrintable(tolvane::bench::verdict(
                  QStringLiteral("calendar within 8x the minimal program"), ratioMet,
                  m.median > 0 && s.median >= 0
                      ? QStringLiteral("%1x the minimal program's %2 ms").arg(ratio, 0, 'f', 1).arg(m.median, 0, 'f', 1)
                      : QStringLiteral("no run of both reached its frame"))),
              qPrintable(tolvane::bench::verdict(
                  QStringLiteral("first start to the calendar with appointments <= 4 s"), firstMet,
                  missedBy(f.median, kFirstStartGoalMs, "ms"))));
  return 0;
}
