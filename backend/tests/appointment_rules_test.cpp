/*
 * Writes appointments through the REST interface and checks which writes the calendar rules
 * accept, which they refuse as overlaps (409) and which they deny to a role (403). Rows that must
 * exist without being judged are placed directly through fx.backend(), which passes by these
 * rules; the other writes go through insert and patch with the token of the user in question. Many
 * tests are tables of cases run in order against one database, so an accepted write is still there
 * for the cases after it. Two tests open the database themselves, to check that the overlap
 * queries use their indexes and that older tables are brought up to date at start.
 */
#include "backend_fixture.h"

#include "engines/Sql.h"
#include "rest/AppointmentRules.h"

using namespace tolvane;
using namespace tolvane::backend;
using namespace tolvane::backend::testing;

namespace {

// One practice with an admin and a receptionist, two therapists (one of
// them a sport therapist) and a patient; appointments on 5 March 2025.
class AppointmentRulesTest : public BackendTest {
 protected:
  PracticeAccount reception;
  QString receptionToken;
  // The sport therapist holds both roles, physiotherapist and sport_therapist, so he is still
  // checked for overlaps; a therapist with the sport role alone is not.
  qint64 therapist = 0, sport = 0, patient = 0, otherPatient = 0;

  // The account has to exist before it can sign in. The receptionist gets a token of her own,
  // while token stays the administrator's.
  void SetUp() override {
    BackendTest::SetUp();
    reception = fx.backend().createUser(fx.officeId(), "empfang@praxis-a.test", "passwort-e-123", "receptionist");
    receptionToken = fx.signIn(reception);
    therapist = add("therapist", {{"first_name", "Tina"}, {"roles", "physiotherapist"}}, token)["id"].get<qint64>();
    sport = add("therapist", {{"first_name", "Sven"}, {"roles", "physiotherapist,sport_therapist"}}, token)["id"]
                .get<qint64>();
    patient = add("patient", {{"first_name", "Eva"}, {"last_name", "Roth"}}, token)["id"].get<qint64>();
    otherPatient = add("patient", {{"first_name", "Ida"}, {"last_name", "Berg"}}, token)["id"].get<qint64>();
  }

