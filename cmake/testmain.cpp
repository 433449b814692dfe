// Test entry: every test binary runs inside a Qt application object so that
// timers, queued deliveries and coroutines work, in the Berlin time zone.
// Built twice: plain, and with TOLVANE_TEST_GUI for the areas with widgets
// (a QApplication on the offscreen platform).
#include "core/tests/TestExit.h"
#include "core/tests/TestWatchdog.h"
#include <QCoreApplication>
#ifdef TOLVANE_TEST_GUI
#include <QApplication>
#include <QTemporaryFile>
#endif
#include <QLocale>
#include <QtGlobal>
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <unistd.h>

// The sanitizers' settings of every test binary. Qt and fontconfig keep
// allocations until exit and an abandoned coroutine (a race whose loser never
// ends) keeps its frame, so leak detection is off; UBSan prints where it
// stopped. Read before main, hence these hooks rather than the environment.
extern "C" const char* __asan_default_options() { return "detect_leaks=0"; }
extern "C" const char* __ubsan_default_options() { return "print_stacktrace=1"; }

// A font asked for a size of zero or less is a fault of the code that asked
// (a pixel-sized font's pointSizeF() is -1): the test that caused it fails.
QtMessageHandler previousHandler = nullptr;
void failOnBadFontSize(QtMsgType type, const QMessageLogContext& context, const QString& message) {
  if (message.startsWith(QLatin1String("QFont::setPointSize")) && message.contains(QLatin1String("<= 0")))
    ADD_FAILURE() << "Qt warning: " << message.toStdString();
  if (previousHandler) previousHandler(type, context, message);
}

int main(int argc, char** argv) {
  // The tests' times are Berlin's. Without a zone (or with an empty TZ,
  // which the C library reads as UTC) the binary starts again with it, so
  // that what ran before main (static initialisers that asked for local
  // times) sees the same zone as the tests do under ctest.
  if (const char* zone = std::getenv("TZ"); !zone || !*zone) {
    setenv("TZ", "Europe/Berlin", 1);
    execv("/proc/self/exe", argv);
  }
  tzset();
#ifdef TOLVANE_TEST_GUI
  // The offscreen platform's own screen is 800 x 800, which is neither of a
  // practice's screens: the tests get a landscape screen of 1280 x 800 at 96
  // dpi, set through the platform's screen configuration file (read when the
  // application starts, so the file goes once it has).
  QTemporaryFile screens;
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (!platform || std::strcmp(platform, "offscreen") == 0) {
    if (screens.open()) {
      screens.write(R"({"screens": [{"name": "test", "x": 0, "y": 0, "width": 1280, "height": 800,)"
                    R"( "logicalDpi": 96, "logicalBaseDpi": 96, "dpr": 1}]})");
      screens.flush();
      setenv("QT_QPA_PLATFORM", ("offscreen:configfile=" + screens.fileName().toStdString()).c_str(), 1);
    } else {
      setenv("QT_QPA_PLATFORM", "offscreen", 1);
    }
  }
  QApplication app(argc, argv);
  // Processes a test starts get the plain platform, not the file's name.
  if (screens.remove()) setenv("QT_QPA_PLATFORM", "offscreen", 1);
#else
  QCoreApplication app(argc, argv);
#endif
  QCoreApplication::setOrganizationName(QStringLiteral("Tolvane"));
  QCoreApplication::setApplicationName(QStringLiteral("tolvane-tests"));
  previousHandler = qInstallMessageHandler(failOnBadFontSize);
  ::testing::InitGoogleTest(&argc, argv);
  tolvane::testing::startHangWatchdog();
  return tolvane::testing::testExitCode(RUN_ALL_TESTS());
}
