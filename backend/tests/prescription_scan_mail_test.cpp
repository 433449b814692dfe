// The scan e-mail of a prescription held for release, and reopening a
// closed prescription, which needs the right to delete records.

#include "backend_fixture.h"

using namespace tolvane;
using namespace tolvane::backend;
using namespace tolvane::backend::testing;

namespace {

class PrescriptionScanMailTest : public BackendTest {
 protected:
  qint64 patient = 0, prescription = 0;

  void SetUp() override {
    BackendTest::SetUp();
    patient = add("patient", {{"first_name", "Eva"}, {"email", "eva@example.test"}}, token)["id"].get<qint64>();
    prescription = add("prescription",
                       {{"patient_id", patient}, {"scan_image_path", "patients/1/2/prescriptions/a.jpg"}}, token)["id"]
                       .get<qint64>();
  }
  HttpResult mail(qint64 id, const QString& tok, bool hold = true) {
    return fx.request("POST", "/functions/v1/send_prescription_scan_email",
                      jsonText(Json{{"prescription_id", id}, {"hold", hold}}).toUtf8(), tok);
  }
  QList<Json> held() {
    QList<Json> out;
    for (const Json& r : fx.backend().rows(QStringLiteral("sent_email")))
      if (r.value("status", Json()) == Json("pending")) out << r;
    return out;
  }
};

TEST_F(PrescriptionScanMailTest, TheMailIsHeldOnceWithTheScanPath) {
  HttpResult r = mail(prescription, token);
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  const qint64 id = r.json()["sent_email_id"].get<qint64>();
  EXPECT_EQ(r.json()["held_sent_email_ids"], Json::array({id}));
  r = mail(prescription, token);
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.json()["sent_email_id"], Json(id));  // updated, not a second one
  ASSERT_EQ(held().size(), 1);
  EXPECT_EQ(held()[0]["metadata"]["attachment_path"], Json("patients/1/2/prescriptions/a.jpg"));
  EXPECT_EQ(held()[0]["patient_id"], Json(patient));
  EXPECT_EQ(mail(prescription, token, false).status, 400);
}

TEST_F(PrescriptionScanMailTest, NoAddressNoScanAndAnotherPracticeAreAnsweredApart) {
  const qint64 silent = add("patient", {{"first_name", "Ole"}}, token)["id"].get<qint64>();
  const qint64 unreachable =
      add("prescription", {{"patient_id", silent}, {"scan_image_path", "patients/1/3/prescriptions/b.jpg"}}, token)["id"]
          .get<qint64>();
  HttpResult r = mail(unreachable, token);
  ASSERT_EQ(r.status, 200);
  EXPECT_EQ(r.json(), (Json{{"ok", true}, {"skipped", "no_email"}}));
  const qint64 unscanned = add("prescription", {{"patient_id", patient}}, token)["id"].get<qint64>();
  EXPECT_EQ(mail(unscanned, token).status, 409);
  const PracticeAccount other = fx.createPractice(QStringLiteral("admin@praxis-b.test"), QStringLiteral("passwort-b-123"));
  EXPECT_EQ(mail(prescription, fx.signIn(other)).status, 404);
  fx.backend().updateRow(QStringLiteral("office"), fx.officeId(), Json{{"messaging_enabled", false}});
  EXPECT_EQ(mail(prescription, token).json()["skipped"], Json("messaging_disabled"));
  EXPECT_TRUE(held().isEmpty());
}

TEST_F(PrescriptionScanMailTest, ClosingIsEveryonesButReopeningNeedsTheRightToDeleteRecords) {
  const PracticeAccount tina = fx.backend().createUser(fx.officeId(), QStringLiteral("tina@praxis.test"),
                                                       QStringLiteral("passwort-t-123"), QStringLiteral("therapist"));
  const QString therapistToken = fx.signIn(tina);
  const QString path = QStringLiteral("/rest/v1/prescription?id=eq.%1").arg(prescription);
  EXPECT_LT(send("PATCH", path, Json{{"billing_closed_at", "2026-03-01T10:00:00.000Z"}}, therapistToken).status, 300);
  EXPECT_EQ(send("PATCH", path, Json{{"billing_closed_at", nullptr}}, therapistToken).status, 403);
  EXPECT_LT(send("PATCH", path, Json{{"billing_closed_at", nullptr}}, token).status, 300);
}

}  // namespace
