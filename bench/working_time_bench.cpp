// Recomputing one month of a therapist's working time: 400 appointments, a
// three-week rotation, 20 absences and 10 meetings. The baseline of the same
// run is one plain pass over the appointments sorting each one's minutes
// into its local day.
// Prints "WORKTIME month_ms=… baseline_ms=… goal …" once, from the last
// (the measured) run of the benchmark; the goal is a month under 5 ms.
#include "BenchMain.h"
#include "Goal.h"
#include "staff/worktime/WorkingTimeDays.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>

namespace {

using namespace tolvane;

constexpr qint64 kTherapist = 1;
constexpr int kAppointments = 400;

struct World {
  TherapistWithDetails therapist;
  QList<Appointment> appointments;
  QSet<QDate> holidays;
  QMap<QDate, DateTime> unlocks;
  staff::WorkingTimeInputs inputs;
  QDate month{2026, 3, 1};
};

const World& world() {
  static const World w = [] {
    World out;
    out.therapist.therapist.id = kTherapist;
    out.therapist.therapist.rotationWeeks = 3;
    out.therapist.therapist.rotationAnchorDate = DateTime::local(2026, 1, 5);
    for (int week = 0; week < 3; ++week)
      for (int weekday = 0; weekday < 5; ++weekday)
        for (const auto& [from, to] : {std::pair<int, int>{8, 12}, {13 + week % 2, 18}}) {
          TherapistWorkingHours h;
          h.therapistId = kTherapist;
          h.weekIndex = week;
          h.weekday = weekday;
          h.startTime = TimeOfDay{from, 0};
          h.endTime = TimeOfDay{to, 0};
          out.therapist.workingHours << h;
        }
    for (int i = 0; i < 20; ++i) {
      TherapistAbsence a;
      a.therapistId = kTherapist;
      a.startDate = DateTime::local(2026, 3, 1 + i, 14, 0);
      a.endDate = DateTime::local(2026, 3, 1 + i, 16, 0);
      a.reason = i % 2 ? QStringLiteral("Urlaub") : QStringLiteral("Fortbildung bezahlt");
      out.therapist.absences << a;
    }
    for (int i = 0; i < 10; ++i) {
      TherapistMeeting m;
      m.therapistId = kTherapist;
      m.weekday = i % 5;
      m.startTime = TimeOfDay{18, i % 2 * 30};
      m.endTime = TimeOfDay{19, 0};
      out.therapist.meetings << m;
    }
    for (int i = 0; i < kAppointments; ++i) {
      Appointment a;
      a.id = i + 1;
      a.therapistId = kTherapist;
      a.homeVisit = i % 7 == 0;
      a.start = DateTime::local(2026, 3, 1 + i % 31, 8 + (i / 31) % 10, 0);
      a.end = a.start.addSeconds(25 * 60);
      out.appointments << a;
    }
    out.holidays = {QDate(2026, 4, 3)};
    out.unlocks[QDate(2026, 3, 2)] = DateTime::local(2026, 3, 2, 7, 40);
    out.inputs.today = QDate(2026, 3, 20);
    out.inputs.slots.travelMinutes = 15;
    return out;
  }();
  return w;
}

double monthOnce(const World& w) {
  QElapsedTimer timer;
  timer.start();
  const QList<staff::WorkingTimeDay> days =
      staff::buildMonthDays(w.month, w.therapist, w.appointments, {}, w.unlocks, w.holidays, w.inputs);
  benchmark::DoNotOptimize(days.size());
  return double(timer.nsecsElapsed()) / 1e6;
}

double baselineOnce(const World& w) {
  QElapsedTimer timer;
  timer.start();
  // Each appointment's local day and minutes, summed per day of the month:
  // what a month cannot do without. (The interval's length alone was
  // folded by the compiler into next to nothing and printed as 0.000 ms.)
  std::array<qint64, 32> minutes{};
  for (const Appointment& a : w.appointments) {
    const DateTime start = a.start.toLocal();
    if (start.month() != w.month.month()) continue;
    minutes[size_t(start.day())] += (a.end.microsecondsSinceEpoch() - a.start.microsecondsSinceEpoch()) / 60000000;
  }
  benchmark::DoNotOptimize(minutes);
  return double(timer.nsecsElapsed()) / 1e6;
}

// The figures of the benchmark's last run (Google Benchmark calls it
// several times to choose the iterations; the last call is the one it
// reports).
struct Figures {
  double monthMs = 0;
  double baselineMs = 0;
};
Figures& lastFigures() {
  static Figures figures;
  return figures;
}

constexpr double kGoalMs = 5.0;

void printSummary() {
  const Figures& f = lastFigures();
  std::printf("WORKTIME month_ms=%.3f baseline_ms=%.4f%s\n", f.monthMs, f.baselineMs,
              qPrintable(tolvane::bench::verdict(QStringLiteral("month under 5 ms"), f.monthMs < kGoalMs,
                                                 QStringLiteral("%1 ms").arg(f.monthMs, 0, 'f', 3))));
  std::fflush(stdout);
}

void BM_WorkingTimeMonth(benchmark::State& state) {
  const World& w = world();
  double month = 0, baseline = 0;
  int runs = 0;
  for (auto _ : state) {
    tolvane::bench::ProfiledSection profiled;
    month += monthOnce(w);
    baseline += baselineOnce(w);
    ++runs;
  }
  lastFigures() = {month / runs, baseline / runs};
}
BENCHMARK(BM_WorkingTimeMonth)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return tolvane::bench::runBenchmarks(argc, argv, {}, printSummary); }
