// The release of held e-mails: delivered to the outbox as MIME, read back by
// Python's mail parser, or to an SMTP server (aiosmtpd on loopback, with
// STARTTLS and AUTH); refusals and failed deliveries; the delivery record,
// which keeps no plain address.

#include "backend_fixture.h"
#include "core/Log.h"
#include "engines/Sql.h"
#include "mail/MailDelivery.h"
#include "mail_read_back.h"

#include <QCryptographicHash>
#include <QDir>

using namespace tolvane;
using namespace tolvane::backend;
using namespace tolvane::backend::testing;

namespace {

// The plain address a release hands over. The patient row holds a different, opaque value
// (enc1:ccc.ddd), so a test can tell which of the two ended up in a mail, a row or a log line.
constexpr const char* kAddress = "eva.roth@example.org";

// A practice with a patient whose address is stored as the application
// stores it (encrypted), and a prescription with a scanned PDF.
class MailDeliveryTest : public ::testing::Test {
 protected:
  // Owns the running backend. token, patient, prescription and scanPath belong to this one
  // instance and go stale when start() replaces it.
  std::unique_ptr<LocalBackendFixture> fx;
  QString token;
  qint64 patient = 0, prescription = 0;
  QString scanPath;

  // An empty function leaves the options as the fixture sets them. SmtpDeliveryTest overrides this
  // step and starts its backend later.
  void SetUp() override { start({}); }

  // Builds a fresh backend and fills it with the practice, the patient and the scanned
  // prescription. A test may call it again to get other options: the new fixture is constructed
  // first, then the assignment destroys the old one, and the token and ids are set anew. Ids kept
  // from before such a call must not be used afterwards.
  void start(const std::function<void(LocalBackendOptions&)>& configure) {
    fx = std::make_unique<LocalBackendFixture>(configure);
    token = fx->signIn(fx->admin());
    // These values come back in the assertions: the name in From and Subject, the e-mail as
    // Reply-To, the colour in lower case as bgcolor, and the phone number without its space, 030
    // 1234567 becoming tel:0301234567.
    fx->backend().updateRow(QStringLiteral("office"), fx->officeId(),
                            Json{{"name", "Praxis Müller"}, {"patient_salutation", "formal"}, {"brand_color", "#235B53"}, {"email", "info@praxis.test"},
                                 {"phone_number", "030 1234567"}});
    patient = add("patient", {{"first_name", "enc1:aaa.bbb"}, {"email", "enc1:ccc.ddd"}})["id"].get<qint64>();
    // The path carries the office and the patient id, so the patient has to exist first. The file
    // is uploaded before the prescription row that points to it.
    scanPath = QStringLiteral("patients/%1/%2/prescriptions/c41f9e.pdf").arg(fx->officeId()).arg(patient);
    upload(scanPath, smallPdf());
    prescription = add("prescription", {{"patient_id", patient}, {"scan_image_path", toStd(scanPath)}})["id"]
                       .get<qint64>();
  }

