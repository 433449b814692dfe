// The daily run of the automatic patient mails killed with SIGKILL while it
// books its occasions — inside the transaction of a slice of them and right
// after its commit — then run again on the same database: every occasion
// has exactly one mail, no mail is without its occasion, and none is booked
// twice.
#include "CrashChild.h"
#include "CrashHarness.h"

#include "engines/Sql.h"
#include "mail/PatientMails.h"
#include "rest/Engine.h"
#include "server/LocalBackend.h"

#include <QCoreApplication>
#include <QSet>
#include <QTemporaryDir>
#include <QTimeZone>
#include <gtest/gtest.h>

namespace tolvane::crash {

namespace {

const QDateTime kRunAt(QDate(2026, 6, 15), QTime(6, 0), QTimeZone(QByteArrayLiteral("Europe/Berlin")));

void runOn(const QString& dataDir, const QDateTime& at) {
  backend::SqlDb db;
  db.open(dataDir + QStringLiteral("/backend.sqlite"));
  backend::Engine engine(db);
  backend::runPatientMails(engine, at);
}

}  // namespace

int runPatientMailsChild(const QStringList& arguments) {
  // argv[0], "--patient-mails-child", the data folder, the run's time.
  if (arguments.size() < 4) return 2;
  runOn(arguments[2], QDateTime::fromString(arguments[3], Qt::ISODateWithMs));
  return 0;
}

namespace {

TEST(PatientMailsCrashTest, AKillWhileTheRunBooksItsMailsLeavesEachOccasionWithOneMail) {
  QTemporaryDir dir;
  {
    backend::LocalBackendOptions options;
    options.dataDir = dir.path();
    options.fastPasswordHashing = true;
    backend::LocalBackend setUp(options);
    setUp.start();
    const auto account = setUp.createPractice(QStringLiteral("admin@praxis-a.test"), QStringLiteral("passwort-a-123"));
    // Three birthdays today: three occasions, booked in one slice.
    for (int i = 0; i < 3; ++i)
      setUp.insertRow("patient", Json{{"office_id", account.officeId}, {"first_name", "enc1:bmFtZQ.eA"},
                                      {"email", "enc1:YWRkcmVzcw.eA"}, {"birth_date", "1980-06-15"},
                                      {"deleted", false}});
    setUp.stop();
  }
  const QString at = kRunAt.toUTC().toString(Qt::ISODateWithMs);
  for (const char* point : {"patient-mail-before-commit#1", "patient-mail-after-commit#1"}) {
    KillableProcess child;
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--patient-mails-child"), dir.path(), at}, QString::fromLatin1(point));
    ASSERT_EQ(child.wait(), KillableProcess::End::KilledAtPoint) << point << child.errorTail().toStdString();
  }
  // Started again: the run completes what the kills left, and a further run adds nothing.
  runOn(dir.path(), kRunAt);
  runOn(dir.path(), kRunAt);

  backend::SqlDb db;
  db.open(dir.path() + QStringLiteral("/backend.sqlite"));
  backend::Engine engine(db);
  const Json mails = engine.serviceRows(QStringLiteral("sent_email"));
  const Json occasions = engine.serviceRows(QStringLiteral("patient_mail_occasion"));
  EXPECT_EQ(mails.size(), 3u) << mails.dump();
  ASSERT_EQ(occasions.size(), 3u) << occasions.dump();
  QSet<qint64> named;
  QSet<QString> keys;
  for (const Json& o : occasions) {
    named.insert(o["sent_email_id"].get<qint64>());
    keys.insert(QString::fromStdString(o["occasion_key"].get<std::string>()));
  }
  EXPECT_EQ(keys.size(), 3);
  for (const Json& m : mails) EXPECT_TRUE(named.contains(m["id"].get<qint64>())) << m.dump();
}

}  // namespace
}  // namespace tolvane::crash
