// The watched lists the calendar stands on, over a large practice: 200,000
// appointments and 20,000 patients in a real SQLCipher file. Each benchmark
// measures one full run of the list (statement, row mapping) as a table
// announcement triggers it, or one look-up; the counter "rows" is the size
// of the result. With TOLVANE_BENCH_DB set, the fixture is written to that
// path and kept, so that its query plans can be read with the sqlcipher shell.
#include "BenchMain.h"
#include "LargePractice.h"
#include "data/repositories/EntityRegistry.h"
#include "db/OpenDatabase.h"
#include "db/TableDaos.h"
#include "db/TableWatch.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <functional>
#include <memory>

using namespace tolvane;
using namespace tolvane::db;

namespace {

struct Practice {
  QTemporaryDir dir;
  std::unique_ptr<AppDatabase> db;
  DateTime windowStart = DateTime::local(2024, 1, 1);

  Practice() {
    QString path = qEnvironmentVariable("TOLVANE_BENCH_DB");
    if (path.isEmpty()) {
      path = dir.filePath(QStringLiteral("bench.db"));
    } else {
      for (const char* suffix : {"", "-wal", "-shm"}) QFile::remove(path + QString::fromLatin1(suffix));
    }
    // Four years of appointments, 8:00 to 18:00.
    db = bench::openLargePractice(path, DateTime::local(2022, 1, 3, 8));
  }
};

Practice& practice() {
  static Practice p;
  return p;
}

// One run of a watched list: from `trigger` (a write or an announcement)
// to the delivered list.
template <class T>
void runWatched(benchmark::State& state, const Stream<T>& stream, const std::function<void()>& trigger) {
  auto received = std::make_shared<int>(0);
  auto size = std::make_shared<qsizetype>(0);
  auto sub = stream.listen([received, size](const T& result) {
    ++*received;
    *size = result.size();
  });
  while (*received == 0) QCoreApplication::processEvents();
  for (auto _ : state) {
    const int before = *received;
    trigger();
    while (*received == before) QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
  }
  state.counters["rows"] = double(*size);
}

template <class T>
void runWatched(benchmark::State& state, const Stream<T>& stream, const QString& table) {
  runWatched(state, stream, [table] { practice().db->announce(table); });
}

// One look-up per iteration.
template <class F>
void runLookup(benchmark::State& state, F&& lookup) {
  qsizetype size = 0;
  for (auto _ : state) {
    auto result = lookup();
    size = result.size();
    benchmark::DoNotOptimize(result);
  }
  state.counters["rows"] = double(size);
}

void BM_AppointmentWatchAll(benchmark::State& state) {
  runWatched(state, appointmentDao(*practice().db).watchAll(), QStringLiteral("appointment"));
}
void BM_PatientWatchAll(benchmark::State& state) {
  runWatched(state, patientDao(*practice().db).watchAll(), QStringLiteral("patient"));
}
void BM_AppointmentsOfPatient(benchmark::State& state) {
  runWatched(state, appointmentDao(*practice().db).watchByPatientId(4711), QStringLiteral("appointment"));
}
void BM_AppointmentsOfPrescriptionOrItsPatients(benchmark::State& state) {
  runWatched(state, appointmentDao(*practice().db).watchOfPrescriptionOrItsPatients(4711),
             QStringLiteral("appointment"));
}
void BM_AppointmentDataWindow(benchmark::State& state) {
  auto& p = practice();
  runLookup(state, [&] { return appointmentDao(*p.db).findInDataWindow(p.windowStart); });
}
void BM_PrescriptionDataWindow(benchmark::State& state) {
  auto& p = practice();
  runLookup(state, [&] { return prescriptionDao(*p.db).findInDataWindow(p.windowStart); });
}
// The calendar's windowed appointment list after one appointment is written:
// the debounce, the ids of the window, the written row read again and the
// list patched.
void BM_AppointmentDataWindowAfterOneWrite(benchmark::State& state) {
  auto& p = practice();
  AppointmentDao& dao = appointmentDao(*p.db);
  Appointment changed = dao.findInDataWindow(p.windowStart).back();
  runWatched(state, appointmentWindowQuery(*p.db)(p.windowStart), [&] {
    changed.units = changed.units.value_or(1) % 4 + 1;
    dao.insertOrReplace(changed);
  });
  state.counters["table_watch_debounce_ms"] = double(kTableWatchDebounce.count());
}
// The windowed prescriptions after a write that names no prescription row:
// the window's ids are asked again and the last list handed on unchanged.
void BM_PrescriptionDataWindowAfterAWriteOfNoRow(benchmark::State& state) {
  auto& p = practice();
  runWatched(state, prescriptionWindowQuery(*p.db)(p.windowStart),
             [&] { p.db->announceRows(QStringLiteral("prescription"), {}); });
}
// The ids alone: what a patched window list asks after every write.
void BM_AppointmentIdsInDataWindow(benchmark::State& state) {
  auto& p = practice();
  runLookup(state, [&] { return appointmentDao(*p.db).idsInDataWindow(p.windowStart); });
}
void BM_PrescriptionIdsInDataWindow(benchmark::State& state) {
  auto& p = practice();
  runLookup(state, [&] { return prescriptionDao(*p.db).idsInDataWindow(p.windowStart); });
}
// The patients seen before the window (first-visit marks of the calendar).
void BM_PatientsWithEarlierAppointments(benchmark::State& state) {
  auto& p = practice();
  runLookup(state, [&] { return p.db->patientsWithPastAppointments(p.windowStart); });
}
void BM_ActiveOfTherapistFourWeeks(benchmark::State& state) {
  auto& p = practice();
  const DateTime from = DateTime::local(2024, 3, 4);
  runLookup(state, [&] { return appointmentDao(*p.db).activeOfTherapistBetween(3, from, from.addDays(28)); });
}
void BM_ActiveOfTherapistOneDay(benchmark::State& state) {
  auto& p = practice();
  const DateTime from = DateTime::local(2024, 3, 5);
  runLookup(state, [&] { return appointmentDao(*p.db).activeOfTherapistBetween(3, from, from.addDays(1)); });
}
void BM_PrescriptionsByIds500(benchmark::State& state) {
  auto& p = practice();
  QList<qint64> ids;
  for (int i = 1; i <= 500; ++i) ids << i * 37;
  runLookup(state, [&] { return prescriptionDao(*p.db).findByIds(ids); });
}
// The row mapping alone, over rows already read.
void BM_AppointmentRowMapping(benchmark::State& state) {
  auto& p = practice();
  const QList<Row> rows = p.db->database().query(QStringLiteral("SELECT * FROM appointment WHERE id <= 10000"));
  for (auto _ : state) benchmark::DoNotOptimize(mapRows(appointmentTable(), rows));
  state.SetItemsProcessed(state.iterations() * rows.size());
}

BENCHMARK(BM_AppointmentWatchAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PatientWatchAll)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppointmentsOfPatient)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AppointmentsOfPrescriptionOrItsPatients)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AppointmentDataWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrescriptionDataWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppointmentDataWindowAfterOneWrite)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrescriptionDataWindowAfterAWriteOfNoRow)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppointmentIdsInDataWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PrescriptionIdsInDataWindow)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PatientsWithEarlierAppointments)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ActiveOfTherapistFourWeeks)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ActiveOfTherapistOneDay)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_PrescriptionsByIds500)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AppointmentRowMapping)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
  using tolvane::bench::RunGoal;
  const QString patched = QStringLiteral("the data window patched after one write under 100 ms");
  const QString lookUp = QStringLiteral("each one-shot look-up under 16 ms");
  return tolvane::bench::runBenchmarks(argc, argv, {}, {},
                                       {RunGoal{"BM_AppointmentDataWindowAfterOneWrite", patched, 100},
                                        RunGoal{"BM_PrescriptionDataWindowAfterAWriteOfNoRow", patched, 100},
                                        RunGoal{"BM_AppointmentsOfPatient", lookUp, 16},
                                        RunGoal{"BM_AppointmentsOfPrescriptionOrItsPatients", lookUp, 16},
                                        RunGoal{"BM_ActiveOfTherapistFourWeeks", lookUp, 16},
                                        RunGoal{"BM_ActiveOfTherapistOneDay", lookUp, 16},
                                        RunGoal{"BM_PrescriptionsByIds500", lookUp, 16}});
}
