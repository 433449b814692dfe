#pragma once
// The common start of the benchmark programs: the allocator and the SQLite
// library set up as the application sets them up
// (TOLVANE_BENCH_DEFAULT_ALLOCATOR=1 keeps glibc's and SQLite's defaults,
// for comparison), the event loop's application object, and
// Google Benchmark's arguments. `prepare` runs before the first benchmark,
// `finish` after the last.
#include "core/Allocator.h"
#include "db/Sqlite.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <QByteArray>

#include <cstdio>
#include <functional>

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

inline int runBenchmarks(int argc, char** argv, const std::function<void()>& prepare = {},
                         const std::function<void()>& finish = {}) {
  if (qEnvironmentVariableIntValue("TOLVANE_BENCH_DEFAULT_ALLOCATOR") != 1) {
    tuneAllocatorForLargeLists();
    (void)db::configureSqliteLibrary();
  }
  QCoreApplication app(argc, argv);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  if (prepare) prepare();
  benchmark::RunSpecifiedBenchmarks();
  if (finish) finish();
  benchmark::Shutdown();
  return 0;
}

}  // namespace tolvane::bench
