// The planning of an absence's hand-over over a large data window: 100,000
// appointments of 30 therapists, 60 of them stranded by the absence of one.
// Planning the automatic targets and testing what does not fit a chosen
// colleague both index the window once per call; the baseline of the same
// run is one plain pass over the list reading each appointment's interval.
// Prints "HANDOVER plan_ms=… baseline_ms=… goal …" once, from the last
// (the measured) run of the benchmark.
#include "BenchMain.h"
#include "Goal.h"
#include "absences/AbsenceHandover.h"

#include <QElapsedTimer>

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

using namespace tolvane;

constexpr int kTherapists = 30;
constexpr int kAppointments = 100000;
constexpr int kAffected = 60;

struct World {
  TherapistItems therapists;
  AppointmentItems window;
  QList<AppointmentWithDetails> affected;
};

const World& world() {
  static const World w = [] {
    World out;
    QList<Shared<TherapistWithDetails>> team;
    for (int t = 1; t <= kTherapists; ++t) {
      TherapistWithDetails s;
      s.therapist.id = t;
      s.therapist.firstName = QStringLiteral("T%1").arg(t);
      s.therapist.roles = QStringLiteral("physiotherapist");
      for (int weekday = 0; weekday < 5; ++weekday) {
        TherapistWorkingHours h;
        h.weekday = weekday;
        h.startTime = TimeOfDay{7, 0};
        h.endTime = TimeOfDay{20, 0};
        s.workingHours.append(h);
      }
      team.append(std::make_shared<const TherapistWithDetails>(s));
    }
    out.therapists = TherapistItems(team);
    // Appointments on weekdays from 2026-01-05, 30 minutes each, spread over
    // the therapists and the hours 07:00–19:30.
    QList<Shared<AppointmentWithDetails>> items;
    const DateTime first = DateTime::local(2026, 1, 5);
    int weekdaysDone = 0;
    for (int i = 0; i < kAppointments; ++i) {
      const int therapist = i % kTherapists + 1;
      const int slot = (i / kTherapists) % 26;
      const int dayIndex = i / (kTherapists * 26);
      const int week = dayIndex / 5, weekday = dayIndex % 5;
      const DateTime day = first.addDays(week * 7 + weekday);
      AppointmentWithDetails a;
      Appointment& row = a.appointment.edit();
      row.id = i + 1;
      row.therapistId = therapist;
      row.start = day.addSeconds(qint64(7 * 60 + slot * 30) * 60);
      row.end = row.start.addSeconds(25 * 60);
      items.append(std::make_shared<const AppointmentWithDetails>(a));
      weekdaysDone = dayIndex;
    }
    out.window = AppointmentItems(items);
    // The absent therapist 1's appointments of the last days.
    for (qsizetype i = out.window.size() - 1; i >= 0 && out.affected.size() < kAffected; --i) {
      if (out.window[i]->appointment->therapistId == 1) out.affected.prepend(*out.window[i]);
    }
    (void)weekdaysDone;
    return out;
  }();
  return w;
}

double planOnce(const World& w) {
  QElapsedTimer timer;
  timer.start();
  const HandoverPlan plan = planHandover(w.affected, 1, w.therapists, w.window, SchedulingMode::fixed);
  const QList<AppointmentWithDetails> misfits =
      appointmentsNotFitting(w.affected, 2, plan, w.therapists, w.window, SchedulingMode::fixed);
  benchmark::DoNotOptimize(misfits.size());
  return double(timer.nsecsElapsed()) / 1e6;
}

double baselineOnce(const World& w) {
  QElapsedTimer timer;
  timer.start();
  qint64 sum = 0;
  for (const Shared<AppointmentWithDetails>& item : w.window)
    sum += item->appointment->end.microsecondsSinceEpoch() - item->appointment->start.microsecondsSinceEpoch();
  benchmark::DoNotOptimize(sum);
  return double(timer.nsecsElapsed()) / 1e6;
}

// The figures of the benchmark's last run (Google Benchmark calls it
// several times to choose the iterations; the last call is the one it
// reports).
struct Figures {
  double planMs = 0;
  double baselineMs = 0;
};
Figures& lastFigures() {
  static Figures figures;
  return figures;
}

// A user waits for the plan after choosing the absence: well inside a
// tenth of a second.
constexpr double kGoalMs = 100.0;

void printSummary() {
  const Figures& f = lastFigures();
  std::printf("HANDOVER plan_ms=%.2f baseline_ms=%.2f%s\n", f.planMs, f.baselineMs,
              qPrintable(tolvane::bench::verdict(QStringLiteral("plan under 100 ms"), f.planMs < kGoalMs)));
  std::fflush(stdout);
}

void BM_PlanHandover(benchmark::State& state) {
  const World& w = world();
  double plan = 0, baseline = 0;
  int runs = 0;
  for (auto _ : state) {
    tolvane::bench::ProfiledSection profiled;
    plan += planOnce(w);
    baseline += baselineOnce(w);
    ++runs;
  }
  lastFigures() = {plan / runs, baseline / runs};
}
BENCHMARK(BM_PlanHandover)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) { return tolvane::bench::runBenchmarks(argc, argv, {}, printSummary); }
