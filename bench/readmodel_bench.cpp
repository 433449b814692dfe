// How long the shared read models take to deliver after one row changes,
// over a large practice in a real SQLCipher file: 20,000 patients, 40,000
// prescriptions and 200,000 appointments over four years (the default data
// window of two years holds about half of them).
//
// The *AfterOne*Change benchmarks time one write up to the screen's new
// list, with the normal settings: the table watch's quiet window (50 ms,
// windowed appointments only), the query, the combiner's quiet window (150
// ms) and the build. Each round's write comes after a quiet time longer than
// both windows, as a user's single change does, so neither window holds it
// back; the combine_debounce_ms:0 variants run the same path with the
// combiner's window set to 0, so the difference is what the window still
// costs a single change. `work_ms` is the end-to-end time (nothing
// subtracted); `work_cpu_ms` the CPU time the event loop's thread spent per
// round, which a loaded machine does not inflate. The Build* benchmarks time the mapping alone over the full
// lists; CalendarListHeldTwice measures the resident memory of the
// calendar's list once and with the list after one change held beside it.
#include "BenchMain.h"
#include "LargePractice.h"
#include "core/ServiceLocator.h"
#include "data/readmodels/AppointmentDetailsBuilder.h"
#include "data/readmodels/AppointmentReadModel.h"
#include "data/repositories/DataServices.h"
#include "data/sync/DataWindow.h"
#include "data/readmodels/PatientReadModels.h"
#include "db/OpenDatabase.h"
#include "db/TableDaos.h"
#include "db/TableWatch.h"
#include "model/FieldCipher.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <malloc.h>
#include <fstream>
#include <memory>
#include <optional>
#include <unistd.h>

using namespace tolvane;
using namespace tolvane::db;

namespace {

const QString& kKey = bench::kBenchKey;

struct Practice {
  QTemporaryDir dir;
  std::unique_ptr<AppDatabase> db;
  // Never called: the read models only read the local tables.
  BackendClient client{BackendSettings{QUrl(QStringLiteral("http://127.0.0.1:9")), QStringLiteral("bench"),
                                       std::chrono::milliseconds(1000)}};
  ServiceLocator locator;
  StreamCombiner combiner;
  std::unique_ptr<AppointmentRepository> appointments;
  std::unique_ptr<PatientRepository> patients;

