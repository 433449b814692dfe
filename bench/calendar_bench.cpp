// The calendar against its budgets, on the application's own path: the
// calendar screen (`CalendarScreen` with its `CalendarViewModel`) over the real
// read models (`AppointmentRepository`, `TherapistRepository`) of a local
// SQLCipher file that the real synchronisation loaded from the local
// backend, which runs on a thread of its own as the application embeds it.
// The frame is the window's own paint pass at 1920 × 1080 on the offscreen
// platform (whose backing store is a `QImage`) with the application's fonts.
//
//  - frames: the week view with 20 therapists (under 16 ms), the day view
//    with 20 therapists, the nine-weeks view (one therapist);
//  - switches, each from the `CalendarViewModel` call the screen makes to the
//    painted frame (under 50 ms): day → week, week → day, hiding one
//    therapist, showing all again, one search letter; the hiding and the
//    letter once more without the kept pictures of day columns (as a
//    selection or a search not shown before); and a date in another month
//    (the focus window moves: every event is built again);
//  - one changed appointment (its status; once moved to the next day), by
//    an own write (the status by `EntityRepository::update` to the backend,
//    the move by the calendar's drop handler `CalendarMoves::moveAppointment`
//    with the tile's item, as a drop on the week starts it) and by a
//    colleague's write on the backend that reaches this device through
//    realtime (the appointment table's realtime handler mirrors the row),
//    until the week view has repainted: the total, the calendar's share
//    (from the new list reaching the calendar's rebuild callback to the
//    painted frame, under 16 ms), and the day models rebuilt and events
//    re-filed (one day; two for a move across days); beside it the full
//    rebuild of every event and every visible day model, timed the same way.
//
//   bench_calendar_bench [rounds] [change rounds]     (default 30 and 20)
//
// The practice (bench/CalendarBenchFixture.h) is generated once into a
// backend data folder next to the executable and copied for each run.
// Animations are off (reduce motion), so a switch ends with its frame and
// not with a 300 ms slide; the 60-second refresh timer is stopped so that
// no round includes it. Log lines go to stderr.

#include "CalendarBenchFixture.h"
#include "FontFiles.h"
#include "Goal.h"

#include "access/ActiveAccess.h"
#include "calendarevents/CalendarNotifiers.h"
#include "calendar/CalendarMoves.h"
#include "calendar/CalendarScreen.h"
#include "calendar/CalendarTherapistSelection.h"
#include "absences/HolidayService.h"
#include "calendar/views/CalendarBody.h"
#include "calendar/views/CalendarTimeGridView.h"
#include "calendar/views/DayColumnPictures.h"
#include "core/Allocator.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/readmodels/AppointmentReadModel.h"
#include "data/readmodels/ConsentFeeds.h"
#include "data/readmodels/PatientReadModels.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "data/repositories/DataServices.h"
#include "data/repositories/DataWindowState.h"
#include "data/repositories/EntityRepository.h"
#include "data/repositories/StreamCombiner.h"
#include "data/sync/SyncManager.h"
#include "db/AppDatabase.h"
#include "db/OpenDatabase.h"
#include "db/QueryStream.h"
#include "db/TableDaos.h"
#include "model/Accounts.h"
#include "shell/PreferenceStore.h"
#include "ui/feedback/Toast.h"
#include "ui/theme/Assets.h"
#include "ui/theme/Fonts.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <QCoro/QCoroTask>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>

