#pragma once
// The exit code of a test binary's main. CTest runs each suite, or a few
// small ones together, as one process (cmake/TolvaneSuites.cmake) and sets
// TOLVANE_TEST_SKIP_CODE for it: a run in which every selected case skipped (and none failed) then exits
// with that code, which CTest reports as skipped. A run that skipped only
// some cases passes; GoogleTest names the skipped ones in its output. Without
// the variable (a developer running the binary) the result is GoogleTest's.
//
// A passing entry's output is not shown, so a case skipped in it (a timing
// check on a machine too slow for it) would pass unseen: with
// TOLVANE_TEST_SKIP_LOG naming a file (scripts/test sets it), each skipped
// case appends one line "<Suite.Case>: <reason>" to it, which scripts/test
// prints after the run.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include <fcntl.h>
#include <unistd.h>

namespace tolvane::testing {

inline void logSkippedCases() {
  const char* path = std::getenv("TOLVANE_TEST_SKIP_LOG");
  if (!path || !*path) return;
  const ::testing::UnitTest& run = *::testing::UnitTest::GetInstance();
  for (int i = 0; i < run.total_test_suite_count(); ++i) {
    const ::testing::TestSuite& suite = *run.GetTestSuite(i);
    for (int j = 0; j < suite.total_test_count(); ++j) {
      const ::testing::TestInfo& info = *suite.GetTestInfo(j);
      if (!info.should_run() || !info.result()->Skipped()) continue;
      std::string reason;
      for (int k = 0; k < info.result()->total_part_count(); ++k) {
        const ::testing::TestPartResult& part = info.result()->GetTestPartResult(k);
        if (part.skipped() && part.message()) reason = part.message();
      }
      std::string line = std::string(suite.name()) + "." + info.name() + ": " + reason;
      for (char& c : line)
        if (c == '\n') c = ' ';
      line += '\n';
      // One write per line on a file opened for appending: the lines of
      // test processes running at the same time do not mix.
      const int fd = ::open(path, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
      if (fd < 0) return;
      const ssize_t written = ::write(fd, line.data(), line.size());
      (void)written;
      ::close(fd);
    }
  }
}

inline int testExitCode(int runAllTestsResult) {
  logSkippedCases();
  const char* skipCode = std::getenv("TOLVANE_TEST_SKIP_CODE");
  if (runAllTestsResult != 0 || !skipCode) return runAllTestsResult;
  const ::testing::UnitTest& run = *::testing::UnitTest::GetInstance();
  if (run.failed_test_count() == 0 && run.successful_test_count() == 0 && run.skipped_test_count() > 0)
    return std::atoi(skipCode);
  return runAllTestsResult;
}

}  // namespace tolvane::testing