  // Pads both numbers to two digits: at(9, 5) gives 2025-03-05T09:05:00.000Z. The date is fixed,
  // so the hour must stay below 24.
  static std::string at(int hour, int minute) {
    return QStringLiteral("2025-03-05T%1:%2:00.000Z").arg(hour, 2, 10, QLatin1Char('0')).arg(minute, 2, 10, QLatin1Char('0')).toStdString();
  }
  // Builds a row without storing it. The end is counted in minutes of the day: 9:15 plus 30 is
  // 585, which is 9:45. Without a patient the id is written as an explicit null, which makes the
  // row a free slot.
  Json appointment(qint64 therapistId, std::optional<qint64> patientId, int h, int m, int minutes,
                   const char* status = "planned") {
    const int end = h * 60 + m + minutes;
    Json row{{"therapist_id", therapistId}, {"start", at(h, m)}, {"end", at(end / 60, end % 60)},
             {"status", status},           {"type", "physiotherapie"}, {"deleted", false}, {"blocker", false}};
    row["patient_id"] = patientId ? Json(*patientId) : Json(nullptr);
    return row;
  }
  // Asks for the stored row as a single object rather than a list, so that the id can be read
  // straight from the reply.
  HttpResult insert(const Json& row, const QString& tok) {
    return send("POST", QStringLiteral("/rest/v1/appointment?select=*"), row, tok,
                {{"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}});
  }
  // Sends only the given fields. The rules therefore have to judge the change together with what
  // is stored: a new start alone is measured against the end already there.
  HttpResult patch(qint64 id, const Json& fields, const QString& tok) {
    return send("PATCH", QStringLiteral("/rest/v1/appointment?id=eq.%1&select=*").arg(id), fields, tok);
  }
  // For rows a test builds on: they are written as the administrator and pass the same rules as
  // any other, so they must not collide with earlier ones. The status check is an EXPECT because
  // ASSERT cannot be used in a function that returns a value.
  qint64 stored(const Json& row) {
    const HttpResult r = insert(row, token);
    EXPECT_EQ(r.status, 201) << r.body.toStdString();
    return r.json()["id"].get<qint64>();
  }
  // Replaces the practice's whole permission setting, so a right set for another role before this
  // call is gone afterwards.
  void denyAppointmentTimes(const char* role) {
    fx.backend().updateRow("office", fx.officeId(),
                           Json{{"role_permissions", Json{{role, Json{{"change_appointment_times", false}}}}}});
  }
};

std::string messageOf(const HttpResult& r) { return str(r.json(), "message"); }

TEST_F(AppointmentRulesTest, OverlapsOfOneTherapistOrOnePatientAreRefused) {
  // The appointment the cases are measured against: Tina and Eva from 9:00 to 9:30.
  stored(appointment(therapist, patient, 9, 0, 30));
  struct Case {
    const char* what;
    Json row;
    int status;
    const char* message;  // part of the refusal's message
  };
  // The first two cases isolate the two rules, one sharing only the therapist and the other only
  // the patient. An end that equals the next start is no overlap, so 8:30 to 9:00 and 9:30 to
  // 10:00 both fit. The accepted rows stay in the table; the refused ones come first and leave
  // nothing behind.
  const Case cases[] = {
      {"same therapist, other patient", appointment(therapist, otherPatient, 9, 15, 30), 409,
       "overlapping another appointment of the same therapist"},
      {"same patient, other therapist", appointment(sport, patient, 9, 15, 30), 409,
       "overlapping another appointment for patient"},
      {"a free slot over it", appointment(therapist, std::nullopt, 8, 45, 30), 409, "overlapping"},
      {"a longer one around it", appointment(therapist, otherPatient, 8, 0, 120), 409, "overlapping"},
      {"inside it", appointment(therapist, otherPatient, 9, 10, 10), 409, "overlapping"},
      {"touching before", appointment(therapist, patient, 8, 30, 30), 201, ""},
      {"touching after", appointment(therapist, patient, 9, 30, 30), 201, ""},
      {"the written row cancelled", appointment(therapist, patient, 9, 0, 30, "canceledByPatient"), 201, ""},
      {"the same patient completed elsewhere", appointment(sport, patient, 9, 0, 30, "completed"), 201, ""},
  };
  for (const Case& c : cases) {
    const HttpResult r = insert(c.row, token);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body.toStdString();
    if (c.status == 409) {
      // 23P01 is PostgreSQL's code for a violated exclusion constraint; clients get it whichever
      // engine stores the rows.
      EXPECT_EQ(str(r.json(), "code"), "23P01") << c.what;
      EXPECT_NE(messageOf(r).find(c.message), std::string::npos) << c.what << ": " << messageOf(r);
    }
  }
}

// The plan of the rules' range query on the given connection: which
// index each of the two reads takes.
QString planOf(SqlDb& db, const char* column, bool postgres) {
  // The statement explained is the one appointmentsWithQuery supplies for the rules, not a copy,
  // so a change to it is checked here as well.
  auto plan = db.prepare((postgres ? QStringLiteral("EXPLAIN ") : QStringLiteral("EXPLAIN QUERY PLAN ")) +
                         appointmentsWithQuery(column));
  // PostgreSQL needs a value for each of the five parameters before it can run the statement,
  // while SQLite explains it with the parameters unbound. The numbers themselves do not matter, as
  // only the plan is read.
  if (postgres) plan.bindAll({qint64(1), qint64(2), qint64(3), qint64(4), qint64(5)});
  // PostgreSQL returns the plan's text in its only column, SQLite in the fourth, called detail.
  QString steps;
  while (plan.step()) steps += plan.text(postgres ? 0 : 3) + QLatin1Char('\n');
  return steps;
}

// Derives the index from the column: "therapist_id" is cut at the first underscore, which gives
// r_appointment_therapist_span.
QString spanIndexOf(const char* column) {
  return QStringLiteral("r_appointment_") + QString::fromLatin1(column).section(QLatin1Char('_'), 0, 0) +
         QStringLiteral("_span");
}

TEST_F(AppointmentRulesTest, TheOverlapReadsTakeTheSpanIndexOnBothEngines) {
  stored(appointment(therapist, patient, 9, 0, 30));
  // A connection of the test's own, so the planner setting below does not touch the connections
  // the backend uses.
  SqlDb db;
  fx.openDatabase(db);
  // PostgreSQL plans a table of a few rows as a scan; what matters is that
  // the index can answer the query, so the scan is taken off the table.
  if (fx.onPostgres()) db.exec("SET enable_seqscan = off");
  for (const char* column : {"therapist_id", "patient_id"}) {
    const QString steps = planOf(db, column, fx.onPostgres());
    EXPECT_TRUE(steps.contains(spanIndexOf(column))) << column << ": " << steps.toStdString();
    // SQLite: the range is searched in the index, not filtered row by row.
    if (!fx.onPostgres()) {
      // SQLite's plan names the conditions it searches the index by. Seeing end_us among them
      // shows that the time bound narrows the search, and not just the therapist or the patient.
      EXPECT_TRUE(steps.contains(QStringLiteral("end_us>?"))) << steps.toStdString();
    }
  }
}

// Looks the name up in the engine's catalogue. On PostgreSQL the search is limited to the current
// schema, so an index of the same name in another schema does not count.
bool indexExists(SqlDb& db, const char* name, bool postgres) {
  auto st = db.prepare(postgres ? QStringLiteral("SELECT 1 FROM pg_indexes WHERE schemaname = current_schema() AND indexname = ?")
                                : QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?"));
  st.bind(1, QString::fromLatin1(name));
  return st.step();
}

TEST_F(AppointmentRulesTest, RowsFromBeforeTheSpanColumnsGetThemFilledAtStartAndTheRulesSearchThem) {
  const bool postgres = fx.onPostgres();
  stored(appointment(therapist, patient, 9, 0, 30));
  // The backend must not run while its table is rebuilt; the upgrade under test happens when it
  // starts again.
  fx.backend().stop();
  {
    // The database as it was: the narrower indexes, no span columns.
    SqlDb db;
    fx.openDatabase(db);
    // The indexes go first, because SQLite refuses to drop a column that an index still uses.
    db.exec("DROP INDEX r_appointment_therapist_span; DROP INDEX r_appointment_patient_span;");
    // PostgreSQL drops both columns in one statement, SQLite needs one statement for each. The
    // JSON key is also written differently: 'therapist_id' on PostgreSQL, '$.therapist_id' on
    // SQLite.
    db.exec(postgres ? "ALTER TABLE r_appointment DROP COLUMN start_us, DROP COLUMN end_us;"
                       "CREATE INDEX r_appointment_office_therapist ON r_appointment (office, (data ->> 'therapist_id'));"
                       "CREATE INDEX r_appointment_office_patient ON r_appointment (office, (data ->> 'patient_id'));"
                     : "ALTER TABLE r_appointment DROP COLUMN start_us; ALTER TABLE r_appointment DROP COLUMN end_us;"
                       "CREATE INDEX r_appointment_office_therapist ON r_appointment (office, (data ->> '$.therapist_id'));"
                       "CREATE INDEX r_appointment_office_patient ON r_appointment (office, (data ->> '$.patient_id'));");
  }
  // The start has to add the columns, fill them from the stored rows and exchange the indexes; the
  // checks below look at each of these results.
  fx.backend().start();
  {
    SqlDb db;
    fx.openDatabase(db);
    if (postgres) db.exec("SET enable_seqscan = off");
    for (const char* column : {"therapist_id", "patient_id"}) {
      const QString steps = planOf(db, column, postgres);
      EXPECT_TRUE(steps.contains(spanIndexOf(column))) << column << ": " << steps.toStdString();
    }
    // The span indexes take the place of the narrower ones, which would otherwise have to be kept
    // up to date at every write.
    for (const char* replaced : {"r_appointment_office_therapist", "r_appointment_office_patient"})
      EXPECT_FALSE(indexExists(db, replaced, postgres)) << replaced << " is dropped";
  }
  // The stored row's span was filled: it still blocks both rules.
  EXPECT_EQ(insert(appointment(therapist, otherPatient, 9, 15, 30), token).status, 409);
  EXPECT_EQ(insert(appointment(sport, patient, 9, 15, 30), token).status, 409);
  // Begins exactly where the old row ends. It is accepted, so the filled span ends at 9:30 and is
  // not merely wide enough to block the two rows above.
  EXPECT_EQ(insert(appointment(therapist, patient, 9, 30, 30), token).status, 201);
}

TEST_F(AppointmentRulesTest, NoShowsCancellationsAndSportGroupsShareTheirTime) {
  // Both rows are over for the calendar, the one because the patient did not come and the other
  // because it was cancelled late, so another patient may be booked at the same time.
  stored(appointment(therapist, patient, 10, 0, 30, "didNotShowUp"));
  stored(appointment(therapist, patient, 11, 0, 30, "canceledLate"));
  EXPECT_EQ(insert(appointment(therapist, otherPatient, 10, 0, 30), token).status, 201);
  EXPECT_EQ(insert(appointment(therapist, otherPatient, 11, 0, 30), token).status, 201);

  // A sport therapist's group: an existing sport-therapy row does not block.
  Json group = appointment(sport, patient, 14, 0, 60);
  // The blank at the end is deliberate: the type must be recognised as sport therapy in spite of
  // it.
  group["type"] = "Sporttherapie ";
  stored(group);
  // The new row has the ordinary type of the helper. It is the type of the row already stored that
  // lets them share the hour.
  EXPECT_EQ(insert(appointment(sport, otherPatient, 14, 0, 60), token).status, 201);
  // Other rows of that therapist still block.
  EXPECT_EQ(insert(appointment(sport, std::nullopt, 14, 30, 15), token).status, 409);

  // A therapist who is only a sport therapist is never checked.
  const qint64 onlySport =
      add("therapist", {{"first_name", "Gerd"}, {"roles", "sport_therapist"}}, token)["id"].get<qint64>();
  // Two free slots at the same hour, so no patient rule can interfere and only the therapist's
  // roles decide.
  stored(appointment(onlySport, std::nullopt, 16, 0, 60));
  EXPECT_EQ(insert(appointment(onlySport, std::nullopt, 16, 0, 60), token).status, 201);
}

TEST_F(AppointmentRulesTest, UpdatesAreCheckedOnlyWhenTheyMoveRestoreOrStartToCount) {
  const qint64 first = stored(appointment(therapist, patient, 9, 0, 30));
  // Accepted at an occupied time because it is cancelled; that makes it a candidate for the
  // conflict when it is planned again.
  const qint64 cancelled = stored(appointment(therapist, otherPatient, 9, 0, 30, "canceledByOffice"));
  const qint64 later = stored(appointment(therapist, otherPatient, 10, 0, 30));

  // The move to 9:15 to 9:45 runs into the first appointment. Being refused, it leaves the row at
  // 10:00, which the next write to it relies on.
  EXPECT_EQ(patch(later, Json{{"start", at(9, 15)}, {"end", at(9, 45)}}, token).status, 409);
  // The time stays the same, but the row now starts to count, so it is checked like a new one.
  EXPECT_EQ(patch(cancelled, Json{{"status", "planned"}}, token).status, 409);
  // The same instant in another spelling is no move.
  EXPECT_EQ(patch(later, Json{{"start", "2025-03-05T11:00:00+01:00"}, {"note", "x"}}, token).status, 200);

  // Older data that already overlaps: unrelated edits go through.
  Json overlapping = appointment(therapist, otherPatient, 9, 10, 30);
  // Placed directly, because the rules would refuse it: 9:10 to 9:40 overlaps the first
  // appointment. The direct way does not fill in the practice, so office_id is added to a copy.
  const qint64 old = fx.backend().insertRow("appointment", [&] {
    Json r = overlapping;
    r["office_id"] = fx.officeId();
    return r;
  }())["id"].get<qint64>();
  EXPECT_EQ(patch(old, Json{{"note", "Notiz"}}, token).status, 200);
  // Planned and completed rows both hold their time, so this change of status does not make the
  // row start to count and is not checked.
  EXPECT_EQ(patch(old, Json{{"status", "completed"}}, token).status, 200);
  EXPECT_EQ(patch(first, Json{{"status", "completed"}}, token).status, 200);
  // A deleted row that comes back is checked.
  EXPECT_EQ(patch(old, Json{{"deleted", true}}, token).status, 200);
  // Both rows are completed by now, and the first still holds its time, so the restored one is
  // refused. Setting deleted was accepted because it only frees time.
  EXPECT_EQ(patch(old, Json{{"deleted", false}}, token).status, 409);
}

TEST_F(AppointmentRulesTest, AnotherPracticesRowsNeverCount) {
  const PracticeAccount b = fx.createPractice(QStringLiteral("admin@praxis-b.test"), QStringLiteral("passwort-b-123"));
  const QString tokenB = fx.signIn(b);
  const qint64 therapistB = add("therapist", {{"first_name", "Bea"}}, tokenB)["id"].get<qint64>();
  const qint64 patientB = add("patient", {{"first_name", "Uwe"}}, tokenB)["id"].get<qint64>();
  // Written first and at the same hour as the row of practice A below; neither may stand in the
  // way of the other.
  EXPECT_EQ(insert(appointment(therapistB, patientB, 9, 0, 30), tokenB).status, 201);
  stored(appointment(therapist, patient, 9, 0, 30));
  EXPECT_EQ(insert(appointment(therapistB, patientB, 9, 30, 30), tokenB).status, 201);
  EXPECT_EQ(insert(appointment(therapist, otherPatient, 9, 30, 30), token).status, 201);
  // Shows that the rules do work within practice B: 9:15 to 9:45 runs into that practice's own two
  // rows.
  EXPECT_EQ(insert(appointment(therapistB, patientB, 9, 15, 30), tokenB).status, 409);
}

TEST_F(AppointmentRulesTest, ARoleWithoutTheRightIsRefusedTheWritesThatMoveTheCalendar) {
  const qint64 planned = stored(appointment(therapist, patient, 9, 0, 30));
  const qint64 cancelled = stored(appointment(therapist, otherPatient, 12, 0, 30, "canceledByPatient"));
  const qint64 slot = stored(appointment(therapist, std::nullopt, 13, 0, 30));
  // Marks the slot as a blocker directly and before the right is taken away, so the setup does not
  // depend on the rule under test.
  fx.backend().updateRow("appointment", slot, Json{{"blocker", true}});
  denyAppointmentTimes("receptionist");

  struct Case {
    const char* what;
    // Held as a function so that each write runs in its turn in the loop and not while the table
    // is being built.
    std::function<HttpResult()> write;
    int status;
  };
  // The right covers what changes the calendar: time, therapist, crossing between cancelled and
  // not cancelled, and everything about a free slot, even its label. Planned to completed stays on
  // one side of that line, as does a note, so both are allowed. The later cases build on the
  // earlier ones: completed goes back to planned before the administrator moves the appointment.
  const Case cases[] = {
      {"insert", [&] { return insert(appointment(therapist, patient, 15, 0, 30), receptionToken); }, 403},
      {"new start", [&] { return patch(planned, Json{{"start", at(9, 5)}}, receptionToken); }, 403},
      {"new end", [&] { return patch(planned, Json{{"end", at(9, 45)}}, receptionToken); }, 403},
      {"other therapist", [&] { return patch(planned, Json{{"therapist_id", sport}}, receptionToken); }, 403},
      {"into the cancelled group", [&] { return patch(planned, Json{{"status", "canceledLate"}}, receptionToken); }, 403},
      {"out of the cancelled group", [&] { return patch(cancelled, Json{{"status", "planned"}}, receptionToken); }, 403},
      {"a free slot's label", [&] { return patch(slot, Json{{"note", "Team"}}, receptionToken); }, 403},
      {"a free slot's soft delete", [&] { return patch(slot, Json{{"deleted", true}}, receptionToken); }, 403},
      {"a free slot's delete",
       [&] { return fx.request("DELETE", QStringLiteral("/rest/v1/appointment?id=eq.%1").arg(slot), {}, receptionToken); },
       403},
      {"planned to completed", [&] { return patch(planned, Json{{"status", "completed"}}, receptionToken); }, 200},
      {"completed back to planned", [&] { return patch(planned, Json{{"status", "planned"}}, receptionToken); }, 200},
      {"a note", [&] { return patch(planned, Json{{"note", "Bitte klingeln"}}, receptionToken); }, 200},
      {"the admin moves", [&] { return patch(planned, Json{{"start", at(9, 5)}}, token); }, 200},
  };
  for (const Case& c : cases) {
    const HttpResult r = c.write();
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body.toStdString();
    if (c.status == 403) {
      // 42501 is PostgreSQL's code for a missing privilege.
      EXPECT_EQ(str(r.json(), "code"), "42501") << c.what;
    }
  }
}

TEST_F(AppointmentRulesTest, TheRightFollowsTheStoredRoleNotTheActorHeader) {
  const qint64 planned = stored(appointment(therapist, patient, 9, 0, 30));
  // By default every role holds the right.
  EXPECT_EQ(patch(planned, Json{{"start", at(9, 5)}}, receptionToken).status, 200);
  denyAppointmentTimes("receptionist");
  // The header claims to be an administrator while the token is the receptionist's. The role
  // stored with the account decides, so the move is still refused.
  const QList<QPair<QByteArray, QByteArray>> claimsAdmin{{"Prefer", "return=representation"}, {"x-actor-role", "admin"}};
  EXPECT_EQ(send("PATCH", QStringLiteral("/rest/v1/appointment?id=eq.%1").arg(planned), Json{{"start", at(9, 10)}},
                 receptionToken, claimsAdmin)
                .status,
            403);
  // Another role's setting leaves this one alone; a role entry that is no
  // object grants nothing.
  fx.backend().updateRow("office", fx.officeId(), Json{{"role_permissions", Json{{"therapist", Json{{"change_appointment_times", false}}}}}});
  // The setting now names only the therapist role. A role without an entry has its default rights,
  // so the receptionist may move again.
  EXPECT_EQ(patch(planned, Json{{"start", at(9, 10)}}, receptionToken).status, 200);
  fx.backend().updateRow("office", fx.officeId(), Json{{"role_permissions", Json{{"receptionist", true}}}});
  // An entry that is present but no object is not treated like a missing one: the missing entry
  // gives the default, this one refuses.
  EXPECT_EQ(patch(planned, Json{{"start", at(9, 15)}}, receptionToken).status, 403);
}

TEST_F(AppointmentRulesTest, DeletingAndDetachingAPatientsAppointmentAreForAdministrators) {
  const qint64 prescription =
      add("prescription", {{"patient_id", patient}, {"number_of_appointments", 10}}, token)["id"].get<qint64>();
  Json booked = appointment(therapist, patient, 9, 0, 30);
  // Tied to a prescription, because detaching means setting this field to null and needs something
  // to detach from.
  booked["prescription_id"] = prescription;
  const qint64 planned = stored(booked);
  Json cancelledRow = appointment(therapist, patient, 11, 0, 30, "canceledByPatient");
  cancelledRow["prescription_id"] = prescription;
  const qint64 cancelled = stored(cancelledRow);
  const qint64 slot = stored(appointment(therapist, std::nullopt, 13, 0, 30));
  fx.backend().updateRow("appointment", slot, Json{{"blocker", true}});

  struct Case {
    const char* what;
    qint64 id;
    Json fields;
    // A pointer, so that the table refers to the fixture's two tokens without copying them.
    const QString* tok;
    int status;
  };
  // No right has been taken from the receptionist, so her 403s come from the rule for
  // administrators and not from the calendar's right. A cancelled appointment may leave its
  // prescription, and a free slot has no patient, so neither falls under that rule. The
  // administrator detaches before deleting, as both act on the same row.
  const Case cases[] = {
      {"a receptionist deletes", planned, Json{{"deleted", true}}, &receptionToken, 403},
      {"a receptionist detaches", planned, Json{{"prescription_id", nullptr}}, &receptionToken, 403},
      {"a cancelled one leaves its prescription", cancelled, Json{{"prescription_id", nullptr}}, &receptionToken, 200},
      {"a free slot keeps the calendar's right", slot, Json{{"deleted", true}}, &receptionToken, 200},
      {"the administrator detaches", planned, Json{{"prescription_id", nullptr}}, &token, 200},
      {"the administrator deletes", planned, Json{{"deleted", true}}, &token, 200},
  };
  for (const Case& c : cases) {
    const HttpResult r = patch(c.id, c.fields, *c.tok);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body.toStdString();
    if (c.status == 403) {
      EXPECT_EQ(str(r.json(), "code"), "42501") << c.what;
    }
  }
}

TEST_F(AppointmentRulesTest, MovingAnAppointmentToAnotherPrescriptionNeedsTheMoveRight) {
  const qint64 first =
      add("prescription", {{"patient_id", patient}, {"number_of_appointments", 10}}, token)["id"].get<qint64>();
  const qint64 second =
      add("prescription", {{"patient_id", patient}, {"number_of_appointments", 10}}, token)["id"].get<qint64>();
  // Belongs to no prescription yet, so putting it on one is a first booking and not a move.
  const qint64 loose = stored(appointment(therapist, patient, 9, 0, 30));
  Json booked = appointment(therapist, patient, 10, 0, 30);
  booked["prescription_id"] = first;
  const qint64 onFirst = stored(booked);

  // A role that lacks the right: the practice takes it from receptionists.
  fx.backend().updateRow("office", fx.officeId(),
                         Json{{"role_permissions", Json{{"receptionist", Json{{"move_appointments_to_prescription", false}}}}}});
  struct Case {
    const char* what;
    qint64 id;
    Json fields;
    const QString* tok;
    int status;
  };
  // Only a change from one prescription to another counts as a move. From none to the first it
  // does not, and naming the prescription the row already has changes nothing, even when a note is
  // sent along. The last case leaves the row on the second prescription, from where it is moved
  // back below.
  const Case cases[] = {
      {"a receptionist without the right moves", onFirst, Json{{"prescription_id", second}}, &receptionToken, 403},
      {"the first booking onto a prescription keeps its rule", loose, Json{{"prescription_id", first}}, &receptionToken,
       200},
      {"the same prescription again", onFirst, Json{{"prescription_id", first}, {"note", "x"}}, &receptionToken, 200},
      {"the administrator moves", onFirst, Json{{"prescription_id", second}}, &token, 200},
  };
  for (const Case& c : cases) {
    const HttpResult r = patch(c.id, c.fields, *c.tok);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body.toStdString();
    if (c.status == 403) {
      EXPECT_EQ(str(r.json(), "code"), "42501") << c.what;
    }
  }
  // With the right (the default) the receptionist moves it back.
  fx.backend().updateRow("office", fx.officeId(), Json{{"role_permissions", nullptr}});
  EXPECT_EQ(patch(onFirst, Json{{"prescription_id", first}}, receptionToken).status, 200);
}

// Patients' own bookings arrive as requests the practice's rules never
// judged; the practice's confirmation is judged like a new appointment,
// while a competing request gives way to the first one confirmed.
TEST_F(AppointmentRulesTest, AConfirmedRequestMayNotOverlapWhatIsAlreadyPlanned) {
  // Stores the request directly, past the rules, as two of these overlap a planned appointment.
  // The practice has to be set here because the row carries none.
  auto asPatientBooking = [this](Json row) {
    row["office_id"] = fx.officeId();
    return fx.backend().insertRow(QStringLiteral("appointment"), row)["id"].get<qint64>();
  };
  stored(appointment(therapist, otherPatient, 9, 0, 30));
  // Shares the therapist with the planned appointment, while the next one shares only the patient.
  // Each confirmation therefore meets one rule, as the expected message shows.
  const qint64 overTherapist = asPatientBooking(appointment(therapist, patient, 9, 15, 30, "requested"));
  const qint64 overPatient = asPatientBooking(appointment(sport, otherPatient, 9, 0, 30, "requested"));
  const qint64 first = asPatientBooking(appointment(therapist, patient, 11, 0, 30, "requested"));
  const qint64 second = asPatientBooking(appointment(therapist, otherPatient, 11, 0, 30, "requested"));

  // Run in this order, the two requests for 11:00 show that a request holds no time: the first is
  // confirmed although the second is waiting there. Once confirmed it does hold the time, and the
  // second is refused. Declining is accepted despite the overlap, since a cancelled row does not
  // count.
  const struct {
    const char* what;
    qint64 id;
    Json fields;
    int status;
    const char* message;
  } cases[] = {
      {"over the therapist's planned one", overTherapist, Json{{"status", "planned"}}, 409, "same therapist"},
      {"over the patient's planned one", overPatient, Json{{"status", "planned"}}, 409, "for patient"},
      {"declining the one over it", overTherapist, Json{{"status", "canceledByOffice"}, {"status_reason", ""}}, 200, ""},
      {"the first of two requests for one time", first, Json{{"status", "planned"}}, 200, ""},
      {"the second of them, once the first is confirmed", second, Json{{"status", "planned"}}, 409, "same therapist"},
  };
  for (const auto& c : cases) {
    const HttpResult r = patch(c.id, c.fields, token);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body.toStdString();
    if (c.status == 409) {
      EXPECT_EQ(str(r.json(), "code"), "23P01") << c.what;
      EXPECT_NE(messageOf(r).find(c.message), std::string::npos) << c.what << ": " << messageOf(r);
    }
  }
  // The refused confirmation changed nothing: the request is still open, so the practice can
  // decline it or offer another time.
  EXPECT_EQ(fx.backend().row(QStringLiteral("appointment"), second)["status"], Json("requested"));
}

}  // namespace