  // Inserts through the REST interface as the signed-in admin, not straight into the store. The
  // Prefer header asks for the new row back and the Accept header for a single object instead of
  // an array, which is why callers can index the result with ["id"]. The status check is an EXPECT
  // because a gtest ASSERT cannot stand in a function that returns a value.
  Json add(const QString& table, const Json& row) {
    const HttpResult r = fx->request("POST", QStringLiteral("/rest/v1/%1?select=*").arg(table), jsonText(row).toUtf8(),
                                     token, {{"Prefer", "return=representation"},
                                             {"Accept", "application/vnd.pgrst.object+json"}});
    EXPECT_EQ(r.status, 201) << r.body.toStdString();
    return r.json();
  }
  void upload(const QString& path, const QByteArray& bytes) {
    const HttpResult up = fx->request("POST", QStringLiteral("/storage/v1/object/images/") + path, bytes, token,
                                      {{"Content-Type", "application/pdf"}});
    // A failed ASSERT leaves only this helper; the calling test runs on without the file.
    ASSERT_EQ(up.status, 200) << up.body.toStdString();
  }
  // Asks for the prescription mail with hold set, so that a sent_email row waits for release and
  // nothing leaves yet. Returns the row's id, or 0 when the answer names none.
  qint64 holdScanMail() {
    const HttpResult r = call("send_prescription_scan_email", Json{{"prescription_id", prescription}, {"hold", true}});
    EXPECT_EQ(r.status, 200) << r.body.toStdString();
    return r.json().value("sent_email_id", qint64(0));
  }
  // An empty tok means the admin's token, not a missing sign-in. A request without sign-in
  // therefore has to go through fx->request directly.
  HttpResult call(const QString& name, const Json& body, const QString& tok = {}) {
    return fx->request("POST", "/functions/v1/" + name, jsonText(body).toUtf8(), tok.isEmpty() ? token : tok);
  }
  // Releases a held mail to kAddress as the admin. The keys of extra are written last, so they add
  // to the body or replace sent_email_id and recipient_email.
  HttpResult release(qint64 id, Json extra = Json::object()) {
    Json body{{"sent_email_id", id}, {"recipient_email", kAddress}};
    for (auto it = extra.begin(); it != extra.end(); ++it) body[it.key()] = it.value();
    return call("send_pending_email", body);
  }
  Json sentEmail(qint64 id) { return fx->backend().openedRow(QStringLiteral("sent_email"), id); }
  // The raw MIME files in order of their names. A file that cannot be opened is left out, so a
  // count taken from here covers the readable ones.
  QList<QByteArray> outboxFiles() {
    QList<QByteArray> out;
    QDir dir(fx->backend().outboxDir());
    for (const QString& name : dir.entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name)) {
      QFile f(dir.filePath(name));
      if (f.open(QIODevice::ReadOnly)) out << f.readAll();
    }
    return out;
  }
  // Lower-case hex of the digest, the form in which the delivery record is expected to hold
  // addresses and attachments.
  static QString sha256(const QByteArray& bytes) {
    return QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
  }
  // Every text of every row of the server's own database file.
  QString everyStoredText() {
    // Tables and columns are read from the database's own catalogue, so a table added later is
    // searched without a change here. This works on SQLite alone; a caller has to check
    // onPostgres() first.
    SqlDb db;
    fx->openDatabase(db);
    QStringList tables;
    auto names = db.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type = 'table'"));
    while (names.step()) tables << names.text(0);
    QString all;
    for (const QString& table : tables) {
      QStringList columns;
      auto info = db.prepare(QStringLiteral("SELECT name FROM pragma_table_info(?)"));
      info.bind(1, table);
      while (info.step()) columns << info.text(0);
      for (const QString& column : columns) {
        // Names of columns and tables cannot be bound, so they are put into the statement in
        // double quotes. The cast makes numbers and blobs searchable as text too.
        auto st = db.prepare(QStringLiteral("SELECT CAST(\"%1\" AS TEXT) FROM \"%2\"").arg(column, table));
        while (st.step()) all += st.text(0) + QLatin1Char('\n');
      }
    }
    return all;
  }
};

// A held payment reminder or dunning notice leaves with the document the
// application made at its release; what is no PDF is refused, and a kind
// without a document takes none.
TEST_F(MailDeliveryTest, AReleasedReminderCarriesTheDocumentHandedWithIt) {
  const QByteArray pdf = smallPdf();
  // One handed document and what should become of it: the HTTP status of the release, and the
  // number of attachments in the mail that leaves.
  struct Case {
    const char* what;
    const char* kind;
    QByteArray handed;
    int status;
    int attachments;
  };
  const Case cases[] = {
      {"a payment reminder", "payment_reminder", pdf, 200, 1},
      {"a dunning notice", "dunning", pdf, 200, 1},
      {"no PDF", "payment_reminder", QByteArrayLiteral("<html>nein</html>"), 400, 0},
      {"a birthday greeting", "birthday", pdf, 200, 0},
  };
  // The cases share one backend and its outbox grows from case to case, so each compares with its
  // own starting count. The counts before the four releases are 0, 1, 2 and 2, because the refused
  // third case adds no file.
  for (const Case& c : cases) {
    // The row is inserted directly as pending, without a hold call, which lets the table choose
    // the kind freely. The kind stands both in template_identifier and in the metadata's
    // hold_kind.
    const qint64 id = fx->backend()
                          .insertRow("sent_email", Json{{"office_id", fx->officeId()}, {"patient_id", patient},
                                                        {"status", "pending"}, {"subject", "Zahlungserinnerung"},
                                                        {"template_identifier", c.kind}, {"body", "<p>x</p>"},
                                                        {"metadata", Json{{"hold_kind", c.kind}, {"body_text", "Hallo"}}},
                                                        {"deleted", false}})["id"]
                          .get<qint64>();
    const qsizetype before = outboxFiles().size();
    // The name is handed over with a leading "../" and is expected in the mail without it: the
    // folder part must not reach the attachment's file name.
    const HttpResult r = release(id, Json{{"attachment_pdf", toStd(QString::fromLatin1(c.handed.toBase64()))},
                                          {"attachment_name", "../R2612-7_zahlungserinnerung.pdf"}});
    ASSERT_EQ(r.status, c.status) << c.what << ": " << r.body.toStdString();
    if (c.status != 200) {
      EXPECT_EQ(outboxFiles().size(), before) << c.what;
      continue;
    }
    // Reads the whole outbox back. The files sort oldest first, so last() is the mail this case
    // released.
    const QList<Json> mails = readOutboxBack(fx->backend().outboxDir());
    ASSERT_EQ(mails.size(), before + 1) << c.what;
    const Json& mail = mails.last();
    // The birthday greeting shows the difference between refusing and ignoring: it is handed a
    // valid PDF, still answers 200, and leaves with no attachment.
    ASSERT_EQ(int(mail["attachments"].size()), c.attachments) << c.what << ": " << mail.dump();
    if (c.attachments) {
      EXPECT_EQ(mail["attachments"][0]["filename"], Json("R2612-7_zahlungserinnerung.pdf")) << c.what;
      EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(mail["attachments"][0]["base64"].get<std::string>())), pdf)
          << c.what;
    }
  }
}

