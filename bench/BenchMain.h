#pragma once
// The common start of the benchmark programs: the allocator set up as the
// application sets it up (TOLVANE_BENCH_DEFAULT_ALLOCATOR=1 keeps glibc's
// defaults, for comparison), the event loop's application object, and
// Google Benchmark's arguments. `prepare` runs before the first benchmark,
// `finish` after the last.
#include "core/Allocator.h"

#include <QCoreApplication>

#include <benchmark/benchmark.h>

#include <functional>

namespace tolvane::bench {

inline int runBenchmarks(int argc, char** argv, const std::function<void()>& prepare = {},
                         const std::function<void()>& finish = {}) {
  if (qEnvironmentVariableIntValue("TOLVANE_BENCH_DEFAULT_ALLOCATOR") != 1) tuneAllocatorForLargeLists();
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
