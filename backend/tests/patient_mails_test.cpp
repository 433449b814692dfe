// The automatic patient mails of the daily run, end to end on the local
// backend with a fixed clock: each producer books its mail once (held, a
// letter, or out at once into the outbox), in the practice's template and
// form of address, and a rerun or a second server books nothing again.
#include "backend_fixture.h"
#include "mail_read_back.h"

#include "engines/Sql.h"
#include "mail/Dunning.h"
#include "mail/PatientMails.h"
#include "model/DefaultTemplateBodies.h"
#include "model/FieldCipher.h"
#include "rest/Engine.h"
#include "rest/Policy.h"

#include <QCoreApplication>
#include <QSet>
#include <QTemporaryDir>
#include <QTimeZone>

#include <algorithm>

namespace tolvane::backend::testing {
namespace {

const QTimeZone kBerlin(QByteArrayLiteral("Europe/Berlin"));
// The run's morning: Monday, 15 June 2026, 06:00 in Berlin.
const QDateTime kRunAt(QDate(2026, 6, 15), QTime(6, 0), kBerlin);

std::string isoAt(int days, int hour) {
  return QDateTime(kRunAt.date().addDays(days), QTime(hour, 0), kBerlin)
      .toUTC()
      .toString(Qt::ISODateWithMs)
      .toStdString();
}
std::string text(const Json& row, const char* key) {
  return row.is_object() && row.contains(key) && row[key].is_string() ? row[key].get<std::string>() : std::string();
}
bool contains(const std::string& haystack, const char* needle) { return haystack.find(needle) != std::string::npos; }

class PatientMailsTest : public BackendTest {
 protected:
  void SetUp() override {
    BackendTest::SetUp();
    fx.backend().updateRow("office", fx.officeId(),
                           Json{{"name", "Praxis am Fluss"},
                                {"patient_salutation", "formal"},
                                {"review_request_enabled", true},
                                {"recall_enabled", true},
                                {"open_appointments_reminder_enabled", true},
                                {"bank_connection_status", "connected"}});
    therapist = fx.backend()
                    .insertRow("therapist", Json{{"office_id", fx.officeId()}, {"first_name", "Tina"}})["id"]
                    .get<qint64>();
  }

  qint64 patient(const Json& fields) {
    // Names and address as the application stores them: encrypted, unreadable here.
    Json row{{"office_id", fx.officeId()}, {"first_name", "enc1:Zmlyc3Q.bmFtZQ"}, {"last_name", "enc1:bGFzdA.bmFtZQ"},
             {"gender", "female"},
             {"email", "enc1:c2VhbGVk.YWRkcmVzcw"}, {"insurance_type", "law"}, {"deleted", false}};
    for (auto it = fields.begin(); it != fields.end(); ++it) row[it.key()] = it.value();
    return fx.backend().insertRow("patient", row)["id"].get<qint64>();
  }
  qint64 prescription(qint64 patientId, int units, const Json& fields = Json::object()) {
    Json row{{"office_id", fx.officeId()}, {"patient_id", patientId}, {"number_of_appointments", units},
             {"insured_type", "law"}, {"deleted", false}};
    for (auto it = fields.begin(); it != fields.end(); ++it) row[it.key()] = it.value();
    return fx.backend().insertRow("prescription", row)["id"].get<qint64>();
  }
  qint64 appointment(qint64 patientId, std::optional<qint64> rx, int days, int hour, const char* status) {
    Json row{{"office_id", fx.officeId()}, {"patient_id", patientId}, {"therapist_id", therapist},
             {"start", isoAt(days, hour)},   {"end", isoAt(days, hour + 1)}, {"status", status},
             {"deleted", false}};
    if (rx) row["prescription_id"] = *rx;
    return fx.backend().insertRow("appointment", row)["id"].get<qint64>();
  }

  // The daily jobs as the schedule runs them, on the test's clock.
  void runDaily(const QDateTime& at = kRunAt) { fx.backend().runDailyJobs(at); }
  // One run of a second server on the same database (no delivery).
  PatientMailRunSummary runOnSecondServer(const QDateTime& at = kRunAt) {
    SqlDb db;
    fx.openDatabase(db);
    Engine engine(db);
    return runPatientMails(engine, at);
  }

  Json mailsOfKind(const char* kind) {
    Json out = Json::array();
    for (const Json& r : fx.backend().openedRows("sent_email")) {
      const Json meta = r.value("metadata", Json::object());
      if (text(meta, "hold_kind") == kind) out.push_back(r);
    }
    return out;
  }
  HttpResult release(qint64 id, const char* address) {
    const Json body{{"sent_email_id", id},
                    {"recipient_email", address},
                    {"recipient_first_name", "Eva"},
                    {"recipient_last_name", "Roth"}};
    return fx.request("POST", "/functions/v1/send_pending_email", jsonText(body).toUtf8(), token);
  }

