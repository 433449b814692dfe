// The e-mails a practice writes itself, through the real protocol: a
// selection with patients of another practice, unsubscribed and postal
// patients, the recipient limit; consent requests previewed, sent in two
// batches, refused when the practice sends no messages or the caller lacks
// the messages right. Every delivered mail is read back with Python's
// `email` parser and greets its own recipient.

#include "backend_fixture.h"
#include "mail_read_back.h"

#include <QDir>
#include <QFile>

using namespace tolvane;
using namespace tolvane::backend;
using namespace tolvane::backend::testing;

namespace {

// Posts to the mailing functions as a signed-in user and compares the counts in the answer with
// the .eml files found in the backend's outbox. patient() stores a row and returns the matching
// recipient entry, which a test puts into the request; mailTo() then looks up the delivered mail
// by the same address. The derived fixture adds what a consent request needs per recipient.
// Changes to the office row last for the rest of a test, so switching messages off comes after the
// steps that need them.
class MailingFunctionsTest : public BackendTest {
 protected:
  // The office gets the name that {{praxis_name}} is expected to produce in the mails.
  void SetUp() override {
    BackendTest::SetUp();
    fx.backend().updateRow(QStringLiteral("office"), fx.officeId(), Json{{"name", "Praxis Sonne"}});
  }

