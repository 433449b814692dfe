/*
 * Checks over HTTP that the rows of one practice can neither be read nor changed by a user of
 * another, and what an anonymous caller gets. Requests run with practice A's token, practice B's
 * token or none, and the stored rows are then read directly from the backend to see whether
 * anything changed. Reads of foreign rows are expected to come back empty with status 200, so they
 * look like absent rows, while forbidden writes are answered with 401, 403 or 409. Some checks
 * depend on B having no patient yet, so the order of steps within a test matters.
 */
#include "backend_fixture.h"

using namespace tolvane;
using namespace tolvane::backend;
using namespace tolvane::backend::testing;

namespace {

// Practice A (the fixture's) holds rows; a user of practice B tries every
// way to reach them.
class SeparationTest : public BackendTest {
 protected:
  // The account of practice B. The inherited token belongs to practice A, so a request's last
  // token argument decides which side is speaking.
  PracticeAccount b;
  QString tokenB;
  Json patientA, therapistA, roomA, hoursA;
  void SetUp() override {
    BackendTest::SetUp();
    b = fx.createPractice(QStringLiteral("admin@praxis-b.test"), QStringLiteral("passwort-b-123"));
    tokenB = fx.signIn(b);
    // The first name Geheim is the marker that the write tests look for afterwards.
    patientA = add("patient", {{"first_name", "Geheim"}, {"last_name", "A"}, {"deleted", false}}, token);
    therapistA = add("therapist", {{"first_name", "Tina"}}, token);
    roomA = add("room", {{"name", "Raum A"}}, token);
    // The procedure answers with the array of rows it wrote. The single one is kept whole in
    // hoursA, so a later comparison covers all its columns.
    const Json body{{"p_table", "therapist_working_hours"}, {"p_parent_column", "therapist_id"},
                    {"p_parent_id", therapistA["id"]},
                    {"p_rows", Json::array({Json{{"weekday", 1}, {"start_time", "08:00"}, {"end_time", "12:00"}}})}};
    hoursA = fx.request("POST", "/rest/v1/rpc/replace_child_rows", jsonText(body).toUtf8(), token).json()[0];
  }
  qint64 pid() const { return patientA["id"].get<qint64>(); }
  // Reads the store without a token, so it sees the row whatever a request would be allowed to
  // see. A vanished row gives null, which fails the comparison with Geheim as well.
  Json storedPatientA() {
    for (const auto& r : fx.backend().rows("patient"))
      if (r["id"] == patientA["id"]) return r;
    return nullptr;
  }
};

TEST_F(SeparationTest, NoReadFormReachesAnotherPracticesRows) {
  const QString id = QString::number(pid());
  const QString a = QString::number(fx.officeId());
  // The same rows are asked for by plain select, by id, by list, by practice and through nested
  // logic. In the or filter, not.and(id.gt.0,id.lt.0) holds for any id, since no number is both
  // above and below 0. It would match A's patient if the practice limit were merely one more
  // branch of the or.
  const QStringList queries = {
      "/rest/v1/patient?select=*",
      "/rest/v1/patient?select=*&id=eq." + id,
      "/rest/v1/patient?select=*&id=in.(" + id + ",1,2,3)",
      "/rest/v1/patient?select=*&office_id=eq." + a,
      "/rest/v1/patient?select=*&or=(id.eq." + id + ",office_id.eq." + a + ")",
      "/rest/v1/patient?select=*&or=(office_id.is.null,not.and(id.gt.0,id.lt.0))",
      "/rest/v1/patient?select=*&id=not.eq.0",
      "/rest/v1/patient?select=*&first_name=like.*",
      QStringLiteral("/rest/v1/therapist_working_hours?select=*&therapist_id=eq.") + QString::number(therapistA["id"].get<qint64>()),
      "/rest/v1/audit_log?select=*&office_id=eq." + a,
      "/rest/v1/user_profile?select=*&office_id=eq." + a,
      "/rest/v1/office?select=*&id=eq." + a,
  };
  // B has no patient or working hours of its own here, so a single returned row would be a foreign
  // one.
  for (const QString& q : queries) {
    auto r = fx.request("GET", q, {}, tokenB);
    EXPECT_EQ(r.status, 200) << q.toStdString();
    EXPECT_EQ(r.json(), Json::array()) << q.toStdString();
  }
  // A count could tell of foreign rows without showing them, so the total must be 0 too.
  auto count = fx.request("HEAD", "/rest/v1/patient", {}, tokenB, {{"Prefer", "count=exact"}});
  EXPECT_EQ(count.header("Content-Range"), "*/0");
  // Embedding, which could reach rows through a relation, is refused.
  EXPECT_EQ(fx.request("GET", "/rest/v1/room?select=*,patient(*)", {}, tokenB).status, 400);
  EXPECT_EQ(fx.request("GET", "/rest/v1/room?patient.office_id=eq." + a, {}, tokenB).status, 400);
  // The office table shows the user's own practice only.
  auto offices = fx.request("GET", "/rest/v1/office?select=id&limit=1", {}, tokenB).json();
  // The request has no filter, so the one id returned must be picked by the restriction to the
  // caller's practice.
  EXPECT_EQ(offices, (Json::array({Json{{"id", b.officeId}}})));
}

TEST_F(SeparationTest, AFilterOnTheOwnPracticeReadsExactlyTheOwnRows) {
  // From here each practice has one patient, so an expected count of 1 tells B's own row from both
  // rows together.
  add("patient", {{"first_name", "Bea"}, {"last_name", "B"}, {"deleted", false}}, tokenB);
  const QString a = QString::number(fx.officeId());
  const QString own = QString::number(b.officeId);
  struct Case {
    QString query;
    qint64 rows;
  };
  // %22 is an encoded double quote, and the quoted value must match like the plain one. The neq
  // filter asks for everything outside B's practice: A's patient fits it, yet the result is 0
  // rows.
  const Case cases[] = {
      {"/rest/v1/patient?select=*&office_id=eq." + own, 1},
      {"/rest/v1/patient?select=*&office_id=eq.%22" + own + "%22", 1},
      {"/rest/v1/patient?select=*&office_id=eq." + a, 0},
      {"/rest/v1/patient?select=*&office_id=neq." + own, 0},
  };
  for (const Case& c : cases) {
    auto r = fx.request("GET", c.query, {}, tokenB);
    EXPECT_EQ(r.status, 200) << c.query.toStdString();
    EXPECT_EQ(qint64(r.json().size()), c.rows) << c.query.toStdString();
    auto count = fx.request("HEAD", c.query, {}, tokenB, {{"Prefer", "count=exact"}});
    EXPECT_EQ(count.header("Content-Range"), c.rows ? QByteArray("0-0/1") : QByteArray("*/0")) << c.query.toStdString();
  }
}

TEST_F(SeparationTest, NoWriteFormChangesAnotherPracticesRows) {
  const QString id = QString::number(pid());
  // Updates and deletes through filters touch nothing.
  for (const QString& q : {"/rest/v1/patient?id=eq." + id, "/rest/v1/patient?or=(id.eq." + id + ")",
                           QStringLiteral("/rest/v1/patient?id=gt.0")}) {
    auto p = send("PATCH", q, {{"first_name", "Hacked"}}, tokenB);
    EXPECT_EQ(p.status, 200) << q.toStdString();
    EXPECT_EQ(p.json(), Json::array());
    // A delete by id finds nothing; one by any other filter is refused whole.
    auto d = fx.request("DELETE", q, {}, tokenB, {{"Prefer", "return=representation"}});
    // Only the first query contains ?id=eq. as a plain filter. The second has id.eq. inside an or,
    // so its delete is refused like the one with gt.
    if (q.contains(QLatin1String("?id=eq."))) EXPECT_EQ(d.json(), Json::array()) << q.toStdString();
    else EXPECT_EQ(d.status, 403) << q.toStdString();
  }
  EXPECT_EQ(storedPatientA()["first_name"], "Geheim");

  struct Case {
    const char* what;
    QByteArray method;
    QString path;
    Json body;
    QList<int> statuses;
  };
  // Added after the loop above, whose broad update expects to find nothing. It serves the case
  // that tries to move a row into A.
  const Json own = add("patient", {{"first_name", "B"}, {"last_name", "B"}}, tokenB);
  // Several bodies name B's own practice, so a check of office_id alone would let them pass. The
  // upsert must be refused for the stored row's owner, and the child row for its parent's.
  // Replacing with an empty list would delete A's hours. A reference to A's room gives 409 rather
  // than 403.
  const QList<Case> cases = {
      {"insert naming A", "POST", QStringLiteral("/rest/v1/patient"), Json{{"first_name", "x"}, {"office_id", fx.officeId()}}, {403}},
      {"move own row to A", "PATCH", QStringLiteral("/rest/v1/patient?id=eq.") + QString::number(own["id"].get<qint64>()), Json{{"office_id", fx.officeId()}}, {403}},
      {"upsert onto A's id", "POST", "/rest/v1/patient?on_conflict=id",
       Json{{"id", pid()}, {"first_name", "Hacked"}, {"office_id", b.officeId}}, {403}},
      {"child row under A's parent", "POST", "/rest/v1/therapist_working_hours",
       Json{{"therapist_id", therapistA["id"]}, {"office_id", b.officeId}, {"weekday", 2}}, {403}},
      {"reference A's room", "POST", "/rest/v1/appointment", Json{{"room_id", roomA["id"]}}, {409}},
      {"replace A's children", "POST", "/rest/v1/rpc/replace_child_rows",
       Json{{"p_table", "therapist_working_hours"}, {"p_parent_column", "therapist_id"},
            {"p_parent_id", therapistA["id"]}, {"p_rows", Json::array()}}, {403}},
      {"write a shared catalogue", "POST", "/rest/v1/gkv_payer", Json{{"ik", "1"}}, {403}},
      {"create an office", "POST", "/rest/v1/office", Json{{"name", "x"}}, {403}},
  };
  for (const auto& c : cases) {
    // merge-duplicates turns a conflict on the id into an update of the existing row, which is
    // what the upsert case needs to aim at A's patient.
    auto r = fx.request(c.method, c.path, jsonText(c.body).toUtf8(), tokenB,
                        {{"Prefer", "return=representation,resolution=merge-duplicates"}});
    EXPECT_TRUE(c.statuses.contains(r.status)) << c.what << ": " << r.status << " " << r.body.toStdString();
  }
  EXPECT_EQ(storedPatientA()["first_name"], "Geheim");
  EXPECT_EQ(storedPatientA()["office_id"], fx.officeId());
  // Comparing the whole table with hoursA shows both that A's row is unchanged and that no child
  // row was added beside it.
  EXPECT_EQ(fx.backend().rows("therapist_working_hours"), Json::array({hoursA}));
  EXPECT_EQ(fx.backend().rows("appointment").size(), 0u);
}

TEST_F(SeparationTest, AnonKeyAloneReachesOnlyPublicThings) {
  // Put into the store directly, because requests may not write the shared catalogue, as the end
  // of this test shows.
  fx.backend().insertRow("app_version", {{"platform", "windows"}, {"latest_version", "1.2.3"}});
  fx.backend().insertRow("gkv_payer", {{"ik", "101"}, {"active", true}});
  const QString anon;  // no bearer: the anon key of the apikey header
  EXPECT_EQ(fx.request("GET", "/rest/v1/app_version?select=latest_version&platform=eq.windows", {}, anon).json(),
            Json::parse(R"([{"latest_version":"1.2.3"}])"));
  // SetUp and the insert above leave rows in patient, therapist_working_hours and gkv_payer, so an
  // empty answer there means they are withheld, not missing.
  for (const char* t : {"patient", "office", "user_profile", "gkv_payer", "audit_log", "therapist_working_hours"})
    EXPECT_EQ(fx.request("GET", QStringLiteral("/rest/v1/%1?select=*").arg(QLatin1String(t)), {}, anon).json(),
              Json::array()) << t;
  EXPECT_EQ(fx.request("POST", "/rest/v1/patient", R"({"first_name":"x"})", anon).status, 401);
  EXPECT_EQ(fx.request("PATCH", "/rest/v1/app_version?platform=eq.windows", R"({"latest_version":"9"})", anon).status, 401);
  auto cfg = fx.request("POST", "/rest/v1/rpc/get_velmor_public_config", {}, anon);
  EXPECT_EQ(cfg.status, 200);
  EXPECT_EQ(cfg.json(), Json::array());
  // The body lacks all parameters, yet the answer is 401: the missing sign-in counts before the
  // content.
  EXPECT_EQ(fx.request("POST", "/rest/v1/rpc/replace_child_rows", R"({})", anon).status, 401);
  // What needs a right asks an anonymous caller to sign in (401), as a
  // missing sign-in does; 403 is kept for a signed-in caller without it.
  for (const char* path : {"/functions/v1/ai_service_settings", "/functions/v1/test_ai_service",
                           "/functions/v1/send_new_appointments_email", "/rest/v1/rpc/create_local_office_user"})
    EXPECT_EQ(fx.request("POST", QString::fromLatin1(path), R"({})", anon).status, 401) << path;
  // The anon key as a bearer is the same as none.
  EXPECT_EQ(fx.request("GET", "/rest/v1/patient", {}, fx.anonKey()).json(), Json::array());
  // Signed-in users read the shared catalogue but cannot change it.
  EXPECT_EQ(fx.request("GET", "/rest/v1/gkv_payer?select=ik&active=eq.true", {}, token).json().size(), 1u);
  EXPECT_EQ(fx.request("PATCH", "/rest/v1/gkv_payer?ik=eq.101", R"({"ik":"9"})", token).status, 403);
  EXPECT_EQ(fx.request("DELETE", "/rest/v1/gkv_payer?ik=eq.101", {}, token).status, 403);
}

TEST_F(SeparationTest, PublicConfigAndRoleColumn) {
  // The second flag is stored as the text "true", not as a boolean, and must be reported as false
  // below.
  fx.backend().updateRow("office", fx.officeId(), {{"hide_bank_connection", true}, {"is_test_practice", "true"}});
  auto cfg = fx.request("POST", "/rest/v1/rpc/get_velmor_public_config", {}, token).json();
  ASSERT_EQ(cfg.size(), 1u);
  EXPECT_EQ(cfg[0]["hide_bank_connection"], true);
  EXPECT_EQ(cfg[0]["is_test_practice"], false);  // only a real boolean counts

  // A receptionist cannot make itself an administrator; the admin can change roles.
  const PracticeAccount rec = fx.backend().createUser(fx.officeId(), "empfang@praxis-a.test", "passwort-r-1", "receptionist");
  const QString tokenR = fx.signIn(rec);
  const QString path = QStringLiteral("/rest/v1/user_profile?id=eq.%1").arg(rec.profileId);
  EXPECT_EQ(send("PATCH", path, {{"role", "admin"}}, tokenR).status, 403);
  // Naming the role is allowed as long as it keeps its present value, so a client may send it
  // along with other columns.
  EXPECT_EQ(send("PATCH", path, {{"unlock_pin_hash", "h"}, {"role", "receptionist"}}, tokenR).status, 200);
  auto byAdmin = send("PATCH", path, {{"role", "therapist"}}, token);
  EXPECT_EQ(byAdmin.status, 200);
  EXPECT_EQ(byAdmin.json()[0]["role"], "therapist");
  // Actor headers never grant anything.
  auto claimed = fx.request("PATCH", path, R"({"role":"admin"})", tokenR, {{"x-actor-role", "admin"}});
  EXPECT_EQ(claimed.status, 403);
}

}  // namespace

