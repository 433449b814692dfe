// The backend of the onboarding window test: a practice just registered
// (an administrator, no therapist, no completion mark), on a loopback
// port. Prints "READY <url> <key> <email>", then "LINK <destination>" once
// the program asked for a login link (opened as the browser would); ends
// with its standard input. An argument names the default treatment
// catalogue the backend serves.
#include "LocalBackendFixture.h"

#include <QCoreApplication>
#include <QGuiApplication>
#include <QSocketNotifier>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

using namespace tolvane;

int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QString catalogue = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QString();
  const QString addresses = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
  backend::LocalBackendFixture fx(backend::AuthOptions{}, addresses, catalogue);
  std::printf("READY %s %s %s\n", qPrintable(fx.baseUrl()), qPrintable(fx.anonKey()), qPrintable(fx.admin().email));
  std::fflush(stdout);

  QTimer poll;
  bool handed = false;
  QObject::connect(&poll, &QTimer::timeout, [&] {
    if (handed) return;
    const QString link = fx.lastLink(fx.admin().email);
    if (link.isEmpty()) return;
    const backend::HttpResult opened = fx.openLink(link);
    const QByteArray destination = opened.header("Location");
    if (destination.isEmpty()) return;
    handed = true;
    std::printf("LINK %s\n", destination.constData());
    std::fflush(stdout);
  });
  poll.start(200);

  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buffer[256];
    if (::read(STDIN_FILENO, buffer, sizeof buffer) <= 0) QCoreApplication::quit();
  });
  return app.exec();
}
