// Issuing and delivering an invoice on the server: the number and the
// status "issued" in one step, and `send_invoice_email` sending the PDF by
// e-mail, holding it for release or queueing a letter, through the real
// protocol.
#include "backend_fixture.h"

#include "rest/InvoiceRules.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

namespace tolvane::backend::testing {
namespace {

// A minimal, well-formed one-page PDF (with its cross-reference table).
QByteArray onePagePdf() {
  // Offsets are noted while the bytes are appended, so the cross-reference table is right whatever
  // the objects' lengths. The header line takes 9 bytes, so object 1 starts at 9; it is 49 bytes
  // long, so object 2 starts at 58.
  QByteArray out = "%PDF-1.4\n";
  QList<qint64> offsets;
  // The position decides the object number (index 0 becomes object 1), and the references "2 0 R"
  // and "3 0 R" and the trailer's root rely on it. Reordering the entries means renumbering them.
  const char* objects[] = {
      "<< /Type /Catalog /Pages 2 0 R >>",
      "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
      "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] >>",
  };
  for (int i = 0; i < 3; ++i) {
    // Taken before the object is appended: the table must point at the first byte of "1 0 obj",
    // not behind it.
    offsets << out.size();
    out += QByteArray::number(i + 1) + " 0 obj\n" + objects[i] + "\nendobj\n";
  }
  const qint64 xref = out.size();
  // Four entries: the free entry 0 that a table starts with, then the three objects.
  out += "xref\n0 4\n0000000000 65535 f \n";
  // An entry must be exactly 20 bytes: ten padded digits plus the ten of " 00000 n \n". The blank
  // before the line break is part of that length.
  for (qint64 o : offsets) out += QByteArray::number(o).rightJustified(10, '0') + " 00000 n \n";
  out += "trailer\n<< /Size 4 /Root 1 0 R >>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
  return out;
}

// pdfinfo's page count of a file; -1 when it does not read it as a PDF.
int pdfPages(const QString& path) {
  // A missing pdfinfo also ends in -1, since waiting for a process that did not start returns
  // false. A test then fails on the page count and is not skipped.
  QProcess p;
  p.start(QStringLiteral("pdfinfo"), {path});
  if (!p.waitForFinished(30000) || p.exitCode() != 0) return -1;
  // "Pages:" has six characters, so "Pages:   1" leaves "1" after the cut and the trim.
  for (const QString& line : QString::fromUtf8(p.readAllStandardOutput()).split(QLatin1Char('\n')))
    if (line.startsWith(QLatin1String("Pages:"))) return line.mid(6).trimmed().toInt();
  return -1;
}

// Rows are written straight into the store where a test needs a starting state, and numbering and
// mailing go through HTTP. `patient` is created anew for each test and is the one with a readable
// e-mail address.
class InvoiceIssueTest : public BackendTest {
 protected:
  void SetUp() override {
    // The base class comes first, because `addPatient` already needs the backend and its office.
    BackendTest::SetUp();
    patient = addPatient(Json{{"email", "eva@example.org"}});
  }
  // The clock is set through a free function and not through the fixture, so a time fixed by one
  // test is taken back here before the next one runs.
  void TearDown() override { setInvoiceNumberClock({}); }

