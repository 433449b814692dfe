// The practice's times on machines set to other zones, end to end: the
// device (this test, once it took the practice's zone as the program does
// at start) in UTC or in New York books 09:00 in the calendar, a server
// process whose machine is in Tokyo writes the new-appointments mail and
// the reminder with their calendar files. The mails name the hour the
// calendar shows, and the files the instant the calendar booked.

#include "backend_fixture.h"

#include "core/DateTime.h"
#include "core/JsonRead.h"
#include "core/PracticeTime.h"
#include "model/FieldCipher.h"
#include "server/PrivatePostgres.h"
#include "server_process.h"

#include <QTemporaryDir>

#include <chrono>
#include <thread>

using namespace tolvane;
using namespace tolvane::backend;
using tolvane::backend::testing::MachineZone;
using tolvane::backend::testing::ServerProcess;
using tolvane::backend::testing::serverProgram;
using tolvane::backend::testing::startServer;

namespace {

std::string text(const Json& row, const char* key) {
  return row.is_object() && row.contains(key) && row[key].is_string() ? row[key].get<std::string>() : std::string();
}

TEST(PracticeTimeTest, TheMailsNameTheHourTheCalendarShowsWhateverZonesTheDeviceAndTheServerAreIn) {
  QTemporaryDir data;
  ASSERT_TRUE(data.isValid());
  const QString database = testsUsePostgres() ? PrivatePostgres::shared().createDatabase() : QString();
  PracticeAccount admin;
  QString anonKey;
  QString practiceKey;
  {
    auto setUp = startServer(data.path(), database);
    anonKey = setUp->anonKey();
    admin = setUp->createPractice(QStringLiteral("admin@praxis-a.test"), QStringLiteral("passwort-a-123"));
    practiceKey = setUp->practiceKey(admin.officeId);
  }
  ServerProcess server(serverProgram(), data.path(), database, {}, "Asia/Tokyo");
  ASSERT_NE(server.port(), 0) << server.errors().toStdString();
  const Json credentials{{"email", toStd(admin.email)}, {"password", toStd(admin.password)}};
  const QString token = fromStd(text(httpRequest(server.baseUrl(), anonKey, "POST", "/auth/v1/token?grant_type=password",
                                                 jsonText(credentials).toUtf8()).json(),
                                     "access_token"));
  ASSERT_FALSE(token.isEmpty());
  const auto request = [&](const QByteArray& method, const QString& path, const Json& body = nullptr) {
    return httpRequest(server.baseUrl(), anonKey, method, path,
                       body.is_null() ? QByteArray() : jsonText(body).toUtf8(), token,
                       {{"Prefer", "return=representation"}});
  };
  // The mail of a kind to the patient, once the server has written it.
  const auto mailTo = [&](qint64 patient, const char* kind) {
    for (int i = 0; i < 600; ++i) {
      const HttpResult rows = request("GET", QStringLiteral("/rest/v1/sent_email?select=*&patient_id=eq.%1").arg(patient));
      // Read as a device reads them: the server seals its mails under the
      // practice's key.
      for (const Json& stored : rows.json()) {
        const Json m = practiceKey.isEmpty() ? stored : FieldCipher(practiceKey).decryptRow(QStringLiteral("sent_email"), stored);
        if (m["metadata"].is_object() && text(m["metadata"], "hold_kind") == kind) return m;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return Json();
  };
  const auto calendarFileOf = [&](const Json& mail) {
    return request("GET", QStringLiteral("/storage/v1/object/documents/") +
                              fromStd(text(mail["metadata"], "attachment_path")))
        .body;
  };

  for (const char* device : {"UTC", "America/New_York"}) {
    SCOPED_TRACE(device);
    const MachineZone machine(device);
    ASSERT_TRUE(usePracticeTimeZone());
    // Tomorrow at 09:00 in the calendar, stored as the program stores it.
    const DateTime tomorrow = DateTime::today().addDays(1);
    const DateTime booked = DateTime::local(tomorrow.year(), tomorrow.month(), tomorrow.day(), 9, 0);
    // A therapist of her own each time: both book the same hour.
    const HttpResult therapist = request("POST", QStringLiteral("/rest/v1/therapist"),
                                         Json{{"office_id", admin.officeId}, {"first_name", device}});
    ASSERT_EQ(therapist.status, 201) << therapist.body.toStdString();
    const HttpResult patient = request("POST", QStringLiteral("/rest/v1/patient"),
                                       Json{{"office_id", admin.officeId}, {"first_name", "Eva"},
                                            {"email", "eva@example.test"}});
    ASSERT_EQ(patient.status, 201) << patient.body.toStdString();
    const qint64 patientId = patient.json()[0]["id"].get<qint64>();
    const HttpResult appointment =
        request("POST", QStringLiteral("/rest/v1/appointment"),
                Json{{"office_id", admin.officeId}, {"patient_id", patientId}, {"therapist_id", therapist.json()[0]["id"]},
                     {"start", writeTimestamp(booked)}, {"end", writeTimestamp(booked.addSeconds(1800))},
                     {"status", "planned"}});
    ASSERT_EQ(appointment.status, 201) << appointment.body.toStdString();
    // What the calendar shows of the stored row.
    const DateTime shown = DateTime::parse(fromStd(text(appointment.json()[0], "start"))).toLocal();
    EXPECT_EQ(shown.hour(), 9);
    EXPECT_EQ(shown.minute(), 0);
    const QString day = QStringLiteral("%1.%2.%3")
                            .arg(shown.day(), 2, 10, QLatin1Char('0'))
                            .arg(shown.month(), 2, 10, QLatin1Char('0'))
                            .arg(shown.year());
    const QByteArray instant =
        "DTSTART:" + booked.toUtc().toIso8601String().left(19).remove(QLatin1Char('-')).remove(QLatin1Char(':')).toLatin1() +
        "Z";

    ASSERT_EQ(request("POST", QStringLiteral("/functions/v1/send_new_appointments_email"),
                      Json{{"patient_id", patientId}, {"hold", true}})
                  .status,
              200);
    const Json overview = mailTo(patientId, "new_appointments");
    EXPECT_NE(text(overview["metadata"], "body_text").find(toStd(day + QStringLiteral(", 09:00 Uhr"))),
              std::string::npos)
        << overview.dump();
    EXPECT_TRUE(calendarFileOf(overview).contains(instant)) << calendarFileOf(overview).toStdString();

    // The day's run at once ("Jetzt ausführen"), after the one before has ended.
    int started = 0;
    for (int i = 0; i < 600 && (started = request("POST", QStringLiteral("/functions/v1/run_daily_mails"),
                                                  Json::object()).status) == 409;
         ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    ASSERT_EQ(started, 200);
    const Json reminder = mailTo(patientId, "appointment_reminder");
    EXPECT_NE(text(reminder["metadata"], "body_text").find(toStd(day + QStringLiteral(" um 09:00 Uhr"))),
              std::string::npos)
        << reminder.dump();
    EXPECT_TRUE(calendarFileOf(reminder).contains(instant)) << calendarFileOf(reminder).toStdString();
  }
}

}  // namespace
