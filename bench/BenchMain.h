#pragma once
// The common start of the benchmark programs: the allocator and the SQLite
// library set up as the application sets them up
// (TOLVANE_BENCH_DEFAULT_ALLOCATOR=1 keeps glibc's and SQLite's defaults,
// for comparison), the event loop's application object, and
// Google Benchmark's arguments. `prepare` runs before the first benchmark,
// `finish` after the last.
#include "Goal.h"
#include "core/Allocator.h"
#include "db/Sqlite.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <QByteArray>

#include <cstdio>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <unistd.h>

namespace tolvane::bench {

// Limits a profile to the timed part of a benchmark: with
// TOLVANE_BENCH_PERF_CTL naming the control FIFO of a `perf record -D -1
// --control=fifo:<path>` run, the profiler records only while a
// ProfiledSection lives. Without the variable it does nothing.
class ProfiledSection {
 public:
  ProfiledSection() { send("enable\n"); }
  ~ProfiledSection() { send("disable\n"); }
  ProfiledSection(const ProfiledSection&) = delete;
  ProfiledSection& operator=(const ProfiledSection&) = delete;

 private:
  static void send(const char* command) {
    static std::FILE* control = [] {
      const QByteArray path = qgetenv("TOLVANE_BENCH_PERF_CTL");
      return path.isEmpty() ? nullptr : std::fopen(path.constData(), "w");
    }();
    if (!control) return;
    std::fputs(command, control);
    std::fflush(control);
  }
};

// A goal judged on one Google Benchmark run: `benchmark` is the run's name as
// the console prints it, with its arguments ("BM_X/20"), `limit` is in
// milliseconds of real time per iteration, or of the user counter `counter`
// where one is named (the benchmarks that time a part of an iteration keep it
// in a counter). A run without a stated goal has no `limit` (0): its line
// gives the figure and says so, `goal` naming what the figure stands for.
struct RunGoal {
  std::string benchmark;
  QString goal;
  double limit = 0;
  std::string counter = {};
};

// The console's report, and the figure of every run kept by name for the
// goals; with repetitions the median stands for the run.
class GoalReporter : public benchmark::ConsoleReporter {
 public:
  // Colours only on a terminal, as the library's own reporter chooses them.
  GoalReporter() : ConsoleReporter(isatty(fileno(stdout)) ? OO_Defaults : OO_Tabular) {}

  void ReportRuns(const std::vector<Run>& runs) override {
    ConsoleReporter::ReportRuns(runs);
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name != "median") continue;
      Figures& f = figures_[run.run_name.str()];
      f.realMs = run.GetAdjustedRealTime() / benchmark::GetTimeUnitMultiplier(run.time_unit) * 1e3;
      for (const auto& [name, counter] : run.counters) f.counters[name] = counter.value;
    }
  }

  // One line per goal: "GOAL <benchmark> <figure> ms; goal <goal>: met" (or
  // "not met (<figure> ms)"), or that the run was not measured in this call.
  void printGoals(const std::vector<RunGoal>& goals) const {
    for (const RunGoal& g : goals) {
      // The console's name carries what the registration added ("/real_time",
      // "/iterations:10"): a goal names the run without it.
      auto it = figures_.find(g.benchmark);
      if (it == figures_.end()) {
        it = figures_.lower_bound(g.benchmark + "/");
        if (it != figures_.end() && it->first.rfind(g.benchmark + "/", 0) != 0) it = figures_.end();
      }
      const char* figure = g.counter.empty() ? "real" : g.counter.c_str();
      if (it == figures_.end() ||
          (!g.counter.empty() && it->second.counters.find(g.counter) == it->second.counters.end())) {
        std::printf("GOAL %s not measured;%s\n", g.benchmark.c_str(),
                    qPrintable(QStringLiteral(" goal %1: not judged (the run was left out by the filter or failed)")
                                   .arg(g.limit > 0 ? g.goal : QStringLiteral("none stated"))));
        continue;
      }
      const double ms = g.counter.empty() ? it->second.realMs : it->second.counters.at(g.counter);
      if (g.limit <= 0) {
        std::printf("GOAL %s %s=%.3f ms; goal none stated: not judged (%s)\n", g.benchmark.c_str(), figure, ms,
                    qPrintable(g.goal));
        continue;
      }
      std::printf("GOAL %s %s=%.3f ms;%s\n", g.benchmark.c_str(), figure, ms,
                  qPrintable(verdict(g.goal, ms < g.limit, QStringLiteral("%1 ms").arg(ms, 0, 'f', 3))));
    }
    std::fflush(stdout);
  }

 private:
  struct Figures {
    double realMs = 0;
    std::map<std::string, double> counters;
  };
  std::map<std::string, Figures> figures_;
};

inline int runBenchmarks(int argc, char** argv, const std::function<void()>& prepare = {},
                         const std::function<void()>& finish = {}, const std::vector<RunGoal>& goals = {}) {
  if (qEnvironmentVariableIntValue("TOLVANE_BENCH_DEFAULT_ALLOCATOR") != 1) {
    tuneAllocatorForLargeLists();
    (void)db::configureSqliteLibrary();
  }
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (prepare) prepare();
  GoalReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  if (finish) finish();
  reporter.printGoals(goals);
  benchmark::Shutdown();
  return 0;
}

}  // namespace tolvane::bench