  Practice() {
    FieldCipher::install(kKey);
    db = bench::openLargePractice(dir.filePath(QStringLiteral("bench.db")),
                                  DateTime::today().addDays(-3 * 365).addSeconds(8 * 3600));
    locator.registerSingleton<BackendClient>(std::shared_ptr<BackendClient>(&client, [](BackendClient*) {}));
    registerTableAccessObjects(locator, *db);
    registerDataLayerServices(locator);
    auto& entities = *locator.get<EntityRepository>();
    AppointmentRepository::Sources sources;
    sources.dataWindowStart = [] { return dataWindowStart(); };
    appointments = std::make_unique<AppointmentRepository>(entities, *locator.get<JoinTableRepository>(), combiner,
                                                           appointmentDao(*db), prescriptionDao(*db), sources);
    patients = std::make_unique<PatientRepository>(entities, combiner);
  }
};

// Made at the first benchmark and kept to the process's end: its services
// go with the static objects, after the application object and the
// thread's stream state, as a program's services may.
Practice& practice() {
  static Practice held;
  return held;
}

// Listens like a screen: holds the latest list and counts the lists it
// receives.
template <class L>
struct Screen {
  std::shared_ptr<int> received = std::make_shared<int>(0);
  std::shared_ptr<L> list = std::make_shared<L>();
  Subscription sub;
  explicit Screen(const Stream<L>& stream) {
    sub = stream.listen([r = received, held = list](const L& l) {
      ++*r;
      *held = l;
    });
    waitBeyond(0);
  }
  qsizetype size() const { return list->size(); }
  void waitBeyond(int count) const {
    // Sleeps until the next event instead of spinning, so that the thread's
    // CPU time is the pipelines' work alone.
    while (*received <= count) QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
  }
};

// Rounds of each end-to-end benchmark: 10, or TOLVANE_BENCH_ROUNDS (more
// rounds for a profile).
int endToEndRounds() {
  const int rounds = qEnvironmentVariableIntValue("TOLVANE_BENCH_ROUNDS");
  return rounds > 0 ? rounds : 10;
}

// Sets the combiner's window for one benchmark run.
struct DebounceWindow {
  std::chrono::milliseconds previous = StreamCombiner::debounceWindow();
  explicit DebounceWindow(std::chrono::milliseconds w) { StreamCombiner::setDebounceWindow(w); }
  ~DebounceWindow() { StreamCombiner::setDebounceWindow(previous); }
};

// CPU time of the calling thread, in milliseconds.
double threadCpuMs() {
  timespec t{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// The process's resident memory, in MiB.
double residentMiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0;
  long resident = 0;
  statm >> pages >> resident;
  return double(resident) * double(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// The heap's bytes in use, in MiB: unlike the resident size it does not hide
// a list in memory that an earlier benchmark freed and the heap kept.
double heapInUseMiB() {
  const struct mallinfo2 info = mallinfo2();
  return double(info.uordblks + info.hblkhd) / (1024.0 * 1024.0);
}

// Runs the event loop for `ms` milliseconds.
void runEventsFor(int ms) {
  QEventLoop loop;
  QTimer::singleShot(ms, &loop, &QEventLoop::quit);
  loop.exec();
}

// Longer than every quiet window on the path: a write after it is a single
// change after quiet.
constexpr int kQuietBeforeEachRoundMs = 200;

// Runs `write` once per round and waits for the screen's next list; sets the
// timing counters. `watchDebounceMs`: the table watch's quiet window on the
// path (printed only).
template <class L, class Write>
void timeRounds(benchmark::State& state, Screen<L>& screen, double watchDebounceMs, Write write) {
  double wallMs = 0;
  double cpuMs = 0;
  const bench::ProfiledSection profiled;
  for (auto _ : state) {
    state.PauseTiming();
    runEventsFor(kQuietBeforeEachRoundMs);
    state.ResumeTiming();
    const int before = *screen.received;
    const auto started = std::chrono::steady_clock::now();
    const double cpuStarted = threadCpuMs();
    write();
    screen.waitBeyond(before);
    cpuMs += threadCpuMs() - cpuStarted;
    wallMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
  }
  const double rounds = double(state.iterations());
  state.counters["items"] = double(screen.size());
  state.counters["combine_debounce_ms"] = double(state.range(0));
  state.counters["table_watch_debounce_ms"] = watchDebounceMs;
  state.counters["work_ms"] = wallMs / rounds;
  state.counters["work_cpu_ms"] = cpuMs / rounds;
}

void BM_CalendarAfterOneAppointmentChange(benchmark::State& state) {
  auto& p = practice();
  DebounceWindow window{std::chrono::milliseconds(state.range(0))};
  Screen<AppointmentItems> screen(p.appointments->watchAppointments());
  Appointment changed = appointmentDao(*p.db).findAll().back();
  timeRounds(state, screen, double(kTableWatchDebounce.count()), [&] {
    changed.units = changed.units.value_or(1) % 4 + 1;
    appointmentDao(*p.db).insertOrReplace(changed);
  });
  state.counters["changed_items"] = double(screen.list->changes().changed.size());
}

void BM_PatientListAfterOnePatientChange(benchmark::State& state) {
  auto& p = practice();
  DebounceWindow window{std::chrono::milliseconds(state.range(0))};
  Screen<PatientItems> screen(p.patients->watchPatientList());
  Patient changed = patientDao(*p.db).findAll().front();
  int round = 0;
  // The patient rows are patched after a write, behind the table watch's
  // debounce.
  timeRounds(state, screen, double(kTableWatchDebounce.count()), [&] {
    changed.firstName = QStringLiteral("Geaendert%1").arg(++round);
    patientDao(*p.db).insertOrReplace(changed);
  });
}

// The patient list follows the windowed appointments (50 ms debounce).
void BM_PatientListAfterOneAppointmentChange(benchmark::State& state) {
  auto& p = practice();
  DebounceWindow window{std::chrono::milliseconds(state.range(0))};
  Screen<PatientItems> screen(p.patients->watchPatientList());
  Appointment changed = appointmentDao(*p.db).findAll().back();
  // Moves between planned and requested: the patient's next visit changes.
  timeRounds(state, screen, double(kTableWatchDebounce.count()), [&] {
    changed.status = changed.status == QStringLiteral("planned") ? QStringLiteral("requested")
                                                                 : QStringLiteral("planned");
    appointmentDao(*p.db).insertOrReplace(changed);
  });
}

// The data-window lists the calendar combines, read once.
struct CalendarInputs {
  SharedList<Appointment> appointments;
  AppointmentRelatedData related;
  explicit CalendarInputs(AppDatabase& db) {
    appointments = shareEach(appointmentDao(db).findInDataWindow(*dataWindowStart()));
    related.therapists = therapistDao(db).findAll();
    related.patients = shareEach(patientDao(db).findAll());
    related.prescriptions = shareEach(prescriptionDao(db).findInDataWindow(*dataWindowStart()));
  }
};

void BM_BuildCalendar(benchmark::State& state) {
  const CalendarInputs inputs(*practice().db);
  const QList<Appointment> appointments = valuesOf(inputs.appointments);
  const AppointmentRelatedData& related = inputs.related;
  const DateTime now = DateTime::now();
  for (auto _ : state)
    benchmark::DoNotOptimize(AppointmentRepository::buildAppointmentsWithDetails(appointments, related, {}, now));
  state.counters["items"] = double(appointments.size());
}

// The list after one appointment changed, as the patched window delivers
// it: the same shared rows but the written one.
SharedList<Appointment> withOneChange(const SharedList<Appointment>& rows, qsizetype at) {
  Appointment edited = *rows[at];
  edited.units = edited.units.value_or(1) % 4 + 1;
  SharedList<Appointment>::Builder next;
  next.appendRange(rows, 0, at);
  next.append(std::make_shared<const Appointment>(std::move(edited)));
  next.appendRange(rows, at + 1, rows.size());
  return next.take();
}

// The pipeline's incremental build after one appointment changed, over the
// same lists as BM_BuildCalendar. The last list stays held, as the
// calendar's listener holds it.
void BM_BuildCalendarAfterOneChange(benchmark::State& state) {
  const CalendarInputs inputs(*practice().db);
  const AppointmentRelatedData& related = inputs.related;
  const DateTime now = DateTime::now();
  AppointmentDetailsBuilder builder;
  AppointmentItems shown = builder.build(inputs.appointments, related, now);
  SharedList<Appointment> current = inputs.appointments;
  const qsizetype changed = current.size() / 2;
  qint64 rebuilt = 0;
  for (auto _ : state) {
    state.PauseTiming();
    current = withOneChange(current, changed);
    state.ResumeTiming();
    shown = builder.build(current, related, now);
    benchmark::DoNotOptimize(shown);
    rebuilt = builder.lastOutcome().rebuilt;
  }
  state.counters["items"] = double(current.size());
  state.counters["rebuilt"] = double(rebuilt);
}

// Resident memory of the calendar's list, and of the list before and after
// one change held together, as a screen holds them while it repaints. Each
// figure is what going back frees: both lists held (the builder keeps the
// newer one as the read model does), then the older list let go, then the
// newer one and the builder; between the steps the freed heap goes back to
// the system, so that a step's resident size is its pages in use and not
// pages that an earlier build freed and the heap kept (measured forwards,
// the second list came from those and "two lists" equalled "one list").
void BM_CalendarListHeldTwice(benchmark::State& state) {
  for (auto _ : state) {
    const CalendarInputs inputs(*practice().db);
    const DateTime now = DateTime::now();
    auto builder = std::make_unique<AppointmentDetailsBuilder>();
    std::optional<AppointmentItems> first = builder->build(inputs.appointments, inputs.related, now);
    std::optional<AppointmentItems> second =
        builder->build(withOneChange(inputs.appointments, inputs.appointments.size() / 2), inputs.related, now);
    state.counters["items"] = double(second->size());
    releaseFreedHeap();
    const double two = residentMiB();
    const double heapTwo = heapInUseMiB();
    first.reset();
    releaseFreedHeap();
    const double one = residentMiB();
    const double heapOne = heapInUseMiB();
    second.reset();
    builder.reset();
    releaseFreedHeap();
    const double base = residentMiB();
    const double heapBase = heapInUseMiB();
    state.counters["resident_mib"] = two;
    state.counters["one_list_resident_mib"] = one - base;
    state.counters["two_lists_resident_mib"] = two - base;
    state.counters["one_list_heap_mib"] = heapOne - heapBase;
    state.counters["two_lists_heap_mib"] = heapTwo - heapBase;
    state.counters["two_to_one"] = (heapTwo - heapBase) / (heapOne - heapBase);
    state.counters["two_to_one_resident"] = (two - base) / (one - base);
  }
}

void BM_BuildPatientList(benchmark::State& state) {
  auto& p = practice();
  const QList<Patient> patients = patientDao(*p.db).findAll();
  const QList<Therapist> therapists = therapistDao(*p.db).findAll();
  const QList<Appointment> appointments = appointmentDao(*p.db).findInDataWindow(*dataWindowStart());
  const DateTime now = DateTime::now();
  for (auto _ : state) benchmark::DoNotOptimize(buildPatientList(patients, therapists, appointments, now));
  state.counters["items"] = double(patients.size());
}

// The patient list's incremental build after one appointment changed.
void BM_BuildPatientListAfterOneAppointmentChange(benchmark::State& state) {
  auto& p = practice();
  const SharedList<Patient> patients = shareEach(patientDao(*p.db).findAll());
  const QList<Therapist> therapists = therapistDao(*p.db).findAll();
  SharedList<Appointment> current = shareEach(appointmentDao(*p.db).findInDataWindow(*dataWindowStart()));
  const DateTime now = DateTime::now();
  PatientListBuilder builder;
  PatientItems shown = builder.build(patients, therapists, current, now);
  for (auto _ : state) {
    state.PauseTiming();
    current = withOneChange(current, current.size() / 3);
    state.ResumeTiming();
    shown = builder.build(patients, therapists, current, now);
    benchmark::DoNotOptimize(shown);
  }
  state.counters["items"] = double(shown.size());
  state.counters["full"] = builder.lastWasFull() ? 1 : 0;
}

BENCHMARK(BM_CalendarAfterOneAppointmentChange)
    ->ArgName("combine_debounce_ms")
    ->Arg(150)
    ->Arg(0)
    ->Iterations(endToEndRounds())
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PatientListAfterOnePatientChange)
    ->ArgName("combine_debounce_ms")
    ->Arg(150)
    ->Arg(0)
    ->Iterations(endToEndRounds())
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PatientListAfterOneAppointmentChange)
    ->ArgName("combine_debounce_ms")
    ->Arg(0)
    ->Iterations(endToEndRounds())
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildCalendar)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildCalendarAfterOneChange)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CalendarListHeldTwice)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildPatientList)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildPatientListAfterOneAppointmentChange)->Iterations(10)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  using tolvane::bench::RunGoal;
  // Judged with the program's own quiet windows: the whole way to the new
  // list (`work_ms`), and the event loop's share of it (`work_cpu_ms`).
  return tolvane::bench::runBenchmarks(
      argc, argv, {}, {},
      {RunGoal{"BM_CalendarAfterOneAppointmentChange/combine_debounce_ms:150",
               QStringLiteral("calendar: one change to the new list under 70 ms"), 70, "work_ms"},
       RunGoal{"BM_CalendarAfterOneAppointmentChange/combine_debounce_ms:150",
               QStringLiteral("calendar: work under 16 ms"), 16, "work_cpu_ms"},
       RunGoal{"BM_PatientListAfterOnePatientChange/combine_debounce_ms:150",
               QStringLiteral("patient list: work under 5 ms"), 5, "work_cpu_ms"},
       RunGoal{"BM_PatientListAfterOneAppointmentChange/combine_debounce_ms:0",
               QStringLiteral("patient list: work under 5 ms"), 5, "work_cpu_ms"}});
}
