// The mails the server writes to patients, read back as a patient's mail
// program reads them (Python's mail parser): a practice and a patient whose
// fields are stored as the application stores them (encrypted) run every
// kind of mail the server composes, and no mail shows a value the server
// cannot read; the invoice mail's sender, Reply-To, greeting, closing and
// logo.

#include "backend_fixture.h"
#include "ics_read_back.h"
#include "mail/MailRender.h"
#include "mail/MailTemplates.h"
#include "mail_read_back.h"
#include "model/DefaultTemplateBodies.h"

#include <QDir>
#include <QFile>

using namespace tolvane;
using namespace tolvane::backend;
using namespace tolvane::backend::testing;

namespace {

// The patient's stored address is an encrypted value, so the server can't send to it. This plain
// one is handed over with each release or recipient, and the To header is compared with it.
constexpr const char* kAddress = "eva.roth@example.org";

// A real 1×1 PNG.
QByteArray logoPng() {
  // The same bytes are uploaded as the practice's logo and later compared with the picture found
  // inside the mail.
  return QByteArray::fromBase64(
      "iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk+M9QDwADhgGAWjR9awAAAABJRU5ErkJggg==");
}

// Every mail of the outbox: the parsed message and its file's raw text.
struct OutboxEntry {
  // `parsed` stays null for a file that isn't an .eml. `raw` is kept beside it so that checks can
  // also search what the parser doesn't report.
  QString fileName;
  QByteArray raw;
  Json parsed;
};

// Sets up a practice, a therapist and a patient through the running server, and offers the steps
// of a mail's life: create it held, release it with the plain address, then read the written file
// from the outbox.
class PatientMailTest : public BackendTest {
 protected:
  // The base class has to run first: `fx` and `token`, used from the next lines on, come from it.
  // The logo is uploaded before the office row that points to it.
  void SetUp() override {
    BackendTest::SetUp();
    // The path starts with the office's id and is used twice, for the upload and for the public
    // address stored in `invoice_logo_url`.
    logoPath = QStringLiteral("%1/office/invoice_logo_1.png").arg(fx.officeId());
    const HttpResult up = fx.request("POST", QStringLiteral("/storage/v1/object/branding/") + logoPath, logoPng(),
                                     token, {{"Content-Type", "image/png"}});
    ASSERT_EQ(up.status, 200) << up.body.toStdString();
    // The practice as the application stores it: its contact and bank
    // fields encrypted, its name, colour, website and logo plain.
    fx.backend().updateRow(QStringLiteral("office"), fx.officeId(),
                           Json{{"name", "Praxis Sonnenhof"},
                                {"brand_color", "#235B53"},
                                {"phone_number", "enc1:Z86Esg.pHone"},
                                {"fax", "enc1:Fx1.fAx"},
                                {"email", "enc1:M41l.eMail"},
                                {"street", "enc1:Str.eet"},
                                {"house_number", "enc1:Hn.um"},
                                {"zip", "enc1:Z1p.zip"},
                                {"city", "enc1:C1ty.city"},
                                {"invoice_owner_name", "enc1:0wn.er"},
                                {"invoice_iban", "enc1:1b4n.iban"},
                                {"invoice_bic", "enc1:B1c.bic"},
                                {"invoice_bank_name", "enc1:B4nk.name"},
                                {"website", "praxis-sonnenhof.de"},
                                {"patient_salutation", "formal"},
                                {"invoice_logo_url",
                                 toStd(fx.baseUrl() + QStringLiteral("/storage/v1/object/public/branding/") + logoPath)}});
    // The first name is plain and the rest encrypted, so "Tina" is the one detail of the therapist
    // a mail can show. The calendar test relies on that.
    therapist = add("therapist",
                    Json{{"office_id", fx.officeId()}, {"first_name", "Tina"}, {"last_name", "enc1:L4st.name"},
                         {"email", "enc1:Th3r.mail"}, {"phone_number", "enc1:Th3r.phone"}, {"active", true}},
                    token)["id"]
                    .get<qint64>();
    // Stores no salutation of its own, so the practice's formal setting decides how this patient
    // is addressed.
    patient = addPatient(Json{{"gender", "female"}});
  }