namespace {

// With therapist_id null there is no parent to tell the practice from, so the meeting's own
// office_id has to keep it apart.
TEST_F(SeparationTest, APracticeMeetingNamesNoTherapistAndStaysInItsPractice) {
  const Json meeting = add("therapist_meetings",
                           {{"office_id", fx.officeId()}, {"therapist_id", nullptr}, {"title", "Teamrunde"},
                            {"weekday", 1}, {"start_time", "12:00:00"}, {"end_time", "13:00:00"}, {"deleted", false}},
                           token);
  ASSERT_TRUE(meeting.contains("id"));
  // Counted before the second meeting is added below, hence 1.
  EXPECT_EQ(fx.request("GET", "/rest/v1/therapist_meetings?select=*", {}, token).json().size(), 1u);
  EXPECT_EQ(fx.request("GET", "/rest/v1/therapist_meetings?select=*", {}, tokenB).json(), Json::array());
  // A meeting of another client may still name a therapist, of its own practice only.
  add("therapist_meetings", {{"office_id", fx.officeId()}, {"therapist_id", therapistA["id"]}, {"weekday", 2}}, token);
  // The practice named is B's own, so only the therapist is foreign. That is answered with 409,
  // like the reference to A's room, while naming A's practice itself gives 403 below.
  const auto foreignTherapist = send("POST", "/rest/v1/therapist_meetings",
                                     {{"office_id", b.officeId}, {"therapist_id", therapistA["id"]}, {"weekday", 3}},
                                     tokenB);
  EXPECT_EQ(foreignTherapist.status, 409) << foreignTherapist.body.toStdString();
  const auto intoA = send("POST", "/rest/v1/therapist_meetings", {{"office_id", fx.officeId()}, {"weekday", 3}}, tokenB);
  EXPECT_EQ(intoA.status, 403) << intoA.body.toStdString();
  const auto edit = send("PATCH", "/rest/v1/therapist_meetings?id=eq." + QString::number(meeting["id"].get<qint64>()),
                         {{"title", "Fremd"}}, tokenB);
  // The update finds no row that B may change, which is no error. Either success status is
  // accepted, and the stored title checked next is what counts.
  EXPECT_TRUE(edit.status == 200 || edit.status == 204) << edit.status;
  for (const Json& r : fx.backend().rows("therapist_meetings"))
    if (r["id"] == meeting["id"]) {
      EXPECT_EQ(r["title"], "Teamrunde");
    }
}

}  // namespace