namespace {

using namespace tolvane;
using namespace tolvane::bench;
using Clock = std::chrono::steady_clock;

const QSize kScreen(1920, 1080);

double msBetween(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

struct Figures {
  double median = 0;
  double p95 = 0;
};

Figures summarize(QList<double> ms) {
  if (ms.isEmpty()) return {};
  std::sort(ms.begin(), ms.end());
  return {ms[ms.size() / 2], ms[std::min<qsizetype>(ms.size() - 1, qsizetype(ms.size() * 0.95))]};
}

// Profiling the timed rounds alone: with TOLVANE_BENCH_PERF_CTL naming the
// control fifo of `perf record -D -1 --control fifo:<fifo>`, the recording
// runs only during the timed rounds of the figures whose name starts with
// TOLVANE_BENCH_PERF_ONLY (all figures without it).
class PerfControl {
 public:
  PerfControl() {
    const QByteArray path = qgetenv("TOLVANE_BENCH_PERF_CTL");
    if (!path.isEmpty()) fifo_ = std::fopen(path.constData(), "w");
    only_ = qgetenv("TOLVANE_BENCH_PERF_ONLY");
  }
  bool wanted(const char* figure) const { return fifo_ && QByteArray(figure).startsWith(only_); }
  void record(bool on) {
    std::fputs(on ? "enable\n" : "disable\n", fifo_);
    std::fflush(fifo_);
  }

 private:
  FILE* fifo_ = nullptr;
  QByteArray only_;
};

PerfControl& perfControl() {
  static PerfControl control;
  return control;
}

// `rounds` timed runs of `work` after one untimed warm-up, each after an
// untimed `prepare`.
Figures measure(const char* figure, int rounds, const std::function<void()>& prepare,
                const std::function<void()>& work) {
  const bool profiled = perfControl().wanted(figure);
  QList<double> ms;
  for (int i = 0; i <= rounds; ++i) {
    if (prepare) prepare();
    if (profiled && i > 0) perfControl().record(true);
    QElapsedTimer timer;
    timer.start();
    work();
    const double t = double(timer.nsecsElapsed()) / 1e6;
    if (profiled && i > 0) perfControl().record(false);
    if (i > 0) ms.append(t);
  }
  return summarize(ms);
}

void print(const char* name, const Figures& f, const char* target) {
  std::printf("%-66s %9.2f %9.2f   %s\n", name, f.median, f.p95, target);
  std::fflush(stdout);
}

// Runs the event loop until `done` holds; false after `timeoutMs`. It
// sleeps until the next event (a 20 ms beat wakes it for the deadline), so
// that waiting leaves the cores to the backend's and the network's threads.
bool runUntil(const std::function<bool()>& done, int timeoutMs) {
  QElapsedTimer timer;
  timer.start();
  QTimer beat;
  beat.start(20);
  while (!done()) {
    if (timer.elapsed() > timeoutMs) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return true;
}

void runEventsFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// A task started now; `done` once it ended, its error kept.
struct Running {
  bool done = false;
  Clock::time_point endedAt;
  std::exception_ptr error;
};

template <class T>
std::shared_ptr<Running> start(QCoro::Task<T> task) {
  auto state = std::make_shared<Running>();
  [](QCoro::Task<T> t, std::shared_ptr<Running> s) -> QCoro::Task<void> {
    try {
      co_await std::move(t);
    } catch (...) {
      s->error = std::current_exception();
    }
    s->endedAt = Clock::now();
    s->done = true;
  }(std::move(task), state);
  return state;
}

template <class T>
void await(QCoro::Task<T> task, int timeoutMs = 600000) {
  const auto state = start(std::move(task));
  if (!runUntil([&] { return state->done; }, timeoutMs)) throw std::runtime_error("a task did not end in time");
  if (state->error) std::rethrow_exception(state->error);
}

// The frame is the window's own paint pass, as in the application: the
// offscreen platform's backing store is a QImage, and every update the
// screen asks for is painted into it when the event loop delivers the
// window's update request. The application object times those deliveries.
class BenchApplication : public QApplication {
 public:
  using QApplication::QApplication;
  double paintMs = 0;  // in update requests, since the start
  int paints = 0;
  bool notify(QObject* receiver, QEvent* event) override {
    if (event->type() != QEvent::UpdateRequest) return QApplication::notify(receiver, event);
    const Clock::time_point started = Clock::now();
    const bool handled = QApplication::notify(receiver, event);
    paintMs += msBetween(started, Clock::now());
    ++paints;
    return handled;
  }
};

class SilentToasts : public ui::ToastService {
 public:
  void showInfo(QPointer<QWidget>, const QString&, std::optional<QColor>) override {}
  void showWarning(QPointer<QWidget>, const QString&) override {}
  void showError(QPointer<QWidget>, const QString&, std::exception_ptr) override {}
  void showPermissionDenied(QPointer<QWidget>, const QString&) override {}
  void showInfoWithAction(QPointer<QWidget>, const QString&, const QString&, std::function<void()>,
                          std::optional<QString>, std::function<void()>) override {}
};

// Stands between the appointment repository and the calendar's event
// rebuild (the callback the calendar registers there): notes when each new
// list reaches the calendar and whether it is the one a round waits for.
struct RebuildProbe {
  CalendarNotifiers* notifiers = nullptr;
  // The round's change, checked on the rebuilt store (its day's events).
  std::function<bool()> arrivedChange;
  bool arrived = false;
  Clock::time_point reachedAt;
  double checkMs = 0;  // the probe's own check, taken off the share
  double rebuildMs = 0;  // the event rebuild of the awaited list
  // The painting clock (BenchApplication::paintMs) and its reading when the
  // awaited list arrived.
  std::function<double()> paintClock;
  double paintAtArrival = 0;
  int paintsAtArrival = 0;
  std::function<int()> paintCount;
  qsizetype refiled = 0;
  bool incremental = false;
  int lists = 0;

  void reset(std::function<bool()> check) {
    arrivedChange = std::move(check);
    arrived = false;
    checkMs = 0;
    refiled = 0;
    lists = 0;
  }
  void rebuild(const AppointmentItems& items, const FocusWindow& window) {
    const Clock::time_point reached = Clock::now();
    ++lists;
    notifiers->eventRebuild.rebuild(items, window);
    const Clock::time_point checked = Clock::now();
    if (arrived || !arrivedChange) return;
    if (!arrivedChange()) return;
    arrived = true;
    reachedAt = reached;
    if (paintClock) paintAtArrival = paintClock();
    if (paintCount) paintsAtArrival = paintCount();
    rebuildMs = msBetween(reached, checked);
    checkMs = msBetween(checked, Clock::now());
    incremental = notifiers->eventRebuild.lastWasIncremental();
    const ItemChanges& changes = items.changes();
    refiled = incremental ? changes.changed.size() + changes.added.size() + changes.removed.size()
                          : notifiers->calendarEventStore.size();
  }
};


// This device: the backend (a copy of the generated folder) on its own
// thread, the signed-in client, a fresh encrypted local file loaded through
// the synchronisation, the realtime channels, the read models and the
// calendar screen over them. A colleague's client writes beside it.
struct Device {
  QTemporaryDir dir;
  std::unique_ptr<backend::LocalBackendThread> server;
  std::unique_ptr<BackendClient> client;
  std::unique_ptr<BackendClient> colleague;
  std::shared_ptr<db::AppDatabase> database;
  ServiceLocator locator;
  std::unique_ptr<SyncManager> sync;
  std::shared_ptr<StreamCombiner> combiner;
  std::shared_ptr<AppointmentRepository> appointments;
  std::shared_ptr<TherapistRepository> therapists;
  std::shared_ptr<PrescriptionRepository> prescriptions;
  std::shared_ptr<CalendarNotifiers> notifiers = std::make_shared<CalendarNotifiers>();
  std::unique_ptr<shell::PreferenceStore> preferences;
  StreamController<access::ActiveAccess> accessRows{Replay::Latest};
  RebuildProbe probe;
  std::unique_ptr<CalendarScreen> screen;
  double loadSeconds = 0;

  explicit Device(const CalendarPractice& practice) {
    if (!dir.isValid()) throw std::runtime_error("no temporary folder");
    const QString backendDir = dir.filePath(QStringLiteral("backend"));
    copyFolder(practice.dataDir, backendDir);
    backend::LocalBackendOptions options;
    options.dataDir = backendDir;
    options.fastPasswordHashing = true;
    server = std::make_unique<backend::LocalBackendThread>(options);
    server->start();
    server->invoke([&](backend::LocalBackend& b) { b.createUser(practice.officeId, kColleagueEmail, kColleaguePassword); });
    const BackendSettings settings{QUrl(server->baseUrl()), server->anonKey(), std::chrono::milliseconds(90000)};
    client = std::make_unique<BackendClient>(settings);
    await(client->auth().signInWithPassword(kAdminEmail, kAdminPassword));
    colleague = std::make_unique<BackendClient>(settings);
    await(colleague->auth().signInWithPassword(kColleagueEmail, kColleaguePassword));

    database = openFreshDatabase(dir.filePath(QStringLiteral("local.db")));
    locator.registerSingleton<BackendClient>(std::shared_ptr<BackendClient>(client.get(), [](BackendClient*) {}));
    locator.registerSingleton<db::AppDatabase>(database);
    db::registerTableAccessObjects(locator, *database);
    registerDataLayerServices(locator);
    locator.get<EntityRepository>()->setDataWindowStart([] { return dataWindowStart(); });
    locator.registerSingleton<ui::ToastService>(std::make_shared<SilentToasts>());
    sync = std::make_unique<SyncManager>(locator);

    QElapsedTimer timer;
    timer.start();
    await(sync->initialLoad(false));
    loadSeconds = timer.elapsed() / 1000.0;
    await(locator.get<OfficeService>()->loadOffice());
    sync->startRealtime(true);
    const bool joined = runUntil(
        [&] {
          QStringList topics;
          server->invoke([&](backend::LocalBackend& b) { topics = b.realtimeJoinedTopics(); });
          return topics.contains(QStringLiteral("realtime:public:appointment"));
        },
        60000);
    if (!joined) throw std::runtime_error("the appointment table's realtime channel did not join");

    // The read models as the application registers them.
    combiner = std::make_shared<StreamCombiner>();
    locator.registerSingleton<StreamCombiner>(combiner);
    therapists = std::make_shared<TherapistRepository>(*locator.get<EntityRepository>(), *locator.get<JoinTableRepository>(),
                                                       *locator.get<ChildTableRepository>(), *combiner,
                                                       *locator.get<db::TherapistDao>());
    locator.registerSingleton<TherapistRepository>(therapists);
    // The sources as the program gives them: the held e-mails and the
    // consents are part of every list a change brings.
    AppointmentRepository::Sources sources;
    sources.dataWindowStart = [] { return dataWindowStart(); };
    sources.heldEmailAppointmentIds = [entities = locator.get<EntityRepository>().get()] {
      return AppointmentRepository::watchHeldAppointmentIds(*entities);
    };
    connectConsentFeeds(sources, std::make_shared<ConsentFeedHub>([db = database.get()] {
      return ConsentFeedSources::of(*db);
    }));
    appointments = std::make_shared<AppointmentRepository>(
        *locator.get<EntityRepository>(), *locator.get<JoinTableRepository>(), *combiner,
        *locator.get<db::AppointmentDao>(), *locator.get<db::PrescriptionDao>(), sources);
    locator.registerSingleton<AppointmentRepository>(appointments);
    // A drop checks the moved appointment's prescription for its toast.
    prescriptions = std::make_shared<PrescriptionRepository>(
        *locator.get<EntityRepository>(), *locator.get<JoinTableRepository>(), *combiner,
        *locator.get<db::PrescriptionDao>(), *locator.get<db::AppointmentDao>());
    locator.registerSingleton<PrescriptionRepository>(prescriptions);
    locator.registerSingleton<CalendarNotifiers>(notifiers);
    probe.notifiers = notifiers.get();
    appointments->setCalendarRebuild(
        [this](const AppointmentItems& items, const FocusWindow& window) { probe.rebuild(items, window); });
  }

  ~Device() {
    screen.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    if (sync) sync->stopRealtime();
    prescriptions.reset();
    appointments.reset();
    therapists.reset();
    sync.reset();
    locator.reset();
    colleague.reset();
    client.reset();
    server.reset();
  }

  // The screen with the page on the registered sources, its clock fixed.
  void openScreen(const DateTime& clock) {
    preferences = std::make_unique<shell::PreferenceStore>(dir.filePath(QStringLiteral("prefs.ini")));
    registerCalendarBodyViews();
    CalendarViewModel::Sources sources = CalendarViewModel::sourcesFrom(locator);
    sources.access = accessRows.stream();
    sources.now = [clock] { return clock; };
    sources.notifiers = notifiers;
    sources.holidays = std::make_shared<HolidayService>();
    sources.therapistSelection = std::make_shared<CalendarTherapistSelection>(*preferences);
    screen = std::make_unique<CalendarScreen>(locator, nullptr, std::move(sources));
    screen->resize(kScreen);
    screen->show();
    UserProfile profile;
    profile.id = 1;
    profile.role = QStringLiteral("admin");
    access::ActiveAccess a;
    a.profile = profile;
    accessRows.add(a);
  }
  CalendarViewModel& page() const { return screen->model(); }

  // The day canvas of the time grid's current page, none in the nine-weeks view.
  CalendarDayCanvas* canvas() const {
    auto* body = qobject_cast<CalendarBodyView*>(screen->body());
    if (!body || !body->timeGrid() || !body->timeGrid()->currentBody()) return nullptr;
    return body->timeGrid()->currentBody()->canvas();
  }
  int dayModelBuilds() const {
    CalendarDayCanvas* c = canvas();
    return c ? c->dayModelBuilds() : 0;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (!qEnvironmentVariableIsSet("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  if (qEnvironmentVariableIntValue("TOLVANE_BENCH_DEFAULT_ALLOCATOR") != 1) tuneAllocatorForLargeLists();
  BenchApplication app(argc, argv);
  // Refused without the application's faces, as the start-up benchmark
  // refuses: the frames would measure fallback fonts.
  if (!bench::fontsPresent("bench_calendar_bench", QDir(ui::assetsDir()).filePath(QStringLiteral("fonts")))) return 2;
  if (ui::loadApplicationFonts().isEmpty()) {
    std::fprintf(stderr, "bench_calendar_bench: the font database took none of the application's fonts.\n");
    return 2;
  }
  ui::applyTheme(app);
  ui::setReduceMotionOverride(true);
  FieldCipher::install(kPracticeKey);
  const int rounds = argc > 1 ? std::max(3, atoi(argv[1])) : 30;
  const int changeRounds = argc > 2 ? std::max(3, atoi(argv[2])) : 20;

  const CalendarPractice practice =
      cachedCalendarPractice(QCoreApplication::applicationDirPath() + QStringLiteral("/calendar_bench_data"));
  const QDate wednesday = practice.monday.addDays(2);
  const DateTime clock = DateTime::local(wednesday.year(), wednesday.month(), wednesday.day(), 10, 0);

  auto device = std::make_unique<Device>(practice);
  Device& d = *device;
  d.probe.paintClock = [&app] { return app.paintMs; };
  d.probe.paintCount = [&app] { return app.paints; };
  d.openScreen(clock);
  CalendarViewModel& page = d.page();
  page.refreshTimer().stop();
  const bool ready = runUntil(
      [&] {
        return page.state().selectedTherapists.size() == kCalendarTherapists && page.state().slotLength == 30 &&
               d.notifiers->calendarEventStore.size() > 0 && d.canvas() != nullptr;
      },
      300000);
  if (!ready) {
    std::printf("the calendar did not show the practice (therapists %lld, events %lld)\n",
                qlonglong(page.state().selectedTherapists.size()), qlonglong(d.notifiers->calendarEventStore.size()));
    return 1;
  }

  // Everything the call left queued (the screen's render, layouts, the
  // replaced pages' deletion) and the window's paint pass: the painted
  // frame. Answers the milliseconds of painting in it.
  int framesMissing = 0;
  auto settle = [&app] {
    const double before = app.paintMs;
    for (int i = 0; i < 3; ++i) {
      QCoreApplication::processEvents(QEventLoop::AllEvents);
      QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    return app.paintMs - before;
  };
  // One whole frame of the window as it stands.
  auto paint = [&] {
    const int before = app.paints;
    d.screen->update();
    settle();
    if (app.paints == before) ++framesMissing;
  };
  auto settleAndPaint = [&] { settle(); };
  settleAndPaint();

  qint64 localAppointments = 0;
  {
    const auto rows = d.database->database().query(QStringLiteral("SELECT COUNT(*) AS n FROM appointment"));
    if (!rows.isEmpty())
      if (const qint64* n = std::get_if<qint64>(&rows.first().value(QStringLiteral("n")))) localAppointments = *n;
  }
  std::printf("calendar bench: %d therapists, %d appointments on the backend, %lld in the local file after the first "
              "load (%.1f s through the synchronisation), %lld in the calendar's list, %lld events in the focus "
              "window; the week of %s, clock %s\n",
              kCalendarTherapists, practice.size.appointments, qlonglong(localAppointments), d.loadSeconds,
              qlonglong(d.appointments->calendarAppointments().size()),
              qlonglong(d.notifiers->calendarEventStore.size()), qPrintable(practice.monday.toString(Qt::ISODate)),
              qPrintable(clock.toIso8601String()));
  std::printf("%-66s %9s %9s   %s\n", "calendar (ms)", "median", "p95", "[target]");

  // ---- frames
  page.setViewMode(CalendarViewMode::week);
  settleAndPaint();
  const int visibleDays = d.canvas() ? int(d.canvas()->days().size()) : 0;
  const Figures weekFrame = measure("frame-week", rounds, {}, paint);
  print("frame: week view, 20 therapists, 1920x1080", weekFrame, "[< 16]");
  const Figures weekCold = measure(
      "frame-week-cold", rounds, [&] { if (CalendarDayCanvas* c = d.canvas()) c->invalidateAll(); }, paint);
  print("frame: week view, every visible day model rebuilt", weekCold, "");
  page.setViewMode(CalendarViewMode::day);
  settleAndPaint();
  print("frame: day view, 20 therapists", measure("frame-day", rounds, {}, paint), "");
  page.setViewMode(CalendarViewMode::weeks);
  settleAndPaint();
  print("frame: nine-weeks view, one therapist", measure("frame-nine", rounds, {}, paint), "");

  // ---- switches, from the page's call to the painted frame
  // Each timed switch also notes its parts: the page's call itself, what
  // the event loop then runs (the screen's render, the body's new inputs or
  // new body, layouts, replaced pages' deletion), and the frame.
  struct Parts {
    QList<double> call, loop, frame;
  } parts;
  bool recording = false;
  auto step = [&](const std::function<void()>& call) {
    const int paintsBefore = app.paints;
    const Clock::time_point t0 = Clock::now();
    call();
    const Clock::time_point t1 = Clock::now();
    const double painting = settle();
    const Clock::time_point t2 = Clock::now();
    if (!recording) return;
    if (app.paints == paintsBefore) ++framesMissing;
    parts.call.append(msBetween(t0, t1));
    parts.loop.append(msBetween(t1, t2) - painting);
    parts.frame.append(painting);
  };
  auto measureSwitch = [&](const char* figure, const std::function<void()>& before,
                           const std::function<void()>& call) {
    parts = {};
    const Figures f = measure(
        figure, rounds,
        [&] {
          recording = false;
          step(before);
        },
        [&] {
          recording = true;
          step(call);
          recording = false;
        });
    return f;
  };
  auto printSwitch = [&](const char* name, const Figures& f, const char* target) {
    print(name, f, target);
    std::printf("%-66s   of it (medians): call %.2f, event loop %.2f, paint %.2f\n", "",
                summarize(parts.call.mid(1)).median, summarize(parts.loop.mid(1)).median,
                summarize(parts.frame.mid(1)).median);
  };
  auto mode = [&](CalendarViewMode m) { return [&page, m] { page.setViewMode(m); }; };
  const Figures toWeek = measureSwitch("switch-to-week", mode(CalendarViewMode::day), mode(CalendarViewMode::week));
  printSwitch("switch: day -> week", toWeek, "[< 50]");
  const Figures toDay = measureSwitch("switch-to-day", mode(CalendarViewMode::week), mode(CalendarViewMode::day));
  printSwitch("switch: week -> day", toDay, "[< 50]");
  step(mode(CalendarViewMode::week));
  if (page.state().selectedTherapists.size() != kCalendarTherapists) {
    std::printf("the week view shows %lld therapists, not %d\n", qlonglong(page.state().selectedTherapists.size()),
                kCalendarTherapists);
    return 1;
  }
  const Therapist hidden = page.state().selectedTherapists.last();
  auto hide = [&] { page.hideTherapist(hidden); };
  auto show = [&] { page.showTherapist(hidden); };
  const Figures hideOne = measureSwitch("switch-hide", show, hide);
  printSwitch("switch: hide one therapist", hideOne, "[< 50]");
  const Figures showAll = measureSwitch("switch-show", hide, show);
  printSwitch("switch: show all again", showAll, "[< 50]");
  step(show);
  const Figures letter = measureSwitch(
      "switch-letter", [&] { page.setFilterText({}); }, [&] { page.setFilterText(QStringLiteral("n")); });
  printSwitch("switch: one search letter", letter, "[< 50]");
  step([&] { page.setFilterText({}); });
  // The same two without the kept pictures of day columns (a selection or
  // a search not shown before): every visible column is painted.
  auto forgetting = [](const std::function<void()>& before) {
    return [before] {
      before();
      DayColumnPictures::instance().clear();
    };
  };
  const Figures hideCold = measureSwitch("switch-hide-cold", forgetting(show), hide);
  printSwitch("switch: hide one therapist, no kept column pictures", hideCold, "");
  step(show);
  const Figures letterCold = measureSwitch(
      "switch-letter-cold", forgetting([&] { page.setFilterText({}); }), [&] { page.setFilterText(QStringLiteral("n")); });
  printSwitch("switch: one search letter, no kept column pictures", letterCold, "");
  step([&] { page.setFilterText({}); });
  const DateTime otherMonth = clock.addDays(-70);
  const Figures month =
      measureSwitch("switch-month", [&] { page.goToDate(clock); }, [&] { page.goToDate(otherMonth); });
  printSwitch("switch: to a date in another month (full event rebuild)", month, "");
  step([&] { page.goToDate(clock); });

  // ---- one changed appointment
  // An appointment on the Wednesday that can move to Thursday: no other
  // appointment of its therapist or patient overlaps it on either day (the
  // backend refuses overlapping appointments).
  const QSet<qint64> shownIds = [&] {
    QSet<qint64> ids;
    for (const Therapist& t : page.state().selectedTherapists)
      if (t.id) ids.insert(*t.id);
    return ids;
  }();
  const AppointmentItems& list = d.appointments->calendarAppointments();
  auto overlapsAnother = [&](const Appointment& a, int days) {
    const DateTime start = a.start.addDays(days);
    const DateTime end = a.end.addDays(days);
    for (const AppointmentPayload& item : list) {
      const Appointment& o = item->appointment;
      if (o.id == a.id || o.deleted) continue;
      if (o.therapistId != a.therapistId && (o.blocker || o.patientId != a.patientId)) continue;
      if (o.start.isBefore(end) && start.isBefore(o.end)) return true;
    }
    return false;
  };
  std::optional<qint64> victimId;
  for (const AppointmentPayload& item : list) {
    const Appointment& a = item->appointment;
    if (!a.id || a.deleted || a.blocker || a.homeVisit || !shownIds.contains(a.therapistId)) continue;
    if (calendarDayOf(a.start.value()) != wednesday || a.start.hour() < 9) continue;
    if (a.status != QLatin1String("planned") && a.status != QLatin1String("completed")) continue;
    if (overlapsAnother(a, 0) || overlapsAnother(a, 1)) continue;
    victimId = a.id;
    break;
  }
  if (!victimId) {
    std::printf("no appointment on %s that can move to the next day\n", qPrintable(wednesday.toString(Qt::ISODate)));
    return 1;
  }
  auto localRow = [&] { return d.locator.get<db::AppointmentDao>()->findByIdsIncludingDeleted({*victimId}).value(0); };
  const Appointment original = localRow();
  std::printf("the changed appointment: #%lld, %s\n", qlonglong(*victimId),
              original.prescriptionId ? "on a prescription (a drop checks its rules)" : "without a prescription");
  EntityRepository& entities = *d.locator.get<EntityRepository>();

  enum class Path { own, realtime };
  enum class Kind { status, move };
  struct Change {
    Figures total, share;
    // The share's parts: the event rebuild (re-filing, the days' notifiers),
    // the rest (the list's other listeners, the event loop), the paint pass.
    Figures rebuild, events, frame;
    // Of the total: the write's answer (the own write's includes the local
    // mirror of the row), as far as it came before the frame.
    Figures answer;
    // The total less the answer: from the answered write (for a colleague's
    // about when the backend sends its realtime event) to the frame.
    Figures afterAnswer;
    int daysRebuilt = 0;  // the most of any round
    qsizetype refiled = 0;
    bool incremental = true;
    int extraLists = 0;  // lists after the awaited one, in all rounds
  };
  auto measureChange = [&](const char* figure, Path path, Kind kind) {
    Change out;
    QList<double> totals, shares, rebuilds, events, frames, answers, afterAnswers;
    const bool profiled = perfControl().wanted(figure);
    for (int i = 0; i <= changeRounds; ++i) {
      Appointment next = localRow();
      if (kind == Kind::status) {
        next.status = next.status == QLatin1String("planned") ? QStringLiteral("completed") : QStringLiteral("planned");
      } else {
        const int days = calendarDayOf(next.start.value()) == wednesday ? 1 : -1;
        next.start = next.start.addDays(days);
        next.end = next.end.addDays(days);
      }
      const QDate day = calendarDayOf(next.start.value());
      const QString status = next.status;
      const DateTime startAt = next.start;
      d.probe.reset([&d, day, status, startAt, id = *victimId] {
        for (const AppointmentEvent& e : d.notifiers->calendarEventStore.eventsOnDay(day, false))
          if (e.payload && *e.payload && (**e.payload).appointment->id == id)
            return (**e.payload).appointment->status == status && (**e.payload).appointment->start == startAt;
        return false;
      });
      const int buildsBefore = d.dayModelBuilds();
      // An own move starts where a drop on the week starts: the calendar's
      // move with the tile's item and the column's therapist.
      std::optional<AppointmentWithDetails> dropped;
      Therapist column;
      if (path == Path::own && kind == Kind::move) {
        for (const AppointmentPayload& item : d.appointments->calendarAppointments())
          if (item->appointment->id == *victimId) dropped = *item;
        for (const Therapist& t : page.state().selectedTherapists)
          if (t.id == next.therapistId) column = t;
        if (!dropped || !column.id) {
          std::printf("%s: the appointment or its therapist is not on the week\n", figure);
          return std::optional<Change>();
        }
      }
      if (profiled && i > 0) perfControl().record(true);
      const Clock::time_point started = Clock::now();
      std::shared_ptr<Running> write;
      if (path == Path::own && kind == Kind::move) {
        write = start([](CalendarMoves& moves, AppointmentWithDetails item, DateTime at,
                         Therapist therapist) -> QCoro::Task<void> {
          if (!co_await moves.moveAppointment(std::move(item), at, std::move(therapist)))
            throw std::runtime_error("the move was refused");
        }(page.moves(), *dropped, next.start, column));
      } else if (path == Path::own) {
        write = start(entities.update(next));
      } else {
        const Json form = next.toJson();
        Json fields = kind == Kind::status ? Json{{"status", form.at("status")}}
                                           : Json{{"start", form.at("start")}, {"end", form.at("end")}};
        write = start(d.colleague->from(QStringLiteral("appointment"))
                          .update(FieldCipher::instance().encryptRow(QStringLiteral("appointment"), fields))
                          .eq(QStringLiteral("id"), *victimId)
                          .select()
                          .execute());
      }
      if (!runUntil([&] { return d.probe.arrived || (write->done && write->error); }, 20000) || !d.probe.arrived) {
        if (profiled && i > 0) perfControl().record(false);
        std::printf("%s: the change did not reach the calendar%s\n", figure, write->error ? " (the write failed)" : "");
        return std::optional<Change>();
      }
      settle();
      const Clock::time_point painted = Clock::now();
      if (profiled && i > 0) perfControl().record(false);
      // Painting since the list arrived (a paint pass may come before the
      // loop here returns).
      const double painting = app.paintMs - d.probe.paintAtArrival;
      if (i > 0 && app.paints == d.probe.paintsAtArrival) ++framesMissing;
      const int rebuilt = d.dayModelBuilds() - buildsBefore;
      const int listsAtFrame = d.probe.lists;
      // Untimed: the write's end and whatever follows it (the own write's
      // realtime echo, which the handler recognises).
      runUntil([&] { return write->done; }, 20000);
      runEventsFor(600);
      if (write->error) {
        std::printf("%s: the write failed\n", figure);
        return std::optional<Change>();
      }
      if (i == 0) continue;
      answers.append(msBetween(started, std::min(write->endedAt, painted)));
      totals.append(msBetween(started, painted));
      afterAnswers.append(totals.last() - answers.last());
      shares.append(msBetween(d.probe.reachedAt, painted) - d.probe.checkMs);
      rebuilds.append(d.probe.rebuildMs);
      // The rest of the share: the other listeners of the list and the
      // event loop until the paint pass.
      events.append(shares.last() - d.probe.rebuildMs - painting);
      frames.append(painting);
      out.daysRebuilt = std::max(out.daysRebuilt, rebuilt);
      out.refiled = std::max(out.refiled, d.probe.refiled);
      out.incremental = out.incremental && d.probe.incremental;
      out.extraLists += d.probe.lists - listsAtFrame;
    }
    out.total = summarize(totals);
    out.share = summarize(shares);
    out.rebuild = summarize(rebuilds);
    out.events = summarize(events);
    out.frame = summarize(frames);
    out.answer = summarize(answers);
    out.afterAnswer = summarize(afterAnswers);
    return std::optional<Change>(out);
  };
  auto printChange = [&](const char* name, const std::optional<Change>& c) {
    if (!c) return;
    std::printf("%-66s %9.2f %9.2f   %s\n", (QByteArray(name) + ", total").constData(), c->total.median, c->total.p95,
                "");
    std::printf("%-66s   of it (median): the write answered after %.2f, the frame %.2f after the answer\n", "",
                c->answer.median, c->afterAnswer.median);
    std::printf("%-66s %9.2f %9.2f   %s\n", (QByteArray(name) + ", calendar share").constData(), c->share.median,
                c->share.p95, "[< 16]");
    std::printf("%-66s   of it (medians): event rebuild %.2f, other listeners and event loop %.2f, paint %.2f\n", "",
                c->rebuild.median, c->events.median, c->frame.median);
    std::printf("%-66s   day models rebuilt %d, events re-filed %lld%s%s   %s\n", "", c->daysRebuilt,
                qlonglong(c->refiled), c->incremental ? "" : " (full rebuild)",
                c->extraLists ? qPrintable(QStringLiteral(", %1 later lists").arg(c->extraLists)) : "",
                std::string(name).find("moved") != std::string::npos ? "[2]" : "[1]");
    std::fflush(stdout);
  };
  const auto ownStatus = measureChange("change-own-status", Path::own, Kind::status);
  printChange("change: status, own write", ownStatus);
  // Planned (untimed): a drop moves only planned or requested appointments.
  if (localRow().status != QLatin1String("planned")) {
    Appointment planned = localRow();
    planned.status = QStringLiteral("planned");
    await(entities.update(planned));
    runEventsFor(600);
  }
  const auto ownMove = measureChange("change-own-move", Path::own, Kind::move);
  printChange("change: moved to the next day, own write", ownMove);
  const auto remoteStatus = measureChange("change-realtime-status", Path::realtime, Kind::status);
  printChange("change: status, colleague's write through realtime", remoteStatus);
  const auto remoteMove = measureChange("change-realtime-move", Path::realtime, Kind::move);
  printChange("change: moved to the next day, colleague's write through realtime", remoteMove);

  // ---- baseline: the same callback with a list that names no changes,
  // so every event is filed again and every visible day model rebuilt.
  AppointmentItems whole;
  int fullRebuilt = 0;
  QList<double> fullRebuilds, fullEvents, fullFrames;
  const Figures full = measure(
      "full-rebuild", rounds,
      [&] {
        AppointmentItems::Builder builder;
        builder.appendAll(d.appointments->calendarAppointments());
        whole = builder.take(ItemChanges{});
        d.probe.reset({});
      },
      [&] {
        const int before = d.dayModelBuilds();
        const Clock::time_point reached = Clock::now();
        d.probe.rebuild(whole, d.appointments->focusWindow());
        const Clock::time_point settling = Clock::now();
        const double painting = settle();
        fullRebuilds.append(msBetween(reached, settling));
        fullEvents.append(msBetween(settling, Clock::now()) - painting);
        fullFrames.append(painting);
        fullRebuilt = d.dayModelBuilds() - before;
      });
  print("baseline: every event re-filed and every visible day rebuilt", full, "");
  std::printf("%-66s   of it (medians): event rebuild %.2f, event loop %.2f, paint %.2f\n", "",
              summarize(fullRebuilds.mid(1)).median, summarize(fullEvents.mid(1)).median,
              summarize(fullFrames.mid(1)).median);
  std::printf("%-66s   day models rebuilt %d of %d visible days, %lld events\n", "", fullRebuilt, visibleDays,
              qlonglong(d.notifiers->calendarEventStore.size()));

  // The appointment as it was (an own write, untimed).
  await(entities.update(original));
  runEventsFor(600);

  if (framesMissing)
    std::printf("%d timed rounds ended without a paint pass of the window (their figures hold no frame)\n",
                framesMissing);
  const std::optional<Change> changes[] = {ownStatus, ownMove, remoteStatus, remoteMove};
  double share = 0, total = 0;
  bool allChanges = true;
  for (const auto& c : changes) {
    if (!c) {
      allChanges = false;
      continue;
    }
    share = std::max(share, c->share.median);
    total = std::max(total, c->total.median);
  }
  auto orNa = [&](double v) { return allChanges ? QString::number(v, 'f', 2) : QStringLiteral("n/a"); };
  auto totalOf = [](const std::optional<Change>& c) {
    return c ? QString::number(c->total.median, 'f', 2) : QStringLiteral("n/a");
  };
  auto shareOf = [](const std::optional<Change>& c) {
    return c ? QString::number(c->share.median, 'f', 2) : QStringLiteral("n/a");
  };
  // The own writes' lists after the awaited one, in all their rounds: the
  // realtime echo of an own write hands the calendar none.
  const QString echoLists = ownStatus && ownMove ? QString::number(ownStatus->extraLists + ownMove->extraLists)
                                                 : QStringLiteral("n/a");
  auto afterAnswerOf = [](const std::optional<Change>& c) {
    return c ? QString::number(c->afterAnswer.median, 'f', 2) : QStringLiteral("n/a");
  };
  const double switchMs = std::max({toWeek.median, toDay.median, hideOne.median, showAll.median, letter.median});
  const bool framesMet = weekFrame.median < 16.0 && switchMs < 50.0 && month.median < 60.0;
  const bool changesMet = allChanges && share < 16.0 && ownMove->afterAnswer.median <= 50.0 &&
                          ownStatus->afterAnswer.median <= 50.0 && remoteMove->afterAnswer.median <= 100.0 &&
                          remoteStatus->afterAnswer.median <= 100.0;
  const QString goals =
      verdict(QStringLiteral("week frame < 16 ms, switches < 50 ms, month < 60 ms"), framesMet) + QLatin1Char(';') +
      verdict(QStringLiteral("change share < 16 ms, own change <= 50 ms and a colleague's <= 100 ms after the answer"),
              changesMet) +
      QLatin1Char(';') +
      verdict(QStringLiteral("a move within half a frame: <= 8 ms whole, from the drop (own) or the write (a "
                             "colleague's) to the painted calendar"),
              ownMove && remoteMove && ownMove->total.median <= 8.0 && remoteMove->total.median <= 8.0,
              QStringLiteral("own %1 ms, a colleague's %2 ms")
                  .arg(totalOf(ownMove), totalOf(remoteMove)));
  std::printf("CALENDAR SUMMARY paint_week_ms=%.2f switch_ms=%.2f change_share_ms=%s change_total_ms=%s "
              "days_rebuilt=%d full_rebuild_ms=%.2f to_week_ms=%.2f to_day_ms=%.2f hide_ms=%.2f show_ms=%.2f "
              "letter_ms=%.2f month_ms=%.2f own_move_total_ms=%s own_move_share_ms=%s colleague_move_total_ms=%s "
              "colleague_move_share_ms=%s echo_lists=%s hide_cold_ms=%.2f letter_cold_ms=%.2f "
              "own_move_after_answer_ms=%s colleague_move_after_answer_ms=%s;%s\n",
              weekFrame.median, switchMs,
              qPrintable(orNa(share)), qPrintable(orNa(total)), ownStatus ? ownStatus->daysRebuilt : -1, full.median,
              toWeek.median, toDay.median, hideOne.median, showAll.median, letter.median, month.median,
              qPrintable(totalOf(ownMove)), qPrintable(shareOf(ownMove)), qPrintable(totalOf(remoteMove)),
              qPrintable(shareOf(remoteMove)), qPrintable(echoLists), hideCold.median, letterCold.median,
              qPrintable(afterAnswerOf(ownMove)), qPrintable(afterAnswerOf(remoteMove)), qPrintable(goals));
  std::fflush(stdout);
  device.reset();
  return allChanges ? 0 : 1;
}