  // Personal fields are stored encrypted. Gender and salutation are left out, so a caller who
  // passes neither gets a patient whose gender is unknown.
  qint64 addPatient(const Json& extra) {
    Json row{{"office_id", fx.officeId()},  {"first_name", "enc1:F1rst.name"}, {"last_name", "enc1:L4st.pname"},
             {"email", "enc1:P4t.mail"},    {"street", "enc1:P5tr.eet"},      {"house_number", "enc1:P6.hn"},
             {"zip", "enc1:P7.zip"},        {"city", "enc1:P8.city"},         {"phone_number", "enc1:P9.tel"},
             {"insurance_company", "enc1:Ins.co"}};
    // `extra` is merged last and therefore replaces a default of the same name as well as adding
    // new fields.
    row.update(extra);
    return add("patient", row, token)["id"].get<qint64>();
  }
  // Books for whatever `patient` holds at the moment of the call. A test that assigns another
  // patient to the member redirects later appointments too; for a second patient beside the first,
  // the row has to be added directly.
  qint64 appointment(const char* start, const char* end, const char* status = "planned") {
    return add("appointment",
               Json{{"office_id", fx.officeId()}, {"patient_id", patient}, {"therapist_id", therapist},
                    {"start", start}, {"end", end}, {"status", status}, {"notes", "enc1:N0te.x"}},
               token)["id"]
        .get<qint64>();
  }
  // Writes the draft and its one item straight into the database, then has the server assign the
  // public number through the same call a client uses. The item and the total agree at 5000 cents.
  qint64 issuedInvoice(qint64 patientId) {
    const qint64 id = fx.backend()
                          .insertRow("invoice", Json{{"office_id", fx.officeId()}, {"patient_id", patientId},
                                                     {"status", "draft"}, {"type", "prescription"},
                                                     {"total_cents", 5000}, {"notes", "enc1:Inv.note"},
                                                     {"deleted", false}})["id"]
                          .get<qint64>();
    fx.backend().insertRow("invoice_item", Json{{"invoice_id", id}, {"office_id", fx.officeId()}, {"quantity", 1},
                                                {"unit_price_cents", 5000}, {"total_cents", 5000},
                                                {"description", "enc1:It3m.kg"}, {"deleted", false}});
    // A failure here is recorded but doesn't end the helper, so the caller still gets the id and
    // fails later at its own checks.
    EXPECT_EQ(send("POST", "/rest/v1/rpc/assign_public_invoice_number", Json{{"p_invoice_id", id}}, token, {}).status,
              200);
    return id;
  }
  // A null `body` is sent as an empty request, not as the text "null";
  // `send_appointment_change_emails` is called that way.
  HttpResult call(const QString& name, const Json& body) {
    return fx.request("POST", "/functions/v1/" + name, body.is_null() ? QByteArray() : jsonText(body).toUtf8(), token);
  }
  // Holds the invoice mail of the patient; answers its row.
  qint64 heldInvoiceMail(qint64 patientId) {
    // No hold flag is passed, yet the mail is held: the answer lists the waiting rows in
    // `held_sent_email_ids`.
    const HttpResult r = call(QStringLiteral("send_invoice_email"),
                              Json{{"invoice_ids", Json::array({issuedInvoice(patientId)})},
                                   {"pdf_base64", smallPdf().toBase64().toStdString()},
                                   {"pdf_filename", "R2612-1.pdf"}});
    EXPECT_EQ(r.status, 200) << r.body.toStdString();
    const Json ids = r.json().value("held_sent_email_ids", Json::array());
    // 0 means nothing was held. Callers must check for it before they release the id.
    return ids.empty() ? 0 : ids[0].get<qint64>();
  }
  // The release as the application makes it: the plain address, and the
  // plain values of what it stores encrypted when `handed` says so.
  HttpResult release(qint64 id, const Json& handed = Json::object()) {
    // Without `handed` the server gets nothing but the address, and has to write the mail without
    // the names and contact details it can't read.
    Json body{{"sent_email_id", id}, {"recipient_email", kAddress}};
    // Copied after the two fixed fields, so a value in `handed` could also replace the address.
    for (auto it = handed.begin(); it != handed.end(); ++it) body[it.key()] = it.value();
    return call(QStringLiteral("send_pending_email"), body);
  }
  QList<qint64> pendingMails() {
    // Reads the rows from the database rather than collecting the ids from the answers, so a mail
    // held without being reported would be found too.
    QList<qint64> out;
    for (const Json& r : fx.backend().openedRows(QStringLiteral("sent_email")))
      if (r.value("status", "") == std::string("pending")) out << r["id"].get<qint64>();
    return out;
  }
  QList<OutboxEntry> outbox() {
    QList<OutboxEntry> out;
    // Released mails end up as files in this directory. They come back sorted by name, and a file
    // that can't be opened is left out.
    QDir dir(fx.backend().outboxDir());
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name)) {
      QFile f(dir.filePath(name));
      if (!f.open(QIODevice::ReadOnly)) continue;
      const QByteArray raw = f.readAll();
      // Only .eml files go through the mail parser; others are returned with a null `parsed`,
      // which callers have to check.
      out << OutboxEntry{name, raw, name.endsWith(QLatin1String(".eml")) ? readMimeBack(raw) : Json()};
    }
    return out;
  }
  // The mail that has that kind in its file name; null when there is none.
  Json mailOfKind(const QString& kind) {
    // Returns the first match in name order. A test that writes several mails of one kind has to
    // empty the outbox in between, or it would read an old one. The dash before the kind keeps a
    // longer kind with the same ending from matching.
    for (const OutboxEntry& e : outbox())
      if (e.fileName.endsWith(QLatin1Char('-') + kind + QStringLiteral(".eml"))) return e.parsed;
    return Json();
  }

  QString logoPath;
  // Both ids are 0 until `SetUp` has stored the rows.
  qint64 therapist = 0;
  qint64 patient = 0;
};