  qint64 therapist = 0;
};

TEST_F(PatientMailsTest, EachProducerHoldsItsMailOnceForAnAddressTheServerCannotRead) {
  // Review request: a statutory prescription ended three days ago.
  const qint64 reviewed = patient({});
  const qint64 reviewRx = prescription(reviewed, 2, {{"number_of_appointments", 6}});
  appointment(reviewed, reviewRx, -10, 9, "completed");
  appointment(reviewed, reviewRx, -3, 9, "completed");
  // Recall: a used-up prescription whose last appointment was 14 days ago.
  const qint64 recalled = patient({{"insurance_type", "private"}});
  const qint64 recallRx = prescription(recalled, 1, {{"insured_type", "private"}});
  appointment(recalled, recallRx, -14, 9, "completed");
  // Open appointments: made here, not used up, last appointment four months back.
  const qint64 open = patient({{"review_requests_enabled", false}});
  const qint64 openRx = prescription(open, 6, {{"insured_type", "private"}});
  appointment(open, openRx, -122, 9, "completed");
  // Appointment reminder: two appointments tomorrow.
  const qint64 reminded = patient({});
  const qint64 first = appointment(reminded, std::nullopt, 1, 8, "planned");
  const qint64 second = appointment(reminded, std::nullopt, 1, 14, "planned");
  // Birthday: today, one with an address and one without (a letter).
  const qint64 birthday = patient({{"birth_date", "1980-06-15"}});
  const qint64 byPost = patient({{"birth_date", "1975-06-15"}, {"email", nullptr}});
  // Wrong amount: 100 € of 120 € paid yesterday, with a fresh bank fetch.
  const qint64 payer = patient({});
  const qint64 invoice = fx.backend()
                             .insertRow("invoice", Json{{"office_id", fx.officeId()}, {"patient_id", payer},
                                                        {"status", "issued"}, {"type", "private"},
                                                        {"total_cents", 12000},
                                                        {"public_invoice_number", "R2606-7"}, {"deleted", false}})["id"]
                             .get<qint64>();
  fx.backend().insertRow("bank_transaction", Json{{"office_id", fx.officeId()}, {"matched_invoice_id", invoice},
                                                  {"amount", 100.0}, {"booking_date", "2026-06-14"},
                                                  {"deleted", false}});
  fx.backend().insertRow("bank_sync_state", Json{{"office_id", fx.officeId()},
                                                 {"last_fetched_at", kRunAt.addSecs(-3600).toUTC().toString(Qt::ISODateWithMs).toStdString()}});

  runDaily();

  struct Expected {
    const char* kind;
    qint64 patient;
    const char* inText;
  };
  const Expected expected[] = {
      {"review_request", reviewed, "Wie zufrieden waren Sie mit uns?"},
      {"recall", recalled, "Ihr Rezept bei uns ist aufgebraucht."},
      {"open_appointments", open, "bitte buchen Sie Ihre offenen Termine."},
      {"appointment_reminder", reminded, "- 16.06.2026, 14:00 Uhr bei Tina"},
      {"birthday", birthday, "wir wünschen Ihnen alles Gute zum Geburtstag!"},
      {"partial_payment_notice", payer, "Erhalten: 100,00 €"},
  };
  for (const Expected& e : expected) {
    const Json mails = mailsOfKind(e.kind);
    ASSERT_EQ(mails.size(), 1u) << e.kind << " " << mails.dump();
    const Json& m = mails[0];
    EXPECT_EQ(text(m, "status"), "pending") << e.kind;
    EXPECT_EQ(m.value("patient_id", Json()), Json(e.patient)) << e.kind;
    // The address as the application stored it, for the release to hand the plain one.
    EXPECT_EQ(text(m, "recipient_email"), "enc1:c2VhbGVk.YWRkcmVzcw") << e.kind;
    const std::string body = text(m["metadata"], "body_text");
    EXPECT_TRUE(contains(body, e.inText)) << e.kind << ": " << body;
    // The server cannot read the names here: the nameless opening, which the release names.
    EXPECT_EQ(body.substr(0, body.find('\n')), "Guten Tag,") << e.kind;
    EXPECT_FALSE(contains(body, "{{")) << e.kind;
  }
  const Json reminder = mailsOfKind("appointment_reminder")[0];
  EXPECT_EQ(reminder["metadata"]["appointment_ids"], Json::array({first, second}));
  EXPECT_TRUE(contains(text(reminder["metadata"], "body_text"), "den 16.06.2026 um 08:00 Uhr"));
  EXPECT_EQ(text(reminder["metadata"], "attachment_name"), "Termine.ics");
  EXPECT_TRUE(contains(text(mailsOfKind("partial_payment_notice")[0], "subject"), "R2606-7"));

  // The patient without an address gets a letter to print.
  Json letters = Json::array();
  for (const Json& r : fx.backend().openedRows("sent_email"))
    if (text(r, "provider") == "letter") letters.push_back(r);
  ASSERT_EQ(letters.size(), 1u);
  EXPECT_EQ(letters[0].value("patient_id", Json()), Json(byPost));
  EXPECT_EQ(text(letters[0], "template_identifier"), "birthday");
  EXPECT_EQ(text(letters[0], "status"), "pending");

  // Nothing twice: the same day again, a second server, and the next day.
  const size_t booked = fx.backend().openedRows("sent_email").size();
  EXPECT_EQ(booked, 7u);
  EXPECT_EQ(fx.backend().rows("patient_mail_occasion").size(), 7u);
  runDaily();
  EXPECT_EQ(runOnSecondServer(), PatientMailRunSummary{});
  runDaily(kRunAt.addDays(1));
  EXPECT_EQ(fx.backend().openedRows("sent_email").size(), booked);

  // Released with what the application reads: greeted by name, with the calendar file.
  const HttpResult r = release(reminder["id"].get<qint64>(), "eva@example.test");
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  const QList<Json> out = readOutboxBack(fx.backend().outboxDir());
  ASSERT_EQ(out.size(), 1);
  EXPECT_TRUE(contains(text(out[0], "text"), "Sehr geehrte Frau Roth,")) << out[0].dump();
  EXPECT_TRUE(contains(text(out[0], "text"), "16.06.2026, 08:00 Uhr bei Tina")) << out[0].dump();
  ASSERT_EQ(out[0]["attachments"].size(), 1u) << out[0].dump();
  EXPECT_EQ(text(out[0]["attachments"][0], "filename"), "Termine.ics");
}

TEST_F(PatientMailsTest, AKindThatGoesOutWithoutReleaseLeavesAtOnceToAReadableAddress) {
  struct Case {
    const char* what;
    Json office;
    bool leaves;
  };
  const Case cases[] = {
      {"held by default", Json{{"auto_send_birthday_mails", nullptr}}, false},
      {"sent without release", Json{{"auto_send_birthday_mails", true}}, true},
      {"the practice sends no messages", Json{{"auto_send_birthday_mails", true}, {"messaging_enabled", false}}, false},
  };
  int day = 0;
  for (const Case& c : cases) {
    fx.backend().updateRow("office", fx.officeId(), c.office);
    const QDateTime at = kRunAt.addDays(day++);
    const QString born = QDate(1980, at.date().month(), at.date().day()).toString(Qt::ISODate);
    const qint64 id = patient({{"email", "eva@example.test"}, {"first_name", "Eva"}, {"last_name", "Roth"},
                               {"birth_date", born.toStdString()}, {"salutation", "informal"}});
    const int before = int(readOutboxBack(fx.backend().outboxDir()).size());
    runDaily(at);
    const QList<Json> out = readOutboxBack(fx.backend().outboxDir());
    Json mine = Json::array();
    for (const Json& m : mailsOfKind("birthday"))
      if (m.value("patient_id", Json()) == Json(id)) mine.push_back(m);
    if (!c.office.value("messaging_enabled", true)) {
      EXPECT_TRUE(mine.empty()) << c.what;
      EXPECT_EQ(int(out.size()), before) << c.what;
      continue;
    }
    ASSERT_EQ(mine.size(), 1u) << c.what;
    EXPECT_EQ(text(mine[0], "status"), c.leaves ? "sent" : "pending") << c.what;
    ASSERT_EQ(int(out.size()), before + (c.leaves ? 1 : 0)) << c.what;
    if (c.leaves) {
      // The names are readable here: greeted by name in the patient's own form.
      EXPECT_EQ(text(out.last(), "To"), "eva@example.test");
      EXPECT_EQ(text(out.last(), "Subject"), "Alles Gute zum Geburtstag!");
      EXPECT_TRUE(contains(text(out.last(), "text"), "Liebe Eva,")) << out.last().dump();
      EXPECT_TRUE(contains(text(out.last(), "text"), "wir wünschen dir alles Gute")) << out.last().dump();
    }
  }
}

// An administrator starts her practice's daily run at once: the
// reminder of an appointment booked for tomorrow after the morning's run
// is booked now; another practice's run waits for its schedule, and a
// member who is no administrator may not start it.
TEST_F(PatientMailsTest, AnAdministratorRunsHerPracticesDailyMailsNow) {
  const QDateTime now = QDateTime::currentDateTimeUtc();
  const std::string tomorrow =
      QDateTime(now.toTimeZone(kBerlin).date().addDays(1), QTime(12, 0), kBerlin).toUTC().toString(Qt::ISODateWithMs).toStdString();
  const auto book = [&](qint64 office, qint64 therapistId) {
    const qint64 p = fx.backend()
                         .insertRow("patient", Json{{"office_id", office}, {"first_name", "Eva"},
                                                    {"email", "eva@example.test"}, {"deleted", false}})["id"]
                         .get<qint64>();
    fx.backend().insertRow("appointment", Json{{"office_id", office}, {"patient_id", p}, {"therapist_id", therapistId},
                                               {"start", tomorrow}, {"status", "planned"}, {"deleted", false}});
    return p;
  };
  const qint64 ours = book(fx.officeId(), therapist);
  const PracticeAccount other = fx.createPractice("admin@praxis-b.test", "passwort-b-123");
  const qint64 theirs = book(other.officeId, fx.backend()
                                                 .insertRow("therapist", Json{{"office_id", other.officeId},
                                                                              {"first_name", "Uwe"}})["id"]
                                                 .get<qint64>());
  const PracticeAccount reception =
      fx.backend().createUser(fx.officeId(), "empfang@praxis-a.test", "passwort-e-123", "receptionist");
  const auto run = [&](const QString& tok) {
    return fx.request("POST", "/functions/v1/run_daily_mails", "{}", tok);
  };
  const auto remindersOf = [&](qint64 patientId) {
    int n = 0;
    for (const Json& m : mailsOfKind("appointment_reminder"))
      if (m.value("patient_id", Json()) == Json(patientId)) ++n;
    return n;
  };

  const HttpResult refused = run(fx.signIn(reception));
  EXPECT_EQ(refused.status, 403) << refused.body.toStdString();
  EXPECT_EQ(remindersOf(ours), 0);

  const HttpResult started = run(token);
  ASSERT_EQ(started.status, 200) << started.body.toStdString();
  ASSERT_TRUE(waitUntil([&] { return !fx.backend().dailyJobsRunning(); }, 60000));
  EXPECT_EQ(remindersOf(ours), 1);
  EXPECT_EQ(remindersOf(theirs), 0);
  // A second start books nothing twice.
  ASSERT_EQ(run(token).status, 200);
  ASSERT_TRUE(waitUntil([&] { return !fx.backend().dailyJobsRunning(); }, 60000));
  EXPECT_EQ(remindersOf(ours), 1);
}

// A slice is stored in one transaction; an occasion another server booked
// meanwhile makes none of the slice's rows stay, and each is then stored
// on its own: the taken one is not booked twice, the others are booked.
TEST_F(PatientMailsTest, AnOccasionTakenMeanwhileByAnotherServerLeavesTheRestOfTheSliceBooked) {
  for (int i = 0; i < 6; ++i)
    patient(Json{{"birth_date", "1980-06-15"}, {"email", "eva@example.test"}});
  SqlDb db;
  fx.openDatabase(db);
  Engine engine(db);
  PatientMailRun ours(engine, kRunAt);
  ASSERT_TRUE(ours.step(10));  // the practices
  ASSERT_TRUE(ours.step(10));  // this practice's plan: six birthdays
  {
    SqlDb otherDb;
    fx.openDatabase(otherDb);
    Engine other(otherDb);
    PatientMailRun theirs(other, kRunAt);
    theirs.step(1);
    theirs.step(1);
    theirs.step(1);  // one birthday booked
  }
  ASSERT_EQ(fx.backend().rows("patient_mail_occasion").size(), 1u);
  while (ours.step(10)) {
  }
  EXPECT_EQ(ours.summary().held, 5);
  const Json occasions = fx.backend().rows("patient_mail_occasion");
  EXPECT_EQ(occasions.size(), 6u);
  QSet<std::string> keys;
  for (const Json& o : occasions) keys.insert(text(o, "occasion_key"));
  EXPECT_EQ(keys.size(), 6);
  EXPECT_EQ(mailsOfKind("birthday").size(), 6u);
}

// The day's later runs: each full hour after the morning's run up to
// 23:00 (Berlin), so that what is booked for tomorrow still gets its
// reminder today.
TEST(PatientMailsSchedule, TheLaterRunsAreEachFullHourFromSevenToEleven) {
  struct Case {
    const char* utc;
    const char* expectedUtc;
  };
  const Case cases[] = {
      {"2026-06-15T04:00:00Z", "2026-06-15T05:00:00Z"},  // 06:00 summer time: next 07:00
      {"2026-06-15T01:00:00Z", "2026-06-15T05:00:00Z"},  // 03:00: 07:00
      {"2026-06-15T12:10:00Z", "2026-06-15T13:00:00Z"},  // 14:10: 15:00
      {"2026-06-15T20:59:00Z", "2026-06-15T21:00:00Z"},  // 22:59: 23:00
      {"2026-06-15T21:00:00Z", "2026-06-16T05:00:00Z"},  // 23:00: tomorrow 07:00
      {"2026-12-15T22:30:00Z", "2026-12-16T06:00:00Z"},  // 23:30 winter time
  };
  for (const Case& c : cases) {
    const QDateTime now = QDateTime::fromString(QString::fromLatin1(c.utc), Qt::ISODate);
    EXPECT_EQ(nextLaterRunAt(now).toUTC().toString(Qt::ISODate).toStdString(), c.expectedUtc) << c.utc;
  }
}

// The fields as the application stores them: encrypted under the
// practice's key, which the server holds and opens them with.
TEST_F(PatientMailsTest, TheAutomaticReminderToAnAddressUnderThePracticeKeyLeavesWithoutRelease) {
  const FieldCipher cipher(fx.practiceKey(fx.officeId()));
  const qint64 reminded = patient(cipher.encryptRow(QStringLiteral("patient"),
                                                    Json{{"first_name", "Eva"}, {"last_name", "Roth"},
                                                         {"email", "eva.roth@example.test"}}));
  appointment(reminded, std::nullopt, 1, 9, "planned");
  runDaily();
  const Json mails = mailsOfKind("appointment_reminder");
  ASSERT_EQ(mails.size(), 1u) << mails.dump();
  EXPECT_EQ(text(mails[0], "status"), "sent") << mails[0].dump();
  // The stored row keeps the address sealed, as the application stored it.
  const Json stored = fx.backend().row(QStringLiteral("sent_email"), mails[0]["id"].get<qint64>());
  EXPECT_TRUE(contains(text(stored, "recipient_email"), "enc1:")) << stored.dump();
  // The text the daily run wrote names the patient only under the key.
  EXPECT_FALSE(contains(stored.dump(), "Roth")) << stored.dump();
  EXPECT_TRUE(contains(text(mails[0], "body"), "Roth")) << mails[0].dump();
  const QList<Json> out = readOutboxBack(fx.backend().outboxDir());
  ASSERT_EQ(out.size(), 1);
  EXPECT_EQ(text(out[0], "To"), "eva.roth@example.test");
  EXPECT_TRUE(contains(text(out[0], "text"), "Roth")) << out[0].dump();
  EXPECT_FALSE(contains(text(out[0], "text"), "enc1:")) << out[0].dump();
}

TEST_F(PatientMailsTest, TheBirthdayGreetingAndLetterComeFromAnEncryptedBirthDateAndGreetByName) {
  const FieldCipher cipher(fx.practiceKey(fx.officeId()));
  const std::string born = QDate(1980, kRunAt.date().month(), kRunAt.date().day()).toString(Qt::ISODate).toStdString();
  const qint64 greeted = patient(cipher.encryptRow(
      QStringLiteral("patient"), Json{{"first_name", "Eva"}, {"last_name", "Roth"}, {"email", "eva.roth@example.test"},
                                      {"birth_date", born}, {"salutation", "informal"}}));
  const qint64 written = patient(cipher.encryptRow(
      QStringLiteral("patient"),
      Json{{"first_name", "Jonas"}, {"last_name", "Berg"}, {"email", nullptr}, {"birth_date", born}}));
  runDaily();
  Json greeting, letter;
  for (const Json& m : fx.backend().openedRows("sent_email")) {
    if (m.value("patient_id", Json()) == Json(greeted)) greeting = m;
    if (m.value("patient_id", Json()) == Json(written)) letter = m;
  }
  // Held for release (the kind's default), greeting the patient by name.
  ASSERT_TRUE(greeting.is_object());
  EXPECT_EQ(text(greeting, "status"), "pending");
  EXPECT_TRUE(contains(text(greeting["metadata"], "body_text"), "Liebe Eva,")) << greeting.dump();
  ASSERT_TRUE(letter.is_object());
  EXPECT_EQ(text(letter, "provider"), "letter");
  EXPECT_TRUE(contains(text(letter, "body"), "Frau Berg")) << letter.dump();
  EXPECT_FALSE(contains(text(letter, "body"), "enc1:")) << letter.dump();
}

TEST_F(PatientMailsTest, AFieldUnderAnotherKeyIsLeftOutNeverPrintedEncrypted) {
  const FieldCipher cipher(fx.practiceKey(fx.officeId()));
  const FieldCipher foreign(QStringLiteral("ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100"));
  Json row = cipher.encryptRow(QStringLiteral("patient"), Json{{"email", "eva.roth@example.test"}});
  row["last_name"] = toStd(foreign.encryptValue(QStringLiteral("Roth")));
  row["first_name"] = toStd(foreign.encryptValue(QStringLiteral("Eva")));
  const qint64 reminded = patient(row);
  appointment(reminded, std::nullopt, 1, 9, "planned");
  runDaily();
  const QList<Json> out = readOutboxBack(fx.backend().outboxDir());
  ASSERT_EQ(out.size(), 1);
  EXPECT_EQ(text(out[0], "To"), "eva.roth@example.test");
  EXPECT_TRUE(contains(text(out[0], "text"), "Guten Tag,")) << out[0].dump();
  EXPECT_FALSE(contains(text(out[0], "text"), "Roth")) << out[0].dump();
  EXPECT_FALSE(contains(text(out[0], "text"), "enc1:")) << out[0].dump();
  EXPECT_FALSE(contains(text(out[0], "html"), "enc1:"));
}

TEST_F(PatientMailsTest, TheMailFollowsThePracticesTemplateAndFormOfAddress) {
  struct Case {
    const char* what;
    const char* salutation;  // the practice's
    const char* stored;      // the practice's own birthday template, or none
    const char* expected;
  };
  const Case cases[] = {
      {"Sie, the default", "formal", nullptr, "Guten Tag,\n\nwir wünschen Ihnen alles Gute zum Geburtstag!"},
      {"du, the default", "informal", nullptr, "Hallo,\n\nwir wünschen dir alles Gute zum Geburtstag!"},
      {"the practice's own text", "formal", "{{anrede_formell}},\n\nein Hoch auf Sie von {{praxis_name}}!",
       "Guten Tag,\n\nein Hoch auf Sie von Praxis am Fluss!"},
      {"a blank template: the default", "informal", "   ", "Hallo,\n\nwir wünschen dir alles Gute zum Geburtstag!"},
  };
  int day = 0;
  qint64 templateId = 0;
  for (const Case& c : cases) {
    fx.backend().updateRow("office", fx.officeId(), Json{{"patient_salutation", c.salutation}});
    // One row per practice and identifier: the practice edits it, or removes it.
    if (c.stored && !templateId)
      templateId = fx.backend()
                       .insertRow("email_templates", Json{{"office_id", fx.officeId()}, {"identifier", "birthday"},
                                                          {"title", "Geburtstagsgruß"}, {"body", c.stored},
                                                          {"deleted", false}})["id"]
                       .get<qint64>();
    else if (templateId)
      fx.backend().updateRow("email_templates", templateId,
                             c.stored ? Json{{"body", c.stored}, {"deleted", false}} : Json{{"deleted", true}});
    const QDateTime at = kRunAt.addDays(day++);
    const qint64 id =
        patient({{"birth_date", QDate(1990, at.date().month(), at.date().day()).toString(Qt::ISODate).toStdString()}});
    runDaily(at);
    Json mine;
    for (const Json& m : mailsOfKind("birthday"))
      if (m.value("patient_id", Json()) == Json(id)) mine = m;
    ASSERT_TRUE(mine.is_object()) << c.what;
    const std::string body = text(mine["metadata"], "body_text");
    EXPECT_EQ(body.substr(0, std::strlen(c.expected)), c.expected) << c.what << ": " << body;
  }
}

// A practice starts with every template stored in its informal text. That
// stored text is no wording of the practice's own: each patient still reads
// the form of address that applies to them.
TEST_F(PatientMailsTest, TheShippedTextsAsThePracticeStartsWithThemSpeakInEachPatientsFormOfAddress) {
  for (const DefaultBodies& d : kDefaultBodies)
    fx.backend().insertRow("email_templates", Json{{"office_id", fx.officeId()}, {"identifier", d.identifier},
                                                   {"title", d.identifier}, {"body", d.informal}, {"deleted", false}});
  struct Case {
    const char* what;
    const char* practice;  // the practice's policy
    const char* own;       // the patient's own choice, or none
    const char* reminder;
    const char* birthday;
  };
  const Case cases[] = {
      {"Sie by the practice", "formal", nullptr, "kurze Erinnerung an Ihren Termin morgen",
       "wir wünschen Ihnen alles Gute"},
      {"du by the patient's own choice", "formal", "informal", "kurze Erinnerung an deinen Termin morgen",
       "wir wünschen dir alles Gute"},
      {"Sie by the patient's own choice", "informal", "formal", "kurze Erinnerung an Ihren Termin morgen",
       "wir wünschen Ihnen alles Gute"},
      {"du by the practice", "informal", nullptr, "kurze Erinnerung an deinen Termin morgen",
       "wir wünschen dir alles Gute"},
  };
  int day = 0;
  for (const Case& c : cases) {
    fx.backend().updateRow("office", fx.officeId(), Json{{"patient_salutation", c.practice}});
    const QDateTime at = kRunAt.addDays(day);
    Json fields{{"birth_date", QDate(1990, at.date().month(), at.date().day()).toString(Qt::ISODate).toStdString()}};
    if (c.own) fields["salutation"] = c.own;
    const qint64 id = patient(fields);
    appointment(id, std::nullopt, day + 1, 9, "planned");
    runDaily(at);
    ++day;
    for (const auto& [kind, expected] : {std::pair{"appointment_reminder", c.reminder}, {"birthday", c.birthday}}) {
      std::string body;
      for (const Json& m : mailsOfKind(kind))
        if (m.value("patient_id", Json()) == Json(id)) body = text(m["metadata"], "body_text");
      EXPECT_TRUE(contains(body, expected)) << c.what << ", " << kind << ": " << body;
    }
  }
}

// The reminder names the day as "morgen, den …"; a practice still holding
// the text an earlier version shipped (without the comma) gets the text as
// shipped now, in each patient's form of address.
TEST_F(PatientMailsTest, TheReminderSaysMorgenCommaDenAlsoWhereTheEarlierShippedTextIsStored) {
  fx.backend().insertRow("email_templates",
                         Json{{"office_id", fx.officeId()}, {"identifier", "appointment_reminder"},
                              {"title", "Terminerinnerung"}, {"body", kEarlierShippedBodies[0].informal},
                              {"deleted", false}});
  struct Case {
    const char* own;  // the patient's own form of address
    const char* expected;
  };
  const Case cases[] = {
      {"formal", "kurze Erinnerung an Ihren Termin morgen, den 16.06.2026 um 09:00 Uhr."},
      {"informal", "kurze Erinnerung an deinen Termin morgen, den 16.06.2026 um 09:00 Uhr."},
  };
  QList<qint64> patients;
  for (const Case& c : cases) {
    patients << patient(Json{{"salutation", c.own}});
    appointment(patients.back(), std::nullopt, 1, 9, "planned");
  }
  runDaily();
  for (qsizetype i = 0; i < patients.size(); ++i) {
    std::string body;
    for (const Json& m : mailsOfKind("appointment_reminder"))
      if (m.value("patient_id", Json()) == Json(patients[i])) body = text(m["metadata"], "body_text");
    EXPECT_TRUE(contains(body, cases[i].expected)) << cases[i].own << ": " << body;
  }
}

TEST_F(PatientMailsTest, AReminderStillHeldAfterItsDayIsDiscarded) {
  const qint64 reminded = patient({});
  appointment(reminded, std::nullopt, 1, 9, "planned");
  runDaily();
  ASSERT_EQ(mailsOfKind("appointment_reminder").size(), 1u);
  runDaily(kRunAt.addDays(1));  // the appointment's day: still told
  EXPECT_EQ(text(mailsOfKind("appointment_reminder")[0], "status"), "pending");
  runDaily(kRunAt.addDays(2));
  const Json after = mailsOfKind("appointment_reminder")[0];
  EXPECT_EQ(text(after, "status"), "skipped");
  EXPECT_EQ(text(after, "error_message"), "outdated_appointments");
}

// Each booked mail checks its occasion's key: the check looks the key up
// in its index instead of reading every occasion of every practice (on
// both engines), and a second row for one occasion written behind the
// check's back is refused by that index.
TEST_F(PatientMailsTest, TheOccasionsKeyIsLookedUpInAUniqueIndex) {
  const qint64 p = patient(Json{{"birth_date", "1970-06-15"}});
  appointment(p, prescription(p, 2), -20, 9, "completed");
  runDaily();
  ASSERT_FALSE(fx.backend().rows("patient_mail_occasion").empty());
  SqlDb db;
  fx.openDatabase(db);
  const bool postgres = fx.onPostgres();
  if (postgres) db.exec("SET enable_seqscan = off");
  const QString check =
      uniqueKeyCheckSql(db.dialect(), QStringLiteral("patient_mail_occasion"),
                        {QStringLiteral("office_id"), QStringLiteral("occasion_key")});
  auto plan = db.prepare((postgres ? QStringLiteral("EXPLAIN ") : QStringLiteral("EXPLAIN QUERY PLAN ")) + check);
  plan.bindAll({qint64(0), QStringLiteral("1"), QStringLiteral("\"x\"")});
  QString steps;
  while (plan.step()) steps += plan.text(postgres ? 0 : 3) + QLatin1Char('\n');
  EXPECT_TRUE(steps.contains(QStringLiteral("r_patient_mail_occasion_key_0"))) << steps.toStdString();

  const Json taken = fx.backend().rows("patient_mail_occasion").at(0);
  Json copy = taken;
  copy["id"] = taken["id"].get<qint64>() + 1000;
  auto write = db.prepare(QStringLiteral("INSERT INTO r_patient_mail_occasion (id, office, data) VALUES (?, ?, ?)"));
  write.bindAll({copy["id"].get<qint64>(), fx.officeId(), QString::fromStdString(copy.dump())});
  EXPECT_ANY_THROW(write.run());
}

// The scheduled run books its mails in slices from the event loop: what
// is queued while one slice runs comes before the next one, and there the
// server answers a practice's write; the run then books the rest.
TEST_F(PatientMailsTest, TheScheduledRunAnswersAWriteBetweenTwoOfItsSlices) {
  for (int i = 0; i < 12; ++i) patient({{"birth_date", "1980-06-15"}});
  fx.backend().setDailyRunSlice(5);
  bool queued = false;
  size_t bookedBeforeTheWrite = 0;
  int answer = 0;
  QObject::connect(&fx.backend(), &LocalBackend::dailyJobsStepped, [&](bool finished) {
    if (finished || queued || fx.backend().openedRows("sent_email").empty()) return;
    queued = true;
    QMetaObject::invokeMethod(
        &fx.backend(), [&] {
          bookedBeforeTheWrite = fx.backend().openedRows("sent_email").size();
          answer = send("POST", "/rest/v1/patient", Json{{"office_id", fx.officeId()}, {"deleted", false}}, token).status;
        },
        Qt::QueuedConnection);
  });
  fx.backend().beginDailyJobs(kRunAt);
  ASSERT_TRUE(waitUntil([&] { return answer != 0 && !fx.backend().dailyJobsRunning(); }, 60000));

  EXPECT_EQ(bookedBeforeTheWrite, 5u);
  EXPECT_EQ(answer, 201);
  EXPECT_EQ(mailsOfKind("birthday").size(), 12u);
}

// What changes between two slices counts for the occasions still to book.
TEST_F(PatientMailsTest, ALaterSliceBooksWithThePracticeAndThePatientAsTheyAreThen) {
  struct Case {
    const char* change;
    size_t mails;
  };
  for (const Case& c : {Case{"patient deleted", 11}, Case{"messaging switched off", 5}}) {
    SCOPED_TRACE(c.change);
    for (const Json& m : fx.backend().openedRows("sent_email")) fx.backend().updateRow("sent_email", m["id"].get<qint64>(), {{"deleted", true}});
    const std::string day = c.mails == 11 ? "1980-06-15" : "1980-06-16";
    const QDateTime at = c.mails == 11 ? kRunAt : kRunAt.addDays(1);
    QList<qint64> ids;
    for (int i = 0; i < 12; ++i) ids << patient({{"birth_date", day}});
    fx.backend().setDailyRunSlice(5);
    bool changed = false;
    qint64 removed = 0;
    const auto connection = QObject::connect(&fx.backend(), &LocalBackend::dailyJobsStepped, [&](bool) {
      if (changed) return;
      QSet<qint64> booked;
      for (const Json& m : fx.backend().openedRows("sent_email"))
        if (!m.value("deleted", false)) booked.insert(m["patient_id"].get<qint64>());
      if (booked.isEmpty()) return;
      changed = true;
      if (c.mails == 11) {
        for (const qint64 id : ids)
          if (!booked.contains(id)) removed = id;
        fx.backend().updateRow("patient", removed, {{"deleted", true}});
      } else {
        fx.backend().updateRow("office", fx.officeId(), {{"messaging_enabled", false}});
      }
    });
    fx.backend().beginDailyJobs(at);
    ASSERT_TRUE(waitUntil([&] { return !fx.backend().dailyJobsRunning(); }, 60000));
    QObject::disconnect(connection);

    size_t mails = 0;
    for (const Json& m : mailsOfKind("birthday")) {
      if (m.value("deleted", false)) continue;
      ++mails;
      EXPECT_NE(m["patient_id"].get<qint64>(), removed);
    }
    EXPECT_EQ(mails, c.mails);
  }
}

// The plan reads a practice's rows a page at a time (1000 rows each): every
// appointment of the practice stands in its facts once and in id order,
// however many pages the rows fill, and another practice's rows in none.
TEST_F(PatientMailsTest, ThePlanTakesEveryRowOfThePracticeOnceWhateverPagesTheyFill) {
  const qint64 ours = patient(Json::object());
  const PracticeAccount other =
      fx.backend().createPractice(QStringLiteral("admin@praxis-b.test"), QStringLiteral("passwort-b-123"));
  const qint64 theirs = fx.backend()
                            .insertRow("patient", Json{{"office_id", other.officeId}, {"first_name", "enc1:bmFtZQ.eA"},
                                                       {"deleted", false}})["id"]
                            .get<qint64>();
  SqlDb db;
  fx.openDatabase(db);
  Engine engine(db);
  const Actor actor{QStringLiteral("Test"), QStringLiteral("service"), QStringLiteral("test")};
  auto row = [&](qint64 office, qint64 patientId, int i) {
    return Json{{"office_id", office}, {"patient_id", patientId}, {"start", isoAt(-1 - i % 200, 9 + i % 8)},
                {"end", isoAt(-1 - i % 200, 10 + i % 8)}, {"status", "completed"}, {"deleted", false}};
  };
  QList<qint64> expected;
  qsizetype made = 0;
  for (const int total : {1, 999, 1000, 1001, 2000, 2001}) {
    SCOPED_TRACE(total);
    Json rows = Json::array();
    Json foreign = Json::array();
    for (; made < total; ++made) {
      rows.push_back(row(fx.officeId(), ours, int(made)));
      // Between ours, so that their ids fall inside our pages.
      if (made % 400 == 0) foreign.push_back(row(other.officeId, theirs, int(made)));
    }
    for (const Json& stored : engine.serviceInsertAll(QStringLiteral("appointment"), rows, actor))
      expected.append(stored["id"].get<qint64>());
    if (!foreign.empty()) engine.serviceInsertAll(QStringLiteral("appointment"), foreign, actor);
    std::sort(expected.begin(), expected.end());
    const PracticeMailFacts facts = practiceMailFactsOf(engine, fx.officeId(), kRunAt.toUTC());
    QList<qint64> seen;
    for (const AppointmentMailFacts& a : facts.appointments) seen.append(a.id);
    EXPECT_EQ(seen, expected);
  }
}

// A run under way when the server stops (between two slices) is taken up
// again at the next start: the occasions it had booked stay booked once,
// the others are booked then.
TEST(PatientMailsRun, AnInterruptedRunIsTakenUpAtTheNextStartWithoutBookingTwice) {
  QTemporaryDir dir;
  LocalBackendOptions options;
  options.dataDir = dir.path();
  options.fastPasswordHashing = true;
  options.dailyClock = [] { return kRunAt.addSecs(600); };
  size_t bookedBeforeTheStop = 0;
  {
    LocalBackend first(options);
    first.start();
    const PracticeAccount account =
        first.createPractice(QStringLiteral("admin@praxis-a.test"), QStringLiteral("passwort-a-123"));
    for (int i = 0; i < 12; ++i)
      first.insertRow("patient", Json{{"office_id", account.officeId}, {"first_name", "enc1:bmFtZQ.eA"},
                                      {"email", "enc1:YWRkcmVzcw.eA"}, {"birth_date", "1980-06-15"},
                                      {"deleted", false}});
    first.setDailyRunSlice(5);
    bool stopped = false;
    QObject::connect(&first, &LocalBackend::dailyJobsStepped, [&](bool) {
      bookedBeforeTheStop = first.openedRows("sent_email").size();
      if (bookedBeforeTheStop == 0) return;
      first.stop();
      stopped = true;
    });
    first.beginDailyJobs(kRunAt);
    ASSERT_TRUE(waitUntil([&] { return stopped; }, 60000));
    QCoreApplication::processEvents();
  }
  ASSERT_EQ(bookedBeforeTheStop, 5u);

  for (const char* start : {"taken up", "nothing left to take up"}) {
    SCOPED_TRACE(start);
    LocalBackend next(options);
    int steps = 0;
    QObject::connect(&next, &LocalBackend::dailyJobsStepped, [&](bool) { ++steps; });
    next.start();
    if (steps == 0) QCoreApplication::processEvents();
    ASSERT_TRUE(waitUntil([&] { return !next.dailyJobsRunning(); }, 60000));
    EXPECT_EQ(steps > 0, std::string(start) == "taken up");
    const Json mails = next.openedRows("sent_email");
    const Json occasions = next.rows("patient_mail_occasion");
    EXPECT_EQ(mails.size(), 12u);
    ASSERT_EQ(occasions.size(), 12u);
    QSet<qint64> patients, named;
    for (const Json& o : occasions) named.insert(o["sent_email_id"].get<qint64>());
    for (const Json& m : mails) {
      patients.insert(m["patient_id"].get<qint64>());
      EXPECT_TRUE(named.contains(m["id"].get<qint64>())) << m.dump();
    }
    EXPECT_EQ(patients.size(), 12);
  }
}

}  // namespace
}  // namespace tolvane::backend::testing
