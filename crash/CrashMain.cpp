// Entry of the crash tests: the tests themselves, or (with `--crash-child`)
// the device process a test starts and kills.
#include "CrashChild.h"
#include "core/tests/TestExit.h"
#include "core/tests/TestWatchdog.h"

#include <QCoreApplication>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>

// As every test binary: leak detection off (Qt keeps allocations until exit,
// and a killed child never exits anyway), UBSan prints where it stopped.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1"; }

int main(int argc, char** argv) {
  if (!std::getenv("TZ")) setenv("TZ", "Europe/Berlin", 1);
  tzset();
  QCoreApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Tolvane"));
  QCoreApplication::setApplicationName(QStringLiteral("tolvane-crash-tests"));
  if (argc > 1 && std::strcmp(argv[1], "--crash-child") == 0) return tolvane::crash::runChild(app.arguments());
  if (argc > 1 && std::strcmp(argv[1], "--patient-mails-child") == 0)
    return tolvane::crash::runPatientMailsChild(app.arguments());
  ::testing::InitGoogleTest(&argc, argv);
  tolvane::testing::startHangWatchdog();
  return tolvane::testing::testExitCode(RUN_ALL_TESTS());
}
