// A therapist's private calendar feed: served without a login for the
// stored token only, with the therapist's live appointments of the window
// and nothing about the patient but the initials; read back as a calendar
// program would (python3-icalendar).

#include "backend_fixture.h"
#include "ics_read_back.h"
#include "realtime/CalendarFeed.h"

#include <QDateTime>
#include <QTemporaryFile>

namespace tolvane::backend::testing {
namespace {

// Fills the tables directly, fetches the feed by its link with nothing but a token, and examines
// the calendar text that comes back. One test checks the raw bytes and then gives the same body to
// a calendar parser; another varies the token and the therapist row until nothing is found. The
// last needs no backend and calls the folding and escaping functions themselves.
const QString kToken = QStringLiteral("0f8fad5b-d9cb-469f-a165-70867728950e7c9e6679742540de944be07fc1f90ae7");

class CalendarFeedTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    therapist = fx.backend().insertRow("therapist", Json{{"office_id", fx.officeId()}, {"first_name", "Tina"},
                                                         {"calendar_feed_token", toStd(kToken)}})["id"].get<qint64>();
    // Has no feed token and serves only as the owner of an appointment that must stay out of
    // Tina's feed.
    other = fx.backend().insertRow("therapist", Json{{"office_id", fx.officeId()}, {"first_name", "Ben"}})["id"].get<qint64>();
    patient = fx.backend().insertRow("patient", Json{{"office_id", fx.officeId()}, {"first_name", "Eva"},
                                                     {"last_name", "Roth"}, {"phone_number", "0301234"}})["id"].get<qint64>();
    // Both names are in a form the server cannot read, so this patient's entry is expected to show
    // the treatment alone.
    hidden = fx.backend().insertRow("patient", Json{{"office_id", fx.officeId()}, {"first_name", "enc1:abc.def"},
                                                    {"last_name", "enc1:ghi.jkl"}})["id"].get<qint64>();
    treatment = fx.backend().insertRow("treatment", Json{{"office_id", fx.officeId()}, {"name", "Krankengymnastik"},
                                                         {"short_name", "KG"}})["id"].get<qint64>();
  }
  // Times are relative to now because the feed's window moves with the current date; each
  // appointment lasts 1800 seconds, or 30 minutes.
  qint64 appointment(int daysFromNow, Json extra = Json::object(), std::optional<qint64> who = std::nullopt) {
    const QDateTime start = QDateTime::currentDateTimeUtc().addDays(daysFromNow);
    Json row{{"office_id", fx.officeId()}, {"therapist_id", therapist}, {"patient_id", who.value_or(patient)},
             {"start", toStd(start.toString(Qt::ISODateWithMs))},
             {"end", toStd(start.addSecs(1800).toString(Qt::ISODateWithMs))}, {"status", "planned"},
             {"deleted", false}};
    // Applied last, so extra can replace any default, as with a null patient_id for a blocker.
    for (auto it = extra.begin(); it != extra.end(); ++it) row[it.key()] = it.value();
    const qint64 id = fx.backend().insertRow("appointment", row)["id"].get<qint64>();
    // The link row needs the new appointment's id, and it is what brings "KG" into the summary.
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
  // Of the eight appointments only this one and the last belong in the feed. Each of the six
  // between them fails for one reason: canceled, deleted, a blocker, 40 days past, 400 days ahead,
  // or another therapist's.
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
  // Eva Roth becomes "ER", followed by the treatment's short_name and not its full name.
  EXPECT_TRUE(ics.contains("SUMMARY:ER KG\r\n"));
  EXPECT_TRUE(ics.contains(QStringLiteral("UID:appointment-%1@tolvane").arg(unreadable).toUtf8()));
  EXPECT_TRUE(ics.contains("SUMMARY:KG\r\n"));  // a name the server cannot read stays out

  // A calendar program reads it.
  const IcsReadBack read = readIcsBack(ics);
  // The skip comes after the byte checks, so those still count on a machine without the parser.
  if (read.parserMissing) GTEST_SKIP() << "python3-icalendar is not installed (scripts/install-deps)";
  ASSERT_TRUE(read.error.isEmpty()) << read.error.toStdString();
  QStringList events;
  // Keeps the first two fields, summary and UID, and drops the rest of the entry.
  for (const QString& e : read.events) events << e.section(QLatin1Char('|'), 0, 1);
  // The entry from three days ago comes first, although it was inserted last.
  EXPECT_EQ(events, (QStringList{QStringLiteral("KG|appointment-%1@tolvane").arg(unreadable),
                                 QStringLiteral("ER KG|appointment-%1@tolvane").arg(soon)}));
}

TEST_F(CalendarFeedTest, AWrongEmptyOrRemovedTokenFindsNothing) {
  // With an appointment in place, an empty reply cannot be explained by an empty calendar.
  appointment(2);
  // The stored token has 68 characters, so these include one that is a character short and one
  // that is a character long: neither a prefix nor an extension may match.
  for (const QString& token : {QString(), kToken.left(67), kToken + QLatin1Char('0'), QStringLiteral("x")}) {
    const HttpResult r = feed(token);
    EXPECT_EQ(r.status, 404) << token.toStdString();
    EXPECT_TRUE(r.body.isEmpty());
  }
  // The token stays in the row; the deleted flag alone closes the feed.
  fx.backend().updateRow("therapist", therapist, Json{{"deleted", true}});
  EXPECT_EQ(feed(kToken).status, 404);
}

TEST(CalendarFeedFile, LongLinesAreFoldedWithinSeventyFiveOctetsAndTextIsEscaped) {
  // Each ä takes two octets in UTF-8, so the line has 8 + 200 = 208 octets and needs at least
  // three parts. Counting characters instead would give only 108.
  const QByteArray line = QStringLiteral("SUMMARY:") .toUtf8() + QString(100, QChar(0x00E4)).toUtf8();
  const QByteArray folded = foldedIcsLine(line);
  for (const QByteArray& part : folded.split('\n')) {
    QByteArray p = part;
    // Splitting at the line feed leaves the carriage return behind, which does not count towards
    // the 75; the leading space of a continuation does.
    if (p.endsWith('\r')) p.chop(1);
    EXPECT_LE(p.size(), 75);
  }
  // The text is decoded before the folds are removed, so a fold between the two octets of an ä
  // would leave replacement characters and fail the comparison.
  EXPECT_EQ(QString::fromUtf8(folded).remove(QStringLiteral("\r\n ")).trimmed().toUtf8(), line);
  EXPECT_EQ(escapedIcsText(QStringLiteral("a,b;c\\d\ne")), QStringLiteral("a\\,b\\;c\\\\d\\ne"));
}

}  // namespace
}  // namespace tolvane::backend::testing
