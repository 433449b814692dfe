// The appointment e-mails a practice has prepared and held for release:
// the overview of a patient's open appointments and the e-mails about
// changed appointments, through the real protocol.
#include "backend_fixture.h"
#include "ics_read_back.h"

using namespace tolvane;
using namespace tolvane::backend;
using tolvane::backend::testing::BackendTest;
using tolvane::backend::testing::IcsReadBack;
using tolvane::backend::testing::MachineZone;
using tolvane::backend::testing::readIcsBack;

namespace {

// Gives each test a practice with one therapist and one patient who can be reached by e-mail. The
// tests call the two functions that prepare mails, then read the held rows of sent_email and check
// their metadata, because nothing is delivered that could be inspected instead.
class AppointmentMailsTest : public BackendTest {
 protected:
  // The base class runs first, since add needs the practice and the token it sets up. The
  // therapist's first name matters to later checks: the mail text says "bei Tina" and the calendar
  // titles end in "(Tina)".
  void SetUp() override {
    BackendTest::SetUp();
    therapist = add("therapist", Json{{"office_id", fx.officeId()}, {"first_name", "Tina"}, {"last_name", "M"},
                                      {"active", true}},
                    token)["id"]
                    .get<qint64>();
    patient = addPatient(Json{{"email", "eva@example.org"}});
  }

  // Merges the given fields over the defaults, so a key in extra wins over the same key here.
  // There is no e-mail address by default: a patient added without one takes the letter or the
  // no-contact path.
  qint64 addPatient(const Json& extra) {
    Json row{{"office_id", fx.officeId()}, {"first_name", "Eva"}, {"last_name", "Roth"}};
    row.update(extra);
    return add("patient", row, token)["id"].get<qint64>();
  }
  // Times are UTC instants written with a trailing Z. All appointments share the one therapist, so
  // the tests give them separate times; two at once could be refused as an overlap before any mail
  // is prepared.
  qint64 addAppointment(qint64 patientId, const char* start, const char* end, const char* status = "planned") {
    return add("appointment",
               Json{{"office_id", fx.officeId()},
                    {"patient_id", patientId},
                    {"therapist_id", therapist},
                    {"start", start},
                    {"end", end},
                    {"status", status}},
               token)["id"]
        .get<qint64>();
  }
  // A null body is sent as an empty request rather than as the JSON text "null"; the change
  // e-mails are called that way. An empty tok stands for a caller who has not signed in.
  HttpResult call(const QString& name, const Json& body, const QString& tok) {
    return fx.request("POST", "/functions/v1/" + name, body.is_null() ? QByteArray() : jsonText(body).toUtf8(), tok);
  }
  // The type of hold is Json rather than bool, so that a test can also send a string or a null and
  // see it refused.
  HttpResult overview(qint64 patientId, const QString& tok, const Json& hold = true) {
    return call(QStringLiteral("send_new_appointments_email"), Json{{"patient_id", patientId}, {"hold", hold}}, tok);
  }
  // Picks the rows by the hold_kind in their metadata and skips rows whose metadata is no object.
  // The status is not looked at: a mail already marked as sent is still returned, so a test that
  // has released one must filter for "pending" itself.
  QList<Json> held(const char* kind) {
    QList<Json> out;
    for (const Json& r : fx.backend().openedRows(QStringLiteral("sent_email")))
      if (r["metadata"].is_object() && r["metadata"].value("hold_kind", "") == std::string(kind)) out << r;
    return out;
  }

