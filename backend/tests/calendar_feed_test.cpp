// A therapist's private calendar feed: served without a login for the
// stored token only, with the therapist's live appointments of the window
// and nothing about the patient but the initials; read back as a calendar
// program would (python3-icalendar).

#include "CalendarFeed.h"
#include "backend_fixture.h"

#include <QDateTime>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryFile>

namespace tolvane::backend::testing {
namespace {

const QString kToken = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e7c9e6679742540de944be07fc1f90ae7");

class CalendarFeedTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    therapist = fx.backend().insertRow("therapist", Json{{"office_id", fx.officeId()}, {"first_name", "Tina"},
                                                         {"calendar_feed_token", toStd(kToken)}})["id"].get<qint64>();
    other = fx.backend().insertRow("therapist", Json{{"office_id", fx.officeId()}, {"first_name", "Ben"}})["id"].get<qint64>();
    patient = fx.backend().insertRow("patient", Json{{"office_id", fx.officeId()}, {"first_name", "Eva"},
                                                     {"last_name", "Roth"}, {"phone_number", "0301234"}})["id"].get<qint64>();
    hidden = fx.backend().insertRow("patient", Json{{"office_id", fx.officeId()}, {"first_name", "enc1:abc.def"},
                                                    {"last_name", "enc1:ghi.jkl"}})["id"].get<qint64>();
    treatment = fx.backend().insertRow("treatment", Json{{"office_id", fx.officeId()}, {"name", "Krankengymnastik"},
                                                         {"short_name", "KG"}})["id"].get<qint64>();
  }
  qint64 appointment(int daysFromNow, Json extra = Json::object(), std::optional<qint64> who = std::nullopt) {
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(daysFromNow);
    Json row{{"office_id", fx.officeId()}, {"therapist_id", therapist}, {"patient_id", who.value_or(patient)},
             {"start", toStd(start.toString(Qt::ISODateWithMs))},
             {"end", toStd(start.addSecs(1800).toString(Qt::ISODateWithMs))}, {"status", "planned"},
             {"deleted", false}};
    for (auto it = extra.begin(); it != extra.end(); ++it) row[it.key()] = it.value();
    const qint64 id = fx.backend().insertRow("appointment", row)["id"].get<qint64>();
    fx.backend().insertRow("appointment_treatment",
                           Json{{"office_id", fx.officeId()}, {"appointment_id", id}, {"treatment_id", treatment}});
    return id;
  }
  HttpResult feed(const QString& token) {
    return fx.openLink(fx.baseUrl() + QString::fromLatin1(kCalendarFeedPath) + QStringLiteral("?token=") + token);
  }
  qint64 therapist = 0, other = 0, patient = 0, hidden = 0, treatment = 0;
};

TEST_F(CalendarFeedTest, TheTokenOpensTheTherapistsAppointmentsWithoutALogin) {
  const qint64 soon = appointment(2);
  appointment(3, Json{{"status", "canceledByPatient"}});
  appointment(4, Json{{"deleted", true}});
  appointment(5, Json{{"blocker", true}, {"patient_id", nullptr}});
  appointment(-40);
  appointment(400);
  appointment(6, Json{{"therapist_id", other}});
  const qint64 unreadable = appointment(-3, Json::object(), hidden);

  const HttpResult r = feed(kToken);
  ASSERT_EQ(r.status, 200);
  EXPECT_TRUE(r.header("Content-Type").startsWith("text/calendar"));
  const QByteArray ics = r.body;
  EXPECT_TRUE(ics.startsWith("BEGIN:VCALENDAR\r\n"));
  EXPECT_TRUE(ics.endsWith("END:VCALENDAR\r\n"));
  EXPECT_FALSE(ics.contains("Roth"));
  EXPECT_FALSE(ics.contains("0301234"));
  EXPECT_EQ(ics.count("BEGIN:VEVENT"), 2);
  EXPECT_TRUE(ics.contains(QStringLiteral("UID:appointment-%1@tolvane").arg(soon).toUtf8()));
  EXPECT_TRUE(ics.contains("SUMMARY:ER KG\r\n"));
  EXPECT_TRUE(ics.contains(QStringLiteral("UID:appointment-%1@tolvane").arg(unreadable).toUtf8()));
  EXPECT_TRUE(ics.contains("SUMMARY:KG\r\n"));  // a name the server cannot read stays out

  // A calendar program reads it: the package python3-icalendar parses it.
  // Debian's python3-icalendar lives beside the system interpreter; a python3
  // earlier on PATH (a per-user install) would not see it.
  const QString python = QFileInfo::exists(QStringLiteral("/usr/bin/python3")) ? QStringLiteral("/usr/bin/python3")
                                                                               : QStringLiteral("python3");
  QProcess check;
  check.start(python, {QStringLiteral("-c"), QStringLiteral(
      "import sys\n"
      "try:\n"
      "    import icalendar\n"
      "except ImportError:\n"
      "    print('missing'); sys.exit(3)\n"
      "cal = icalendar.Calendar.from_ical(sys.stdin.buffer.read())\n"
      "for e in cal.walk('VEVENT'):\n"
      "    print(str(e.get('SUMMARY')) + '|' + str(e.get('UID')))\n")});
  ASSERT_TRUE(check.waitForStarted());
  check.write(ics);
  check.closeWriteChannel();
  ASSERT_TRUE(check.waitForFinished(30000));
  if (check.exitCode() == 3) GTEST_SKIP() << "python3-icalendar is not installed (scripts/install-deps)";
  ASSERT_EQ(check.exitCode(), 0) << check.readAllStandardError().toStdString();
  const QStringList events = QString::fromUtf8(check.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
  EXPECT_EQ(events, (QStringList{QStringLiteral("KG|appointment-%1@tolvane").arg(unreadable),
                                 QStringLiteral("ER KG|appointment-%1@tolvane").arg(soon)}));
}

TEST_F(CalendarFeedTest, AWrongEmptyOrRemovedTokenFindsNothing) {
  appointment(2);
  for (const QString& token : {QString(), kToken.left(67), kToken + QLatin1Char('0'), QStringLiteral("x")}) {
    const HttpResult r = feed(token);
    EXPECT_EQ(r.status, 404) << token.toStdString();
    EXPECT_TRUE(r.body.isEmpty());
  }
  fx.backend().updateRow("therapist", therapist, Json{{"deleted", true}});
  EXPECT_EQ(feed(kToken).status, 404);
}

TEST(CalendarFeedFile, LongLinesAreFoldedWithinSeventyFiveOctetsAndTextIsEscaped) {
  const QByteArray line = QStringLiteral("SUMMARY:") .toUtf8() + QString(100, QChar(0x00E4)).toUtf8();
  const QByteArray folded = foldedIcsLine(line);
  for (const QByteArray& part : folded.split('\n')) {
    QByteArray p = part;
    if (p.endsWith('\r')) p.chop(1);
    EXPECT_LE(p.size(), 75);
  }
  EXPECT_EQ(QString::fromUtf8(folded).remove(QStringLiteral("\r\n ")).trimmed().toUtf8(), line);
  EXPECT_EQ(escapedIcsText(QStringLiteral("a,b;c\\d\ne")), QStringLiteral("a\\,b\\;c\\\\d\\ne"));
}

}  // namespace
}  // namespace tolvane::backend::testing