// Follows one mail through its whole life: held, released, parsed back from the outbox, compared
// with its row and with the delivery record, and refused on a second release.
TEST_F(MailDeliveryTest, AReleasedMailLandsInTheOutboxAsMimeWithItsPdf) {
  const qint64 id = holdScanMail();
  const Json held = sentEmail(id);
  EXPECT_TRUE(fromStd(held["body"].get<std::string>()).startsWith(QStringLiteral("<!doctype html>")));
  EXPECT_EQ(held["recipient_email"], Json("enc1:ccc.ddd"));  // copied as stored

  const HttpResult r = release(id);
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  EXPECT_EQ(r.json()["ok"], Json(true));
  EXPECT_TRUE(r.json()["skipped"].is_null());

  const QList<QByteArray> files = outboxFiles();
  ASSERT_EQ(files.size(), 1);
  const Json mail = readMimeBack(files[0]);
  ASSERT_FALSE(mail.contains("error")) << mail.dump();
  // Python's parser accepts malformed mail and lists what it found wrong as defects, so a
  // successful parse alone would not show that the MIME is well formed.
  EXPECT_EQ(mail["defects"], Json::array()) << mail.dump();
  EXPECT_EQ(mail["To"], Json(kAddress));
  // The practice lends its name to the server's own sender address. Its real address stands in
  // Reply-To, so that a patient's answer reaches the practice.
  EXPECT_EQ(mail["From"], Json("Praxis Müller <no-reply@tolvane.localhost>"));
  EXPECT_EQ(mail["Reply-To"], Json("info@praxis.test"));
  EXPECT_EQ(mail["Subject"], Json("Ihr Rezept von Praxis Müller"));
  const Json stored = sentEmail(id);
  // The row keeps the id without angle brackets; the header needs them, so they are added for the
  // comparison.
  EXPECT_EQ(mail["Message-ID"], Json("<" + stored["provider_message_id"].get<std::string>() + ">"));
  EXPECT_TRUE(fromStd(mail["text"].get<std::string>()).contains(QStringLiteral("anbei erhalten Sie den Scan")));
  const QString html = fromStd(mail["html"].get<std::string>());
  EXPECT_TRUE(html.startsWith(QStringLiteral("<!doctype html>"))) << html.toStdString();
  EXPECT_TRUE(html.contains(QStringLiteral("class=\"wrap\"")));
  EXPECT_TRUE(html.contains(QStringLiteral("bgcolor=\"#235b53\"")));
  EXPECT_TRUE(html.contains(QStringLiteral("<a href=\"tel:0301234567\"")));
  EXPECT_TRUE(html.contains(QStringLiteral("class=\"tv-credit\"")));
  ASSERT_EQ(mail["attachments"].size(), 1u) << mail.dump();
  EXPECT_EQ(mail["attachments"][0]["filename"], Json("Rezept.pdf"));
  EXPECT_EQ(mail["attachments"][0]["content_type"], Json("application/pdf"));
  // The attachment is decoded and compared byte for byte. smallPdf() builds the same bytes on
  // every call, so a fresh call serves as the expected value.
  const QByteArray pdf = QByteArray::fromBase64(QByteArray::fromStdString(mail["attachments"][0]["base64"]));
  EXPECT_EQ(pdf, smallPdf());
  EXPECT_TRUE(pdfInfoOf(pdf).contains(QStringLiteral("Pages:"))) << "pdfinfo refused the attachment";

  // The row tells what left, and the address stays as the practice stored it.
  EXPECT_EQ(stored["status"], Json("sent"));
  EXPECT_TRUE(stored["sent_at"].is_string());
  EXPECT_EQ(stored["sender_email"], Json("no-reply@tolvane.localhost"));
  EXPECT_EQ(stored["recipient_email"], Json("enc1:ccc.ddd"));
  // The stored body has to be the HTML that left. Line ends may differ after transport, so CRLF is
  // turned into LF and white space at both ends is dropped before comparing.
  EXPECT_EQ(fromStd(stored["body"].get<std::string>()).trimmed(),
            QString(html).replace(QStringLiteral("\r\n"), QStringLiteral("\n")).trimmed());

  // One release leaves one record. It names the recipient by the hash of the plain address, and
  // the attachment by name, type, size and hash instead of content.
  const Json records = fx->backend().mailDeliveries();
  ASSERT_EQ(records.size(), 1u);
  const Json& rec = records[0];
  EXPECT_EQ(rec["function"], Json("send_pending_email"));
  EXPECT_EQ(rec["outcome"], Json("sent"));
  EXPECT_EQ(rec["office"], Json(fx->officeId()));
  EXPECT_EQ(rec["sent_email_id"], Json(id));
  EXPECT_EQ(rec["to_sha256"], Json(toStd(sha256(kAddress))));
  EXPECT_EQ(rec["attachments"], (Json::array({Json{{"name", "Rezept.pdf"},
                                                   {"type", "application/pdf"},
                                                   {"size", qint64(smallPdf().size())},
                                                   {"sha256", toStd(sha256(smallPdf()))}}})));
  // False because release() passed neither a subject nor a body_text; the next test sends both and
  // expects true.
  EXPECT_EQ(rec["edited"], Json(false));

  // Sent once: a second release is refused and nothing more leaves.
  const HttpResult again = release(id);
  // The status is now "sent", and a release needs a pending row.
  EXPECT_EQ(again.status, 409);
  EXPECT_EQ(again.json()["error"], Json("not_pending"));
  EXPECT_EQ(outboxFiles().size(), 1);
}