// Everything a patient sees of a mail: its headers, texts and the decoded
// bytes of its parts.
QString visibleText(const Json& mail) {
  // Gathers the decoded form, because a value inside a base64 or quoted-printable part wouldn't be
  // found by searching the file's text.
  QString out;
  for (const char* key : {"From", "To", "Reply-To", "Subject", "text", "html"})
    if (mail.contains(key) && mail[key].is_string()) out += fromStd(mail[key].get<std::string>()) + QLatin1Char('\n');
  for (const Json& a : mail.value("attachments", Json::array())) {
    if (a.contains("filename") && a["filename"].is_string()) out += fromStd(a["filename"].get<std::string>()) + '\n';
    // Latin-1 turns each byte into one character, so binary attachments can be searched for ASCII
    // text without a decoding error.
    if (a.contains("base64") && a["base64"].is_string())
      out += QString::fromLatin1(QByteArray::fromBase64(QByteArray::fromStdString(a["base64"].get<std::string>())));
  }
  return out;
}

// Composes the mails in turn, releases the held ones with the bare address, and then searches
// every written mail for encrypted values. A new kind of patient mail needs a call here and its
// name in the list at the end.
TEST_F(PatientMailTest, NoMailOfTheServerShowsAFieldItCannotRead) {
  // Every kind of mail the server composes for a patient, held and released
  // as the practice releases them, and those that go out at once.
  heldInvoiceMail(patient);

  // The scan must be in storage before the prescription that names its path, since the scan mail
  // is made from it.
  const QString scan = QStringLiteral("patients/%1/%2/prescriptions/c41f9e.pdf").arg(fx.officeId()).arg(patient);
  ASSERT_EQ(fx.request("POST", QStringLiteral("/storage/v1/object/images/") + scan, smallPdf(), token,
                       {{"Content-Type", "application/pdf"}})
                .status,
            200);
  const qint64 prescription =
      add("prescription", Json{{"office_id", fx.officeId()}, {"patient_id", patient}, {"scan_image_path", toStd(scan)},
                               {"doctor", "enc1:D0c.tor"}, {"diagnosis", "enc1:D1a.gnose"}},
          token)["id"]
          .get<qint64>();
  EXPECT_EQ(call(QStringLiteral("send_prescription_scan_email"), Json{{"prescription_id", prescription}, {"hold", true}})
                .status,
            200);

  // Two appointments, so that one can be moved below while the other keeps its time.
  const qint64 moved = appointment("2099-03-02T09:00:00Z", "2099-03-02T09:30:00Z");
  appointment("2099-03-06T09:00:00Z", "2099-03-06T09:30:00Z");
  EXPECT_EQ(call(QStringLiteral("send_new_appointments_email"), Json{{"patient_id", patient}, {"hold", true}}).status,
            200);
  // Moved after the mail about the new appointments is already held. The change then gets a mail
  // of its own, and just one, as the second appointment stays as it was.
  send("PATCH", QStringLiteral("/rest/v1/appointment?id=eq.%1").arg(moved),
       Json{{"start", "2099-03-02T11:00:00Z"}, {"end", "2099-03-02T11:30:00Z"}}, token);
  EXPECT_EQ(call(QStringLiteral("send_appointment_change_emails"), nullptr).json()["held_sent_email_ids"].size(), 1u);

  // The booking decision mail needs an appointment that went from "requested" to "planned", so it
  // is created as a request and accepted with a separate update.
  const qint64 request = appointment("2099-04-01T09:00:00Z", "2099-04-01T09:30:00Z", "requested");
  send("PATCH", QStringLiteral("/rest/v1/appointment?id=eq.%1").arg(request), Json{{"status", "planned"}}, token);
  EXPECT_EQ(call(QStringLiteral("prepare_booking_decision_email"), Json{{"patient_id", patient}}).status, 200);

  // Like the invoice mail, this one carries no hold flag but still waits for its release; it is
  // among the seven counted below.
  EXPECT_EQ(call(QStringLiteral("send_co_payment_request"),
                 Json{{"prescription_id", prescription},
                      {"amount_cents", 2500},
                      {"reminder_date", "2026-12-29T09:00:00.000Z"},
                      {"pdf_base64", smallPdf().toBase64().toStdString()},
                      {"pdf_filename", "Zuzahlung_Aufforderung_29-12-2026.pdf"}})
                .status,
            200);
  // Issues a second invoice for the patient. That alone holds no mail, so the notice adds one to
  // the count.
  EXPECT_EQ(call(QStringLiteral("send_partial_payment_notice"),
                 Json{{"invoice_id", issuedInvoice(patient)}, {"missing_cents", 1300}, {"hold", true}})
                .status,
            200);

  const QList<qint64> held = pendingMails();
  // One each for the invoice, prescription scan, new appointments, appointment change, booking
  // decision, co-payment request and partial payment notice.
  EXPECT_EQ(held.size(), 7);
  for (const qint64 id : held) {
    // Nothing but the address is handed over, the hardest case for the texts: no name, no phone
    // and no practice address to fill in.
    const HttpResult r = release(id);
    EXPECT_EQ(r.status, 200) << id << ": " << r.body.toStdString();
  }

  // Mails that go out at once carry the texts the application filled.
  const Json recipient{{"patient_id", patient}, {"email", kAddress}, {"first_name", "Eva"}, {"last_name", "Roth"},
                       {"formal", true}, {"documents", Json::array({"Datenschutz"})}};
  EXPECT_EQ(call(QStringLiteral("send_selection_email"),
                 Json{{"patient_ids", Json::array({patient})},
                      {"recipients", Json::array({recipient})},
                      {"subject", "Neuigkeiten"},
                      {"body", "{{anrede_formell}},\nneue Kurse bei {{praxis_name}}."},
                      {"is_html", false}})
                .status,
            200);
  EXPECT_EQ(call(QStringLiteral("request_patient_consents"),
                 Json{{"mode", "send"}, {"recipients", Json::array({recipient})}})
                .status,
            200);

  const QList<OutboxEntry> files = outbox();
  QStringList kinds;
  for (const OutboxEntry& e : files) {
    if (!e.fileName.endsWith(QLatin1String(".eml"))) continue;
    // The kind is everything after the third dash, without the four characters of ".eml": a name
    // of the form a-b-c-invoice.eml gives "invoice". Kinds use underscores, so they contain no
    // dash themselves.
    kinds << e.fileName.section(QLatin1Char('-'), 3).chopped(4);
    // A mail that can't be parsed would have almost no visible text, and the searches below would
    // pass without having looked at anything.
    ASSERT_FALSE(e.parsed.contains("error")) << e.fileName.toStdString() << ": " << e.parsed.dump();
    // The raw text is searched along with the decoded parts, which covers headers that
    // `visibleText` doesn't collect.
    const QString seen = visibleText(e.parsed) + QString::fromUtf8(e.raw);
    EXPECT_FALSE(seen.contains(QLatin1String("enc1:"))) << e.fileName.toStdString() << "\n" << seen.toStdString();
    // Nor a phone link built from one: the practice's phone is unreadable.
    EXPECT_FALSE(seen.contains(QLatin1String("tel:"))) << e.fileName.toStdString();
    // Part of the practice's stored phone value without its prefix, in case a formatting step
    // dropped "enc1:" and left the rest in the mail.
    EXPECT_FALSE(seen.contains(QLatin1String("Z86Esg"))) << e.fileName.toStdString();
    // The practice's own fields that the server reads still show.
    EXPECT_TRUE(seen.contains(QStringLiteral("Praxis Sonnenhof"))) << e.fileName.toStdString();
    // No closing without a name under it.
    const QString text = fromStd(e.parsed.value("text", std::string())).trimmed();
    // The text is trimmed first, so a closing followed by nothing but blank lines is caught as
    // well.
    EXPECT_FALSE(text.endsWith(QStringLiteral("Grüßen")) || text.endsWith(QStringLiteral("Grüße")))
        << e.fileName.toStdString() << ":\n" << text.toStdString();
  }
  // Files come in the order of their names, not of their kinds, so the list is sorted before
  // comparing. Joining it also exposes a kind that was written twice or not at all.
  kinds.sort();
  EXPECT_EQ(kinds.join(QLatin1Char(' ')),
            QStringLiteral("appointment_changes booking_decision co_payment_request consent_request invoice "
                           "new_appointments partial_payment_notice prescription_scan statistics_direct_send"))
      << kinds.join(QLatin1Char(' ')).toStdString();
}

