// The hand-over of an absence's appointments in one call, and the absence
// rows of a role without the right to manage absences.

#include "backend_fixture.h"

using namespace tolvane;
using namespace tolvane::backend;
using namespace tolvane::backend::testing;

namespace {

// One practice: Tina is absent, Paul and Rita are her colleagues; two
// patients; appointments on 5 March 2025.
class HandoverTest : public BackendTest {
 protected:
  // Zero until SetUp fills them. GoogleTest builds a new fixture object for each test, so no id
  // carries over from one test to the next.
  qint64 tina = 0, paul = 0, rita = 0, eva = 0, ida = 0;

  // The base set-up has to run first, because the inserts below send the inherited token.
  void SetUp() override {
    BackendTest::SetUp();
    tina = add("therapist", {{"first_name", "Tina"}}, token)["id"].get<qint64>();
    paul = add("therapist", {{"first_name", "Paul"}}, token)["id"].get<qint64>();
    rita = add("therapist", {{"first_name", "Rita"}}, token)["id"].get<qint64>();
    eva = add("patient", {{"first_name", "Eva"}}, token)["id"].get<qint64>();
    ida = add("patient", {{"first_name", "Ida"}}, token)["id"].get<qint64>();
  }

  // Pads the hour to two digits: at(9) gives "2025-03-05T09:00:00.000Z". booked() also asks for
  // hour + 1, so 22 is the latest start that still yields a valid end.
  static std::string at(int hour) { return QStringLiteral("2025-03-05T%1:00:00.000Z").arg(hour, 2, 10, QLatin1Char('0')).toStdString(); }
  // Books one hour, so appointments at 9 and at 10 touch without overlapping. An empty `tok` means
  // the fixture's own token; another practice's token books there instead.
  qint64 booked(qint64 therapist, qint64 patient, int hour, const QString& tok = {}) {
    return add("appointment",
               {{"therapist_id", therapist}, {"patient_id", patient}, {"start", at(hour)}, {"end", at(hour + 1)},
                {"status", "planned"}, {"type", "physiotherapie"}, {"deleted", false}, {"blocker", false}},
               tok.isEmpty() ? token : tok)["id"]
        .get<qint64>();
  }
  // Spans the whole of 5 March, so every hour booked in these tests falls inside it. A null
  // `status` is the effective absence and "requested" a mere request. The null pointer is turned
  // into JSON null by hand, since a JSON string cannot be built from it.
  Json absence(qint64 therapist, const char* status) {
    Json row{{"therapist_id", therapist}, {"start_date", "2025-03-05T00:00:00.000Z"},
             {"end_date", "2025-03-05T23:59:00.000Z"}, {"reason", "Urlaub"}, {"deleted", false}};
    row["status"] = status ? Json(status) : Json(nullptr);
    return row;
  }
  // Returns the reply unchecked, so that a test can expect a refusal as well as a success.
  HttpResult handOver(const Json& transfers, const Json& cancelIds, const Json& absenceRow, const QString& tok) {
    return send("POST", QStringLiteral("/rest/v1/rpc/hand_over_appointments"),
                Json{{"p_transfers", transfers}, {"p_cancel_ids", cancelIds}, {"p_absence", absenceRow}}, tok);
  }
  // Reads from the backend object rather than over HTTP, so the answer does not depend on what
  // some token may see. An unknown id gives JSON null.
  Json row(const char* table, qint64 id) {
    for (const Json& r : fx.backend().rows(QString::fromUtf8(table)))
      if (r["id"].get<qint64>() == id) return r;
    return Json(nullptr);
  }
  static Json move(qint64 appointment, qint64 therapist) {
    return Json{{"appointment_id", appointment}, {"therapist_id", therapist}};
  }
};

TEST_F(HandoverTest, MovesCancelsAndStoresTheAbsenceTogether) {
  const qint64 nine = booked(tina, eva, 9);
  const qint64 ten = booked(tina, ida, 10);
  // One call does all three things: nine goes to Paul, ten has no taker and is cancelled, and the
  // absence is stored. The status is asserted next because the reply's absence_id is needed to
  // find the stored row.
  const HttpResult r = handOver(Json::array({move(nine, paul)}), Json::array({ten}), absence(tina, nullptr), token);
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  EXPECT_EQ(row("appointment", nine)["therapist_id"].get<qint64>(), paul);
  EXPECT_EQ(str(row("appointment", ten), "status"), "canceledByOffice");
  const Json stored = row("therapist_absence", r.json()["absence_id"].get<qint64>());
  EXPECT_EQ(stored["therapist_id"].get<qint64>(), tina);
}

TEST_F(HandoverTest, OneMoveOntoABookedColleagueWritesNothing) {
  const qint64 nine = booked(tina, eva, 9);
  const qint64 ten = booked(tina, ida, 10);
  // Same hour as Tina's first appointment, which makes the later move of `nine` onto Rita a
  // conflict.
  booked(rita, ida, 9);  // Rita is booked at nine
  const size_t absencesBefore = fx.backend().rows(QStringLiteral("therapist_absence")).size();
  // The move that would succeed, ten to Paul, stands before the conflicting one. If the moves were
  // written one by one, ten would already be Paul's when the 409 arises, and the check below would
  // show it.
  const HttpResult r =
      handOver(Json::array({move(ten, paul), move(nine, rita)}), Json::array(), absence(tina, nullptr), token);
  EXPECT_EQ(r.status, 409) << r.body.toStdString();
  EXPECT_EQ(row("appointment", ten)["therapist_id"].get<qint64>(), tina);
  EXPECT_EQ(row("appointment", nine)["therapist_id"].get<qint64>(), tina);
  EXPECT_EQ(fx.backend().rows(QStringLiteral("therapist_absence")).size(), absencesBefore);
}

TEST_F(HandoverTest, AppointmentsOfAnotherPracticeOrTherapistAreRefused) {
  const PracticeAccount other = fx.createPractice(QStringLiteral("admin@praxis-b.test"), QStringLiteral("passwort-b-123"));
  const QString otherToken = fx.signIn(other);
  const qint64 otherTherapist = add("therapist", {{"first_name", "Olga"}}, otherToken)["id"].get<qint64>();
  const qint64 otherPatient = add("patient", {{"first_name", "Otto"}}, otherToken)["id"].get<qint64>();
  const qint64 foreign = booked(otherTherapist, otherPatient, 9, otherToken);
  // Paul belongs to the same practice, but the absence sent along is Tina's, so his appointment is
  // not hers to hand over.
  const qint64 paulsOwn = booked(paul, eva, 11);
  const qint64 tinas = booked(tina, eva, 9);
  struct Case {
    const char* what;
    Json transfers;
    Json cancelIds;
  };
  const Case cases[] = {
      {"another practice's appointment", Json::array({move(foreign, paul)}), Json::array()},
      {"cancel another practice's appointment", Json::array(), Json::array({foreign})},
      {"onto another practice's therapist", Json::array({move(tinas, otherTherapist)}), Json::array()},
      {"a colleague's own appointment", Json::array({move(paulsOwn, rita)}), Json::array()},
  };
  // The cases share one set of rows without a reset between them, which works because each is
  // refused. The rows are checked once after the loop.
  for (const Case& c : cases) {
    const HttpResult r = handOver(c.transfers, c.cancelIds, absence(tina, nullptr), token);
    EXPECT_EQ(r.status, 403) << c.what << ": " << r.body.toStdString();
  }
  EXPECT_EQ(row("appointment", foreign)["therapist_id"].get<qint64>(), otherTherapist);
  EXPECT_EQ(str(row("appointment", foreign), "status"), "planned");
  EXPECT_EQ(row("appointment", tinas)["therapist_id"].get<qint64>(), tina);
}

TEST_F(HandoverTest, WithoutTheRightOnlyRequestsAreWritten) {
  const PracticeAccount therapistAccount =
      fx.backend().createUser(fx.officeId(), QStringLiteral("tina@praxis-a.test"), QStringLiteral("passwort-t-123"),
                              QStringLiteral("therapist"));
  const QString therapistToken = fx.signIn(therapistAccount);
  // Asks for the stored row back, and as a single object instead of a list, so the new id can be
  // read with json()["id"].
  auto insert = [&](const Json& r, const QString& tok) {
    return send("POST", QStringLiteral("/rest/v1/therapist_absence?select=*"), r, tok,
                {{"Prefer", "return=representation"}, {"Accept", "application/vnd.pgrst.object+json"}});
  };
  // The role and the row are the same as in the last insert of this test; only the practice's
  // permissions differ there.
  EXPECT_EQ(insert(absence(tina, nullptr), therapistToken).status, 403);
  const HttpResult request = insert(absence(tina, "requested"), therapistToken);
  ASSERT_EQ(request.status, 201) << request.body.toStdString();
  const qint64 id = request.json()["id"].get<qint64>();
  auto patch = [&](const Json& fields, const QString& tok) {
    return send("PATCH", QStringLiteral("/rest/v1/therapist_absence?id=eq.%1&select=*").arg(id), fields, tok);
  };
  // The request may change and be withdrawn, but not become effective.
  EXPECT_EQ(patch(Json{{"status", nullptr}}, therapistToken).status, 403);
  EXPECT_EQ(str(row("therapist_absence", id), "status"), "requested");
  EXPECT_EQ(patch(Json{{"reason", "Krankheit"}}, therapistToken).status, 200);
  // The hand-over with an effective absence is refused as a whole.
  const qint64 nine = booked(tina, eva, 9);
  // The cancellation alone has no conflict; the effective absence (null status) causes the
  // refusal, and the appointment must then stay planned.
  EXPECT_EQ(handOver(Json::array(), Json::array({nine}), absence(tina, nullptr), therapistToken).status, 403);
  EXPECT_EQ(str(row("appointment", nine), "status"), "planned");
  // A manager takes the request over; an effective absence is then closed to the therapist.
  EXPECT_EQ(patch(Json{{"status", nullptr}}, token).status, 200);
  EXPECT_EQ(patch(Json{{"deleted", true}}, therapistToken).status, 403);
  // The practice can grant the right to therapists.
  fx.backend().updateRow("office", fx.officeId(), Json{{"role_permissions", Json{{"therapist", Json{{"manage_absences", true}}}}}});
  // Sent with the token issued before the grant, so the changed permission counts without a new
  // sign-in.
  EXPECT_EQ(insert(absence(tina, nullptr), therapistToken).status, 201);
}

}  // namespace