TEST_F(MailDeliveryTest, EditsOnReleaseReplaceSubjectAndText) {
  const qint64 id = holdScanMail();
  // The text contains markup on purpose. It has to appear as typed in the plain part, as &lt;b&gt;
  // in the HTML part, and unescaped in the row's metadata.
  const HttpResult r = release(id, Json{{"subject", "Ihr Rezept, wie besprochen"},
                                       {"body_text", "Hallo Eva,\n\nhier der Scan.\n\n<b>Gruß</b>"}});
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  // value(0) yields an empty array when no mail was written, where an index would run past the end
  // of the list.
  const Json mail = readMimeBack(outboxFiles().value(0));
  EXPECT_EQ(mail["Subject"], Json("Ihr Rezept, wie besprochen"));
  EXPECT_TRUE(fromStd(mail["text"].get<std::string>()).contains(QStringLiteral("hier der Scan.")));
  const QString html = fromStd(mail["html"].get<std::string>());
  EXPECT_TRUE(html.contains(QStringLiteral("&lt;b&gt;Gruß&lt;/b&gt;"))) << "staff text is escaped";
  EXPECT_FALSE(html.contains(QStringLiteral("<b>Gruß</b>")));
  EXPECT_EQ(fx->backend().mailDeliveries()[0]["edited"], Json(true));
  EXPECT_EQ(sentEmail(id)["metadata"]["body_text"], Json("Hallo Eva,\n\nhier der Scan.\n\n<b>Gruß</b>"));
}

// Each refusal has its own error code, and none of them uses up the mail: one held row goes
// through every case and is still pending at the end.
TEST_F(MailDeliveryTest, ReleasesThatCannotBeSentAreRefusedApart) {
  const qint64 id = holdScanMail();
  const PracticeAccount other = fx->createPractice(QStringLiteral("chef@praxis-b.test"), QStringLiteral("passwort-b-123"));
  const QString otherToken = fx->signIn(other);
  struct Case {
    const char* name;
    Json body;
    QString token;
    int status;
    const char* error;
  };
  // An address with a line break counts as no recipient, since in SMTP a line break ends the
  // command and the rest would be read as the next one. Another practice's row gives the same 404
  // as an unknown id, so the answer does not reveal that the row exists.
  const QList<Case> cases = {
      {"no address", Json{{"sent_email_id", id}}, token, 400, "no_recipient"},
      {"not an address", Json{{"sent_email_id", id}, {"recipient_email", "eva\r\nRCPT TO:<x@y.z>"}}, token, 400,
       "no_recipient"},
      {"unknown row", Json{{"sent_email_id", id + 1000}, {"recipient_email", kAddress}}, token, 404, "not_found"},
      {"another practice", Json{{"sent_email_id", id}, {"recipient_email", kAddress}}, otherToken, 404, "not_found"},
      {"no id", Json{{"recipient_email", kAddress}}, token, 400, "invalid_request"},
  };
  for (const Case& c : cases) {
    const HttpResult r = call("send_pending_email", c.body, c.token);
    EXPECT_EQ(r.status, c.status) << c.name << " " << r.body.toStdString();
    EXPECT_EQ(r.json().value("error", Json()), Json(c.error)) << c.name;
  }
  // The flag is switched off for a single release and then set back; left off, the attachment
  // cases below would end in messaging_disabled and never reach their own check.
  fx->backend().updateRow(QStringLiteral("office"), fx->officeId(), Json{{"messaging_enabled", false}});
  EXPECT_EQ(release(id).json().value("error", Json()), Json("messaging_disabled"));
  fx->backend().updateRow(QStringLiteral("office"), fx->officeId(), Json{{"messaging_enabled", true}});

  // The metadata is the practice's to change: a path into another
  // practice's files attaches nothing of theirs.
  const qint64 otherPatient = fx->backend().insertRow(QStringLiteral("patient"),
                                                      Json{{"office_id", other.officeId}, {"first_name", "x"}})["id"]
                                  .get<qint64>();
  const QString foreign = QStringLiteral("patients/%1/%2/secret.pdf").arg(other.officeId).arg(otherPatient);
  // The file is really uploaded, by the other practice's own user. The attachment_missing below
  // therefore comes from whose file it is, not from an empty path.
  ASSERT_EQ(fx->request("POST", QStringLiteral("/storage/v1/object/images/") + foreign, smallPdf(), otherToken,
                        {{"Content-Type", "application/pdf"}})
                .status,
            200);
  // Starts from the row's own metadata and changes the path alone, so the rest of the held mail
  // stays as it was. The same copy is reused for the sealed file.
  Json meta = sentEmail(id)["metadata"];
  meta["attachment_path"] = toStd(foreign);
  fx->backend().updateRow(QStringLiteral("sent_email"), id, Json{{"metadata", meta}});
  HttpResult r = release(id);
  EXPECT_EQ(r.status, 409) << r.body.toStdString();
  EXPECT_EQ(r.json().value("error", Json()), Json("attachment_missing"));

  // A file the application encrypted cannot be read here, and the answer says so.
  const QString sealed = QStringLiteral("patients/%1/%2/sealed.pdf").arg(fx->officeId()).arg(patient);
  // 64 bytes in all: the four leading characters VLE1 and 60 filler bytes. The upload still calls
  // it a PDF, so the refusal has to come from the content.
  upload(sealed, QByteArray("VLE1") + QByteArray(60, '\x01'));
  meta["attachment_path"] = toStd(sealed);
  fx->backend().updateRow(QStringLiteral("sent_email"), id, Json{{"metadata", meta}});
  EXPECT_EQ(release(id).json().value("error", Json()), Json("attachment_encrypted"));

  // Checked once for the whole test: no refused release wrote a mail.
  EXPECT_TRUE(outboxFiles().isEmpty());
  EXPECT_EQ(sentEmail(id)["status"], Json("pending"));  // still waiting
}