  // Ids of the rows SetUp creates, 0 until it has run.
  qint64 therapist = 0;
  qint64 patient = 0;
};

// Three appointments, each differing in one respect: one planned in the future, one past and one
// cancelled. Only the first may show up in the reply, the text, the table and the id list.
TEST_F(AppointmentMailsTest, TheOverviewIsHeldOnceAndListsOnlyOpenFutureAppointments) {
  const qint64 open = addAppointment(patient, "2099-03-02T09:00:00Z", "2099-03-02T09:30:00Z");
  addAppointment(patient, "2000-03-02T09:00:00Z", "2000-03-02T09:30:00Z");                       // past
  addAppointment(patient, "2099-03-03T09:00:00Z", "2099-03-03T09:30:00Z", "canceledByPatient");  // cancelled
  const HttpResult first = overview(patient, token);
  ASSERT_EQ(first.status, 200) << first.body.toStdString();
  const Json reply = first.json();
  EXPECT_EQ(reply["ok"], Json(true));
  EXPECT_EQ(reply["held"], Json(true));
  const qint64 id = reply["sent_email_id"].get<qint64>();
  // The list of held ids repeats the single id, as one call for one patient prepares one message.
  EXPECT_EQ(reply["held_sent_email_ids"], Json::array({id}));
  QList<Json> mails = held("new_appointments");
  ASSERT_EQ(mails.size(), 1);
  EXPECT_EQ(mails[0]["status"], Json("pending"));
  EXPECT_EQ(mails[0]["patient_id"], Json(patient));
  EXPECT_EQ(mails[0]["metadata"]["appointment_ids"], Json::array({open}));
  const QString body = fromStd(mails[0]["metadata"]["body_text"].get<std::string>());
  EXPECT_TRUE(body.contains(QStringLiteral("- 02.03.2099, "))) << body.toStdString();
  EXPECT_TRUE(body.contains(QStringLiteral("Uhr bei Tina"))) << body.toStdString();
  // The past appointment is the only one dated in the year 2000, so that number anywhere in the
  // text would mean it had been listed.
  EXPECT_FALSE(body.contains(QStringLiteral("2000"))) << body.toStdString();
  // The stored body is the branded document, its appointment table in
  // place of the lines.
  const QString html = fromStd(mails[0]["body"].get<std::string>());
  EXPECT_TRUE(html.startsWith(QStringLiteral("<!doctype html>"))) << html.toStdString();
  EXPECT_TRUE(html.contains(QStringLiteral("class=\"wrap\"")));
  EXPECT_TRUE(html.contains(QStringLiteral("<td class=\"dt\" style=\"padding:8px 6px\"><span>02.03.2099</span>")))
      << html.toStdString();
  EXPECT_EQ(mails[0]["metadata"]["appointment_rows"].size(), 1u);
  EXPECT_EQ(mails[0]["metadata"]["appointment_rows"][0]["status"], Json("new"));

  // Asked again with one more appointment: the same held message, updated.
  const qint64 second = addAppointment(patient, "2099-03-09T09:00:00Z", "2099-03-09T09:30:00Z");
  // The second call finds the pending overview and rewrites it. Were a new row made instead, the
  // patient would get two overviews once both are released.
  const Json again = overview(patient, token).json();
  EXPECT_EQ(again["sent_email_id"], Json(id));
  mails = held("new_appointments");
  ASSERT_EQ(mails.size(), 1);
  // The list is built anew from all open appointments, so it holds the earlier one and the added
  // one.
  EXPECT_EQ(mails[0]["metadata"]["appointment_ids"], Json::array({open, second}));
  // Nothing of the held one went out: both are still new to the patient.
  for (const Json& row : mails[0]["metadata"]["appointment_rows"]) EXPECT_EQ(row["status"], Json("new")) << row.dump();
  EXPECT_TRUE(fx.outbox().isEmpty());  // nothing leaves the machine
}

// After an overview went out, the next one marks only what the patient was
// not told: a new appointment "NEU", a moved one with its earlier time, the
// others without a mark.
TEST_F(AppointmentMailsTest, TheNextOverviewMarksOnlyWhatThePatientWasNotToldYet) {
  // Two appointments the first overview tells the patient about; only one of them is changed
  // afterwards.
  const qint64 known = addAppointment(patient, "2099-03-02T09:00:00Z", "2099-03-02T09:30:00Z");
  const qint64 moved = addAppointment(patient, "2099-03-04T09:00:00Z", "2099-03-04T09:30:00Z");
  const HttpResult first = overview(patient, token);
  ASSERT_EQ(first.status, 200) << first.body.toStdString();
  // Gone out (as a release marks it).
  fx.backend().updateRow(QStringLiteral("sent_email"), first.json()["sent_email_id"].get<qint64>(), Json{{"status", "sent"}});
  // Moves the appointment from 4 March 09:00 to 5 March 11:00 UTC, after the overview naming the
  // old time counts as sent.
  send("PATCH", QStringLiteral("/rest/v1/appointment?id=eq.%1").arg(moved),
       Json{{"start", "2099-03-05T11:00:00Z"}, {"end", "2099-03-05T11:30:00Z"}}, token);
  const qint64 added = addAppointment(patient, "2099-03-09T09:00:00Z", "2099-03-09T09:30:00Z");

  const HttpResult second = overview(patient, token);
  ASSERT_EQ(second.status, 200) << second.body.toStdString();
  QList<Json> mails;
  // Both overviews are returned here, the sent one and the new one. A sent message is not reused,
  // so the second call has made its own pending row.
  for (const Json& m : held("new_appointments"))
    if (m["status"] == Json("pending")) mails << m;
  ASSERT_EQ(mails.size(), 1);
  // Keyed by appointment id, so the checks do not depend on the order of the rows. The size is
  // asserted first because operator[] would quietly add an empty entry for an id that is missing.
  std::map<qint64, Json> rows;
  for (const Json& r : mails[0]["metadata"]["appointment_rows"]) rows[r["appointment_id"].get<qint64>()] = r;
  ASSERT_EQ(rows.size(), 3u);
  // An empty status means the patient already knows this appointment at this time, so it gets no
  // mark.
  EXPECT_EQ(rows[known]["status"], Json(""));
  EXPECT_EQ(rows[moved]["status"], Json("moved"));
  // The row itself now stands for 5 March; previous keeps the time the patient was last told,
  // already formatted as German text and so beginning with 04.03.2099.
  EXPECT_TRUE(fromStd(rows[moved]["previous"].get<std::string>()).startsWith(QStringLiteral("04.03.2099")))
      << rows[moved].dump();
  EXPECT_EQ(rows[added]["status"], Json("new"));
  const QString html = fromStd(mails[0]["body"].get<std::string>());
  // Exactly one badge in the document: the added appointment has it, while the moved and the known
  // one do not.
  EXPECT_EQ(html.count(QStringLiteral(">NEU<")), 1) << html.toStdString();
}

TEST_F(AppointmentMailsTest, TheOverviewCarriesACalendarFileWithOneEventPerListedAppointment) {
  // The practice's name becomes part of each event's title, so it is set before the overview is
  // prepared.
  fx.backend().updateRow(QStringLiteral("office"), fx.officeId(), Json{{"name", "Praxis Sonne"}});
  const qint64 first = addAppointment(patient, "2099-03-02T09:00:00Z", "2099-03-02T09:30:00Z");
  // A requested appointment counts as open and gets its event like a planned one; the cancelled
  // one below gets none.
  const qint64 second = addAppointment(patient, "2099-03-05T14:00:00Z", "2099-03-05T14:45:00Z", "requested");
  addAppointment(patient, "2099-03-04T09:00:00Z", "2099-03-04T09:30:00Z", "canceledByOffice");
  ASSERT_EQ(overview(patient, token).status, 200);
  // Reads the stored row afresh on each call, so it can be used again after the overview has been
  // updated. It returns an empty object when no mail is held, because a lambda with a result
  // cannot use ASSERT and must not index an empty list.
  const auto attachment = [this] {
    const QList<Json> mails = held("new_appointments");
    EXPECT_EQ(mails.size(), 1);
    return mails.isEmpty() ? Json::object() : mails[0]["metadata"];
  };
  const Json meta = attachment();
  EXPECT_EQ(meta["attachment_bucket"], Json("documents"));
  EXPECT_EQ(meta["attachment_name"], Json("Termine.ics"));
  EXPECT_EQ(meta["attachment_type"], Json("text/calendar"));
  const QString path = fromStd(meta.value("attachment_path", ""));
  // The path carries the ids of the practice and the patient, which ties the file to both.
  EXPECT_TRUE(path.startsWith(QStringLiteral("patients/%1/%2/mails/").arg(fx.officeId()).arg(patient)))
      << path.toStdString();

  // Requests the same path with whichever token is given, so one lambda serves both the owner and
  // the other practice.
  const auto fetch = [&](const QString& tok) {
    return fx.request("GET", QStringLiteral("/storage/v1/object/documents/") + path, {}, tok);
  };
  const HttpResult file = fetch(token);
  ASSERT_EQ(file.status, 200) << file.body.toStdString();
  EXPECT_TRUE(file.header("Content-Type").startsWith("text/calendar"));
  const QByteArray ics = file.body;
  // iCalendar lines end in CR LF, the last one included; a plain line feed would fail both checks.
  EXPECT_TRUE(ics.startsWith("BEGIN:VCALENDAR\r\n"));
  EXPECT_TRUE(ics.endsWith("END:VCALENDAR\r\n"));
  // The file names the practice and the therapist but neither the patient's name nor the address.
  // The check runs on the raw bytes, so it covers every property and not just the parsed ones.
  for (const char* private_ : {"Eva", "Roth", "eva@example.org"}) EXPECT_FALSE(ics.contains(private_)) << private_;
  const IcsReadBack read = readIcsBack(ics);
  // The checks on the raw bytes have already run on any machine; the skip leaves the test here, as
  // the rest compares what a real calendar parser reads.
  if (read.parserMissing) GTEST_SKIP() << "python3-icalendar is not installed (scripts/install-deps)";
  ASSERT_TRUE(read.error.isEmpty()) << read.error.toStdString();
  // Each event reads back as title, UID, start and end joined by bars. The UID is made from the
  // appointment's id, so it stays the same when the file is written again, and calendar programs
  // can recognise the event. The times come back in UTC exactly as stored.
  EXPECT_EQ(read.events,
            (QStringList{QStringLiteral("Termin bei Praxis Sonne (Tina)|appointment-%1@tolvane|"
                                        "2099-03-02T09:00:00+00:00|2099-03-02T09:30:00+00:00")
                             .arg(first),
                         QStringLiteral("Termin bei Praxis Sonne (Tina)|appointment-%1@tolvane|"
                                        "2099-03-05T14:00:00+00:00|2099-03-05T14:45:00+00:00")
                             .arg(second)}));

  // Another practice does not reach the file.
  const PracticeAccount other = fx.createPractice(QStringLiteral("chef@praxis-b.test"), QStringLiteral("passwort-b-123"));
  EXPECT_NE(fetch(fx.signIn(other)).status, 200);

  // The held overview, updated, keeps its file's place with the new list.
  send("PATCH", QStringLiteral("/rest/v1/appointment?id=eq.%1").arg(first), Json{{"status", "canceledByPatient"}},
       token);
  ASSERT_EQ(overview(patient, token).status, 200);
  // The path is unchanged, so the fetch below with the old path must return the new content: one
  // event, the appointment that was not cancelled.
  EXPECT_EQ(fromStd(attachment().value("attachment_path", "")), path);
  const IcsReadBack again = readIcsBack(fetch(token).body);
  ASSERT_EQ(again.events.size(), 1) << again.error.toStdString();
  EXPECT_TRUE(again.events[0].contains(QStringLiteral("appointment-%1@").arg(second)));
}

TEST_F(AppointmentMailsTest, EachReasonForNoEmailHasItsAnswer) {
  // A complete postal address and no e-mail address: the overview becomes a letter.
  const qint64 letterPatient =
      addPatient(Json{{"street", "Hauptstraße"}, {"house_number", "3"}, {"zip", "12345"}, {"city", "Ort"}});
  // A street alone is no address a letter could be sent to, and there is no e-mail address either,
  // so nothing can be prepared despite the open appointment.
  const qint64 unreachable = addPatient(Json{{"street", "Hauptstraße"}});
  // Reachable by e-mail but without an appointment, so the answer comes from the empty list and
  // not from the contact data.
  const qint64 withoutAppointments = addPatient(Json{{"email", "x@example.org"}});
  addAppointment(letterPatient, "2099-03-02T10:00:00Z", "2099-03-02T10:30:00Z");
  addAppointment(unreachable, "2099-03-02T11:00:00Z", "2099-03-02T11:30:00Z");
  struct Case {
    const char* name;
    qint64 patient;
    Json reply;
  };
  for (const Case& c : {Case{"letter", letterPatient, Json{{"ok", true}, {"channel", "letter"}}},
                        Case{"no contact", unreachable, Json{{"ok", true}, {"skipped", "no_contact"}}},
                        Case{"nothing open", withoutAppointments,
                             Json{{"ok", true}, {"skipped", "no_open_appointments"}}}}) {
    const HttpResult r = overview(c.patient, token);
    EXPECT_EQ(r.status, 200) << c.name;
    // Compares the whole reply, so an additional key such as the id of a held mail would fail the
    // case too.
    EXPECT_EQ(r.json(), c.reply) << c.name << " " << r.body.toStdString();
  }
  // Of the three calls only the first made a letter; the two skipped ones left no row.
  const Json letters = fx.backend().rows(QStringLiteral("letter_dispatch"));
  ASSERT_EQ(letters.size(), 1u);
  EXPECT_EQ(letters[0]["patient_id"], Json(letterPatient));
  // The practice's letter list shows it: a letter row, pending until posted.
  Json task;
  // Letters are listed in sent_email beside the mails and told apart by their provider. The row
  // must be found before its fields are read, hence the assertion after the loop.
  for (const Json& r : fx.backend().openedRows(QStringLiteral("sent_email")))
    if (r.value("provider", "") == std::string("letter")) task = r;
  ASSERT_TRUE(task.is_object());
  EXPECT_EQ(task["patient_id"], Json(letterPatient));
  EXPECT_EQ(task["status"], Json("pending"));
  EXPECT_EQ(letters[0]["sent_email_id"], task["id"]);
  EXPECT_TRUE(held("new_appointments").isEmpty());

  // With messaging switched off, the patient who got a letter a moment ago is skipped: the switch
  // is judged before the channel and applies to both functions.
  fx.backend().updateRow(QStringLiteral("office"), fx.officeId(), Json{{"messaging_enabled", false}});
  EXPECT_EQ(overview(letterPatient, token).json(), (Json{{"ok", true}, {"skipped", "messaging_disabled"}}));
  EXPECT_EQ(call(QStringLiteral("send_appointment_change_emails"), nullptr, token).json(),
            (Json{{"ok", true}, {"skipped", "messaging_disabled"}}));
}

TEST_F(AppointmentMailsTest, RefusesOtherPracticesAnonymousCallersAndAnOverviewThatIsNotHeld) {
  addAppointment(patient, "2099-03-02T09:00:00Z", "2099-03-02T09:30:00Z");
  const PracticeAccount other = fx.createPractice(QStringLiteral("chef@praxis-b.test"), QStringLiteral("passwort-b-123"));
  const QString otherToken = fx.signIn(other);
  // A patient of another practice is answered like an id that does not exist, so the reply does
  // not reveal that the patient is there.
  EXPECT_EQ(overview(patient, otherToken).status, 404);
  EXPECT_EQ(overview(987654, token).status, 404);
  // Without a sign-in: the missing sign-in.
  EXPECT_EQ(overview(patient, {}).status, 401);
  EXPECT_EQ(call(QStringLiteral("send_appointment_change_emails"), nullptr, {}).status, 401);
  // Only the JSON value true is accepted. The string "true" is refused like false and null, so no
  // loosely typed request is taken for a held one.
  for (const Json& hold : {Json(false), Json("true"), Json(nullptr)}) EXPECT_EQ(overview(patient, token, hold).status, 400);
  // Without patient_id there is nobody to prepare the overview for, and the request is refused as
  // malformed.
  EXPECT_EQ(call(QStringLiteral("send_new_appointments_email"), Json{{"hold", true}}, token).status, 400);
  // The other practice's change e-mails never look at this practice's appointments.
  EXPECT_EQ(call(QStringLiteral("send_appointment_change_emails"), nullptr, otherToken).json()["held_sent_email_ids"],
            Json::array());
  // None of the refused calls left a message behind, although the patient has an open appointment
  // that would have filled one.
  EXPECT_TRUE(held("new_appointments").isEmpty());
}

TEST_F(AppointmentMailsTest, ARoleWithoutAppointmentRightsCannotPrepareThem) {
  // Takes a single right from a single role; the role's other rights are not mentioned and keep
  // their defaults.
  Json rights{{"receptionist", Json{{"change_appointment_times", false}}}};
  fx.backend().updateRow(QStringLiteral("office"), fx.officeId(), Json{{"role_permissions", rights}});
  const PracticeAccount reception =
      fx.backend().createUser(fx.officeId(), "empfang@praxis-a.test", "passwort-e-123", "receptionist");
  // Booked by the administrator, so there is something to list and the 403 can only come from the
  // caller's role.
  addAppointment(patient, "2099-03-02T09:00:00Z", "2099-03-02T09:30:00Z");
  EXPECT_EQ(overview(patient, fx.signIn(reception)).status, 403);
}

TEST_F(AppointmentMailsTest, ChangesSinceTheLastMailGoIntoOneHeldMailPerPatient) {
  const qint64 moved = addAppointment(patient, "2099-03-02T09:00:00Z", "2099-03-02T09:30:00Z");
  const qint64 cancelled = addAppointment(patient, "2099-03-04T09:00:00Z", "2099-03-04T09:30:00Z");
  const qint64 untouched = addAppointment(patient, "2099-03-06T09:00:00Z", "2099-03-06T09:30:00Z");
  // The overview is the state later changes are measured against. Being held is enough for that
  // here: the calls below compare with it although it never went out.
  ASSERT_EQ(overview(patient, token).status, 200);
  const QString changes = QStringLiteral("send_appointment_change_emails");
  // Nothing changed since the overview.
  EXPECT_EQ(call(changes, nullptr, token).json(), (Json{{"ok", true}, {"held_sent_email_ids", Json::array()}}));

  // Moves the first appointment by two hours on the same day; the end moves along so that the
  // length stays the same.
  send("PATCH", QStringLiteral("/rest/v1/appointment?id=eq.%1").arg(moved),
       Json{{"start", "2099-03-02T11:00:00Z"}, {"end", "2099-03-02T11:30:00Z"}}, token);
  const Json first = call(changes, nullptr, token).json();
  ASSERT_EQ(first["held_sent_email_ids"].size(), 1u) << first.dump();
  send("PATCH", QStringLiteral("/rest/v1/appointment?id=eq.%1").arg(cancelled), Json{{"status", "canceledByOffice"}},
       token);
  const Json second = call(changes, nullptr, token).json();
  EXPECT_EQ(second["held_sent_email_ids"], first["held_sent_email_ids"]);  // the held one, extended

  const QList<Json> mails = held("appointment_changes");
  ASSERT_EQ(mails.size(), 1);
  // Moves and cancellations are kept in separate lists although they came from two calls: the
  // second call added its cancellation and kept the move already recorded.
  EXPECT_EQ(mails[0]["metadata"]["rescheduled_appointment_ids"], Json::array({moved}));
  EXPECT_EQ(mails[0]["metadata"]["cancelled_appointment_ids"], Json::array({cancelled}));
  const QString body = fromStd(mails[0]["metadata"]["body_text"].get<std::string>());
  EXPECT_TRUE(body.contains(QStringLiteral("- Abgesagt: 04.03.2099, "))) << body.toStdString();
  // "(bisher " introduces the earlier time of a moved appointment, so the patient sees the old and
  // the new one together.
  EXPECT_TRUE(body.contains(QStringLiteral("(bisher "))) << body.toStdString();
  EXPECT_FALSE(mails[0]["metadata"]["appointment_ids"].dump().find(std::to_string(untouched)) != std::string::npos);
  // Told now: a further call finds nothing new.
  EXPECT_EQ(call(changes, nullptr, token).json()["held_sent_email_ids"], Json::array());
}

TEST_F(AppointmentMailsTest, TheOverviewAndTheChangesAreThePracticesTemplatesInItsFormOfAddress) {
  // Each case sets the form of address and compares how the texts begin. The expected texts stop
  // where the list of appointments starts, as times and therapist are checked elsewhere.
  struct Case {
    const char* what;
    const char* salutation;        // the practice's
    const char* overviewTemplate;  // the practice's own, or none
    const char* overviewStart;
    const char* subject;
    const char* changesStart;
  };
  // The order counts: the practice's own template is inserted in the last case and would otherwise
  // change the defaults expected by the others. It replaces only the overview, so that case still
  // expects the default wording of the change mail.
  const Case cases[] = {
      {"Sie, the defaults", "formal", nullptr, "Sehr geehrte Frau Roth,\n\nhier sind Ihre neuen Termine:\n- ",
       "Ihre Termine", "Sehr geehrte Frau Roth,\n\nes gibt eine Änderung bei Ihren Terminen:\n\n- "},
      {"du, the defaults", "informal", nullptr, "Liebe Eva,\n\nhier sind deine neuen Termine:\n- ", "Deine Termine",
       "Liebe Eva,\n\nes gibt eine Änderung bei deinen Terminen:\n\n- "},
      {"the practice's own overview", "formal", "{{anrede_formell}},\n\nIhre Termine bei {{praxis_name}}:\n{{terminliste}}",
       "Sehr geehrte Frau Roth,\n\nIhre Termine bei Praxis am Fluss:\n- ", "Ihre Termine",
       "Sehr geehrte Frau Roth,\n\nes gibt eine Änderung"},
  };
  fx.backend().updateRow("office", fx.officeId(), Json{{"name", "Praxis am Fluss"}});
  int n = 0;
  for (const Case& c : cases) {
    fx.backend().updateRow("office", fx.officeId(), Json{{"patient_salutation", c.salutation}});
    if (c.overviewTemplate)
      fx.backend().insertRow("email_templates", Json{{"office_id", fx.officeId()}, {"identifier", "new_appointments"},
                                                     {"title", "Neue Termine"}, {"body", c.overviewTemplate},
                                                     {"deleted", false}});
    const qint64 who = addPatient(Json{{"email", "eva@example.org"}, {"gender", "female"}});
    // Each round takes its own day, 2099-04-01 for the first, so that the appointments stay apart.
    // The single digit after the "0" allows at most nine cases.
    const std::string day = "2099-04-0" + std::to_string(++n);
    const qint64 a = addAppointment(who, (day + "T09:00:00Z").c_str(), (day + "T09:30:00Z").c_str());
    ASSERT_EQ(overview(who, token).status, 200) << c.what;
    Json mine;
    // Every round adds a patient, and the mails of earlier rounds are still held, so the row is
    // chosen by patient and not by position.
    for (const Json& m : held("new_appointments"))
      if (m.value("patient_id", Json()) == Json(who)) mine = m;
    ASSERT_TRUE(mine.is_object()) << c.what;
    const std::string body = mine["metadata"]["body_text"].get<std::string>();
    // Compares only the beginning. strlen counts bytes, as std::string does, so umlauts in the
    // UTF-8 text do not shift the cut.
    EXPECT_EQ(body.substr(0, std::strlen(c.overviewStart)), c.overviewStart) << c.what << ": " << body;
    EXPECT_EQ(mine["subject"].get<std::string>().substr(0, std::strlen(c.subject)), c.subject) << c.what;
    // A placeholder left in the text would mean that a template was stored without being filled
    // in.
    EXPECT_EQ(body.find("{{"), std::string::npos) << c.what;

    // Moved: the change mail in the same form, with the calendar file its text offers.
    send("PATCH", QStringLiteral("/rest/v1/appointment?id=eq.%1").arg(a),
         Json{{"start", day + "T11:00:00Z"}, {"end", day + "T11:30:00Z"}}, token);
    ASSERT_EQ(call(QStringLiteral("send_appointment_change_emails"), nullptr, token).status, 200);
    Json change;
    for (const Json& m : held("appointment_changes"))
      if (m.value("patient_id", Json()) == Json(who)) change = m;
    ASSERT_TRUE(change.is_object()) << c.what;
    const std::string changed = change["metadata"]["body_text"].get<std::string>();
    EXPECT_EQ(changed.substr(0, std::strlen(c.changesStart)), c.changesStart) << c.what << ": " << changed;
    EXPECT_EQ(change["metadata"].value("attachment_name", ""), "Termine.ics") << c.what;
  }
}

}  // namespace

