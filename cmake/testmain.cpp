// Test entry: every test binary runs inside a Qt application object so that
// timers, queued deliveries and coroutines work, in the Berlin time zone.
#include <QCoreApplication>
#include <QLocale>
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

int main(int argc, char** argv) {
  if (!std::getenv("TZ")) setenv("TZ", "Europe/Berlin", 1);
  tzset();
  QCoreApplication app(argc, argv);
  QCoreApplication::setOrganizationName(QStringLiteral("Tolvane"));
  QCoreApplication::setApplicationName(QStringLiteral("tolvane-tests"));
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