  // An `office` of 0 stands for the fixture's own practice. The defaults hold a full postal
  // address but no e-mail address; `extra` overwrites them key by key, so `{"street", ""}` blanks
  // just the street.
  qint64 addPatient(const Json& extra, qint64 office = 0) {
    Json row{{"office_id", office ? office : fx.officeId()}, {"first_name", "Eva"}, {"last_name", "Roth"},
             {"street", "Lindenweg 3"}, {"zip", "10115"}, {"city", "Berlin"}};
    row.update(extra);
    return fx.backend().insertRow("patient", row)["id"].get<qint64>();
  }
  // An invoice with one live item, as the service writes it.
  qint64 invoice(const Json& fields, qint64 office = 0, qint64 patientId = 0) {
    // As above, 0 picks the fixture's practice and its patient. Callers may pass `{}`, which
    // arrives as JSON null; `update` would throw on it, hence the test for an object.
    Json row{{"office_id", office ? office : fx.officeId()}, {"patient_id", patientId ? patientId : patient},
             {"status", "draft"}, {"type", "prescription"}, {"total_cents", 5000}, {"deleted", false}};
    if (fields.is_object()) row.update(fields);
    const qint64 id = fx.backend().insertRow("invoice", row)["id"].get<qint64>();
    // The office is read from the merged row, so the item stays in the invoice's practice even
    // when `fields` names another one. One unit at 5000 cents matches the invoice's default total.
    fx.backend().insertRow("invoice_item", Json{{"invoice_id", id}, {"office_id", row["office_id"]}, {"quantity", 1},
                                                {"unit_price_cents", 5000}, {"total_cents", 5000},
                                                {"description", "KG"}, {"deleted", false}});
    return id;
  }
  HttpResult assign(qint64 id) {
    return send("POST", "/rest/v1/rpc/assign_public_invoice_number", Json{{"p_invoice_id", id}}, token, {});
  }
  // An invoice issued through the procedure.
  qint64 issued(const Json& fields = Json::object(), qint64 patientId = 0) {
    // A failed numbering is reported but does not stop here: the ASSERT macros return without a
    // value and cannot be used in a function that returns one. The test then goes on with a draft.
    const qint64 id = invoice(fields, 0, patientId);
    EXPECT_EQ(assign(id).status, 200);
    return id;
  }
  // `key` decides how the server reads the ids: as invoices by default, or as prescriptions with
  // "prescription_ids".
  Json mailBody(const Json& ids, const char* key = "invoice_ids") {
    return Json{{key, ids}, {"pdf_base64", onePagePdf().toBase64().toStdString()}, {"pdf_filename", "R2612-1.pdf"}};
  }
  HttpResult sendMail(const Json& body, const QString& tok) {
    return fx.request("POST", "/functions/v1/send_invoice_email", jsonText(body).toUtf8(), tok);
  }
  QList<Json> rowsOf(const char* table) {
    QList<Json> out;
    for (const Json& r : fx.backend().openedRows(QString::fromLatin1(table))) out << r;
    return out;
  }
  // Lists everything in the folder, mails and attachments alike, sorted by name; callers filter
  // for what they want.
  QStringList outboxFiles() {
    return QDir(fx.backend().outboxDir()).entryList(QDir::Files, QDir::Name);
  }