namespace {

// The practice is in Berlin wherever its server runs: on a machine whose
// clock is in UTC (or in New York) the overview and the change mail still
// name the appointment at its time in Berlin, in winter and in summer.
TEST_F(AppointmentMailsTest, TheTimesOfTheMailsAreThePracticesWhateverTheMachinesZone) {
  struct Case {
    const char* zone;
    const char* start;  // UTC
    const char* moved;  // UTC
    const char* line;   // in Berlin
    const char* movedLine;
  };
  // Berlin is one hour ahead of UTC in January and two in July: 11:00Z becomes 12:00, and 10:00Z
  // in July also becomes 12:00. Two cases cross midnight, so the date must be converted too:
  // 22:30Z on 13 July is 00:30 on the 14th, and 23:30Z on 14 January is 00:30 on the 15th.
  const Case cases[] = {
      {"UTC", "2099-01-12T11:00:00Z", "2099-01-12T13:00:00Z", "12.01.2099, 12:00 Uhr", "12.01.2099, 14:00 Uhr"},
      {"UTC", "2099-07-13T10:00:00Z", "2099-07-13T22:30:00Z", "13.07.2099, 12:00 Uhr", "14.07.2099, 00:30 Uhr"},
      {"America/New_York", "2099-01-14T23:30:00Z", "2099-01-15T08:00:00Z", "15.01.2099, 00:30 Uhr",
       "15.01.2099, 09:00 Uhr"},
  };
  for (const Case& c : cases) {
    // Lives for one pass of the loop, so the booking, the move and both calls run under this
    // case's zone.
    const MachineZone zone(c.zone);
    const qint64 who = addPatient(Json{{"email", "eva@example.org"}});
    const std::string start(c.start);
    // The first 14 characters reach up to the colon after the hour, so 2099-01-12T11:00:00Z ends
    // at 11:59 and 23:30 at 23:59. The end thus stays in the hour of the start and never needs a
    // new date.
    const qint64 a = addAppointment(who, c.start, (start.substr(0, 14) + "59:00Z").c_str());
    ASSERT_EQ(overview(who, token).status, 200) << c.zone;
    std::string body;
    // The searched text is the plain body followed by the whole row.
    for (const Json& m : held("new_appointments"))
      if (m.value("patient_id", Json()) == Json(who)) body = m["metadata"]["body_text"].get<std::string>() + m.dump();
    EXPECT_NE(body.find(c.line), std::string::npos) << c.zone << " " << c.start << ": " << body;

    const std::string moved(c.moved);
    send("PATCH", QStringLiteral("/rest/v1/appointment?id=eq.%1").arg(a),
         Json{{"start", moved}, {"end", moved.substr(0, 14) + "59:00Z"}}, token);
    ASSERT_EQ(call(QStringLiteral("send_appointment_change_emails"), nullptr, token).status, 200) << c.zone;
    std::string change;
    for (const Json& m : held("appointment_changes"))
      if (m.value("patient_id", Json()) == Json(who)) change = m.dump();
    EXPECT_NE(change.find(c.movedLine), std::string::npos) << c.zone << " " << c.moved << ": " << change;
    // The earlier time has to be converted as well, so the change mail must contain both Berlin
    // times.
    EXPECT_NE(change.find(c.line), std::string::npos) << c.zone << ": the time before, " << change;
  }
}

}  // namespace