TEST_F(MailDeliveryTest, ANulInAFunctionsTextIsRefusedBeforeAnythingIsSentOrStored) {
  const qint64 id = holdScanMail();
  // The length is given because a construction from a C string would stop at the NUL and leave
  // just "Ihr Rezept". The 24 bytes are 10 before it, the NUL itself and 13 after it.
  const std::string nul("Ihr Rezept\0 zweiter Teil", 24);
  const Json booking{{"hash", "nul-1"}, {"booking_date", "2026-03-11"}, {"amount", 10.0}, {"purpose", "Miete"}};
  Json nulBooking = booking;
  nulBooking["purpose"] = nul;
  Json nulKey = booking;
  // Here the NUL sits in a key of 9 bytes: "purpose", the NUL and "x". The normal purpose stays
  // beside it, so code that cut keys at the NUL would see the same name twice.
  nulKey[std::string("purpose\0x", 9)] = "Miete";
  struct Case {
    const char* what;
    const char* function;
    Json body;
  };
  const Case cases[] = {
      {"a released mail's subject", "send_pending_email",
       Json{{"sent_email_id", id}, {"recipient_email", kAddress}, {"subject", nul}}},
      {"a released mail's text", "send_pending_email",
       Json{{"sent_email_id", id}, {"recipient_email", kAddress}, {"body_text", nul}}},
      {"a booking's purpose", "import_bank_transactions", Json{{"rows", Json::array({nulBooking})}}},
      {"a booking's key", "import_bank_transactions", Json{{"rows", Json::array({nulKey})}}},
      {"a review text", "submit_patient_review_feedback", Json{{"office_id", fx->officeId()}, {"message", nul}}},
  };
  // After every case the outbox, the mail row and both target tables are checked, whichever
  // function was called, so a request refused halfway through its work would show as well.
  for (const Case& c : cases) {
    const HttpResult r = call(QString::fromLatin1(c.function), c.body);
    EXPECT_EQ(r.status, 400) << c.what << ": " << r.body.toStdString();
    EXPECT_TRUE(outboxFiles().isEmpty()) << c.what;
    EXPECT_EQ(sentEmail(id)["status"], Json("pending")) << c.what;
    EXPECT_TRUE(fx->backend().rows(QStringLiteral("bank_transaction")).empty()) << c.what;
    EXPECT_TRUE(fx->backend().rows(QStringLiteral("patient_review_feedback")).empty()) << c.what;
  }
  // Released without it, the mail goes once; a second release sends nothing.
  ASSERT_EQ(release(id).status, 200);
  // The first release succeeds after five refusals, so those left the row fit to send; the second
  // finds it already sent.
  EXPECT_EQ(release(id).status, 409);
  EXPECT_EQ(outboxFiles().size(), 1);
  EXPECT_EQ(sentEmail(id)["status"], Json("sent"));
}

