// The scan e-mail of a prescription and the e-mail of a patient's stored
// medium, held for release; reopening a closed prescription, which needs the
// right to delete records.

#include "backend_fixture.h"
#include "mail/PrescriptionScanMail.h"
#include "mail_read_back.h"

using namespace tolvane;
using namespace tolvane::backend;
using namespace tolvane::backend::testing;

namespace {

// Gives the tests one patient with an address and one prescription that names a scan. The scan
// path is only text in the row: SetUp uploads no file, and the mail can be held all the same. The
// media tests derive from this class and share the patient and held().
class PrescriptionScanMailTest : public BackendTest {
 protected:
  qint64 patient = 0, prescription = 0;

  void SetUp() override {
    BackendTest::SetUp();
    patient = add("patient", {{"first_name", "Eva"}, {"email", "eva@example.test"}}, token)["id"].get<qint64>();
    // Needs the patient's id, so the patient has to be stored first.
    prescription = add("prescription",
                       {{"patient_id", patient}, {"scan_image_path", "patients/1/2/prescriptions/a.jpg"}}, token)["id"]
                       .get<qint64>();
  }
  // Returns the raw result without checking it, because the tests also provoke refusals. The token
  // is a parameter so that another practice can ask for the same prescription.
  HttpResult mail(qint64 id, const QString& tok, bool hold = true) {
    return fx.request("POST", "/functions/v1/send_prescription_scan_email",
                      jsonText(Json{{"prescription_id", id}, {"hold", hold}}).toUtf8(), tok);
  }
  // Filters by status alone, not by patient or kind, so a size of 1 also rules out a stray held
  // mail of another kind, and an empty list means that nothing at all was held.
  QList<Json> held() {
    QList<Json> out;
    for (const Json& r : fx.backend().openedRows(QStringLiteral("sent_email")))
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
  // The replies alone could hide a second row, so the stored mails are counted too.
  ASSERT_EQ(held().size(), 1);
  EXPECT_EQ(held()[0]["metadata"]["attachment_path"], Json("patients/1/2/prescriptions/a.jpg"));
  EXPECT_EQ(held()[0]["patient_id"], Json(patient));
  // The same prescription was accepted twice above, so the 400 comes from the missing hold alone.
  EXPECT_EQ(mail(prescription, token, false).status, 400);
}

TEST_F(PrescriptionScanMailTest, NoAddressNoScanAndAnotherPracticeAreAnsweredApart) {
  const qint64 silent = add("patient", {{"first_name", "Ole"}}, token)["id"].get<qint64>();
  const qint64 unreachable =
      add("prescription", {{"patient_id", silent}, {"scan_image_path", "patients/1/3/prescriptions/b.jpg"}}, token)["id"]
          .get<qint64>();
  HttpResult r = mail(unreachable, token);
  ASSERT_EQ(r.status, 200);
  // A patient without an address is no error: the status is 200 and only "skipped" tells the
  // caller that no mail was made. A missing scan is a conflict (409).
  EXPECT_EQ(r.json(), (Json{{"ok", true}, {"skipped", "no_email"}}));
  const qint64 unscanned = add("prescription", {{"patient_id", patient}}, token)["id"].get<qint64>();
  EXPECT_EQ(mail(unscanned, token).status, 409);
  const PracticeAccount other = fx.createPractice(QStringLiteral("admin@praxis-b.test"), QStringLiteral("passwort-b-123"));
  // Another practice gets 404, not 403, so the answer does not confirm that the prescription
  // exists.
  EXPECT_EQ(mail(prescription, fx.signIn(other)).status, 404);
  // Switched off last, since it holds for the whole practice. This prescription has both an
  // address and a scan, which leaves the switch as the only reason to skip.
  fx.backend().updateRow(QStringLiteral("office"), fx.officeId(), Json{{"messaging_enabled", false}});
  EXPECT_EQ(mail(prescription, token).json()["skipped"], Json("messaging_disabled"));
  EXPECT_TRUE(held().isEmpty());
}

// Adds stored media to the inherited patient. The inherited SetUp still creates a prescription,
// but no mail is held for it.
class PatientMediaMailTest : public PrescriptionScanMailTest {
 protected:
  // A stored medium of the patient: its file uploaded, then its row.
  qint64 medium(qint64 patientId, const char* type, qint64 bytes) {
    // The counter keeps the paths apart: the first two uploads for a patient end in 1.bin and
    // 2.bin, so no medium overwrites the file of another.
    const QString path = QStringLiteral("patients/%1/%2/%3.bin").arg(fx.officeId()).arg(patientId).arg(++files);
    const HttpResult up = fx.request("POST", QStringLiteral("/storage/v1/object/images/") + path,
                                     QByteArray(int(bytes), 'x'), token, {{"Content-Type", "application/pdf"}});
    // EXPECT rather than ASSERT, because GoogleTest's ASSERT macros return without a value and
    // cannot stand in a function that returns an id.
    EXPECT_EQ(up.status, 200) << up.body.toStdString();
    return add("patient_images", {{"patient_id", patientId}, {"image_path", toStd(path)}, {"media_type", type},
                                  {"title", "enc1:abc.def"}}, token)["id"].get<qint64>();
  }
  // The status is left to the caller. An empty token stands for a request without a signed-in
  // user.
  HttpResult mailMedium(qint64 id, const QString& tok) {
    return fx.request("POST", "/functions/v1/send_patient_media_email",
                      jsonText(Json{{"patient_image_id", id}, {"hold", true}}).toUtf8(), tok);
  }
  // Starts at 0 in each test, as GoogleTest builds a new fixture object for every one.
  int files = 0;
};

TEST_F(PatientMediaMailTest, ADocumentIsHeldOnceWithItsFileAsAttachment) {
  const qint64 document = medium(patient, "document", 1200);
  HttpResult r = mailMedium(document, token);
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  const qint64 id = r.json()["sent_email_id"].get<qint64>();
  // Compares the whole reply, so an additional field fails the test as well. The inner braces
  // around id make an array of one element.
  EXPECT_EQ(r.json(), (Json{{"ok", true}, {"held", true}, {"sent_email_id", id}, {"held_sent_email_ids", {id}}}));
  EXPECT_EQ(mailMedium(document, token).json()["sent_email_id"], Json(id));  // updated, not a second one
  ASSERT_EQ(held().size(), 1);
  const Json mail = held()[0];
  EXPECT_EQ(mail["patient_id"], Json(patient));
  EXPECT_EQ(mail["recipient_email"], Json("eva@example.test"));
  EXPECT_EQ(mail["metadata"]["hold_kind"], Json("patient_media"));
  EXPECT_EQ(mail["metadata"]["patient_image_id"], Json(document));
  EXPECT_EQ(mail["metadata"]["attachment_bucket"], Json("images"));
  // The stored path ends in .bin, so this name is not simply the file name from the path.
  EXPECT_EQ(mail["metadata"]["attachment_name"], Json("Dokument.pdf"));
  // The file the mail names is the medium's own, readable by the practice.
  const QString path = fromStd(mail["metadata"]["attachment_path"].get<std::string>());
  const HttpResult file = get(QStringLiteral("/storage/v1/object/images/") + path, token);
  ASSERT_EQ(file.status, 200);
  // The size given to medium() above shows that the path leads to the uploaded file.
  EXPECT_EQ(file.body.size(), 1200);
  // Neither the patient nor the stored title reaches the texts.
  for (const char* key : {"subject", "body"})
    for (const char* privateText : {"Eva", "enc1:"})
      EXPECT_EQ(mail[key].get<std::string>().find(privateText), std::string::npos) << key;
}

TEST_F(PatientMediaMailTest, AReleasedMediaMailCarriesTheFileTheApplicationStoredEncrypted) {
  // As the application stores a PDF: in its envelope, which this server cannot open.
  const QByteArray original = smallPdf();
  const QString path = QStringLiteral("patients/%1/%2/befund.pdf").arg(fx.officeId()).arg(patient);
  // Stores 84 bytes, the four-letter marker and 80 filler bytes. They differ from the original, so
  // the comparison at the end can only succeed with the readable copy.
  ASSERT_EQ(fx.request("POST", QStringLiteral("/storage/v1/object/images/") + path,
                       QByteArray("VLE1") + QByteArray(80, '\x07'), token, {{"Content-Type", "application/pdf"}})
                .status,
            200);
  const qint64 document = add("patient_images", {{"patient_id", patient}, {"image_path", toStd(path)},
                                                 {"media_type", "document"}},
                              token)["id"]
                              .get<qint64>();
  // Each call names the same medium; extra adds the copy or, as an empty object, leaves the
  // request without one.
  auto prepare = [&](const Json& extra) {
    Json body{{"patient_image_id", document}, {"hold", true}};
    body.update(extra);
    return fx.request("POST", "/functions/v1/send_patient_media_email", jsonText(body).toUtf8(), token);
  };
  auto release = [&](qint64 id) {
    return fx.request("POST", "/functions/v1/send_pending_email",
                      jsonText(Json{{"sent_email_id", id}, {"recipient_email", "eva@example.test"}}).toUtf8(), token);
  };

  // Without a readable copy the release says why it cannot attach the file.
  HttpResult r = prepare(Json::object());
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  const qint64 first = r.json()["sent_email_id"].get<qint64>();
  // Preparing succeeded, so the missing copy shows only at release. The failed release must leave
  // the mail held, as the same id is prepared again below.
  EXPECT_EQ(release(first).json().value("error", Json()), Json("attachment_encrypted"));

  // An encrypted or malformed copy is refused.
  EXPECT_EQ(prepare(Json{{"file_base64", (QByteArray("VLE1") + original).toBase64().toStdString()}}).status, 400);
  // The refused copy before this one decodes well but begins with the envelope's marker; this one
  // fails earlier, since a space and an exclamation mark are not in the base64 alphabet.
  EXPECT_EQ(prepare(Json{{"file_base64", "no base64!"}}).status, 400);

  // With the readable copy: the same held mail, and the delivered file is the original.
  r = prepare(Json{{"file_base64", original.toBase64().toStdString()}});
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  EXPECT_EQ(r.json()["sent_email_id"], Json(first));
  const Json meta = fx.backend().openedRow(QStringLiteral("sent_email"), first)["metadata"];
  // Without a copy the attachment lies in "images"; now the mail points to the copy in another
  // bucket, and the medium's own file is left untouched.
  EXPECT_EQ(meta["attachment_bucket"], Json("documents"));
  const QString copy = fromStd(meta["attachment_path"].get<std::string>());
  // Prepared again: the copy keeps its place, none is left behind.
  ASSERT_EQ(prepare(Json{{"file_base64", original.toBase64().toStdString()}}).status, 200);
  // A new path here would leave the former copy in storage with no mail naming it.
  EXPECT_EQ(fromStd(fx.backend().openedRow(QStringLiteral("sent_email"), first)["metadata"]["attachment_path"].get<std::string>()),
            copy);

  ASSERT_EQ(release(first).status, 200);
  const QList<Json> out = readOutboxBack(fx.backend().outboxDir());
  // One mail, although release was called twice: the refused attempt wrote nothing to the outbox.
  ASSERT_EQ(out.size(), 1);
  ASSERT_EQ(out[0]["attachments"].size(), 1u) << out[0].dump();
  EXPECT_EQ(out[0]["attachments"][0]["filename"], Json("Dokument.pdf"));
  EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(out[0]["attachments"][0]["base64"].get<std::string>())),
            original);
  // The copy is gone once the mail left; the practice's own file stays.
  EXPECT_EQ(get(QStringLiteral("/storage/v1/object/documents/") + copy, token).status, 404)
      << "the copy is still stored";
  EXPECT_EQ(get(QStringLiteral("/storage/v1/object/images/") + path, token).status, 200);
}

