// The backend of the onboarding window test: a practice just registered
// (an administrator, no therapist, no completion mark), on a loopback
// port. Prints "READY <url> <key> <email>", then "LINK <destination>" once
// the program asked for a login link (opened as the browser would); ends
// with its standard input. An argument names the default treatment
// catalogue the backend serves. Input lines ask what the backend holds:
//   "INVOICES" → "INVOICES <status:total cents,…>" of the live invoices;
//   "MAILS" → "MAILS <.eml files in the outbox> <status,…>" of the mails.
#include "core/Json.h"
#include "server/LocalBackendFixture.h"

#include <QCoreApplication>
#include <QDir>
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

  QByteArray pending;
  QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
  QObject::connect(&input, &QSocketNotifier::activated, [&] {
    char buffer[256];
    const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
    if (n <= 0) {
      QCoreApplication::quit();
      return;
    }
    pending.append(buffer, n);
    for (qsizetype end = pending.indexOf('\n'); end >= 0; end = pending.indexOf('\n')) {
      const QByteArray line = pending.left(end).trimmed();
      pending.remove(0, end + 1);
      QByteArrayList values;
      if (line == "INVOICES") {
        for (const Json& row : fx.backend().rows(QStringLiteral("invoice")))
          if (!row.value("deleted", false))
            values << QByteArray::fromStdString(row.value("status", std::string())) + ':' +
                          QByteArray::number(row.value("total_cents", qint64(0)));
        std::printf("INVOICES %s\n", values.join(',').constData());
      } else if (line == "MAILS") {
        for (const Json& row : fx.backend().rows(QStringLiteral("sent_email")))
          if (!row.value("deleted", false)) values << QByteArray::fromStdString(row.value("status", std::string()));
        const qsizetype files = QDir(fx.backend().outboxDir()).entryList({QStringLiteral("*.eml")}, QDir::Files).size();
        std::printf("MAILS %lld %s\n", static_cast<long long>(files), values.join(',').constData());
      } else {
        continue;
      }
      std::fflush(stdout);
    }
  });
  return app.exec();
}
