#pragma once
// A test binary's watchdog against a hang. CTest ends a test process that
// outlasts its time limit without a word of where it stood; with
// TOLVANE_TEST_WATCHDOG_SECONDS set (scripts/test sets it a little below
// CTest's limit), a thread of the test binary waits that long from the
// start of main and then prints the case that started last, with how long
// it has run, and the stack of every thread of the process (gdb attached
// to the process itself), and ends the process as failed. Without the
// variable (a developer running the binary) nothing is started.
#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include <fcntl.h>
#include <spawn.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace tolvane::testing {

namespace watchdog {

struct State {
  std::mutex mutex;
  std::string currentCase;  // empty before the first case
  bool running = false;
  std::chrono::steady_clock::time_point caseStart;
};

inline State& state() {
  static State* s = new State;  // read by the watchdog thread until the very end
  return *s;
}

class CaseListener : public ::testing::EmptyTestEventListener {
  void OnTestStart(const ::testing::TestInfo& info) override {
    State& s = state();
    const std::lock_guard lock(s.mutex);
    s.currentCase = std::string(info.test_suite_name()) + "." + info.name();
    s.running = true;
    s.caseStart = std::chrono::steady_clock::now();
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    State& s = state();
    const std::lock_guard lock(s.mutex);
    s.running = false;
  }
};

// gdb on this very process, its output on standard error; waits for it for
// at most a minute.
inline void printEveryThreadsStack() {
  // gdb is a child of this process, not its parent: where the kernel lets
  // a process be traced only by its ancestors, this one allows it.
  ::prctl(PR_SET_PTRACER, PR_SET_PTRACER_ANY, 0, 0, 0);
  const std::string pid = std::to_string(::getpid());
  const char* argv[] = {"gdb", "-batch", "-nx", "-ex", "set pagination off", "-ex", "thread apply all bt",
                        "-p", pid.c_str(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, STDERR_FILENO, STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  pid_t child = 0;
  const int failed = posix_spawnp(&child, "gdb", &actions, nullptr, const_cast<char* const*>(argv), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (failed != 0) {
    std::fprintf(stderr, "test watchdog: gdb could not be started (scripts/install-deps installs it)\n");
    return;
  }
  for (int waited = 0; waited < 600; ++waited) {
    int status = 0;
    if (::waitpid(child, &status, WNOHANG) == child) return;
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  ::kill(child, SIGKILL);
  ::waitpid(child, nullptr, 0);
  std::fprintf(stderr, "test watchdog: gdb gave no stacks within a minute\n");
}

inline void fire(std::chrono::seconds limit) {
  std::string current;
  bool running = false;
  long long caseSeconds = 0;
  {
    State& s = state();
    const std::lock_guard lock(s.mutex);
    current = s.currentCase;
    running = s.running;
    caseSeconds =
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - s.caseStart).count();
  }
  std::fflush(stdout);
  if (current.empty()) {
    std::fprintf(stderr, "\ntest watchdog: still running after %lld s, before its first case\n",
                 static_cast<long long>(limit.count()));
  } else {
    std::fprintf(stderr, "\ntest watchdog: still running after %lld s; the last case that started: %s (%s)\n",
                 static_cast<long long>(limit.count()), current.c_str(),
                 running ? ("running for " + std::to_string(caseSeconds) + " s").c_str() : "ended");
  }
  std::fprintf(stderr, "test watchdog: the stack of every thread:\n");
  std::fflush(stderr);
  printEveryThreadsStack();
  std::fprintf(stderr, "test watchdog: ended as hung%s%s\n", current.empty() ? "" : " in ", current.c_str());
  std::fflush(stderr);
  std::_Exit(1);
}

}  // namespace watchdog

// Called by main once GoogleTest is initialised.
inline void startHangWatchdog() {
  const char* text = std::getenv("TOLVANE_TEST_WATCHDOG_SECONDS");
  const long seconds = text ? std::strtol(text, nullptr, 10) : 0;
  if (seconds <= 0) return;
  ::testing::UnitTest::GetInstance()->listeners().Append(new watchdog::CaseListener);
  const std::chrono::seconds limit(seconds);
  std::thread([limit] {
    std::this_thread::sleep_for(limit);
    watchdog::fire(limit);
  }).detach();
}

}  // namespace tolvane::testing