TEST_F(MailDeliveryTest, EveryKindOfMailCountsAgainstThePracticesMailsOfTheHour) {
  // Replaces the backend that SetUp started, because the limit has to be in the options when the
  // backend is built.
  start([](LocalBackendOptions& options) { options.mailsPerPracticeHour = 2; });
  for (int i = 0; i < 2; ++i) {
    // Each round holds one mail and releases it. With a limit of 2 both releases pass, so holding
    // does not count against the hour.
    const HttpResult r = release(holdScanMail());
    EXPECT_EQ(r.status, 200) << i << ": " << r.body.toStdString();
  }
  // The hour's mails are spent: neither a release nor a selection goes out.
  const qint64 third = holdScanMail();
  const HttpResult r = release(third);
  EXPECT_EQ(r.status, 429) << r.body.toStdString();
  EXPECT_EQ(r.json().value("error", Json()), Json("rate_limited"));
  // Running into the limit is no failed delivery: the row stays pending and can be released later.
  EXPECT_EQ(sentEmail(third)["status"], Json("pending"));
  // A selection mail is a different function with its own recipients, yet it finds the same
  // allowance spent. The outbox stays at the two mails of the loop.
  const HttpResult selection =
      call("send_selection_email", Json{{"patient_ids", {patient}}, {"subject", "Hallo"}, {"body", "Text"},
                                        {"recipients", {{{"patient_id", patient}, {"email", kAddress}}}}});
  EXPECT_EQ(selection.status, 429) << selection.body.toStdString();
  EXPECT_EQ(outboxFiles().size(), 2);
}

TEST_F(MailDeliveryTest, AReceptionWithoutTheMessagesRightCannotRelease) {
  const qint64 id = holdScanMail();
  // Takes the messages right from the receptionist role of this practice. The user below belongs
  // to the same office, so the 403 is about the right; a user of another practice would get 404.
  fx->backend().updateRow(QStringLiteral("office"), fx->officeId(),
                          Json{{"role_permissions", Json{{"receptionist", Json{{"messages_tab", false}}}}}});
  const PracticeAccount reception =
      fx->backend().createUser(fx->officeId(), "empfang@praxis-a.test", "passwort-e-123", "receptionist");
  EXPECT_EQ(call("send_pending_email", Json{{"sent_email_id", id}, {"recipient_email", kAddress}},
                 fx->signIn(reception))
                .status,
            403);
  // Without a sign-in the refusal is the missing sign-in, for a server
  // function and a remote procedure that need a right alike.
  const Json body{{"sent_email_id", id}, {"recipient_email", kAddress}};
  // Sent with fx->request because call() would put the admin's token in place of the empty one.
  EXPECT_EQ(fx->request("POST", "/functions/v1/send_pending_email", jsonText(body).toUtf8(), QString()).status, 401);
  EXPECT_EQ(fx->request("POST", "/rest/v1/rpc/merge_patients", "{}", QString()).status, 401);
  EXPECT_TRUE(outboxFiles().isEmpty());
}

TEST_F(MailDeliveryTest, ADemoPlaceholderAddressIsSkippedNotDelivered) {
  const qint64 id = holdScanMail();
  // The mixed case shows that the placeholder domain is recognised whatever its spelling. The
  // answer is 200 with a reason in skipped, and the row ends as "skipped", neither sent nor
  // failed.
  const HttpResult r = call("send_pending_email", Json{{"sent_email_id", id}, {"recipient_email", "p1@Demo.Invalid"}});
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  EXPECT_EQ(r.json()["skipped"], Json("demo_invalid_email"));
  EXPECT_EQ(sentEmail(id)["status"], Json("skipped"));
  EXPECT_EQ(sentEmail(id)["error_message"], Json("demo_invalid_email"));
  EXPECT_TRUE(outboxFiles().isEmpty());
}

TEST_F(MailDeliveryTest, AFailedDeliveryLeavesTheRowFailedAndARetryToANewAddressSendsIt) {
  const qint64 id = holdScanMail();
  // Makes just the next delivery fail, so the retry further down goes through. The row's message
  // is the code and the text joined by a space: "550 5.1.1 Mailbox unavailable".
  fx->backend().failNextMailDelivery(550, QStringLiteral("5.1.1 Mailbox unavailable"));
  const HttpResult r = release(id);
  EXPECT_EQ(r.status, 502) << r.body.toStdString();
  EXPECT_EQ(r.json()["ok"], Json(false));
  EXPECT_EQ(r.json()["error"], Json("delivery_failed"));
  EXPECT_EQ(sentEmail(id)["status"], Json("failed"));
  EXPECT_EQ(sentEmail(id)["error_message"], Json("550 5.1.1 Mailbox unavailable"));
  EXPECT_TRUE(outboxFiles().isEmpty());
  // A failed row is no longer pending, so a plain release refuses it; retry_failed_email is the
  // way on.
  EXPECT_EQ(release(id).json().value("error", Json()), Json("not_pending"));

  const HttpResult retry =
      call("retry_failed_email", Json{{"sent_email_id", id}, {"recipient_email", "eva.neu@example.org"}});
  ASSERT_EQ(retry.status, 200) << retry.body.toStdString();
  EXPECT_EQ(sentEmail(id)["status"], Json("sent"));
  // A successful retry also clears the error of the earlier attempt from the row.
  EXPECT_TRUE(sentEmail(id)["error_message"].is_null());
  ASSERT_EQ(outboxFiles().size(), 1);
  EXPECT_EQ(readMimeBack(outboxFiles()[0])["To"], Json("eva.neu@example.org"));
  const Json records = fx->backend().mailDeliveries();
  // Two records for three calls: the failed attempt keeps its own entry, the retry adds one, and
  // the release refused as not_pending adds none.
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0]["outcome"], Json("failed"));
  EXPECT_EQ(records[0]["reason"], Json("550 5.1.1 Mailbox unavailable"));
  EXPECT_EQ(records[1]["function"], Json("retry_failed_email"));
  EXPECT_EQ(records[1]["retry"], Json(true));
  EXPECT_EQ(records[1]["to_sha256"], Json(toStd(sha256("eva.neu@example.org"))));
  // A row that did not fail is not retried.
  EXPECT_EQ(call("retry_failed_email", Json{{"sent_email_id", id}, {"recipient_email", kAddress}}).status, 409);
}