  qint64 patient = 0;
};

TEST_F(InvoiceIssueTest, NumberingIssuesTheDraftInTheSameStep) {
  const qint64 ms = QDateTime::fromString(QStringLiteral("2026-12-20T12:00:00Z"), Qt::ISODate).toMSecsSinceEpoch();
  // The time is captured by value, so the stored function does not refer to a local variable once
  // the test body has returned.
  setInvoiceNumberClock([ms] { return ms; });
  struct Case {
    const char* what;
    Json fields;
    const char* issuedAt;  // expected afterwards
  };
  // With the clock at 20 December, only a missing issue date is filled in. The second draft keeps
  // its 18 December, which shows that numbering does not overwrite a date already there.
  const Case cases[] = {
      {"a draft", Json::object(), "2026-12-20T12:00:00.000Z"},
      {"a draft with its issue date set", Json{{"issued_at", "2026-12-18T08:00:00.000Z"}}, "2026-12-18T08:00:00.000Z"},
      // Numbered before numbering issued: it is issued now, with its number.
      {"a numbered draft", Json{{"public_invoice_number", "R2611-9"}}, "2026-12-20T12:00:00.000Z"},
  };
  for (const Case& c : cases) {
    const qint64 id = invoice(c.fields);
    const HttpResult r = assign(id);
    ASSERT_EQ(r.status, 200) << c.what << ": " << r.body.toStdString();
    const Json row = fx.backend().row("invoice", id);
    EXPECT_EQ(str(row, "status"), "issued") << c.what;
    EXPECT_EQ(str(row, "issued_at"), c.issuedAt) << c.what;
    // The reply is the bare number as a JSON string, so it is compared with the stored text
    // wrapped in `Json`.
    EXPECT_EQ(Json(str(row, "public_invoice_number")), r.json()) << c.what;
    // Issued means frozen: the client can no longer change it.
    EXPECT_EQ(send("PATCH", QStringLiteral("/rest/v1/invoice?id=eq.%1").arg(id), Json{{"total_cents", 1}}, token).status,
              403)
        << c.what;
  }
  // A paid invoice keeps its status.
  const qint64 paid = invoice({{"status", "paid"}});
  // The paid invoice has no number yet, so the call must succeed and still leave the status where
  // it was.
  ASSERT_EQ(assign(paid).status, 200);
  EXPECT_EQ(str(fx.backend().row("invoice", paid), "status"), "paid");
}

TEST_F(InvoiceIssueTest, AnInvoiceMailGoesToTheOutboxWithItsPdf) {
  // Numbered first, because a draft is refused with 409.
  const qint64 id = issued();
  const HttpResult r = sendMail(mailBody(Json::array({id})), token);
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  const Json reply = r.json();
  // The reply counts invoices by outcome. One invoice mailed means 1 under `sent` and 0 under the
  // other three.
  EXPECT_EQ(reply["ok"], Json(true));
  EXPECT_EQ(reply["sent"], Json(1));
  EXPECT_EQ(reply["held"], Json(0));
  EXPECT_EQ(reply["letters"], Json(0));
  EXPECT_EQ(reply["failed"], Json(0));

  const QList<OutboxMail> mails = fx.outbox();
  ASSERT_EQ(mails.size(), 1);
  EXPECT_EQ(mails[0].to, QStringLiteral("eva@example.org"));
  const QString number = QString::fromStdString(str(fx.backend().row("invoice", id), "public_invoice_number"));
  EXPECT_TRUE(mails[0].subject.contains(number)) << mails[0].subject.toStdString();
  const QStringList pdfs = outboxFiles().filter(QRegularExpression(QStringLiteral("\\.pdf$")));
  ASSERT_EQ(pdfs.size(), 1);
  // Without its last four characters, the mail's file name must be the start of the PDF's name, so
  // the two can be matched in the folder.
  EXPECT_TRUE(pdfs[0].startsWith(mails[0].fileName.chopped(4))) << pdfs[0].toStdString();
  // Reading one page back shows that the document came through the base64 transfer as a usable
  // PDF.
  EXPECT_EQ(pdfPages(fx.backend().outboxDir() + QLatin1Char('/') + pdfs[0]), 1);

  const QList<Json> sent = rowsOf("sent_email");
  ASSERT_EQ(sent.size(), 1);
  EXPECT_EQ(str(sent[0], "status"), "sent");
  EXPECT_EQ(sent[0]["metadata"]["invoice_id"], Json(id));
  // The id in the reply is how a caller finds the row of this mail; the next test reads its row
  // that way.
  EXPECT_EQ(reply["sent_email_id"], sent[0]["id"]);
}

// A mail sent at once greets by the names the application hands for it,
// in the practice's form of address; the row keeps the text without them.
TEST_F(InvoiceIssueTest, AnInvoiceMailSentAtOnceGreetsByTheNamesHandedForIt) {
  // The fixture's patient has no gender stored, and "Sehr geehrte Frau" needs one.
  const qint64 eva = addPatient(Json{{"email", "eva.roth@example.org"}, {"gender", "female"}});
  struct Case {
    const char* what;
    const char* salutation;
    Json names;
    const char* greeting;
  };
  // The blanks around "Eva" are deliberate: the informal greeting must come out as "Liebe Eva,"
  // without them.
  const Json evaRoth{{"recipient_first_name", " Eva "}, {"recipient_last_name", "Roth"}};
  const Case cases[] = {
      {"formal", "formal", evaRoth, "Sehr geehrte Frau Roth,"},
      {"informal", "informal", evaRoth, "Liebe Eva,"},
      {"a name over lines is one line", "informal",
       Json{{"recipient_first_name", "Eva\r\nBcc: x@example.org"}}, "Liebe Eva Bcc: x@example.org,"},
      {"an encrypted name is no name", "formal", Json{{"recipient_last_name", "enc1:abc.def"}}, "Guten Tag,"},
      {"no names handed", "informal", Json::object(), "Hallo,"},
  };
  for (const Case& c : cases) {
    fx.backend().updateRow("office", fx.officeId(), Json{{"patient_salutation", c.salutation}});
    // The outbox fills up over the cases, so each pass compares with the count before it. Each
    // pass also issues an invoice of its own.
    const qsizetype before = fx.outbox().size();
    Json body = mailBody(Json::array({issued(Json::object(), eva)}));
    body.update(c.names);
    const HttpResult r = sendMail(body, token);
    ASSERT_EQ(r.status, 200) << c.what << ": " << r.body.toStdString();
    ASSERT_EQ(r.json()["sent"], Json(1)) << c.what << ": " << r.body.toStdString();
    const QList<OutboxMail> mails = fx.outbox();
    ASSERT_EQ(mails.size(), before + 1) << c.what;
    const QString text = mails.last().body.trimmed();
    // Only the first line counts. The body was trimmed before, so blank lines at its top cannot be
    // taken for the greeting.
    EXPECT_EQ(text.section(QLatin1Char('\n'), 0, 0).trimmed(), QString::fromUtf8(c.greeting)) << c.what << ":\n"
                                                                                              << text.toStdString();
    const Json row = fx.backend().openedRow("sent_email", r.json()["sent_email_id"].get<qint64>());
    // A row without a body yields an empty text here, which fails the check below and does not
    // slip through.
    const QString stored = fromStd(row.value("body", std::string()));
    EXPECT_TRUE(stored.startsWith(QLatin1String("Hallo,")) || stored.startsWith(QLatin1String("Guten Tag,")))
        << c.what << ": " << stored.toStdString();
    // The whole row is searched as text, so the handed name may not turn up in any column, the
    // metadata included.
    EXPECT_FALSE(fromStd(row.dump()).contains(QLatin1String("Bcc"))) << c.what;
  }
}

TEST_F(InvoiceIssueTest, AnInvoiceMailIsHeldWhenMessagesAreOffOrTheCallerHoldsIt) {
  // Held by the caller; asked again, the one held row is updated.
  const qint64 first = issued();
  Json body = mailBody(Json::array({first}));
  body["hold"] = true;
  // The same body is sent twice. Both rounds report one held mail, and the row count further down
  // shows that the second made no new row.
  for (int round = 0; round < 2; ++round) {
    const HttpResult r = sendMail(body, token);
    ASSERT_EQ(r.status, 200) << r.body.toStdString();
    EXPECT_EQ(r.json()["held"], Json(1));
    EXPECT_EQ(r.json()["sent"], Json(0));
  }
  // Held because the practice's messages are switched off.
  fx.backend().updateRow("office", fx.officeId(), Json{{"messaging_enabled", false}});
  const qint64 second = issued();
  // No `hold` in this body: the practice's setting alone must hold the mail.
  const HttpResult r = sendMail(mailBody(Json::array({second})), token);
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  EXPECT_EQ(r.json()["held"], Json(1));

  // Held because the server cannot read the address the application encrypted.
  fx.backend().updateRow("office", fx.officeId(), Json{{"messaging_enabled", true}});
  // This patient has a full postal address too. The mail is nevertheless held and not turned into
  // a letter, since an e-mail address exists, only not in a readable form.
  const qint64 encryptedPatient = addPatient(Json{{"email", "enc1:abc.def"}});
  const qint64 third = issued(Json::object(), encryptedPatient);
  const HttpResult e = sendMail(mailBody(Json::array({third})), token);
  ASSERT_EQ(e.status, 200) << e.body.toStdString();
  EXPECT_EQ(e.json()["held"], Json(1));
  EXPECT_EQ(e.json()["sent"], Json(0));

  EXPECT_TRUE(fx.outbox().isEmpty());
  QList<Json> held = rowsOf("sent_email");
  // Four calls, three rows: the two rounds for `first` share one, then one each for `second` and
  // `third`.
  ASSERT_EQ(held.size(), 3);
  // The last row is the encrypted patient's and keeps the address as it was stored. It is taken
  // out because the loop expects the readable address.
  EXPECT_EQ(str(held.takeLast(), "recipient_email"), "enc1:abc.def");
  QList<qint64> invoices;
  for (const Json& row : held) {
    EXPECT_EQ(str(row, "status"), "pending");
    EXPECT_EQ(str(row, "recipient_email"), "eva@example.org");
    const Json meta = row["metadata"];
    invoices << meta["invoice_id"].get<qint64>();
    // The PDF the row names is stored.
    EXPECT_EQ(str(meta, "attachment_bucket"), "documents");
    // Fetched over HTTP with the user's token, as a client releasing the mail would have to, and
    // compared byte for byte with what was sent.
    const HttpResult file = fx.request(
        "GET", QStringLiteral("/storage/v1/object/documents/") + QString::fromStdString(str(meta, "attachment_path")), {},
        token);
    EXPECT_EQ(file.status, 200);
    EXPECT_EQ(file.body, onePagePdf());
  }
  // Relies on the rows coming back in the order in which they were written.
  EXPECT_EQ(invoices, (QList<qint64>{first, second}));
}

TEST_F(InvoiceIssueTest, AnInvoiceGoesByLetterToAPatientWithoutAddressOrWhenAskedFor) {
  // The helper's defaults give this patient a street, zip and city but no e-mail address, so a
  // letter is the only way left.
  const qint64 noMail = issued(Json::object(), addPatient(Json::object()));
  const HttpResult a = sendMail(mailBody(Json::array({noMail})), token);
  ASSERT_EQ(a.status, 200) << a.body.toStdString();
  EXPECT_EQ(a.json()["letters"], Json(1));
  // An accident insurer's invoice goes by letter although the patient has an e-mail address.
  const qint64 accident = issued();
  Json body = mailBody(Json::array({accident}));
  // The flag wins over the patient's e-mail address; without it this invoice would be sent by
  // e-mail.
  body["letter"] = true;
  const HttpResult b = sendMail(body, token);
  ASSERT_EQ(b.status, 200) << b.body.toStdString();
  EXPECT_EQ(b.json()["letters"], Json(1));
  EXPECT_EQ(b.json()["sent"], Json(0));

  // The practice's letter list shows letter rows: pending until printed and
  // posted, naming the invoice whose PDF they print.
  QList<Json> tasks;
  for (const Json& r : rowsOf("sent_email"))
    if (str(r, "provider") == "letter") tasks << r;
  ASSERT_EQ(tasks.size(), 2);
  // In the order in which the letters were requested, so that index i means the same invoice in
  // both lists below.
  const qint64 invoices[] = {noMail, accident};
  for (int i = 0; i < 2; ++i) {
    const Json& t = tasks[i];
    EXPECT_EQ(str(t, "status"), "pending");
    EXPECT_EQ(str(t, "template_identifier"), "invoice");
    EXPECT_EQ(t["office_id"], Json(fx.officeId()));
    EXPECT_EQ(t["metadata"]["invoice_id"], Json(invoices[i]));
    EXPECT_EQ(t["metadata"]["channel"], Json("letter"));
    // Either form of address will do, as this test does not set the practice's salutation.
    EXPECT_TRUE(str(t, "subject").starts_with("Ihre Rechnung") || str(t, "subject").starts_with("Deine Rechnung"))
        << str(t, "subject");
  }
  // Beside each its dispatch record, queued, pointing at it.
  const QList<Json> letters = rowsOf("letter_dispatch");
  ASSERT_EQ(letters.size(), 2);
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(str(letters[i], "status"), "queued");
    EXPECT_EQ(letters[i]["office_id"], Json(fx.officeId()));
    // The link goes from the dispatch record to the letter row, so the letter row must exist
    // first.
    EXPECT_EQ(letters[i]["sent_email_id"], tasks[i]["id"]);
  }
  EXPECT_TRUE(fx.outbox().isEmpty());
  // Neither address nor e-mail: a failure of that invoice, nothing written.
  const qint64 nowhere = issued(Json::object(), addPatient(Json{{"street", ""}}));
  const HttpResult c = sendMail(mailBody(Json::array({nowhere})), token);
  // The failure is told in the reply and not by the HTTP status: 200, with `failed` at 1 and `ok`
  // false.
  ASSERT_EQ(c.status, 200);
  EXPECT_EQ(c.json()["failed"], Json(1));
  EXPECT_EQ(c.json()["ok"], Json(false));
  // Still the two from above, so the failed invoice left no dispatch record.
  EXPECT_EQ(rowsOf("letter_dispatch").size(), 2);
}

TEST_F(InvoiceIssueTest, TheInvoicesOwnBillingAddressCountsAsItsPostalAddress) {
  // A patient with neither an e-mail address nor an address of their own.
  const qint64 addressless = addPatient(Json{{"street", ""}, {"zip", ""}, {"city", ""}});
  // Zip and town share the `city` field here, and there is no `zip` key; that must count as
  // complete.
  const Json typed{{"salutation", "Frau"}, {"name", "Eva Roth"}, {"street", "Lindenweg 4"}, {"city", "10115 Berlin"}};
  Json withoutStreet = typed;
  // A single blank, not an empty text: a street of nothing but spaces must count as missing.
  withoutStreet["street"] = " ";
  struct Case {
    const char* what;
    Json stored;  // `recipient_override` as stored; null: none
    bool letter;
  };
  // An encrypted override cannot be checked for a street, so text behind the prefix is enough for
  // a letter. The prefix alone carries nothing and counts as no address, just like text that is
  // not JSON.
  const Case cases[] = {
      {"typed in the application (stored encrypted)", "enc1:bm9uY2U.c2VhbGVk", true},
      {"readable, with street and town", jsonText(typed).toStdString(), true},
      {"readable, without a street", jsonText(withoutStreet).toStdString(), false},
      {"no address text", "kein JSON", false},
      {"the bare prefix", "enc1:", false},
      {"none", nullptr, false},
  };
  for (const Case& c : cases) {
    // The records add up over the cases, so the expected count is relative: one more for a letter,
    // unchanged for a failure.
    const qint64 before = rowsOf("letter_dispatch").size();
    const qint64 id = issued(Json{{"recipient_override", c.stored}}, addressless);
    const HttpResult r = sendMail(mailBody(Json::array({id})), token);
    ASSERT_EQ(r.status, 200) << c.what << ": " << r.body.toStdString();
    const Json reply = r.json();
    EXPECT_EQ(reply["letters"], Json(c.letter ? 1 : 0)) << c.what << ": " << reply.dump();
    EXPECT_EQ(reply["failed"], Json(c.letter ? 0 : 1)) << c.what;
    EXPECT_EQ(rowsOf("letter_dispatch").size(), before + (c.letter ? 1 : 0)) << c.what;
    // Only the end of the message is fixed here; what comes before it is left open.
    if (!c.letter)
      EXPECT_TRUE(fromStd(reply["failures"][0].get<std::string>()).endsWith(QLatin1String("keine Postanschrift")))
          << c.what << ": " << reply.dump();
  }
  EXPECT_TRUE(fx.outbox().isEmpty());
}

TEST_F(InvoiceIssueTest, SendingRefusesWhatIsNoIssuedInvoiceOfThePracticeOrNoPdf) {
  const PracticeAccount other = fx.createPractice("admin@praxis-b.test", "passwort-b-123");
  // Written as issued straight away, so that the refusal comes from the practice it belongs to and
  // not from a draft status.
  const qint64 foreign = invoice({{"status", "issued"}, {"public_invoice_number", "R2612-1"}}, other.officeId,
                                 addPatient(Json::object(), other.officeId));
  // A member of the same practice, so the 403 can only come from the role.
  const PracticeAccount therapist = fx.backend().createUser(fx.officeId(), QStringLiteral("therapeut@praxis-a.test"),
                                                            QStringLiteral("passwort-t-123"), QStringLiteral("therapist"));
  const QString therapistToken = fx.signIn(therapist);
  // The cases about the PDF and its name all use this issued invoice, which leaves the file as the
  // one reason to refuse.
  const qint64 good = issued();
  auto withPdf = [&](const QByteArray& pdf, const char* name = "R2612-1.pdf") {
    Json b = mailBody(Json::array({good}));
    b["pdf_base64"] = pdf.toBase64().toStdString();
    b["pdf_filename"] = name;
    return b;
  };
  // A complete PDF behind eight bytes of other text: finding the header somewhere in the data is
  // not enough.
  QByteArray late = "garbage " + onePagePdf();  // the header not at the start
  // Valid from its first byte and padded with 10,485,760 blanks, so it exceeds that size by the
  // length of the PDF itself. It must be refused for its size (413), not for its content (400).
  QByteArray big = onePagePdf() + QByteArray(10 * 1024 * 1024, ' ');
  struct Case {
    const char* what;
    Json body;
    QString tok;
    int status;
  };
  // Building the table already inserts the draft of the first entry. The name "../" has nothing
  // left once the folder part is taken off.
  const Case cases[] = {
      {"a draft", mailBody(Json::array({invoice({})})), token, 409},
      {"another practice's invoice", mailBody(Json::array({foreign})), token, 404},
      {"an unknown invoice", mailBody(Json::array({999999})), token, 404},
      {"a prescription without invoice", mailBody(Json::array({424242}), "prescription_ids"), token, 404},
      {"no PDF at all", withPdf("hello world, no pdf"), token, 400},
      {"a PDF header not at the start", withPdf(late), token, 400},
      {"a PDF above 10 MB", withPdf(big), token, 413},
      {"a file name that is only a folder", withPdf(onePagePdf(), "../"), token, 400},
      {"no ids", Json{{"pdf_base64", onePagePdf().toBase64().toStdString()}, {"pdf_filename", "a.pdf"}}, token, 400},
      {"a therapist (no backoffice_tabs)", mailBody(Json::array({good})), therapistToken, 403},
  };
  for (const Case& c : cases) {
    const HttpResult r = sendMail(c.body, c.tok);
    EXPECT_EQ(r.status, c.status) << c.what << ": " << r.body.toStdString();
  }
  // Checked once after all cases: no refusal may leave a mail, a row or a dispatch record behind.
  EXPECT_TRUE(fx.outbox().isEmpty());
  EXPECT_TRUE(rowsOf("sent_email").isEmpty());
  EXPECT_TRUE(rowsOf("letter_dispatch").isEmpty());
}

TEST_F(InvoiceIssueTest, APrescriptionsIssuedInvoiceIsFoundByThePrescriptionAndTheFileNameMadeSafe) {
  const qint64 prescription =
      fx.backend().insertRow("prescription", Json{{"office_id", fx.officeId()}, {"patient_id", patient}})["id"].get<qint64>();
  // The id is not needed: the mail names the prescription, and the server has to find this invoice
  // through `prescription_id`.
  issued(Json{{"prescription_id", prescription}});
  Json body = mailBody(Json::array({prescription}), "prescription_ids");
  // The folders are dropped and the blank becomes an underscore, so "../../etc/Rechnung Mai.pdf"
  // ends up as "Rechnung_Mai.pdf" behind a prefix and a hyphen.
  body["pdf_filename"] = "../../etc/Rechnung Mai.pdf";
  const HttpResult r = sendMail(body, token);
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  EXPECT_EQ(r.json()["sent"], Json(1));
  const QStringList pdfs = outboxFiles().filter(QRegularExpression(QStringLiteral("\\.pdf$")));
  ASSERT_EQ(pdfs.size(), 1);
  EXPECT_TRUE(pdfs[0].endsWith(QLatin1String("-Rechnung_Mai.pdf"))) << pdfs[0].toStdString();
}

}  // namespace
}  // namespace tolvane::backend::testing
