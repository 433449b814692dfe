// Asking patients for their signatures: the card's texts and the failure
// summary as tables, who is open (a coming appointment, a text not signed
// in today's wording, a block of a booked treatment), and the card against
// the local backend: the counts, a send in two batches, and a person
// without the messages right, whose button is locked and whose call the
// server refuses.
#include "officedocuments/requests/ConsentRequests.h"
#include "RecordedKindToasts.h"

#include "../../data/tests/RepositoryFixture.h"
#include "model/PracticeDocumentText.h"
#include "ui/buttons/Buttons.h"
#include "ui/feedback/Toast.h"
#include "ui/tests/support/TextContrast.h"

#include <QLabel>
#include <QVBoxLayout>

namespace tolvane::officedocs {
namespace {

using tolvane::testing::await;

using RequestToasts = RecordedKindToasts;

// The answer goes through the same reader the preview of the server uses, and the rest of the
// state keeps its defaults: a field left out of the JSON is tested as the reader fills it.
ConsentRequestState withPreview(Json answer) {
  ConsentRequestState s;
  s.preview = readConsentRequestPreview(answer);
  return s;
}

TEST(ConsentRequestRules, TheRowFollowsThePreview) {
  // The texts are the title, an optional subtitle and a flag that is true in this table just for
  // the row where everyone has signed.
  struct Case {
    const char* name;
    ConsentRequestState state;
    ConsentRequestRowTexts texts;
    bool enabled;
  };
  ConsentRequestState loading;
  loading.loading = true;
  // Missing numbers leave the button usable, while a preview that names nobody to mail disables
  // it. In "three open", 2 sendable and 1 without an address make up the 3 missing, and the postal
  // count of 0 is left out of the subtitle. In "one open" no sendable count is given, which reads
  // as 0, so the button is off although a signature is missing.
  const QList<Case> cases = {
      {"loading", loading, {"Unterschriften werden geprüft …", std::nullopt, false}, false},
      {"no numbers",
       ConsentRequestState{},
       {"Patienten mit künftigem Termin um ihre Unterschrift bitten", "Die Zahlen ließen sich gerade nicht laden.", false},
       true},
      {"three open",
       withPreview(Json{{"missing", 3}, {"sendable", 2}, {"no_email", 1}, {"postal", 0}}),
       {"3 Patienten mit künftigem Termin haben noch nicht unterschrieben",
        "2 bekommen eine E-Mail · 1 ohne E-Mail-Adresse", false},
       true},
      {"one open, nobody to mail",
       withPreview(Json{{"missing", 1}, {"recently_requested", 1}}),
       {"1 Patient mit künftigem Termin hat noch nicht unterschrieben", "1 in den letzten 14 Tagen angefragt", false},
       false},
      {"all signed", withPreview(Json{{"missing", 0}}), {"Alle Patienten mit künftigem Termin haben unterschrieben",
                                                         std::nullopt, true},
       false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(consentRequestRowTexts(c.state), c.texts) << c.name;
    EXPECT_EQ(consentRequestEnabled(c.state), c.enabled) << c.name;
  }
  // One recipient takes the singular "bekommt". The 6 missing are 1 + 2 + 3 and do not appear in
  // the breakdown themselves.
  EXPECT_EQ(consentRequestBreakdown(readConsentRequestPreview(
                Json{{"sendable", 1}, {"postal", 2}, {"unsubscribed", 3}, {"missing", 6}})),
            QStringLiteral("1 bekommt eine E-Mail · 2 Briefversand · 3 alle Mails abbestellt"));
  // A count of the wrong type throws instead of passing as 0, which would read as "everyone has
  // signed".
  EXPECT_THROW(readConsentRequestPreview(Json{{"missing", "drei"}}), std::runtime_error);
  // Of four entries one is usable: the second has another form, the third an empty subject and no
  // body, the fourth is not even an object. Unusable entries are dropped without an exception, and
  // sampleCount tells the entries kept, not the first one's count of 2.
  const ConsentRequestPreview samples = readConsentRequestPreview(
      Json{{"samples",
            {Json{{"form", "formal"}, {"subject", "S"}, {"body_text", "B"}, {"count", 2}},
             Json{{"form", "other"}, {"subject", "S"}, {"body_text", "B"}}, Json{{"form", "informal"}, {"subject", ""}},
             Json("x")}}});
  EXPECT_EQ(samples.sampleCount, 1);
  EXPECT_TRUE(consentRequestQuestion(1).startsWith(QStringLiteral("1 Patient bekommt eine E-Mail")));
  EXPECT_TRUE(consentRequestQuestion(4).startsWith(QStringLiteral("4 Patienten bekommen eine E-Mail")));
}

TEST(ConsentRequestRules, TheFailureSummaryCountsAndKeepsTheNamesOffTheToast) {
  const auto failure = [](const char* name, const char* reason) {
    return ConsentRequestFailure{QString::fromUtf8(name), QString::fromUtf8(reason)};
  };
  // The first argument is the number of failures, which may exceed the list. Here 5 failed and 4
  // are listed; the two invalid addresses with a name go into the warning, and the error takes the
  // rest, 5 - 2 = 3, the nameless entry among them.
  ConsentFailureSummary s = consentFailureSummary(
      5, {failure("Eva Roth", "invalid_email"), failure("", "invalid_email"), failure("Ben Kurz", "invalid_email"),
          failure("Ida Lang", "send_error")});
  EXPECT_EQ(s.warning, QStringLiteral("Anfragen an 2 Patienten gingen nicht raus — bitte die E-Mail-Adressen prüfen."));
  EXPECT_EQ(s.error, QStringLiteral("3 weitere Anfragen ließen sich nicht verschicken."));
  EXPECT_EQ(s.namesText, QStringLiteral("Eva Roth und Ben Kurz"));
  // No address is to blame, so there is no warning and the whole count of 1 lands in the error, in
  // the singular.
  s = consentFailureSummary(1, {failure("Ida Lang", "send_error")});
  EXPECT_FALSE(s.warning);
  EXPECT_EQ(s.error, QStringLiteral("1 Anfrage ließ sich nicht verschicken."));
  s = consentFailureSummary(1, {failure("Eva Roth", "invalid_email")});
  EXPECT_EQ(s.warning, QStringLiteral("Anfrage an 1 Patienten ging nicht raus — bitte die E-Mail-Adresse prüfen."));
  EXPECT_FALSE(s.error);
  // Three names are written out and the remainder is counted: 4 - 3 = 1.
  s = consentFailureSummary(4, {failure("A", "invalid_email"), failure("B", "invalid_email"),
                                failure("C", "invalid_email"), failure("D", "invalid_email")});
  EXPECT_EQ(s.namesText, QStringLiteral("A, B, C und 1 weitere"));
  // A failure count of 0 outweighs the list: there is no warning although a name is given.
  EXPECT_FALSE(consentFailureSummary(0, {failure("A", "invalid_email")}).warning);
}

TEST(ConsentRequestRules, OpenArePatientsAheadWhoseTextsAreNotSignedAsTheyReadToday) {
  // A fixed clock: visits and signatures are placed in days relative to it, so the expected dates
  // do not depend on the day the test runs.
  const DateTime now = DateTime::utc(2026, 4, 1, 10);
  Office office;
  office.name = QStringLiteral("Praxis Sonne");
  // The practice's form of address holds for patients without a choice of their own; patient 5
  // overrides it below.
  office.patientSalutation = QStringLiteral("informal");
  OfficeDocument consent;
  consent.id = 1;
  consent.type = QStringLiteral("einwilligung");
  consent.content = QStringLiteral("Einwilligung");
  // The blocks are stored as JSON text inside the document row. This one applies to treatment 7,
  // the id given to the treatment below.
  consent.consentBlocks =
      QStringLiteral(R"([{"id":"lymph","title":"Lymphdrainage","content":"Hinweise","treatment_ids":[7]}])");
  // There is no row for the privacy declaration, yet patient 5 is asked for it below: a missing
  // row does not take a text off the list.
  const QList<OfficeDocument> documents = {consent};
  Treatment lymph;
  lymph.id = 7;
  const auto patient = [](qint64 id, const char* last, std::optional<QString> salutation = {}) {
    Patient p;
    p.id = id;
    p.firstName = QStringLiteral("Jana");
    p.lastName = QString::fromUtf8(last);
    p.email = QStringLiteral("jana@example.org");
    p.salutation = std::move(salutation);
    return p;
  };
  // Negative days put the visit into the past. Only a visit with the treatment calls for the
  // block's signature.
  const auto visit = [&](qint64 id, qint64 patientId, int days, bool withLymph) {
    AppointmentWithDetails a;
    a.appointment.edit().id = id;
    a.appointment.edit().patientId = patientId;
    a.appointment.edit().start = now.addDays(days);
    a.appointment.edit().end = a.appointment->start.addSeconds(1800);
    a.appointment.edit().status = QStringLiteral("planned");
    if (withLymph) a.treatments = {lymph};
    return std::make_shared<const AppointmentWithDetails>(a);
  };
  // The version is worked out from the same documents and practice that the check reads, so these
  // signatures count as given for today's wording. Change a document after this and they would be
  // outdated.
  const auto signature = [&](qint64 patientId, const char* type, bool withBlock) {
    PatientSignature s;
    s.patientId = patientId;
    s.documentType = QString::fromLatin1(type);
    s.signedAt = now.addDays(-10);
    const QSet<qint64> treatments = withBlock ? QSet<qint64>{7} : QSet<qint64>{};
    s.documentVersion = documentVersionOf(s.documentType, documents, office, treatments);
    // A signed block is recorded under its id with the hash of its content, beside the document's
    // version. Leaving this out is what makes patient 2's consent incomplete.
    if (withBlock)
      s.proposedData = Json{{"document_blocks",
                             {{"lymph", consentBlockHash(consentBlocksOf(s.documentType, documents)[0], office).toStdString()}}}};
    return s;
  };
  ConsentRequestInputs in;
  in.now = now;
  in.office = office;
  in.documents = documents;
  // 1: everything signed, no block booked. 2: signed, but booked for the
  // block he never signed. 3: signed with the block. 4: nothing signed, but
  // the only visit is over. 5: nothing signed, formal by choice.
  in.patients = {patient(1, "Eins"), patient(2, "Zwei"), patient(3, "Drei"), patient(4, "Vier"),
                 patient(5, "Fünf", QStringLiteral("formal"))};
  // Patient 5 has two coming visits, the later one listed first, so that picking the first in the
  // list instead of the earliest would show in the date below.
  in.appointments = AppointmentItems({visit(10, 1, 2, false), visit(20, 2, 3, true), visit(30, 3, 4, true),
                                      visit(40, 4, -3, false), visit(50, 5, 6, false), visit(51, 5, 5, false)});
  in.signatures = {signature(1, "datenschutz", false), signature(1, "einwilligung", false),
                   signature(2, "datenschutz", false), signature(2, "einwilligung", false),
                   signature(3, "datenschutz", false), signature(3, "einwilligung", true)};
  const Json recipients = consentRequestRecipients(in);
  // Patients 2 and 5 remain. Patient 1 has not signed the block but has not booked it either, 3
  // has signed it, and 4 has nothing ahead.
  ASSERT_EQ(recipients.size(), 2u) << recipients.dump();
  EXPECT_EQ(recipients[0]["patient_id"], Json(2));
  // The unsigned block reopens the consent alone; the privacy signature of patient 2 stands.
  EXPECT_EQ(recipients[0]["documents"], Json::array({"Einwilligungserklärung"}));
  EXPECT_EQ(recipients[0]["formal"], Json(false));
  EXPECT_EQ(recipients[1]["patient_id"], Json(5));
  EXPECT_EQ(recipients[1]["documents"], Json::array({"Datenschutzerklärung", "Einwilligungserklärung"}));
  EXPECT_EQ(recipients[1]["formal"], Json(true));
  // 1 April plus 5 days, the nearer of the two visits; the other would read 07.04.2026.
  EXPECT_TRUE(QString::fromStdString(recipients[1]["appointment"].get<std::string>()).startsWith(QStringLiteral("06.04.2026")))
      << recipients[1]["appointment"];
}

class ConsentRequestTest : public tolvane::testing::RepositoryTest {
 protected:
  void SetUp() override { signIn(); }
  // The patients exist as backend rows, so the ids sent are real ones. Name and address travel in
  // the JSON; the row is given just a last name, and not the one in the request.
  Json recipientsFor(int n) {
    Json out = Json::array();
    for (int i = 0; i < n; ++i) {
      const qint64 id = insertBackend(QStringLiteral("patient"), Json{{"last_name", "enc1:aaa.bbb"}});
      out.push_back(Json{{"patient_id", id},
                         {"email", "patient" + std::to_string(i) + "@example.org"},
                         {"first_name", "Vorname" + std::to_string(i)},
                         {"last_name", "Test"},
                         {"formal", false},
                         {"documents", {"Datenschutzerklärung"}},
                         {"appointment", "06.04.2026 um 10:00 Uhr"}});
    }
    return out;
  }
  // Real ports with three replaced: a fixed list of recipients, the right to ask, and the review
  // of the mails, which records the samples and agrees at once with an empty object. Sending and
  // counting still go to the backend.
  ConsentRequestPorts ports(Json recipients, bool mayRequest) {
    ConsentRequestPorts p = ConsentRequestPorts::from(locator);
    p.recipients = [recipients] { return recipients; };
    p.mayRequest = [mayRequest] { return mayRequest; };
    p.reviewMails = [this](QPointer<QWidget>, Json samples) -> QCoro::Task<std::optional<Json>> {
      reviewed << samples;
      // Only this inner lambda is a coroutine, and it captures nothing, so the task does not
      // depend on a closure that may be gone by the time it runs.
      return []() -> QCoro::Task<std::optional<Json>> { co_return Json::object(); }();
    };
    return p;
  }
  std::shared_ptr<RequestToasts> toasts = std::make_shared<RequestToasts>();
  QList<Json> reviewed;
};

TEST_F(ConsentRequestTest, TheCountsThenASendInTwoBatches) {
  QWidget page;
  ConsentRequestCard card(ports(recipientsFor(22), true), toasts, &page);
  // The card is asked for its counts explicitly and awaited, so the labels below are read after
  // the answer has arrived.
  await(card.model().refresh());
  ASSERT_TRUE(card.model().state().preview);
  EXPECT_EQ(card.model().state().preview->missing, 22);
  EXPECT_EQ(card.model().state().preview->sendable, 22);
  EXPECT_EQ(card.findChild<QLabel*>(QStringLiteral("consent-request-title"))->text(),
            QStringLiteral("22 Patienten mit künftigem Termin haben noch nicht unterschrieben"));
  EXPECT_EQ(card.findChild<QLabel*>(QStringLiteral("consent-request-subtitle"))->text(),
            QStringLiteral("22 bekommen eine E-Mail"));
  if (const QByteArray dir = qgetenv("TOLVANE_SCREEN_IMAGE_DIR"); !dir.isEmpty()) {
    card.resize(900, 140);
    card.grab().save(QString::fromLocal8Bit(dir) + QStringLiteral("/consent-request-card.png"));
  }

  // Mails sent earlier in the set-up would spoil an absolute count, so the growth is compared.
  const qsizetype mailsBefore = fx.outbox().size();
  await(card.model().request());
  // The review is asked for once for the whole send, not once per batch.
  ASSERT_EQ(reviewed.size(), 1);
  EXPECT_EQ(reviewed[0].size(), 1u);  // one form of address: informal
  EXPECT_EQ(toasts->shown, QStringList{"info: 22 Anfragen verschickt."});
  EXPECT_EQ(fx.outbox().size(), mailsBefore + 22);
  // The preview is read again after the send: the 22 have moved from sendable to recently
  // requested, so a second press would have nobody to mail.
  ASSERT_TRUE(card.model().state().preview);
  EXPECT_EQ(card.model().state().preview->sendable, 0);
  EXPECT_EQ(card.model().state().preview->recentlyRequested, 22);
  EXPECT_FALSE(card.model().state().sending);
}

TEST_F(ConsentRequestTest, EveryTextOfTheCardStandsOutFromItsWhiteFrame) {
  // The card stands on the teal page, whose palette writes white.
  QWidget page;
  // Set before the card is built, so that its labels are created under the white writing they have
  // to withstand.
  const tolvane::testing::ProgramPalette programPalette(page);
  auto* column = new QVBoxLayout(&page);
  auto* card = new ConsentRequestCard(ports(recipientsFor(2), true), toasts, &page);
  column->addWidget(card);
  await(card->model().refresh());
  page.resize(900, 200);
  page.show();
  const QList<tolvane::testing::UnreadableText> unreadable = tolvane::testing::unreadableTexts(page);
  EXPECT_TRUE(unreadable.isEmpty()) << tolvane::testing::describe(unreadable).toStdString();
}

TEST_F(ConsentRequestTest, SwitchedOffMessagesAreToldAsSuchNotAsAFailure) {
  QWidget page;
  ConsentRequestCard card(ports(recipientsFor(2), true), toasts, &page);
  await(card.model().refresh());
  ASSERT_TRUE(card.model().state().preview);
  // Changed directly in the backend after the counts were read, so the card still believes it can
  // send and learns of the switch from the refusal.
  fx.backend().updateRow(QStringLiteral("office"), fx.officeId(), Json{{"messaging_enabled", false}});
  await(card.model().request());
  EXPECT_EQ(toasts->shown,
            QStringList{"warning: Der Nachrichtenversand ist ausgeschaltet (Nachrichten › Einstellungen)."});
  EXPECT_FALSE(card.model().state().sending);
  // The counts cannot be read now: the row says so and the button stays usable.
  EXPECT_FALSE(card.model().state().preview);
  EXPECT_TRUE(consentRequestEnabled(card.model().state()));
}

TEST_F(ConsentRequestTest, WithoutTheMessagesRightTheButtonIsLockedAndTheServerRefuses) {
  const Json recipients = recipientsFor(1);
  QWidget page;
  ConsentRequestCard card(ports(recipients, false), toasts, &page);
  EXPECT_TRUE(qobject_cast<ui::LockedButton*>(card.action()));
  // Called past the locked button: the model checks the right itself and stops before the review,
  // and the toast list at the end shows it does so silently.
  await(card.model().request());
  EXPECT_TRUE(reviewed.isEmpty());

  const backend::PracticeAccount desk = fx.backend().createUser(fx.officeId(), QStringLiteral("empfang@praxis.test"),
                                                       QStringLiteral("passwort-e-123"), QStringLiteral("receptionist"));
  fx.backend().updateRow(QStringLiteral("office"), fx.officeId(),
                         Json{{"role_permissions", {{"receptionist", {{"messages_tab", false}}}}}});
  // The request goes straight to the server with the receptionist's own sign-in, so the 403 comes
  // from the stored role permissions and not from the card's check.
  const auto refused = fx.request("POST", QStringLiteral("/functions/v1/request_patient_consents"),
                                  jsonText(Json{{"mode", "send"}, {"recipients", recipients}}).toUtf8(), fx.signIn(desk));
  EXPECT_EQ(refused.status, 403);
  EXPECT_TRUE(toasts->shown.isEmpty());
}

}  // namespace
}  // namespace tolvane::officedocs
