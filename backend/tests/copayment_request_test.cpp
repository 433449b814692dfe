// The co-payment payment request through the protocol: the PDF kept and
// the mail held for release, a letter row without e-mail, nothing without
// any address, the practice's message switch, and the refusals of a bad
// body, another practice's prescription and a therapist.
#include "backend_fixture.h"

#include "model/FieldCipher.h"

namespace tolvane::backend::testing {
namespace {

// Holds no more than the opening mark and end mark of a PDF. It must return the same bytes on each
// call, because the stored file is compared with a fresh copy.
QByteArray requestPdf() { return QByteArray("%PDF-1.4\n% Zahlungsaufforderung\n%%EOF\n"); }

// Adds a therapist to the fixture's practice, and helpers that insert patients and prescriptions
// directly into the backend, so that only the payment request itself goes through the protocol.
class CoPaymentRequestTest : public BackendTest {
 protected:
  QString therapistToken;

  void SetUp() override {
    BackendTest::SetUp();
    const PracticeAccount therapist = fx.backend().createUser(
        fx.officeId(), QStringLiteral("therapeut@praxis-a.test"), QStringLiteral("passwort-t-123"), QStringLiteral("therapist"));
    therapistToken = fx.signIn(therapist);
  }

  // Without extra there is neither e-mail nor address. What a test adds here decides whether the
  // request ends as a mail, a letter or nothing. Keys in extra replace the defaults, and office 0
  // stands for the fixture's practice.
  qint64 patient(const Json& extra, qint64 office = 0) {
    Json row{{"office_id", office ? office : fx.officeId()}, {"first_name", "Eva"}, {"last_name", "Roth"}};
    row.update(extra);
    return fx.backend().insertRow("patient", row)["id"].get<qint64>();
  }
  // The practice is not derived from the patient, so a caller working with another practice has to
  // pass the same office to both helpers.
  qint64 prescription(qint64 patientId, qint64 office = 0) {
    return fx.backend()
        .insertRow("prescription", Json{{"office_id", office ? office : fx.officeId()}, {"patient_id", patientId}})["id"]
        .get<qint64>();
  }
  // A complete, valid request over 25,00 €. The refusal cases copy it and spoil one field each, so
  // that a refusal can be traced to that field.
  static Json body(qint64 prescriptionId, const QByteArray& pdf = requestPdf()) {
    return Json{{"prescription_id", prescriptionId},
                {"amount_cents", 2500},
                {"reminder_date", "2026-12-29T09:00:00.000Z"},
                {"pdf_base64", pdf.toBase64().toStdString()},
                {"pdf_filename", "Zuzahlung_Aufforderung_29-12-2026.pdf"}};
  }
  // The token is a parameter, so the same body can be sent as the practice's admin or as its
  // therapist.
  HttpResult request(const Json& b, const QString& tok) {
    return fx.request("POST", "/functions/v1/send_co_payment_request", jsonText(b).toUtf8(), tok);
  }
  QList<Json> rowsOf(const char* table) {
    QList<Json> out;
    for (const Json& r : fx.backend().openedRows(QString::fromLatin1(table))) out << r;
    return out;
  }
};

TEST_F(CoPaymentRequestTest, AnEMailIsHeldWithThePdfAndASecondRequestUpdatesIt) {
  // The e-mail address is what leads to a held mail instead of a letter.
  const qint64 rx = prescription(patient(Json{{"email", "eva@example.org"}}));
  const HttpResult first = request(body(rx), token);
  ASSERT_EQ(first.status, 200) << first.body.toStdString();
  EXPECT_EQ(first.json()["ok"], Json(true));
  EXPECT_EQ(str(first.json(), "outcome"), "held");
  const qint64 id = first.json()["sent_email_id"].get<qint64>();
  const Json held = fx.backend().openedRow(QStringLiteral("sent_email"), id);
  // Pending means the mail waits for its release; the request alone does not send it.
  EXPECT_EQ(str(held, "status"), "pending");
  const Json meta = held["metadata"];
  EXPECT_EQ(str(meta, "type"), "co_payment_request");
  EXPECT_EQ(meta["amount_cents"], Json(2500));
  EXPECT_EQ(str(meta, "reminder_date"), "2026-12-29T09:00:00.000Z");
  EXPECT_EQ(str(meta, "attachment_name"), "Zuzahlung_Aufforderung_29-12-2026.pdf");
  // The 2500 cents must appear in the text as a German amount, with a comma and two decimals.
  EXPECT_NE(str(meta, "body_text").find("25,00 €"), std::string::npos) << meta.dump();
  // The path in the metadata is relative to the documents bucket. Fetching it shows that the file
  // is really stored there with the bytes that were sent.
  const HttpResult file = fx.request(
      "GET", QStringLiteral("/storage/v1/object/documents/") + QString::fromStdString(str(meta, "attachment_path")), {}, token);
  EXPECT_EQ(file.status, 200);
  EXPECT_EQ(file.body, requestPdf());

  // The same prescription again must answer the id of the mail already held, so the patient does
  // not get two.
  const HttpResult second = request(body(rx), token);
  EXPECT_EQ(second.json()["sent_email_id"], Json(id));
}

TEST_F(CoPaymentRequestTest, TheMailIsThePracticesTemplateInItsFormOfAddress) {
  fx.backend().updateRow("office", fx.officeId(),
                         Json{{"name", "Praxis am Fluss"}, {"invoice_iban", "DE02120300000000202051"}});
  struct Case {
    const char* what;
    const char* salutation;
    // With nullptr no template row is inserted and the text must come from the server's own
    // default.
    const char* stored;  // the practice's own template, or none
    std::vector<const char*> inText;
  };
  // The order matters: both cases use one database, and the template inserted for the second would
  // also apply to any case after it. The default has to be tested first.
  const Case cases[] = {
      {"du, the default", "informal", nullptr,
       {"Hallo,\n\nfür dein Rezept vom 03.05.2026", "25,00 €", "bis zum 29.12.2026", "IBAN: DE02120300000000202051"}},
      {"Sie, the practice's own", "formal", "{{anrede_formell}},\n\nbitte {{zuzahlung_betrag}} bis {{zahlungsfrist}}.",
       {"Guten Tag,\n\nbitte 25,00 € bis 29.12.2026."}},
  };
  for (const Case& c : cases) {
    fx.backend().updateRow("office", fx.officeId(), Json{{"patient_salutation", c.salutation}});
    if (c.stored)
      fx.backend().insertRow("email_templates", Json{{"office_id", fx.officeId()}, {"identifier", "co_payment_request"},
                                                     {"title", "Zahlungsaufforderung Zuzahlung"}, {"body", c.stored},
                                                     {"deleted", false}});
    // Inserted directly because prescription() sets no issue date. The default text names it in
    // German form: 2026-05-03 becomes 03.05.2026.
    const qint64 rx = fx.backend()
                          .insertRow("prescription", Json{{"office_id", fx.officeId()},
                                                          {"patient_id", patient(Json{{"email", "eva@example.org"}})},
                                                          {"issue_date", "2026-05-03"}})["id"]
                          .get<qint64>();
    const HttpResult r = request(body(rx), token);
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    std::string text;
    // In the second case the first case's mail is still in the table, so the mail is picked by its
    // prescription. If none matches, text stays empty and the search for the expected parts fails.
    for (const Json& m : rowsOf("sent_email"))
      if (m["metadata"].value("prescription_id", Json()) == Json(rx)) text = m["metadata"]["body_text"].get<std::string>();
    for (const char* part : c.inText) EXPECT_NE(text.find(part), std::string::npos) << c.what << ": " << text;
    // No opening braces may be left, which means every placeholder in the template was replaced.
    EXPECT_EQ(text.find("{{"), std::string::npos) << c.what;
  }
}

// The practice's bank details as the application stores them: encrypted
// under the practice's key, which the server opens them with; under
// another key they are left out.
TEST_F(CoPaymentRequestTest, TheBankDetailsUnderThePracticeKeyAreNamedAndUnderAnotherKeyLeftOut) {
  const FieldCipher cipher(fx.practiceKey(fx.officeId()));
  const FieldCipher foreign(QStringLiteral("ffeeddccbbaa99887766554433221100ffeeddccbbaa99887766554433221100"));
  struct Case {
    const char* what;
    // A reference, so both ciphers must outlive the loop; they are declared before it in the test
    // body.
    const FieldCipher& key;
    bool named;
  };
  // Each round overwrites the same IBAN field and uses a new patient and prescription, so it gets
  // a mail of its own.
  for (const Case& c : {Case{"the practice's key", cipher, true}, Case{"another key", foreign, false}}) {
    fx.backend().updateRow("office", fx.officeId(),
                           Json{{"invoice_iban", toStd(c.key.encryptValue(QStringLiteral("DE02120300000000202051")))}});
    const qint64 rx = prescription(patient(Json{{"email", "eva@example.org"}}));
    const HttpResult r = request(body(rx), token);
    // A value the server cannot open is no reason to refuse the request: the mail is still held,
    // only without the bank details.
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    const Json held = fx.backend().openedRow(QStringLiteral("sent_email"), r.json()["sent_email_id"].get<qint64>());
    const std::string text = str(held["metadata"], "body_text");
    EXPECT_EQ(text.find("IBAN: DE02120300000000202051") != std::string::npos, c.named) << c.what << ": " << text;
    // Checked under both keys: the encrypted form must not reach the patient's text, not even when
    // it could not be opened.
    EXPECT_EQ(text.find("enc1:"), std::string::npos) << c.what << ": " << text;
  }
}

TEST_F(CoPaymentRequestTest, WithoutEMailALetterWithoutAddressNothing) {
  // No e-mail but a full address with street, zip and city, which makes the request a letter.
  const qint64 byLetter = prescription(patient(Json{{"street", "Weg 1"}, {"zip", "12345"}, {"city", "Ort"}}));
  const HttpResult letter = request(body(byLetter), token);
  ASSERT_EQ(letter.status, 200) << letter.body.toStdString();
  EXPECT_EQ(str(letter.json(), "outcome"), "letter");
  // The letter list's row: what rebuilds the payment request on paper.
  ASSERT_EQ(rowsOf("sent_email").size(), 1);
  const Json task = rowsOf("sent_email")[0];
  EXPECT_EQ(str(task, "provider"), "letter");
  EXPECT_EQ(str(task, "status"), "pending");
  // For a letter the prescription is checked in the row's own column, while type, amount and date
  // are in the metadata.
  EXPECT_EQ(task["prescription_id"], Json(byLetter));
  EXPECT_EQ(task["metadata"]["type"], Json("co_payment_request"));
  EXPECT_EQ(task["metadata"]["amount_cents"], Json(2500));
  EXPECT_FALSE(str(task["metadata"], "reminder_date").empty());
  ASSERT_EQ(rowsOf("letter_dispatch").size(), 1);
  EXPECT_EQ(str(rowsOf("letter_dispatch")[0], "status"), "queued");
  // The dispatch entry points to the sent_email row, so the queued letter can be traced to the
  // details it is made from.
  EXPECT_EQ(rowsOf("letter_dispatch")[0]["sent_email_id"], task["id"]);

  // A street without zip and city does not count as an address. The counts after it stay at 1, so
  // the skipped request has left no row behind.
  const HttpResult none = request(body(prescription(patient(Json{{"street", "Weg 1"}}))), token);
  EXPECT_EQ(str(none.json(), "outcome"), "skipped");
  EXPECT_EQ(str(none.json(), "reason"), "missing_address");
  EXPECT_EQ(rowsOf("letter_dispatch").size(), 1);
  EXPECT_EQ(rowsOf("sent_email").size(), 1);
}

TEST_F(CoPaymentRequestTest, SwitchedOffMessagesAnswerSuppressedAndKeepNothing) {
  fx.backend().updateRow(QStringLiteral("office"), fx.officeId(), Json{{"messaging_enabled", false}});
  // The patient has an e-mail address, so nothing but the practice's switch can keep the mail from
  // being held.
  const HttpResult r = request(body(prescription(patient(Json{{"email", "eva@example.org"}}))), token);
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  // Suppression is reported within a successful answer, not as an error.
  EXPECT_EQ(r.json()["suppressed"], Json(true));
  EXPECT_TRUE(rowsOf("sent_email").isEmpty());
}

TEST_F(CoPaymentRequestTest, RefusesBadBodiesOtherPracticesAndTherapists) {
  const qint64 rx = prescription(patient(Json{{"email", "eva@example.org"}}));
  const PracticeAccount other =
      fx.backend().createPractice(QStringLiteral("inhaber@praxis-b.test"), QStringLiteral("passwort-b-123"));
  // Patient and prescription both belong to the other practice, so the record is consistent and
  // only the caller is the wrong one.
  const qint64 foreign = prescription(patient(Json{{"email", "x@example.org"}}, other.officeId), other.officeId);
  // Still valid base64, but the decoded bytes do not begin with the PDF mark.
  Json noPdf = body(rx, QByteArray("kein pdf"));
  Json badName = body(rx);
  // The name ends in .pdf as it should, so it is the path in front of it that must be refused.
  badName["pdf_filename"] = "../../x.pdf";
  Json zero = body(rx);
  zero["amount_cents"] = 0;
  Json noDate = body(rx);
  noDate["reminder_date"] = "morgen";
  // Starts like a PDF, so only its size is wrong: the decoded file is 10485765 bytes, five above
  // 10 MiB. It must answer 413, apart from the 400 of the malformed bodies.
  Json tooLarge = body(rx, QByteArray("%PDF-") + QByteArray(10 * 1024 * 1024, 'x'));
  // The other practice's prescription answers 404, as if it did not exist, while the therapist,
  // who belongs to the right practice and sends a valid body, gets 403.
  const struct {
    const char* what;
    Json body;
    QString tok;
    int status;
  } cases[] = {
      {"no PDF", noPdf, token, 400},
      {"a path as file name", badName, token, 400},
      {"no amount", zero, token, 400},
      {"no date", noDate, token, 400},
      {"above 10 MB", tooLarge, token, 413},
      {"another practice's prescription", body(foreign), token, 404},
      {"a therapist", body(rx), therapistToken, 403},
  };
  for (const auto& c : cases) EXPECT_EQ(request(c.body, c.tok).status, c.status) << c.what;
  // Checked once after all cases: none of the refused requests may have left a mail behind.
  EXPECT_TRUE(rowsOf("sent_email").isEmpty());
}

}  // namespace
}  // namespace tolvane::backend::testing