// ---- SMTP

constexpr const char* kSmtpUser = "praxis-login";
// A distinctive value, since the test searches the log and the whole database for it.
constexpr const char* kSmtpPassword = "Sm7p-geheim-4711";

// Runs the same practice and held mail against a real SMTP server on loopback. The order is fixed:
// SetUp makes the certificate, the test starts a TestSmtpServer with it, and startTowards() then
// starts the backend with the port that server reports.
class SmtpDeliveryTest : public MailDeliveryTest {
 protected:
  // Holds the certificate, its key and the mail-<n>.json files the server writes for accepted
  // messages.
  QTemporaryDir dir;
  TestCertificate cert;

  // Does not call the base SetUp, as the backend needs a port that is known only once the server
  // runs. Until startTowards() has been called, fx is null and the helpers must not be used.
  void SetUp() override {
    cert = makeTestCertificate(dir.path());
    // A fatal failure in SetUp keeps gtest from running the test body.
    ASSERT_FALSE(cert.certFile.isEmpty()) << "openssl could not make a certificate";
  }
  // Starts the backend towards the server at `port`.
  void startTowards(quint16 port, bool trustTheCertificate = true) {
    start([&](LocalBackendOptions& o) {
      // The password goes into the data folder and not into o.smtp; the settings below carry just
      // the user name.
      storeSmtpPassword(o.dataDir, kSmtpPassword);
      o.smtp.host = QStringLiteral("127.0.0.1");
      o.smtp.port = port;
      o.smtp.security = SmtpSecurity::StartTls;
      o.smtp.user = QString::fromLatin1(kSmtpUser);
      o.smtp.from = QStringLiteral("Tolvane <versand@praxis.test>");
      // The certificate is self-signed, so it serves as its own authority. Without this entry the
      // backend has no ground to trust the server.
      if (trustTheCertificate) o.smtp.caFile = cert.certFile;
      o.smtp.timeoutMs = 30000;
    });
  }
};

TEST_F(SmtpDeliveryTest, TheMailArrivesOverStartTlsWithAuthAndNoSecretIsKept) {
  TestSmtpServer server(dir.path(), cert, QString::fromLatin1(kSmtpUser), QString::fromLatin1(kSmtpPassword));
  // Checked before the port, because a missing package also leaves the port at 0 and would
  // otherwise count as a failure instead of a skip.
  if (server.packageMissing()) GTEST_SKIP() << "python3-aiosmtpd is not installed (scripts/install-deps)";
  ASSERT_NE(server.port(), 0) << server.errors().toStdString();
  // Capturing begins before the backend starts, so the lines it logs while reading its SMTP
  // settings are searched as well.
  LogCapture logs(true);
  startTowards(server.port());
  const qint64 id = holdScanMail();
  const HttpResult r = release(id);
  ASSERT_EQ(r.status, 200) << r.body.toStdString() << server.errors().toStdString();

  const QList<Json> received = server.received();
  ASSERT_EQ(received.size(), 1);
  const Json& got = received[0];
  EXPECT_EQ(got["mail_from"], Json("versand@praxis.test"));
  EXPECT_EQ(got["rcpt_tos"], Json::array({kAddress}));
  EXPECT_EQ(got["login"], Json(kSmtpUser));
  EXPECT_EQ(got["mechanism"], Json("PLAIN"));
  EXPECT_EQ(got["encrypted"], Json(true));
  const Json mail = readMimeBack(QByteArray::fromBase64(QByteArray::fromStdString(got["content"])));
  EXPECT_EQ(mail["From"], Json("Praxis Müller <versand@praxis.test>"));
  EXPECT_EQ(mail["To"], Json(kAddress));
  EXPECT_EQ(mail["Subject"], Json("Ihr Rezept von Praxis Müller"));
  EXPECT_EQ(mail["Message-ID"], Json("<" + sentEmail(id)["provider_message_id"].get<std::string>() + ">"));
  ASSERT_EQ(mail["attachments"].size(), 1u);
  EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(mail["attachments"][0]["base64"])), smallPdf());
  // With an SMTP host set, the mail goes to the server and no copy is left in the outbox.
  EXPECT_TRUE(outboxFiles().isEmpty());
  EXPECT_EQ(sentEmail(id)["status"], Json("sent"));

  // Neither the password nor the plain address is logged or stored.
  const QString logged = logs.lines().join(QLatin1Char('\n'));
  EXPECT_FALSE(logged.contains(QLatin1String(kSmtpPassword)));
  EXPECT_FALSE(logged.contains(QLatin1String(kAddress)));
  // everyStoredText() reads SQLite's catalogue, so this part is left out on PostgreSQL.
  if (!fx->onPostgres()) {
    const QString stored = everyStoredText();
    EXPECT_FALSE(stored.contains(QLatin1String(kSmtpPassword)));
    EXPECT_FALSE(stored.contains(QLatin1String(kAddress)));
    // Finding the hash also proves that the search reached the delivery record; without it, the
    // two absences above could come from an empty text.
    EXPECT_TRUE(stored.contains(sha256(kAddress)));  // the record keeps the hash
  }
  // The password file is the server user's alone.
  EXPECT_EQ(QFile(smtpPasswordPath(fx->dataDir())).permissions() & (QFile::ReadGroup | QFile::ReadOther), 0);
}