TEST_F(PatientMediaMailTest, EachReasonNotToMailHasItsAnswer) {
  const qint64 silent = add("patient", {{"first_name", "Ole"}}, token)["id"].get<qint64>();
  // The row names a path to which nothing was uploaded, which gives the 409 below.
  const qint64 fileless = add("patient_images", {{"patient_id", patient}, {"image_path", "patients/1/2/none.pdf"},
                                                 {"media_type", "document"}}, token)["id"].get<qint64>();
  const qint64 deleted = medium(patient, "document", 10);
  // Only marks the row as deleted; the mail request must then answer 404, as for an unknown id.
  send("PATCH", QStringLiteral("/rest/v1/patient_images?id=eq.%1").arg(deleted), Json{{"deleted", true}}, token);
  const PracticeAccount other = fx.createPractice(QStringLiteral("admin@praxis-b.test"), QStringLiteral("passwort-b-123"));
  struct Case {
    const char* name;
    qint64 medium;
    QString token;
    int status;
    Json reply;  // null: only the status is checked
  };
  const qint64 document = medium(patient, "document", 10);
  // The whole table is built before the first request, so all uploads and the sign-in are done by
  // then. The video is one byte over the limit, the smallest size that has to be skipped.
  for (const Case& c : {
           Case{"no address", medium(silent, "document", 10), token, 200, Json{{"ok", true}, {"skipped", "no_email"}}},
           Case{"too large", medium(patient, "video", kMaxMailAttachmentBytes + 1), token, 200,
                Json{{"ok", true}, {"skipped", "too_large"}}},
           Case{"no stored file", fileless, token, 409, nullptr},
           Case{"deleted", deleted, token, 404, nullptr},
           Case{"unknown", 987654, token, 404, nullptr},
           Case{"another practice", document, fx.signIn(other), 404, nullptr},
           Case{"anonymous", document, QString(), 401, nullptr},
       }) {
    const HttpResult r = mailMedium(c.medium, c.token);
    // The name goes into the message because all cases fail on the same line.
    EXPECT_EQ(r.status, c.status) << c.name << " " << r.body.toStdString();
    if (!c.reply.is_null()) {
      EXPECT_EQ(r.json(), c.reply) << c.name;
    }
  }
  fx.backend().updateRow(QStringLiteral("office"), fx.officeId(), Json{{"messaging_enabled", false}});
  EXPECT_EQ(mailMedium(document, token).json()["skipped"], Json("messaging_disabled"));
  // Covers every case above, including those answered with 200.
  EXPECT_TRUE(held().isEmpty());
}

TEST_F(PrescriptionScanMailTest, ClosingIsEveryonesButReopeningNeedsTheRightToDeleteRecords) {
  const PracticeAccount tina = fx.backend().createUser(fx.officeId(), QStringLiteral("tina@praxis.test"),
                                                       QStringLiteral("passwort-t-123"), QStringLiteral("therapist"));
  const QString therapistToken = fx.signIn(tina);
  const QString path = QStringLiteral("/rest/v1/prescription?id=eq.%1").arg(prescription);
  // Any status below 300 counts as success, whether or not the reply carries the row.
  EXPECT_LT(send("PATCH", path, Json{{"billing_closed_at", "2026-03-01T10:00:00.000Z"}}, therapistToken).status, 300);
  // The refusal must leave the prescription closed, so that the next request, with the same body
  // and the other token, really reopens it.
  EXPECT_EQ(send("PATCH", path, Json{{"billing_closed_at", nullptr}}, therapistToken).status, 403);
  EXPECT_LT(send("PATCH", path, Json{{"billing_closed_at", nullptr}}, token).status, 300);
}

}  // namespace
