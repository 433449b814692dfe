// The statistics page's first tab at full practice size: 20,000 patients,
// 200,000 appointments, 8,000 of them with a marked complaint. The line
// "STATISTICS open ms=… filter ms=… hit ms=… baseline_ms=…" gives opening
// the tab (taking the list and computing all its measures), one filter
// choice (memo emptied, measures again), a memo hit, and beside them a
// plain pass over the appointment list.
#include "BenchMain.h"
#include "model/Patient.h"
#include "statistics/StatisticsDashboard.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>

namespace {

using namespace tolvane;
using namespace tolvane::statistics;

constexpr int kPatients = 20000;
constexpr int kAppointments = 200000;
constexpr int kComplaints = 8000;

const DateTime kNow = DateTime::local(2026, 5, 31, 12);

const AppointmentItems& practice() {
  static const AppointmentItems items = [] {
    QList<Shared<Patient>> patients;
    const char* genders[] = {"male", "female", "diverse", ""};
    for (int i = 1; i <= kPatients; ++i) {
      auto p = std::make_shared<Patient>();
      p->id = i;
      p->firstName = QStringLiteral("Vorname%1").arg(i);
      p->lastName = QStringLiteral("Nachname%1").arg(i);
      p->gender = QString::fromLatin1(genders[i % 4]);
      p->birthDate = DateTime::local(1930 + i % 95, 1 + i % 12, 1 + i % 28);
      if (i % 3) p->email = QStringLiteral("p%1@example.org").arg(i);
      patients << p;
    }
    QList<Shared<AppointmentWithDetails>> list;
    list.reserve(kAppointments);
    const DateTime first = DateTime::local(2024, 1, 2, 8);
    for (int i = 0; i < kAppointments; ++i) {
      auto a = std::make_shared<AppointmentWithDetails>();
      a->appointment.id = i + 1;
      a->appointment.start = first.addSeconds(qint64(i) * 450);
      a->appointment.status = i % 10 == 0 ? QStringLiteral("canceledByPatient") : QStringLiteral("planned");
      a->patient = patients[i % kPatients];
      a->appointment.patientId = *a->patient->id;
      if (i % (kAppointments / kComplaints) == 0) {
        Complaint c;
        c.id = i / (kAppointments / kComplaints) + 1;
        c.patientId = *a->patient->id;
        c.data = Json{{"strokes", Json::array({Json::array({Json{{"x", 200}, {"y", 300}}, Json{{"x", 220}, {"y", 320}}})})}};
        a->complaint = c;
      }
      list << a;
    }
    return AppointmentItems(list);
  }();
  return items;
}

qsizetype allMeasures(StatisticsDashboard& d) {
  return d.genderCounts().total() + d.ageBars().size() + d.painAreas().size() + d.emailSelection().size();
}

qsizetype plainPass() {
  qsizetype n = 0;
  for (const Shared<AppointmentWithDetails>& a : practice())
    if (!a->appointment.deleted && a->patient) ++n;
  return n;
}

template <class F>
double bestMs(F f, int runs) {
  double best = 1e300;
  for (int i = 0; i < runs; ++i) {
    QElapsedTimer timer;
    timer.start();
    benchmark::DoNotOptimize(f());
    best = std::min(best, double(timer.nsecsElapsed()) / 1e6);
  }
  return best;
}

void BM_StatisticsOpen(benchmark::State& state) {
  for (auto _ : state) {
    StatisticsDashboard d([] { return kNow; });
    d.setAppointments(practice());
    benchmark::DoNotOptimize(allMeasures(d));
  }
}
BENCHMARK(BM_StatisticsOpen)->Unit(benchmark::kMillisecond);

void printFigures() {
  const double open = bestMs(
      [] {
        StatisticsDashboard d([] { return kNow; });
        d.setAppointments(practice());
        return allMeasures(d);
      },
      5);
  StatisticsDashboard d([] { return kNow; });
  d.setAppointments(practice());
  allMeasures(d);
  int choice = 0;
  const double filter = bestMs(
      [&] {
        d.setTimeRange(++choice % 2 ? StatisticsTimeRange::last6Months : StatisticsTimeRange::last12Months);
        return allMeasures(d);
      },
      5);
  const double hit = bestMs([&] { return allMeasures(d); }, 5);
  const double baseline = bestMs(plainPass, 5);
  std::printf("STATISTICS open ms=%.2f filter ms=%.2f hit ms=%.4f baseline_ms=%.2f\n", open, filter, hit, baseline);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) { return tolvane::bench::runBenchmarks(argc, argv, {}, printFigures); }