// Runs the invoice mail from holding to the written file for each form of greeting, then checks
// sender, texts, logo and what the stored row keeps.
TEST_F(PatientMailTest, TheInvoiceMailComesFromThePracticeGreetsByNameAndShowsItsLogoInside) {
  struct Case {
    const char* what;
    Json patient;  // the plain fields that decide the greeting
    Json handed;   // what the application hands with the release
    const char* subject;
    const char* opening;
    const char* closing;
  };
  // The names a client decrypts and hands over with the release; the stored patient has them in
  // encrypted form only.
  const Json names{{"recipient_first_name", "Eva"}, {"recipient_last_name", "Roth"}};
  // The shipped invoice template closes with "Viele Grüße" in both forms.
  const Case cases[] = {
      {"Sie and Frau", Json{{"gender", "female"}}, names, "Ihre Rechnung", "Sehr geehrte Frau Roth,",
       "Viele Grüße\nPraxis Sonnenhof"},
      {"Sie and Herr", Json{{"gender", "male"}}, names, "Ihre Rechnung", "Sehr geehrter Herr Roth,",
       "Viele Grüße\nPraxis Sonnenhof"},
      {"Sie, gender unknown", Json::object(), names, "Ihre Rechnung", "Guten Tag Eva Roth,",
       "Viele Grüße\nPraxis Sonnenhof"},
      {"Du, Frau", Json{{"gender", "female"}, {"salutation", "informal"}}, names, "Deine Rechnung", "Liebe Eva,",
       "Viele Grüße\nPraxis Sonnenhof"},
      {"Du, gender unknown", Json{{"salutation", "informal"}}, names, "Deine Rechnung", "Hallo Eva,",
       "Viele Grüße\nPraxis Sonnenhof"},
      // An application that hands no names: a greeting without one.
      {"no names handed", Json{{"gender", "female"}}, Json::object(), "Ihre Rechnung", "Guten Tag,",
       "Viele Grüße\nPraxis Sonnenhof"},
  };
  for (const Case& c : cases) {
    // Empties the outbox, because `mailOfKind` returns the first invoice mail it finds, which from
    // the second case on would be that of an earlier patient.
    QDir(fx.backend().outboxDir()).removeRecursively();
    const qint64 id = heldInvoiceMail(addPatient(c.patient));
    ASSERT_NE(id, 0) << c.what;
    Json handed = c.handed;
    // The practice's own address and phone are stored encrypted too, so Reply-To and the phone
    // link can only come from these two values.
    handed["practice_email"] = "info@praxis-sonnenhof.de";
    handed["practice_phone"] = "030 1234567";
    const HttpResult r = release(id, handed);
    ASSERT_EQ(r.status, 200) << c.what << ": " << r.body.toStdString();
    const Json mail = mailOfKind(QStringLiteral("invoice"));
    ASSERT_TRUE(mail.is_object()) << c.what;
    ASSERT_FALSE(mail.contains("error")) << c.what << ": " << mail.dump();
    // The parser reports departures from the mail format here, so a message that is readable but
    // malformed still fails.
    EXPECT_EQ(mail["defects"], Json::array()) << c.what;

    // The practice's name as the sender, replies to the practice.
    EXPECT_EQ(mail["From"], Json("Praxis Sonnenhof <no-reply@tolvane.localhost>")) << c.what;
    EXPECT_EQ(mail["Reply-To"], Json("info@praxis-sonnenhof.de")) << c.what;
    EXPECT_EQ(mail["To"], Json(kAddress)) << c.what;
    // Compares the start alone, as more may follow the words that show the form of address.
    EXPECT_TRUE(fromStd(mail["Subject"].get<std::string>()).startsWith(QString::fromUtf8(c.subject)))
        << c.what << ": " << mail["Subject"];

    // Mails use CRLF line ends. They are reduced to a bare newline so that the expected closings,
    // which span two lines, can match.
    const QString text = fromStd(mail["text"].get<std::string>()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // The added newline requires the greeting to be the complete first line, so "Guten Tag,"
    // doesn't pass for a greeting that continues with a name.
    EXPECT_TRUE(text.startsWith(QString::fromUtf8(c.opening) + QLatin1Char('\n'))) << c.what << ": " << text.toStdString();
    EXPECT_TRUE(text.trimmed().endsWith(QString::fromUtf8(c.closing))) << c.what << ": " << text.toStdString();
    const QString html = fromStd(mail["html"].get<std::string>());
    // The html part holds the greeting in escaped form, so the expected text is escaped the same
    // way before the search.
    EXPECT_TRUE(html.contains(QString::fromUtf8(c.opening).toHtmlEscaped())) << c.what;
    // The link drops the space: "030 1234567" becomes tel:0301234567.
    EXPECT_TRUE(html.contains(QStringLiteral("<a href=\"tel:0301234567\""))) << c.what;

    // The logo travels inside the mail; nothing points at this server.
    EXPECT_FALSE(html.contains(QStringLiteral("127.0.0.1"))) << c.what << ": " << html.toStdString();
    // Checked besides the literal address above, so the test still holds if the fixture's server
    // uses another host name.
    EXPECT_FALSE(html.contains(fx.baseUrl())) << c.what;
    EXPECT_TRUE(html.contains(QStringLiteral("<img src=\"cid:"))) << c.what;
    // The logo is an inline part and isn't counted among the attachments, which leaves one.
    ASSERT_EQ(mail["attachments"].size(), 1u) << c.what << ": " << mail.dump();  // the PDF only
    EXPECT_EQ(mail["attachments"][0]["content_type"], Json("application/pdf")) << c.what;

    // The stored row keeps no name the server was handed.
    const Json row = fx.backend().openedRow(QStringLiteral("sent_email"), id);
    const QString stored = fromStd(row.dump());
    EXPECT_FALSE(stored.contains(QStringLiteral("Roth"))) << c.what;
    EXPECT_FALSE(stored.contains(QStringLiteral("030 1234567"))) << c.what;
  }
}

TEST_F(PatientMailTest, TheInvoiceMailIsThePracticesOwnTemplateWithTheInvoicesAppointments) {
  // A template stored under the identifier "invoice" replaces the shipped text. It has its own
  // closing, which the check for "Ihr Team von" recognises.
  fx.backend().insertRow("email_templates",
                         Json{{"office_id", fx.officeId()}, {"identifier", "invoice"}, {"title", "Rechnung"},
                              {"body", "{{anrede_formell}},\n\nIhre Rechnung {{rechnungsnummer}} über "
                                       "{{rechnungsbetrag}} liegt bei.\n{{terminliste}}\n\nIhr Team von {{praxis_name}}"},
                              {"deleted", false}});
  const qint64 id = heldInvoiceMail(patient);
  ASSERT_NE(id, 0);
  ASSERT_EQ(release(id, Json{{"recipient_first_name", "Eva"}, {"recipient_last_name", "Roth"}}).status, 200);
  const Json mail = mailOfKind(QStringLiteral("invoice"));
  ASSERT_TRUE(mail.is_object());
  const QString text = fromStd(mail["text"].get<std::string>()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
  EXPECT_TRUE(text.contains(QStringLiteral("liegt bei."))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Ihr Team von Praxis Sonnenhof"))) << text.toStdString();
  // No placeholder may reach the patient, including `{{terminliste}}`; which dates it turned into
  // isn't checked here.
  EXPECT_FALSE(text.contains(QStringLiteral("{{"))) << text.toStdString();
}

// The practice starts with the informal texts stored; a patient addressed
// formally still reads the Sie text, one who chose du the du text.
TEST_F(PatientMailTest, TheShippedInvoiceAndAppointmentTextsStoredAtTheStartFollowTheFormOfAddress) {
  // Stores the du version of each shipped text as the practice's own template, so the Sie text in
  // the first case can't simply be what was stored.
  for (const DefaultBodies& d : kDefaultBodies)
    fx.backend().insertRow("email_templates", Json{{"office_id", fx.officeId()}, {"identifier", d.identifier},
                                                   {"title", d.identifier}, {"body", d.informal}, {"deleted", false}});
  struct Case {
    const char* what;
    Json patient;
    const char* subject;
    const char* invoice;
    const char* appointments;
  };
  // The first patient has no salutation, so the practice's formal setting applies; the second
  // patient's own "informal" takes precedence over it.
  const Case cases[] = {
      {"the practice's Sie", Json{{"gender", "female"}}, "Ihre Rechnung", "anbei erhalten Sie Ihre Rechnung R",
       "hier sind Ihre neuen Termine:"},
      {"the patient's own du", Json{{"gender", "female"}, {"salutation", "informal"}}, "Deine Rechnung",
       "anbei erhältst du deine Rechnung R", "hier sind deine neuen Termine:"},
  };
  for (const Case& c : cases) {
    QDir(fx.backend().outboxDir()).removeRecursively();
    // Assigned to the member, not to a local variable, because `appointment()` below books for
    // whoever is stored there.
    patient = addPatient(c.patient);
    const qint64 id = heldInvoiceMail(patient);
    ASSERT_NE(id, 0) << c.what;
    ASSERT_EQ(release(id, Json{{"recipient_first_name", "Eva"}, {"recipient_last_name", "Roth"}}).status, 200) << c.what;
    const Json mail = mailOfKind(QStringLiteral("invoice"));
    ASSERT_TRUE(mail.is_object()) << c.what;
    EXPECT_TRUE(fromStd(mail["Subject"].get<std::string>()).startsWith(QString::fromUtf8(c.subject))) << c.what;
    const QString text = fromStd(mail["text"].get<std::string>()).replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    EXPECT_TRUE(text.contains(QString::fromUtf8(c.invoice))) << c.what << ": " << text.toStdString();

    // The position in the array gives each case a day of its own: index 0 becomes 2099-03-02 and
    // index 1 becomes 2099-03-03. `c` must stay a reference for this, as a copy would have an
    // unrelated address.
    const std::string day = "2099-03-0" + std::to_string(&c - cases + 2);
    appointment((day + "T09:00:00Z").c_str(), (day + "T09:30:00Z").c_str());
    const HttpResult r = call(QStringLiteral("send_new_appointments_email"), Json{{"patient_id", patient}, {"hold", true}});
    ASSERT_EQ(r.status, 200) << c.what << ": " << r.body.toStdString();
    // This mail stays held, so there is no file to read; its text is taken from the row's
    // metadata. The rows are filtered by patient because the other case's mail is in the same
    // table. If none matches, `body` stays empty and the search fails.
    std::string body;
    for (const Json& m : fx.backend().openedRows(QStringLiteral("sent_email")))
      if (m.value("patient_id", Json()) == Json(patient) && m.value("template_identifier", Json()) == Json("new_appointments"))
        body = m["metadata"].value("body_text", std::string());
    EXPECT_NE(body.find(c.appointments), std::string::npos) << c.what << ": " << body;
  }
}

// Looks at the inline picture, which the shared read-back doesn't list among the attachments, by
// running a small Python script on the raw message.
TEST_F(PatientMailTest, TheLogoPartIsTheStoredPictureNamedByTheHtml) {
  const qint64 id = heldInvoiceMail(patient);
  ASSERT_EQ(release(id).status, 200);
  QList<OutboxEntry> files = outbox();
  // A fresh outbox with one release must hold one file; the script below reads the first.
  ASSERT_EQ(files.size(), 1);
  // The parser's view of the inline part: its Content-ID and bytes.
  QProcess p;
  // The script lists the parts that have a Content-ID. The default policy is needed for
  // `get_content`, which gives the picture's decoded bytes; they are encoded again so that they
  // fit into JSON.
  p.start(systemPython(), {QStringLiteral("-c"), QStringLiteral(
      "import sys, json, base64, email\n"
      "from email import policy\n"
      "m = email.message_from_bytes(sys.stdin.buffer.read(), policy=policy.default)\n"
      "parts = [{'type': q.get_content_type(), 'cid': q['Content-ID'], 'disposition': q.get_content_disposition(),\n"
      "          'base64': base64.b64encode(q.get_content()).decode()} for q in m.walk() if q['Content-ID']]\n"
      "print(json.dumps(parts))\n")});
  ASSERT_TRUE(p.waitForStarted());
  p.write(files[0].raw);
  // The script reads its input to the end, so without closing the channel it would wait until the
  // timeout.
  p.closeWriteChannel();
  ASSERT_TRUE(p.waitForFinished(30000));
  // Output that isn't JSON, for instance after a Python error, becomes null and stops at the next
  // assertion.
  const Json parts = parseJsonText(QString::fromUtf8(p.readAllStandardOutput())).value_or(Json());
  ASSERT_TRUE(parts.is_array() && parts.size() == 1) << parts.dump();
  EXPECT_EQ(parts[0]["type"], Json("image/png"));
  EXPECT_EQ(parts[0]["disposition"], Json("inline"));
  // Compares the bytes themselves, so a logo that was re-encoded or cut short would fail.
  EXPECT_EQ(QByteArray::fromBase64(QByteArray::fromStdString(parts[0]["base64"])), logoPng());
  // The header encloses the id in angle brackets, while a cid: address names it without them.
  const QString cid = fromStd(parts[0]["cid"].get<std::string>()).remove(QLatin1Char('<')).remove(QLatin1Char('>'));
  EXPECT_TRUE(fromStd(files[0].parsed["html"].get<std::string>()).contains(QStringLiteral("src=\"cid:") + cid + '"'));
}

// Passes one appointment that belongs in the calendar file and four entries that don't, and
// expects the latter to be dropped without failing the request.
TEST_F(PatientMailTest, AMessageToOnePatientCarriesTheCalendarFileOfItsOwnAppointmentsOnly) {
  const qint64 own = appointment("2099-03-02T09:00:00Z", "2099-03-02T09:30:00Z");
  // Belongs to the right patient, so its status alone has to keep it out.
  const qint64 cancelled = appointment("2099-03-03T09:00:00Z", "2099-03-03T09:30:00Z", "canceledByOffice");
  const qint64 otherPatient = addPatient(Json::object());
  // Added directly, since the `appointment` helper would book it for the first patient.
  const qint64 foreign = add("appointment",
                             Json{{"office_id", fx.officeId()}, {"patient_id", otherPatient}, {"therapist_id", therapist},
                                  {"start", "2099-03-04T09:00:00Z"}, {"end", "2099-03-04T09:30:00Z"}},
                             token)["id"]
                             .get<qint64>();
  const Json recipient{{"patient_id", patient}, {"email", kAddress}, {"first_name", "Eva"}, {"last_name", "Roth"}};
  // Besides the three real appointments the list has an id that was never created and a string in
  // place of a number. With these options the file is written under the kind "patient_message",
  // whereas the selection mail in the first test appears as "statistics_direct_send".
  const HttpResult r = call(QStringLiteral("send_selection_email"),
                            Json{{"patient_ids", Json::array({patient})},
                                 {"recipients", Json::array({recipient})},
                                 {"subject", "Terminerinnerung"},
                                 {"body", "Den Termin finden Sie im beigefügten Kalender-Anhang."},
                                 {"ignore_unsubscribe", true},
                                 {"calendar_appointment_ids", Json::array({own, cancelled, foreign, 999999, "x"})}});
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  const Json mail = mailOfKind(QStringLiteral("patient_message"));
  ASSERT_TRUE(mail.is_object());
  ASSERT_EQ(mail["attachments"].size(), 1u) << mail.dump();
  EXPECT_EQ(mail["attachments"][0]["content_type"], Json("text/calendar"));
  const IcsReadBack ics =
      readIcsBack(QByteArray::fromBase64(QByteArray::fromStdString(mail["attachments"][0]["base64"].get<std::string>())));
  ASSERT_TRUE(ics.error.isEmpty()) << ics.error.toStdString();
  ASSERT_EQ(ics.events.size(), 1) << ics.events.join(QLatin1Char('\n')).toStdString();
  // The title shows the practice and the therapist's first name; the last name is stored encrypted
  // and is left out.
  EXPECT_TRUE(ics.events[0].startsWith(QStringLiteral("Termin bei Praxis Sonnenhof (Tina)|"))) << ics.events[0].toStdString();
  // The start is expected in UTC exactly as it was stored, without a shift to local time.
  EXPECT_TRUE(ics.events[0].contains(QStringLiteral("2099-03-02T09:00:00"))) << ics.events[0].toStdString();
}

TEST(PatientMailAddresses, OnlyPicturesAPatientCanReachAreLinked) {
  struct Case {
    const char* url;
    bool reachable;
  };
  // Refused are loopback addresses, private network ranges, host names without a dot, .local
  // names, schemes other than http and https, and an empty address. Plain http to a public host is
  // accepted.
  const Case cases[] = {
      {"https://praxis-sonnenhof.de/logo.png", true},
      {"http://cdn.example.org/a.png", true},
      {"http://127.0.0.1:54321/storage/v1/object/public/branding/1/office/a.png", false},
      {"http://localhost:8080/a.png", false},
      {"http://[::1]/a.png", false},
      {"https://192.168.1.10/a.png", false},
      {"https://10.0.0.5/a.png", false},
      {"https://praxis-server/a.png", false},
      {"https://nas.local/a.png", false},
      {"ftp://example.org/a.png", false},
      {"javascript:alert(1)", false},
      {"", false},
  };
  for (const Case& c : cases) EXPECT_EQ(isPublicImageUrl(QString::fromUtf8(c.url)), c.reachable) << c.url;
}

TEST(PatientMailTemplates, AnEmptyAppointmentListTakesTheLineThatIntroducesItAlong) {
  const QString informal = defaultTemplateText(QStringLiteral("invoice"), false);
  // The cases depend on the shipped text having the label directly above the placeholder. Should
  // that text change, the test stops here instead of failing with a confusing comparison.
  ASSERT_TRUE(informal.contains(QStringLiteral("Terminliste:\n{{terminliste}}")));
  struct Case {
    const char* name;
    QString text;
    QString list;
    QString expected;  // the lines around the list
  };
  // With no appointments the label "Terminliste:" goes along with the list, and the invoice
  // sentence is followed directly by the open amount. In the third case the line above is ordinary
  // text, so it stays and the placeholder leaves an empty line.
  const Case cases[] = {
      {"shipped template, no appointments", informal, QString(),
       QStringLiteral("anbei erhältst du deine Rechnung R2612-1.\nOffener Betrag: 45,00 €")},
      {"shipped template, two appointments", informal, QStringLiteral("02.12.2026 10:00\n09.12.2026 10:00"),
       QStringLiteral("R2612-1.\nTerminliste:\n02.12.2026 10:00\n09.12.2026 10:00\nOffener Betrag")},
      {"a list without a label line", QStringLiteral("Text.\n{{terminliste}}\nEnde"), QString(),
       QStringLiteral("Text.\n\nEnde")},
  };
  for (const Case& c : cases) {
    TemplateFacts facts;
    facts.invoiceNumber = QStringLiteral("R2612-1");
    facts.openAmount = QStringLiteral("45,00 €");
    facts.appointmentList = c.list;
    const QString out = fillPatientTemplate(c.text, Json{{"gender", "female"}}, Json{{"name", "Praxis"}}, false, facts);
    EXPECT_TRUE(out.contains(c.expected)) << c.name << ":\n" << out.toStdString();
    // The label must be there exactly when the list isn't empty. The search is case-sensitive, so
    // the lower-case placeholder name wouldn't count as the label.
    EXPECT_EQ(out.contains(QStringLiteral("Terminliste")), !c.list.isEmpty()) << c.name;
  }
}

// The text's own opening decides the form: "Guten Tag," leads to the formal greeting by last name,
// "Hallo," to the informal one by first name. Gender then picks the wording.
TEST(PatientMailGreetings, TheNamelessOpeningGreetsByNameInItsOwnForm) {
  struct Case {
    const char* text;
    const char* gender;
    const char* first;
    const char* last;
    const char* expected;
  };
  // An unknown gender gives a neutral greeting that still has the name, and missing names leave
  // the text as it was. After the opening nothing may change, which is why the expected values
  // include the rest of the text.
  const Case cases[] = {
      {"Guten Tag,\n\nText", "female", "Eva", "Roth", "Sehr geehrte Frau Roth,\n\nText"},
      {"Guten Tag,\n\nText", "male", "Jan", "Berg", "Sehr geehrter Herr Berg,\n\nText"},
      {"Guten Tag,\n\nText", "", "Eva", "Roth", "Guten Tag Eva Roth,\n\nText"},
      {"Guten Tag,\n\nText", "female", "", "", "Guten Tag,\n\nText"},
      {"Hallo,\n\nText", "female", "Eva", "Roth", "Liebe Eva,\n\nText"},
      {"Hallo,\n\nText", "male", "Jan", "Berg", "Lieber Jan,\n\nText"},
      {"Hallo,\n\nText", "", "Eva", "Roth", "Hallo Eva,\n\nText"},
      // A text the practice rewrote keeps its own opening.
      {"Liebe Frau Roth,\n\nText", "female", "Eva", "Roth", "Liebe Frau Roth,\n\nText"},
      {"Text ohne Anrede", "female", "Eva", "Roth", "Text ohne Anrede"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(withNamedGreeting(QString::fromUtf8(c.text), QString::fromUtf8(c.gender), QString::fromUtf8(c.first),
                                QString::fromUtf8(c.last)),
              QString::fromUtf8(c.expected))
        << c.text << " / " << c.gender;
}

}  // namespace
