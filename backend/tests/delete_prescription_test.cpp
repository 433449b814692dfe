// Deleting a prescription in one call: the practice, the role's right, the
// billed and draft invoices, and every appointment of it counted.

#include "backend_fixture.h"

using namespace tolvane;
using namespace tolvane::backend;
using namespace tolvane::backend::testing;

namespace {

// The tests share one patient, one therapist and one prescription, whose ids the helpers use to
// link appointments and invoices.
class DeletePrescriptionTest : public BackendTest {
 protected:
  qint64 patient = 0, therapist = 0, prescription = 0;

  void SetUp() override {
    // The base set-up comes first because the adds below send its token; the patient must exist
    // before the prescription that carries its id.
    BackendTest::SetUp();
    patient = add("patient", {{"first_name", "Eva"}}, token)["id"].get<qint64>();
    therapist = add("therapist", {{"first_name", "Tina"}}, token)["id"].get<qint64>();
    prescription = add("prescription", {{"patient_id", patient}, {"number_of_appointments", 6}}, token)["id"].get<qint64>();
  }
  qint64 booked(const char* status, int day) {
    // The day is padded to two digits, so day 3 gives 2025-03-03T09:00. Tests that book twice pass
    // different days, which keeps the one-hour slots of the same therapist apart.
    const QString start = QStringLiteral("2025-03-%1T09:00:00.000Z").arg(day, 2, 10, QLatin1Char('0'));
    const QString end = QStringLiteral("2025-03-%1T10:00:00.000Z").arg(day, 2, 10, QLatin1Char('0'));
    return add("appointment",
               {{"therapist_id", therapist}, {"patient_id", patient}, {"prescription_id", prescription},
                {"start", start.toStdString()}, {"end", end.toStdString()}, {"status", status},
                {"type", "physiotherapie"}, {"deleted", false}, {"blocker", false}},
               token)["id"]
        .get<qint64>();
  }
  void invoice(const char* status) {
    add("invoice", {{"patient_id", patient}, {"prescription_id", prescription}, {"status", status}, {"type", "invoice"}},
        token);
  }
  // Without an id the call names the fixture's prescription. The raw answer is returned, so a test
  // can expect a refusal as well as a success.
  HttpResult remove(bool withAppointments, const QString& tok, std::optional<qint64> id = std::nullopt) {
    return send("POST", QStringLiteral("/rest/v1/rpc/delete_prescription"),
                Json{{"p_prescription_id", id.value_or(prescription)}, {"p_with_appointments", withAppointments}}, tok);
  }
  // Looks in the stored table and not through the REST route, so a row marked as deleted is still
  // found. An unknown id gives null.
  Json row(const char* table, qint64 id) {
    for (const Json& r : fx.backend().rows(QString::fromUtf8(table)))
      if (r["id"].get<qint64>() == id) return r;
    return Json(nullptr);
  }
  // A row without the field counts as not deleted. The row has to exist: value() throws on the
  // null that row() gives for an unknown id, so a vanished row cannot pass for a marked one.
  bool deleted(const char* table, qint64 id) { return row(table, id).value("deleted", Json(false)) == Json(true); }
};

TEST_F(DeletePrescriptionTest, ActiveAppointmentsKeepThePrescriptionUnlessTheyGoWithIt) {
  const qint64 done = booked("completed", 3);
  const qint64 cancelled = booked("canceledByPatient", 4);
  HttpResult r = remove(false, token);
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  // One completed and one cancelled appointment leave a count of 1: the cancelled one does not
  // hold the prescription. Keeping it is a normal answer with status 200, not an error.
  EXPECT_EQ(r.json(), (Json{{"deleted", false}, {"remaining_appointments", 1}}));
  EXPECT_FALSE(deleted("prescription", prescription));
  EXPECT_EQ(row("appointment", cancelled)["prescription_id"], Json(prescription));

  // The first call changed nothing, not even the link of the cancelled appointment, so the same
  // prescription can be asked for again, now with its appointments.
  r = remove(true, token);
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  EXPECT_EQ(r.json(), (Json{{"deleted", true}, {"remaining_appointments", 0}}));
  EXPECT_TRUE(deleted("prescription", prescription));
  EXPECT_TRUE(deleted("appointment", done));
  // The cancelled appointment outlives the prescription and loses its link, while the completed
  // one is deleted along with it.
  EXPECT_FALSE(deleted("appointment", cancelled));
  EXPECT_TRUE(row("appointment", cancelled)["prescription_id"].is_null());
}

TEST_F(DeletePrescriptionTest, OnlyCancelledAppointmentsAreDetachedAndThePrescriptionGoes) {
  const qint64 cancelled = booked("canceledByOffice", 3);
  // Even without the flag the prescription goes, because no active appointment is left to count.
  const HttpResult r = remove(false, token);
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  EXPECT_EQ(r.json()["deleted"], Json(true));
  EXPECT_TRUE(deleted("prescription", prescription));
  EXPECT_FALSE(deleted("appointment", cancelled));
  EXPECT_TRUE(row("appointment", cancelled)["prescription_id"].is_null());
}

TEST_F(DeletePrescriptionTest, AnotherPracticeARoleWithoutTheRightAndABilledPrescriptionAreRefused) {
  const PracticeAccount other = fx.createPractice(QStringLiteral("admin@praxis-b.test"), QStringLiteral("passwort-b-123"));
  EXPECT_EQ(remove(false, fx.signIn(other)).status, 403);

  const PracticeAccount tina =
      fx.backend().createUser(fx.officeId(), QStringLiteral("tina@praxis.test"), QStringLiteral("passwort-t-123"),
                              QStringLiteral("therapist"));
  EXPECT_EQ(remove(false, fx.signIn(tina)).status, 403);

  // A receptionist holds the right to delete, but not with the appointments.
  const PracticeAccount rita =
      fx.backend().createUser(fx.officeId(), QStringLiteral("rita@praxis.test"), QStringLiteral("passwort-r-123"),
                              QStringLiteral("receptionist"));
  // Gives the flag an active appointment to act on, so the refusal concerns deleting appointments
  // too.
  booked("planned", 5);
  EXPECT_EQ(remove(true, fx.signIn(rita)).status, 403);

  // The invoice is added after the role checks; earlier it could have caused their 403 itself.
  invoice("issued");
  EXPECT_EQ(remove(true, token).status, 403);
  EXPECT_FALSE(deleted("prescription", prescription));
  // An id that no prescription has is answered like one of another practice, with 403 and not 404.
  EXPECT_EQ(remove(false, token, 999999).status, 403);
}

TEST_F(DeletePrescriptionTest, ADraftInvoiceRefusesOnlyTheDeleteWithAppointments) {
  const qint64 planned = booked("planned", 5);
  invoice("draft");
  EXPECT_EQ(remove(true, token).status, 403);
  EXPECT_FALSE(deleted("appointment", planned));
  // The draft does not refuse this call. The planned appointment is merely reported, as a count of
  // 1 with status 200.
  const HttpResult r = remove(false, token);
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  EXPECT_EQ(r.json()["remaining_appointments"], Json(1));
}

}  // namespace
