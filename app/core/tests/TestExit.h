#pragma once
// The exit code of a test binary's main. CTest runs each suite, or a few
// small ones together, as one process (cmake/TolvaneSuites.cmake) and sets
// TOLVANE_TEST_SKIP_CODE for it: a run in which every selected case skipped (and none failed) then exits
// with that code, which CTest reports as skipped. A run that skipped only
// some cases passes; GoogleTest names the skipped ones in its output. Without
// the variable (a developer running the binary) the result is GoogleTest's.
#include <gtest/gtest.h>

#include <cstdlib>

namespace tolvane::testing {

inline int testExitCode(int runAllTestsResult) {
  const char* skipCode = std::getenv("TOLVANE_TEST_SKIP_CODE");
  if (runAllTestsResult != 0 || !skipCode) return runAllTestsResult;
  const ::testing::UnitTest& run = *::testing::UnitTest::GetInstance();
  if (run.failed_test_count() == 0 && run.successful_test_count() == 0 && run.skipped_test_count() > 0)
    return std::atoi(skipCode);
  return runAllTestsResult;
}

}  // namespace tolvane::testing