  // A patient stored as the application stores one (names and address
  // encrypted), with its plain values as the caller hands them over.
  Json patient(const char* first, const char* last, Json extra = Json::object()) {
    // The stored texts are the same for every patient made here, so a correct name or address in a
    // mail can only come from the plain values in the request. Entries in `extra` are added to the
    // row or replace these defaults.
    Json row{{"first_name", "enc1:aaa.bbb"}, {"last_name", "enc1:ccc.ddd"}, {"email", "enc1:eee.fff"}};
    for (auto it = extra.begin(); it != extra.end(); ++it) row[it.key()] = it.value();
    const qint64 id = add("patient", row, token)["id"].get<qint64>();
    return Json{{"patient_id", id},
                {"email", std::string(first) + "." + last + "@example.org"},
                {"first_name", first},
                {"last_name", last}};
  }
  // An empty `tok` stands for the fixture's own token; a test passes another one to call as a
  // different user.
  HttpResult call(const char* name, const Json& body, const QString& tok = {}) {
    return fx.request("POST", QStringLiteral("/functions/v1/") + QLatin1String(name), jsonText(body).toUtf8(),
                      tok.isEmpty() ? token : tok);
  }
  // Derives the id list from the recipient entries, so that the two lists in a request name the
  // same patients in the same order.
  static Json idsOf(const Json& recipients) {
    Json ids = Json::array();
    for (const Json& r : recipients) ids.push_back(r["patient_id"]);
    return ids;
  }
  // Reads the directory anew on each call and returns the mails sorted by file name. Mails of
  // earlier calls in the same test are still among them, and a file that cannot be opened is
  // passed over.
  QList<Json> outbox() {
    QList<Json> out;
    QDir dir(fx.backend().outboxDir());
    for (const QString& name : dir.entryList({QStringLiteral("*.eml")}, QDir::Files, QDir::Name)) {
      QFile f(dir.filePath(name));
      if (f.open(QIODevice::ReadOnly)) out << readMimeBack(f.readAll());
    }
    return out;
  }
  // The delivered mail to that address (null when none went there).
  Json mailTo(const std::string& address) {
    // Compares the whole To header, upper and lower case included, and takes the first match. A
    // mail without that header counts as an empty address.
    for (const Json& m : outbox())
      if (m.value("To", std::string()) == address) return m;
    return Json();
  }
};

TEST_F(MailingFunctionsTest, ASelectionReachesItsOwnPatientsByTheirOwnNames) {
  // The gender decides the greeting expected further down: "Liebe Eva" and "Lieber Ben".
  const Json eva = patient("Eva", "Roth", {{"gender", "female"}});
  const Json ben = patient("Ben", "Kurz", {{"gender", "male"}});
  const Json gone = patient("Ute", "Fern", {{"newsletter_enabled", false}});
  const Json letters = patient("Kai", "Brief", {{"postal_dispatch", true}});
  const PracticeAccount other = fx.createPractice(QStringLiteral("admin@praxis-b.test"), QStringLiteral("passwort-b-123"));
  const QString otherToken = fx.signIn(other);
  const qint64 foreign =
      add("patient", Json{{"first_name", "enc1:x.y"}, {"email", "enc1:z.w"}}, otherToken)["id"].get<qint64>();

  Json recipients = Json::array({eva, ben, gone, letters});
  // This entry is filled in like the others, but its patient belongs to the second practice,
  // having been stored with that practice's token.
  recipients.push_back(Json{{"patient_id", foreign}, {"email", "fremd@example.org"}, {"first_name", "Fremd"}});
  const HttpResult r = call("send_selection_email",
                            Json{{"patient_ids", idsOf(recipients)},
                                 {"recipients", recipients},
                                 {"subject", "Neuigkeiten für {{patient_vorname}}"},
                                 {"body", "{{anrede_lieb}} {{patient_vorname}},\nwir sind {{anzahl_auswahl}} bei "
                                          "{{praxis_name}} ({{statistik_altersgruppe}})."},
                                 {"is_html", false},
                                 {"selection_context", {{"selection_count", 5}, {"age_group_label", "25-34"}}}});
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  // Five recipients: Eva and Ben are sent, Ute (unsubscribed) and Kai (postal) are skipped, the
  // foreign patient fails. 2 + 2 + 1 = 5. One failure is enough for "ok" to be false, although the
  // status is 200 and two mails went out.
  EXPECT_EQ(r.json(), (Json{{"ok", false}, {"sent", 2}, {"skipped", 2}, {"failed", 1},
                            {"skipped_unsubscribed", 1}, {"skipped_postal", 1}}));

  EXPECT_TRUE(mailTo("fremd@example.org").is_null());
  EXPECT_TRUE(mailTo("Ute.Fern@example.org").is_null());
  EXPECT_TRUE(mailTo("Kai.Brief@example.org").is_null());
  const Json evaMail = mailTo("Eva.Roth@example.org");
  ASSERT_TRUE(evaMail.is_object());
  EXPECT_EQ(evaMail["Subject"], Json("Neuigkeiten für Eva"));
  const std::string evaText = evaMail["text"].get<std::string>();
  // rfind with position 0 tests only the start of the text, so the greeting has to come first.
  EXPECT_EQ(evaText.rfind("Liebe Eva,", 0), 0u) << evaText;
  // The 5 is the selection_count handed over in the request, not the number of mails sent, which
  // is 2.
  EXPECT_NE(evaText.find("wir sind 5 bei Praxis Sonne (25-34)."), std::string::npos) << evaText;
  const Json benMail = mailTo("Ben.Kurz@example.org");
  ASSERT_TRUE(benMail.is_object());
  EXPECT_NE(benMail["text"].get<std::string>().find("Lieber Ben,"), std::string::npos) << benMail["text"];

  // The kept rows hold no plain name or address of a recipient.
  int kept = 0;
  for (const Json& row : fx.backend().openedRows(QStringLiteral("sent_email"))) {
    if (row.value("template_identifier", std::string()) != "statistics_direct_send") continue;
    ++kept;
    EXPECT_EQ(row["status"], Json("sent"));
    // The row keeps the address as it is stored for the patient and the subject with its
    // placeholder unfilled; a filled subject would carry the name "Eva".
    EXPECT_EQ(row["recipient_email"], Json("enc1:eee.fff"));
    EXPECT_EQ(row["subject"], Json("Neuigkeiten für {{patient_vorname}}"));
    // Searches the whole row as text, so a name or address in any column would be found.
    const std::string all = row.dump();
    EXPECT_EQ(all.find("Eva"), std::string::npos);
    EXPECT_EQ(all.find("example.org"), std::string::npos);
  }
  // Without this count the loop would also pass if no row matched; one row is expected for each of
  // the two mails sent.
  EXPECT_EQ(kept, 2);
}

TEST_F(MailingFunctionsTest, OnlyADirectMessageToOnePatientReachesOneWhoUnsubscribed) {
  const Json ute = patient("Ute", "Fern", {{"newsletter_enabled", false}});
  const Json eva = patient("Eva", "Roth");
  // Both calls ask to ignore the unsubscription, so the number of recipients is the only
  // difference between them.
  auto send = [&](const Json& recipients) {
    return call("send_selection_email", Json{{"patient_ids", idsOf(recipients)},
                                             {"recipients", recipients},
                                             {"subject", "Rückfrage"},
                                             {"body", "<p>Hallo <b>Ute</b></p>"},
                                             {"is_html", true},
                                             {"ignore_unsubscribe", true}});
  };
  // With two recipients the request to ignore the unsubscription has no effect, and Ute is
  // skipped.
  HttpResult r = send(Json::array({ute, eva}));
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  EXPECT_EQ(r.json()["skipped_unsubscribed"], Json(1));
  EXPECT_TRUE(mailTo("Ute.Fern@example.org").is_null());

  r = send(Json::array({ute}));
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  EXPECT_EQ(r.json()["ok"], Json(true));
  const Json mail = mailTo("Ute.Fern@example.org");
  ASSERT_TRUE(mail.is_object());
  // The markup reaches the patient as markup, its text as the alternative.
  EXPECT_NE(mail["html"].get<std::string>().find("<b>Ute</b>"), std::string::npos);
  EXPECT_EQ(mail["text"].get<std::string>().find("<b>"), std::string::npos) << mail["text"];
}

TEST_F(MailingFunctionsTest, RefusalsOfASelection) {
  Json ids = Json::array();
  // One more than the limit of 500. The ids are plain numbers, as no patient has been stored in
  // this test yet.
  for (int i = 1; i <= 501; ++i) ids.push_back(i);
  HttpResult r = call("send_selection_email", Json{{"patient_ids", ids}, {"subject", "S"}, {"body", "B"}});
  EXPECT_EQ(r.status, 400);
  EXPECT_EQ(r.json()["error"], Json("too_many_recipients"));
  EXPECT_EQ(r.json()["limit"], Json(500));

  const Json eva = patient("Eva", "Roth");
  r = call("send_selection_email", Json{{"patient_ids", idsOf(Json::array({eva}))}, {"subject", " "}, {"body", "B"}});
  EXPECT_EQ(r.status, 400);
  // Switched off only after the 400 cases. The request that follows has a subject, a body and a
  // recipient, so that the 409 can be put down to this switch.
  fx.backend().updateRow(QStringLiteral("office"), fx.officeId(), Json{{"messaging_enabled", false}});
  r = call("send_selection_email",
           Json{{"patient_ids", idsOf(Json::array({eva}))}, {"recipients", Json::array({eva})}, {"subject", "S"},
                {"body", "B"}});
  EXPECT_EQ(r.status, 409);
  EXPECT_EQ(r.json()["error"], Json("messaging_disabled"));
  // Checked once at the end, for the three refused requests together.
  EXPECT_TRUE(outbox().isEmpty());
}

// Adds the fields by which a consent request describes a recipient: the form of address, the
// documents still open and the next appointment.
class ConsentRequestTest : public MailingFunctionsTest {
 protected:
  // `plain` is taken by value, so the caller's entry stays as it was. An empty document list means
  // that nothing is open, an empty appointment that there is none to mention.
  Json consentRecipient(Json plain, bool formal, Json documents, const char* appointment = "") {
    plain["formal"] = formal;
    plain["documents"] = std::move(documents);
    plain["appointment"] = appointment;
    return plain;
  }
};

TEST_F(ConsentRequestTest, ThePreviewCountsEveryGroupAndShowsOneSamplePerForm) {
  Json recipients = Json::array();
  recipients.push_back(consentRecipient(patient("Eva", "Roth", {{"gender", "female"}}), true,
                                        Json::array({"Datenschutz", "Behandlungsvertrag"}), "03.03.2026"));
  recipients.push_back(consentRecipient(patient("Ben", "Kurz"), false, Json::array({"Datenschutz"})));
  recipients.push_back(consentRecipient(patient("Ida", "Lang"), false, Json::array({"Datenschutz"})));
  recipients.push_back(consentRecipient(patient("Kai", "Brief", {{"postal_dispatch", true}}), false,
                                        Json::array({"Datenschutz"})));
  recipients.push_back(consentRecipient(patient("Ute", "Fern", {{"newsletter_enabled", false}}), false,
                                        Json::array({"Datenschutz"})));
  // Only the entry in the request loses its address; the stored row still has one. The count of
  // no_email below therefore depends on what the caller hands over.
  Json noAddress = consentRecipient(patient("Ole", "Ohne"), false, Json::array({"Datenschutz"}));
  noAddress["email"] = "";
  recipients.push_back(noAddress);
  recipients.push_back(consentRecipient(patient("Tim", "Fertig"), false, Json::array()));  // nothing open

  const HttpResult r = call("request_patient_consents", Json{{"mode", "preview"}, {"recipients", recipients}});
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  const Json a = r.json();
  // Seven recipients are sent in, but Tim has no open document and is not counted. The other six
  // split into 3 sendable, 1 without address, 1 postal and 1 unsubscribed.
  EXPECT_EQ(a["missing"], Json(6));
  EXPECT_EQ(a["sendable"], Json(3));
  EXPECT_EQ(a["no_email"], Json(1));
  EXPECT_EQ(a["postal"], Json(1));
  EXPECT_EQ(a["unsubscribed"], Json(1));
  EXPECT_EQ(a["recently_requested"], Json(0));
  // One sample for the formal and one for the informal address. Their counts, 1 and 2, add up to
  // the 3 sendable recipients.
  ASSERT_EQ(a["samples"].size(), 2u);
  const Json formal = a["samples"][0];
  EXPECT_EQ(formal["form"], Json("formal"));
  EXPECT_EQ(formal["count"], Json(1));
  EXPECT_EQ(formal["patient_name"], Json("Eva Roth"));
  EXPECT_EQ(formal["greeting"], Json("Sehr geehrte Frau Roth"));
  EXPECT_EQ(formal["documents"], Json("Datenschutz, Behandlungsvertrag"));
  // body_text is the filled version, here with the appointment date, while body_template still
  // shows the placeholders.
  EXPECT_NE(formal["body_text"].get<std::string>().find("am 03.03.2026"), std::string::npos);
  EXPECT_NE(formal["body_template"].get<std::string>().find("{{unterlagen}}"), std::string::npos);
  const Json informal = a["samples"][1];
  EXPECT_EQ(informal["count"], Json(2));
  // Without an appointment the phrase before it goes.
  EXPECT_EQ(informal["body_text"].get<std::string>().find(" am "), std::string::npos) << informal["body_text"];
  EXPECT_TRUE(outbox().isEmpty());
}

TEST_F(ConsentRequestTest, SendingGoesInBatchesWithTheChangedTextsAndMarksThePatients) {
  Json recipients = Json::array();
  QStringList names;
  // Two more than one batch of 20 holds, so a second call is needed. The number in the first name
  // makes each address unique.
  for (int i = 0; i < 22; ++i) {
    const std::string first = "Vorname" + std::to_string(i);
    recipients.push_back(consentRecipient(patient(first.c_str(), "Test"), false, Json::array({"Datenschutz"})));
  }
  // Only the informal text is replaced, which is enough because the recipients here are all
  // addressed informally.
  const Json templates{{"informal", {{"subject", "Unterschrift fehlt"}, {"body_text", "{{anrede}}, bitte {{unterlagen}}."}}}};
  HttpResult r = call("request_patient_consents",
                      Json{{"mode", "send"}, {"recipients", recipients}, {"templates", templates}});
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  EXPECT_EQ(r.json()["sent"], Json(20));
  EXPECT_EQ(r.json()["remaining"], Json(2));
  // The same full list goes in again. The 20 already written to are now counted as recently
  // requested and get no second mail, so the batch reaches the last two; a caller can repeat the
  // request until "remaining" is 0.
  r = call("request_patient_consents", Json{{"mode", "send"}, {"recipients", recipients}, {"templates", templates}});
  ASSERT_EQ(r.status, 200) << r.body.toStdString();
  EXPECT_EQ(r.json()["sent"], Json(2));
  EXPECT_EQ(r.json()["remaining"], Json(0));
  EXPECT_EQ(r.json()["recently_requested"], Json(20));

  const QList<Json> mails = outbox();
  ASSERT_EQ(mails.size(), 22);
  for (const Json& m : mails) {
    const std::string to = m["To"].get<std::string>();
    const std::string first = to.substr(0, to.find('.'));
    EXPECT_EQ(m["Subject"], Json("Unterschrift fehlt"));
    EXPECT_NE(m["text"].get<std::string>().find("Hallo " + first + ", bitte Datenschutz."), std::string::npos)
        << to << ": " << m["text"];
  }
  // The marks left by sending also show in a preview: 20 + 2 = 22 recently requested, and no one
  // left to write to.
  r = call("request_patient_consents", Json{{"mode", "preview"}, {"recipients", recipients}});
  EXPECT_EQ(r.json()["sendable"], Json(0));
  EXPECT_EQ(r.json()["recently_requested"], Json(22));
}

TEST_F(ConsentRequestTest, RefusedWithoutMessagesOrWithoutTheMessagesRight) {
  const Json recipients = Json::array({consentRecipient(patient("Eva", "Roth"), false, Json::array({"Datenschutz"}))});
  const PracticeAccount desk = fx.backend().createUser(fx.officeId(), QStringLiteral("empfang@praxis-a.test"),
                                                       QStringLiteral("passwort-e-123"), QStringLiteral("receptionist"));
  const QString deskToken = fx.signIn(desk);
  // Takes the messages right from the receptionist role only; the fixture's own user keeps working
  // with `token`.
  fx.backend().updateRow(QStringLiteral("office"), fx.officeId(),
                         Json{{"role_permissions", {{"receptionist", {{"messages_tab", false}}}}}});
  // One body holds the fields for both functions, so the same request can go to either of them.
  for (const char* fn : {"request_patient_consents", "send_selection_email"}) {
    const HttpResult r = call(fn, Json{{"mode", "send"}, {"recipients", recipients}, {"patient_ids", idsOf(recipients)},
                                       {"subject", "S"}, {"body", "B"}},
                              deskToken);
    EXPECT_EQ(r.status, 403) << fn << ": " << r.body.toStdString();
  }
  fx.backend().updateRow(QStringLiteral("office"), fx.officeId(), Json{{"messaging_enabled", false}});
  // Sent with the fixture's token again, so the refusal comes from the switched-off messages and
  // not from the missing right.
  const HttpResult r = call("request_patient_consents", Json{{"mode", "preview"}, {"recipients", recipients}});
  EXPECT_EQ(r.status, 409);
  EXPECT_EQ(r.json()["error"], Json("messaging_disabled"));
  EXPECT_TRUE(outbox().isEmpty());
}

}  // namespace
