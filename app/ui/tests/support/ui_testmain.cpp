// Test entry of the UI kit: a QApplication on the offscreen platform at a
// device pixel ratio of 1, with the theme applied and the application fonts
// loaded, in the Berlin time zone. Motion is left to each test.
#include "core/tests/TestExit.h"
#include "core/tests/TestWatchdog.h"
#include "ui/theme/Motion.h"
#include "ui/theme/Theme.h"

#include <QApplication>
#include <QtGlobal>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <unistd.h>

// The kit's tests keep leak detection on. The leak checker of this toolchain
// crashes in its tracer ("Tracer caught signal 11") on the dynamic TLS entries
// it tracks through __tls_get_addr once the image format plugins are loaded, so
// it scans the threads' static TLS only. Read before main, hence the hook.
extern "C" const char* __asan_default_options() { return "intercept_tls_get_addr=0"; }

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
  if (!std::getenv("QT_QPA_PLATFORM")) setenv("QT_QPA_PLATFORM", "offscreen", 1);
  setenv("QT_ENABLE_HIGHDPI_SCALING", "0", 1);
  setenv("QT_SCALE_FACTOR", "1", 1);
  QApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Tolvane"));
  QCoreApplication::setApplicationName(QStringLiteral("tolvane-tests"));
  tolvane::ui::applyTheme(app);
  tolvane::ui::setReduceMotionOverride(false);
  previousHandler = qInstallMessageHandler(failOnBadFontSize);
  ::testing::InitGoogleTest(&argc, argv);
  tolvane::testing::startHangWatchdog();
  return tolvane::testing::testExitCode(RUN_ALL_TESTS());
}