TEST_F(SmtpDeliveryTest, ARefusingServerLeavesTheRowFailedWithItsReply) {
  // With 550 as refuse code the server answers every RCPT with it. Unlike failNextMailDelivery(),
  // this takes the reply through the real SMTP dialogue.
  TestSmtpServer server(dir.path(), cert, QString::fromLatin1(kSmtpUser), QString::fromLatin1(kSmtpPassword), 550);
  if (server.packageMissing()) GTEST_SKIP() << "python3-aiosmtpd is not installed (scripts/install-deps)";
  ASSERT_NE(server.port(), 0) << server.errors().toStdString();
  startTowards(server.port());
  const qint64 id = holdScanMail();
  const HttpResult r = release(id);
  EXPECT_EQ(r.status, 502) << r.body.toStdString();
  EXPECT_EQ(r.json()["error"], Json("delivery_failed"));
  // The server's code is passed on as a number, while the row keeps code and text together.
  EXPECT_EQ(r.json()["reply_code"], Json(550));
  EXPECT_EQ(sentEmail(id)["status"], Json("failed"));
  EXPECT_EQ(sentEmail(id)["error_message"], Json("550 5.1.1 Mailbox unavailable"));
  // The refusal comes before the message content is transferred, so the server has written no
  // file.
  EXPECT_TRUE(server.received().isEmpty());
}

TEST_F(SmtpDeliveryTest, AServerWhoseCertificateIsNotTrustedGetsNothing) {
  TestSmtpServer server(dir.path(), cert, QString::fromLatin1(kSmtpUser), QString::fromLatin1(kSmtpPassword));
  if (server.packageMissing()) GTEST_SKIP() << "python3-aiosmtpd is not installed (scripts/install-deps)";
  ASSERT_NE(server.port(), 0) << server.errors().toStdString();
  // False leaves caFile unset; everything else equals the successful case, so trust is the one
  // difference.
  startTowards(server.port(), false);
  const qint64 id = holdScanMail();
  const HttpResult r = release(id);
  EXPECT_EQ(r.status, 502) << r.body.toStdString();
  EXPECT_EQ(sentEmail(id)["status"], Json("failed"));
  // The failure happens in the handshake, so the message starts with "TLS: " where a refused
  // recipient gives an SMTP code.
  EXPECT_TRUE(fromStd(sentEmail(id)["error_message"].get<std::string>()).startsWith(QStringLiteral("TLS: ")))
      << sentEmail(id)["error_message"].dump();
  EXPECT_TRUE(server.received().isEmpty());
}

// Needs no backend: the check works on the settings alone.
TEST(SmtpSettingsTest, PlainSmtpOnlyTowardsLoopbackAndASenderIsNeeded) {
  struct Case {
    const char* host;
    SmtpSecurity security;
    const char* from;
    bool usable;
  };
  const Case cases[] = {
      {"127.0.0.1", SmtpSecurity::None, "a@b.test", true},
      {"localhost", SmtpSecurity::None, "Praxis <a@b.test>", true},
      {"::1", SmtpSecurity::None, "a@b.test", true},
      {"mail.example.org", SmtpSecurity::None, "a@b.test", false},
      {"10.0.0.5", SmtpSecurity::None, "a@b.test", false},
      {"mail.example.org", SmtpSecurity::StartTls, "a@b.test", true},
      {"mail.example.org", SmtpSecurity::Tls, "", false},
      {"mail.example.org", SmtpSecurity::Tls, "a@b.test>\r\nRCPT TO:<c@d.test", false},
  };
  for (const Case& c : cases) {
    SmtpSettings s;
    s.host = QString::fromLatin1(c.host);
    s.security = c.security;
    s.from = QString::fromLatin1(c.from);
    // smtpSettingsProblem() answers with a text, and an empty one means the settings can be used.
    EXPECT_EQ(smtpSettingsProblem(s).isEmpty(), c.usable) << c.host << " " << c.from;
  }
}

}  // namespace
