// How long the shared read models take to deliver after one row changes,
// over a large practice in a real SQLCipher file: 20,000 patients, 40,000
// prescriptions and 200,000 appointments over four years (the default data
// window of two years holds about half of them).
//
// The *AfterOne*Change benchmarks time one write up to the screen's new
// list, with the normal settings: the table watch debounce (50 ms, windowed
// appointments only), the query, the combiner's debounce (150 ms) and the
// build. The /NoDebounce variants run the same path with the combiner's
// window set to 0, so the difference is the debounce share. The Build*
// benchmarks time the mapping alone over the full lists.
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
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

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
    entities.setDataWindowStart([] { return dataWindowStart(); });
    AppointmentRepository::Sources sources;
    sources.dataWindowStart = [] { return dataWindowStart(); };
    appointments = std::make_unique<AppointmentRepository>(entities, *locator.get<JoinTableRepository>(), combiner,
                                                           appointmentDao(*db), prescriptionDao(*db), sources);
    patients = std::make_unique<PatientRepository>(entities, combiner);
  }
};

Practice& practice() {
  static Practice p;
  return p;
}

// Listens like a screen and counts the lists it receives.
template <class T>
struct Screen {
  std::shared_ptr<int> received = std::make_shared<int>(0);
  std::shared_ptr<qsizetype> size = std::make_shared<qsizetype>(0);
  Subscription sub;
  explicit Screen(const Stream<QList<T>>& stream) {
    sub = stream.listen([r = received, s = size](const QList<T>& list) {
      ++*r;
      *s = list.size();
    });
    waitBeyond(0);
  }
  void waitBeyond(int count) const {
    while (*received <= count) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
};

// Sets the combiner's window for one benchmark run.
struct DebounceWindow {
  std::chrono::milliseconds previous = StreamCombiner::debounceWindow();
  explicit DebounceWindow(std::chrono::milliseconds w) { StreamCombiner::setDebounceWindow(w); }
  ~DebounceWindow() { StreamCombiner::setDebounceWindow(previous); }
};

void BM_CalendarAfterOneAppointmentChange(benchmark::State& state) {
  auto& p = practice();
  DebounceWindow window{std::chrono::milliseconds(state.range(0))};
  Screen<AppointmentWithDetails> screen(p.appointments->watchAppointments());
  Appointment changed = appointmentDao(*p.db).findAll().back();
  for (auto _ : state) {
    const int before = *screen.received;
    changed.units = changed.units.value_or(1) % 4 + 1;
    appointmentDao(*p.db).insertOrReplace(changed);
    screen.waitBeyond(before);
  }
  state.counters["items"] = double(*screen.size);
  state.counters["combine_debounce_ms"] = double(state.range(0));
  state.counters["table_watch_debounce_ms"] = double(kTableWatchDebounce.count());
}

void BM_PatientListAfterOnePatientChange(benchmark::State& state) {
  auto& p = practice();
  DebounceWindow window{std::chrono::milliseconds(state.range(0))};
  Screen<PatientWithDetails> screen(p.patients->watchPatientList());
  Patient changed = patientDao(*p.db).findAll().front();
  int round = 0;
  for (auto _ : state) {
    const int before = *screen.received;
    changed.firstName = QStringLiteral("Geaendert%1").arg(++round);
    patientDao(*p.db).insertOrReplace(changed);
    screen.waitBeyond(before);
  }
  state.counters["items"] = double(*screen.size);
  state.counters["combine_debounce_ms"] = double(state.range(0));
}

// The mapping alone over the lists the calendar combines.
// The data-window lists the calendar combines, read once.
struct CalendarInputs {
  QList<Appointment> appointments;
  AppointmentRelatedData related;
  explicit CalendarInputs(AppDatabase& db) {
    appointments = appointmentDao(db).findInDataWindow(*dataWindowStart());
    related.therapists = therapistDao(db).findAll();
    related.patients = patientDao(db).findAll();
    related.prescriptions = prescriptionDao(db).findInDataWindow(*dataWindowStart());
  }
};

void BM_BuildCalendar(benchmark::State& state) {
  const CalendarInputs inputs(*practice().db);
  const QList<Appointment>& appointments = inputs.appointments;
  const AppointmentRelatedData& related = inputs.related;
  const DateTime now = DateTime::now();
  for (auto _ : state)
    benchmark::DoNotOptimize(AppointmentRepository::buildAppointmentsWithDetails(appointments, related, {}, now));
  state.counters["items"] = double(appointments.size());
}

// The pipeline's incremental build after one appointment changed, over the
// same lists as BM_BuildCalendar: each round edits the units of one
// appointment in a fresh copy of the list, as a re-query would deliver it.
// The last list stays held, as the calendar's listener holds it, so the
// builder cannot take over its items.
void BM_BuildCalendarAfterOneChange(benchmark::State& state) {
  const CalendarInputs inputs(*practice().db);
  const QList<Appointment>& appointments = inputs.appointments;
  const AppointmentRelatedData& related = inputs.related;
  const DateTime now = DateTime::now();
  AppointmentDetailsBuilder builder;
  (void)builder.build(appointments, related, now);
  QList<Appointment> current = appointments;
  const qsizetype changed = current.size() / 2;
  qint64 rebuilt = 0;
  QList<AppointmentWithDetails> shown;
  for (auto _ : state) {
    state.PauseTiming();
    QList<Appointment> next(current.cbegin(), current.cend());
    next[changed].units = next[changed].units.value_or(1) % 4 + 1;
    current = next;
    state.ResumeTiming();
    shown = builder.build(next, related, now);
    benchmark::DoNotOptimize(shown);
    rebuilt = builder.lastOutcome().rebuilt;
  }
  state.counters["items"] = double(appointments.size());
  state.counters["rebuilt"] = double(rebuilt);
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

BENCHMARK(BM_CalendarAfterOneAppointmentChange)
    ->ArgName("combine_debounce_ms")
    ->Arg(150)
    ->Arg(0)
    ->Iterations(10)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PatientListAfterOnePatientChange)
    ->ArgName("combine_debounce_ms")
    ->Arg(150)
    ->Arg(0)
    ->Iterations(10)
    ->UseRealTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildCalendar)->Unit(benchmark::kMillisecond);
// Ten rounds: the first ones pay for growing the heap to two full lists.
BENCHMARK(BM_BuildCalendarAfterOneChange)->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_BuildPatientList)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return tolvane::bench::runBenchmarks(argc, argv); }
