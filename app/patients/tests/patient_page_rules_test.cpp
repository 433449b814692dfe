// The patient page's rules without widgets: tabs and the shown tab, badges
// and their counts, actions per tab, and the delivery status of messages.

#include "model/Communication.h"
#include "model/PracticeDocumentText.h"
#include "patients/detail/PatientDetailState.h"
#include "patients/detail/PatientPageRules.h"

#include "shell/ProcessState.h"

#include <gtest/gtest.h>

namespace tolvane::patients {
namespace {

// Checks the decisions behind the patient page as plain function calls: given a patient,
// signatures, appointments or messages, which tab, badge, button or text results. Most tests run a
// table of named cases, and the name appears in the failure message. Dates are fixed and the
// present time is passed in where a rule needs it, so results do not depend on the day of the run.
// The pending tab request is the exception to the pure calls, since it lives in process-wide
// state. This helper supplies the names, postal code and town that the cases for required fields
// start from.
RequiredFieldInputs namesAndTown() {
  RequiredFieldInputs in;
  in.firstName = QStringLiteral("Eva");
  in.lastName = QStringLiteral("Meier");
  in.zip = QStringLiteral("10115");
  in.city = QStringLiteral("Berlin");
  return in;
}

// The same inputs give 5, 2 or 4 missing fields depending on the insurance type alone, and having
// no type yields the highest count. A self-payer with email, street and house number added has
// none missing.
TEST(PatientPageRulesTest, MissingFieldsFollowTheInsuranceType) {
  struct Case {
    const char* name;
    std::optional<InsuranceType> type;
    int missing;
  };
  for (const Case& c : {Case{"no type", std::nullopt, 5}, Case{"private", InsuranceType::private_, 2},
                        Case{"statutory", InsuranceType::law, 4}}) {
    RequiredFieldInputs in = namesAndTown();
    in.insuranceType = c.type;
    EXPECT_EQ(missingRequiredFieldCount(in), c.missing) << c.name;
  }
  RequiredFieldInputs full = namesAndTown();
  full.email = QStringLiteral("eva@example.org");
  full.street = QStringLiteral("Weg");
  full.houseNumber = QStringLiteral("1");
  full.insuranceType = InsuranceType::selfPayer;
  EXPECT_EQ(missingRequiredFieldCount(full), 0);
}

TEST(PatientPageRulesTest, BadgesCountAndExplainWhatNeedsAttention) {
  // The arguments are the incomplete and the expired prescriptions, and the badge shows their sum,
  // 2 + 1 = 3.
  const auto rezepte = prescriptionTabBadge(2, 1);
  ASSERT_TRUE(rezepte);
  EXPECT_EQ(rezepte->count, 3);
  EXPECT_EQ(rezepte->tone, MainNavBadgeTone::error);
  EXPECT_EQ(rezepte->tooltip, QStringLiteral("2 unvollständige Rezepte · 1 Rezept mit abgelaufener Laufzeit"));
  // A part with a count of zero drops out of the tooltip together with its separator, and with
  // both at zero there is no badge at all.
  EXPECT_EQ(prescriptionTabBadge(0, 2)->tooltip, QStringLiteral("2 Rezepte mit abgelaufener Laufzeit"));
  EXPECT_FALSE(prescriptionTabBadge(0, 0));

  // The three numbers are missing fields, change requests and open consents, in the order of the
  // text. Each part has its own singular wording, so 1 and larger numbers are both covered.
  EXPECT_EQ(masterDataIssueText(1, 0, 2), QStringLiteral("Ein Pflichtfeld fehlt · 2 Einwilligungen offen"));
  EXPECT_EQ(masterDataIssueText(3, 1, 1), QStringLiteral("3 Pflichtfelder fehlen · Ein Änderungswunsch aus dem "
                                                         "Fragebogen · Eine Einwilligung offen"));
  // A change request alone gives the warning tone, not the error tone seen on the prescription
  // badge.
  const auto stammdaten = masterDataTabBadge(0, 2, 0);
  ASSERT_TRUE(stammdaten);
  EXPECT_EQ(stammdaten->tone, MainNavBadgeTone::warning);
  EXPECT_EQ(stammdaten->tooltip, QStringLiteral("2 Änderungswünsche aus dem Fragebogen"));
  EXPECT_FALSE(masterDataTabBadge(0, 0, 0));
  EXPECT_FALSE(messagesTabBadge(0));
  // The message badge carries a count without any explanation, so its tooltip is unset rather than
  // empty.
  EXPECT_EQ(messagesTabBadge(2)->tooltip, std::nullopt);
}

TEST(PatientPageRulesTest, ConsentsSignedBeforeTheTextChangedAreOpenAgain) {
  Office practice;
  practice.name = QStringLiteral("Praxis Muster");
  PatientSignature privacy, consent;
  privacy.documentType = QStringLiteral("datenschutz");
  consent.documentType = QStringLiteral("einwilligung");
  privacy.signedAt = consent.signedAt = DateTime::local(2026, 3, 1);
  // These version marks are made up and stay the same through all cases, so the edit date is what
  // moves the result.
  privacy.documentVersion = QStringLiteral("ds-00000001");
  consent.documentVersion = QStringLiteral("ew-00000001");
  OfficeDocument text;
  text.id = 1;
  text.type = QStringLiteral("einwilligung");
  text.content = QStringLiteral("Unsere Einwilligung");
  struct Case {
    const char* name;
    std::optional<DateTime> changedAt;
    int open;
  };
  // The signing date is 1 March. An edit on 1 February leaves the consent valid, one on 1 April
  // opens it again.
  const QList<Case> cases = {{"text never edited", std::nullopt, 0},
                             {"edited before the signing", DateTime::local(2026, 2, 1), 0},
                             {"edited after the signing", DateTime::local(2026, 4, 1), 1}};
  for (const Case& c : cases) {
    text.contentChangedAt = c.changedAt;
    EXPECT_EQ(openConsentCount({privacy, consent}, {text}, practice), c.open) << c.name;
  }
  // The text still carries the edit date of the last case, 1 April. The consent is therefore open
  // for that reason and the privacy form because it is absent, which makes 2. Reordering the cases
  // would change this number.
  EXPECT_EQ(openConsentCount({consent}, {text}, practice), 2);
}

TEST(PatientPageRulesTest, TheConsentBlockOfABookedTreatmentMustBeSignedToo) {
  const DateTime now = DateTime::utc(2026, 4, 1, 10);
  Treatment lymph;
  lymph.id = 7;
  // Builds an appointment of 30 minutes, a number of days from now, for treatment 7. The end is
  // computed from the start just set, so these two lines cannot change places.
  const auto booking = [&](qint64 id, int days, const char* status, bool blocker = false, bool deleted = false) {
    AppointmentWithDetails a;
    a.appointment.edit().id = id;
    a.appointment.edit().start = now.addDays(days);
    a.appointment.edit().end = a.appointment->start.addSeconds(1800);
    a.appointment.edit().status = QString::fromLatin1(status);
    a.appointment.edit().blocker = blocker;
    a.appointment.edit().deleted = deleted;
    a.treatments = {lymph};
    return std::make_shared<const AppointmentWithDetails>(a);
  };
  struct Case {
    const char* name;
    Shared<AppointmentWithDetails> appointment;
    QSet<qint64> ids;
  };
  // One booking counts and gives treatment 7. The others differ from it in a single point, be it
  // the day, the status or a flag, and must give an empty set.
  const QList<Case> cases = {{"planned ahead", booking(1, 2, "planned"), {7}},
                             {"over", booking(2, -2, "planned"), {}},
                             {"cancelled", booking(3, 2, "canceledByPatient"), {}},
                             {"no-show", booking(4, 2, "didNotShowUp"), {}},
                             {"blocker", booking(5, 2, "planned", true), {}},
                             {"deleted", booking(6, 2, "planned", false, true), {}}};
  for (const Case& c : cases) EXPECT_EQ(activeTreatmentIdsOf(AppointmentItems({c.appointment}), now), c.ids) << c.name;

  Office practice;
  practice.name = QStringLiteral("Praxis Muster");
  OfficeDocument text;
  text.id = 1;
  text.type = QStringLiteral("einwilligung");
  text.content = QStringLiteral("Unsere Einwilligung");
  // The block is tied to treatment 7 by its list of ids, the same id the bookings carry.
  text.consentBlocks =
      QStringLiteral(R"([{"id":"lymph","title":"Lymphdrainage","content":"Hinweise","treatment_ids":[7]}])");
  PatientSignature privacy, consent;
  privacy.documentType = QStringLiteral("datenschutz");
  consent.documentType = QStringLiteral("einwilligung");
  privacy.signedAt = consent.signedAt = DateTime::local(2026, 3, 1);
  // Unlike in the test before, the versions are computed from the current texts, without any
  // booked treatment. They stand for a consent signed before the block applied.
  privacy.documentVersion = officedocs::documentVersionOf(privacy.documentType, {text}, practice);
  consent.documentVersion = officedocs::documentVersionOf(consent.documentType, {text}, practice);
  EXPECT_EQ(openConsentCount({privacy, consent}, {text}, practice), 0);
  // Booked for the treatment, the consent without its block is open.
  EXPECT_EQ(openConsentCount({privacy, consent}, {text}, practice,
                             activeTreatmentIdsOf(AppointmentItems({booking(1, 2, "planned")}), now)),
            1);
}

TEST(PatientPageRulesTest, OnlyNewUploadsOfThePatientCountOnTheMediaTab) {
  PatientImage seen, fresh, practice, gone;
  seen.imagePath = QStringLiteral("7/patient_upload_1.jpg");
  seen.officeSeenAt = DateTime::local(2026, 3, 1);
  fresh.imagePath = QStringLiteral("7/patient_upload_2.jpg");
  practice.imagePath = QStringLiteral("7/photo_3.jpg");
  // A copy of the new upload that differs in the deleted flag alone.
  gone = fresh;
  gone.deleted = true;
  EXPECT_EQ(newPatientUploadCount({seen}), 0);
  // Of the four images one counts: the others were seen already, are a photo without the upload
  // name, or are deleted.
  EXPECT_EQ(newPatientUploadCount({seen, fresh, practice, gone}), 1);
  EXPECT_EQ(mediaTabBadge(1)->tooltip, QStringLiteral("1 neues Dokument vom Patienten"));
  EXPECT_EQ(mediaTabBadge(3)->tooltip, QStringLiteral("3 neue Dokumente vom Patienten"));
}

TEST(PatientPageRulesTest, ADeletedPrescriptionNeverCountsAsIncomplete) {
  auto open = std::make_shared<PrescriptionWithDetails>();
  open->prescription.edit().id = 1;
  // Copies the open prescription and then edits the copy. The edits must not reach the original,
  // or it would be deleted too and the first count would drop to 0.
  auto deleted = std::make_shared<PrescriptionWithDetails>(*open);
  deleted->prescription.edit().id = 2;
  deleted->prescription.edit().deleted = true;
  const DateTime now = DateTime::local(2026, 5, 1);
  const int openCount = incompletePrescriptionCount(PrescriptionItems({open}), {}, true, now);
  EXPECT_EQ(openCount, 1) << "a prescription without its entries is incomplete";
  // Adding the deleted prescription must leave the count where it was, which is why it is compared
  // with the earlier result.
  EXPECT_EQ(incompletePrescriptionCount(PrescriptionItems({open, deleted}), {}, true, now), openCount);
  EXPECT_EQ(expiredPrescriptionCount(PrescriptionItems({deleted}), {}, now), 0);
}

// Index 4 is valid in the list built with false, where it is the last tab, and lies past the end
// of the four tabs built with true. There, and for a negative index, the shown tab falls back to
// the master data.
TEST(PatientPageRulesTest, TheTabListFollowsTheOrientationAndAnOddIndexShowsTheMasterData) {
  EXPECT_EQ(patientTabs(true).size(), 4);
  EXPECT_EQ(patientTabs(false).last(), PatientDetailTab::nachrichten);
  EXPECT_EQ(shownPatientTab(4, patientTabs(true)), PatientDetailTab::stammdaten);
  EXPECT_EQ(shownPatientTab(4, patientTabs(false)), PatientDetailTab::nachrichten);
  EXPECT_EQ(shownPatientTab(-3, patientTabs(false)), PatientDetailTab::stammdaten);
  // A request of -1 means the last tab, whatever the list's length: index 3 of four tabs. This
  // differs from shownPatientTab, which answers a negative index with the master data.
  EXPECT_EQ(requestedPatientTabIndex(-1, patientTabs(true)), 3);
  EXPECT_EQ(requestedPatientTabIndex(1, patientTabs(true)), 1);
}

// Taking the request also clears it in the shared state. As -1 is a valid request, having none is
// reported as an empty optional and not as a special number.
TEST(PatientPageRulesTest, ThePendingTabRequestIsTakenOnce) {
  shell::pendingPatientTab() = -1;
  EXPECT_EQ(takePendingPatientTab(), -1);
  EXPECT_EQ(takePendingPatientTab(), std::nullopt);
}

TEST(PatientPageRulesTest, TitleAndBackgroundFollowThePatient) {
  Patient p;
  p.firstName = QStringLiteral("Eva");
  p.lastName = QStringLiteral("Meier");
  EXPECT_EQ(patientPageTitle(nullptr), QStringLiteral("Neuer Patient"));
  // A stored patient has an empty page title; the name appears in the compact title instead.
  EXPECT_EQ(patientPageTitle(&p), QString());
  EXPECT_EQ(patientCompactTitle(&p), QStringLiteral("Eva Meier"));
  // The gender is free text, so English and German words are accepted regardless of case and outer
  // spaces. A missing or different value takes the other picture.
  for (const char* female : {"female", " Weiblich ", "FRAU"})
    EXPECT_EQ(patientBackgroundImage(QString::fromLatin1(female)),
              QStringLiteral("assets/images/background/patient_female.webp"))
        << female;
  EXPECT_EQ(patientBackgroundImage(std::nullopt), QStringLiteral("assets/images/background/patient_male.webp"));
  EXPECT_EQ(patientBackgroundImage(QStringLiteral("diverse")), QStringLiteral("assets/images/background/patient_male.webp"));
}

TEST(PatientPageRulesTest, MergingNeedsAStoredPatientAndNoTherapist) {
  PatientDetailState s;
  EXPECT_FALSE(canMergePatient(s, false)) << "a new patient";
  Patient p;
  p.id = 5;
  // The stored patient has an id but no further details, which is enough to allow merging. The
  // second argument then forbids it for a therapist.
  s.patient = std::make_shared<const PatientWithDetails>(PatientWithDetails{p, nullptr, nullptr});
  EXPECT_TRUE(canMergePatient(s, false));
  EXPECT_FALSE(canMergePatient(s, true));
}

TEST(PatientPageRulesTest, EachTabOffersItsOwnActions) {
  struct Case {
    const char* name;
    PatientDetailTab tab;
    PatientPageActionInputs in;
    PatientPageActions expected;
  };
  // These flags are positional, so they depend on the order in which the fields are declared.
  // Swapping two boolean fields would still compile and quietly change what the cases mean.
  const PatientPageActionInputs stored{false, false, true, true, false};
  // The variants are copies with one flag changed, so a difference in the offered actions can be
  // traced to that flag. Some build on another variant, such as handing on examining, to check two
  // flags together.
  PatientPageActionInputs editing = stored;
  editing.editMode = true;
  PatientPageActionInputs therapist = stored;
  therapist.canMerge = false;
  PatientPageActionInputs examining = stored;
  examining.canStartExamination = true;
  const PatientPageActionInputs fresh{true, true, false, false, false};
  PatientPageActionInputs editingWithCapture = editing;
  editingWithCapture.canScan = true;
  PatientPageActionInputs freshWithCapture = fresh;
  freshWithCapture.canScan = true;
  PatientPageActionInputs writing = stored;
  writing.canSendMessage = true;
  PatientPageActionInputs handing = examining;
  handing.canHandQuestionnaire = true;
  PatientPageActionInputs writingUnsaved = writing;
  writingUnsaved.hasPatientId = false;
  // The first text is the main action, the list holds the others, and their sequence is compared
  // too: the scan comes before cancelling, the questionnaire before the new complaint. Empty
  // braces mean the tab offers nothing.
  const Case cases[] = {
      {"read view", PatientDetailTab::stammdaten, stored, {"Bearbeiten", {"Terminplaner", "Dublette"}}},
      {"therapist", PatientDetailTab::stammdaten, therapist, {"Bearbeiten", {"Terminplaner"}}},
      {"edit mode", PatientDetailTab::stammdaten, editing, {"Speichern", {"Abbrechen"}}},
      {"edit mode with the ID-card capture", PatientDetailTab::stammdaten, editingWithCapture,
       {"Speichern", {"Scannen", "Abbrechen"}}},
      {"new patient", PatientDetailTab::stammdaten, fresh, {"Speichern", {}}},
      {"new patient with the ID-card capture", PatientDetailTab::stammdaten, freshWithCapture,
       {"Speichern", {"Scannen"}}},
      {"prescriptions", PatientDetailTab::rezepte, stored, {"Rezept erstellen", {"Termin ohne Rezept"}}},
      {"anamnesis", PatientDetailTab::anamnese, stored, {"Detailansicht", {"Beschwerde erstellen"}}},
      {"with forms", PatientDetailTab::anamnese, examining,
       {"Detailansicht", {"Beschwerde erstellen", "Untersuchung starten"}}},
      {"with the questionnaire", PatientDetailTab::anamnese, handing,
       {"Detailansicht", {"Fragebogen", "Beschwerde erstellen", "Untersuchung starten"}}},
      {"media", PatientDetailTab::bilder, stored, {}},
      {"messages", PatientDetailTab::nachrichten, stored, {}},
      {"messages with the composer", PatientDetailTab::nachrichten, writing, {"Nachricht senden", {}}},
      {"messages before the patient is stored", PatientDetailTab::nachrichten, writingUnsaved, {}},
  };
  // The whole set is compared, so an action too many fails as well as a missing one.
  for (const Case& c : cases) EXPECT_EQ(patientPageActions(c.tab, c.in), c.expected) << c.name;
}

// Sets the ignored mark in the metadata when asked and otherwise leaves the key out, so the cases
// also cover messages that have no such entry.
SentEmail sentMessage(const char* status, std::optional<QString> reason = std::nullopt, bool ignored = false,
                  const char* recipient = "eva@example.org") {
  SentEmail m;
  m.status = QString::fromLatin1(status);
  m.errorMessage = std::move(reason);
  m.recipientEmail = QString::fromLatin1(recipient);
  if (ignored) m.metadata["ignored"] = true;
  return m;
}

TEST(PatientPageRulesTest, AMessageIsUndeliveredOnlyWhenNobodyWasReachedAndNobodyIgnoredIt) {
  // Three colours cover all cases: red for a failure or a missing address, green for sent, neutral
  // for whatever needs no action or is unknown.
  const QColor red(195, 74, 54), neutral(0, 142, 168), green(49, 136, 67);
  struct Case {
    const char* name;
    SentEmail m;
    bool undelivered;
    QColor colour;
    QString label;
  };
  // Whether a message is undelivered and how it is coloured are separate answers. An ignored
  // failure keeps its red colour and label but no longer counts, while an ignored missing address
  // also turns neutral. The demo domain is recognised regardless of case, reasons and statuses are
  // trimmed, and an unknown status is shown as it is stored.
  const Case cases[] = {
      {"failed", sentMessage("failed", QStringLiteral("timeout")), true, red, "Fehlgeschlagen"},
      {"failed and ignored", sentMessage("failed", std::nullopt, true), false, red, "Fehlgeschlagen"},
      {"demo domain", sentMessage("skipped", QStringLiteral("other"), false, "eva@Demo.INVALID"), false, neutral,
       "Dummy-E-Mail ignoriert"},
      {"no address", sentMessage("skipped", QStringLiteral("missing_email_and_address")), true, red, "Keine Adresse"},
      {"no address, ignored", sentMessage("skipped", QStringLiteral("missing_email_and_address"), true), false, neutral,
       "Keine Adresse"},
      {"no reason", sentMessage("skipped"), true, red, "Fehlende E-Mail"},
      {"letter instead", sentMessage("skipped", QStringLiteral(" postal_dispatch ")), false, neutral, "Briefversand"},
      // Discarded with its cancelled invoice (a reason older versions stored):
      // nothing missing, nothing to send again.
      {"invoice cancelled", sentMessage("skipped", QStringLiteral("invoice_cancelled")), false, neutral, "Verworfen"},
      {"sent in capitals", sentMessage("SENT "), false, green, "Gesendet"},
      {"unknown status", sentMessage("bounced"), false, neutral, "bounced"},
  };
  for (const Case& c : cases) {
    const bool ignored = isMessageIgnored(c.m);
    EXPECT_EQ(isUndeliveredPatientMessage(c.m), c.undelivered) << c.name;
    // Colour and label take the same four facts in different orders: the colour has the ignored
    // flag before the recipient, the label has it after.
    EXPECT_EQ(messageStatusColor(c.m.status, c.m.errorMessage, ignored, c.m.recipientEmail), c.colour) << c.name;
    EXPECT_EQ(messageStatusLabel(c.m.status, c.m.errorMessage, c.m.recipientEmail, ignored), c.label) << c.name;
  }
  EXPECT_EQ(messageStatusTooltip(QStringLiteral("skipped"), std::nullopt, false, QStringLiteral("a@b.de")),
            QStringLiteral("Der Patient hat keine gültige E-Mail-Adresse hinterlegt."));
  EXPECT_EQ(messageStatusTooltip(QStringLiteral("skipped"), QStringLiteral("invoice_cancelled"), false,
                                 QStringLiteral("a@b.de")),
            QStringLiteral("Die Rechnung wurde storniert; die E-Mail wird nicht versendet."));
  // The stored error is trimmed and put on a second line. Without an error, as for the unknown
  // status below, no such line appears.
  EXPECT_EQ(messageStatusTooltip(QStringLiteral("failed"), QStringLiteral(" 550 "), false, QString()),
            QStringLiteral("Der Versand ist fehlgeschlagen.\nFehler: 550"));
  EXPECT_EQ(messageStatusTooltip(QStringLiteral("bounced"), std::nullopt, false, QString()),
            QStringLiteral("Status: bounced"));
  // The skipped message has no reason and counts as undelivered like the failed one; the sent one
  // does not, so 2 of 3 remain.
  EXPECT_EQ(undeliveredMessageCount({sentMessage("failed"), sentMessage("sent"), sentMessage("skipped")}), 2);
}

TEST(PatientPageRulesTest, MessagesNameThePatientAndTheirTemplate) {
  // A patient without any name and no patient at all get the same placeholder, so the page never
  // shows an empty name.
  Patient nameless;
  EXPECT_EQ(patientDisplayName(&nameless), QStringLiteral("Unbekannter Patient"));
  EXPECT_EQ(patientDisplayName(nullptr), QStringLiteral("Unbekannter Patient"));
  SentEmail m;
  // A title of blanks counts as none, which makes the loop fall through to the template
  // identifier.
  m.templateTitle = QStringLiteral("  ");
  // Without a title the kind's German name, never the stored identifier.
  for (const auto& [identifier, shown] :
       {std::pair{"reminder", "Nachricht"}, std::pair{"patient_message", "Nachricht"},
        std::pair{"birthday", "Geburtstagsgruß"}, std::pair{"appointment_reminder", "Terminerinnerung"},
        std::pair{"payment_reminder", "Zahlungserinnerung"}}) {
    m.templateIdentifier = QString::fromLatin1(identifier);
    EXPECT_EQ(messageTemplateText(m), QString::fromUtf8(shown)) << identifier;
  }
  // The identifier is still payment_reminder from the last pass of the loop, so this shows that a
  // real title, trimmed, wins over the identifier's name.
  m.templateTitle = QStringLiteral(" Erinnerung ");
  EXPECT_EQ(messageTemplateText(m), QStringLiteral("Erinnerung"));
}

}  // namespace
}  // namespace tolvane::patients

namespace tolvane::patients {
namespace {

// The notice needs three things at once: an anamnesis, a status of new or received, and a row that
// is not deleted. The last three cases each break one of them.
TEST(PatientPageRulesTest, AnAnamnesisFilledOnTheDeviceRaisesTheNotice) {
  struct Case {
    const char* type;
    const char* status;
    bool deleted;
    bool notice;
  };
  const QList<Case> cases = {
      {"anamnese", "new", false, true},        // saved on the device, nobody has seen it
      {"anamnese", "received", false, true},   // arrived from outside
      {"anamnese", "accepted", false, false},  // marked as seen
      {"anamnese", "new", true, false},
      {"datenschutz", "new", false, false},
  };
  for (const Case& c : cases) {
    // A new state for each case holds a single signature, so an earlier row cannot raise the
    // notice for a later one.
    PatientDetailState state;
    PatientSignature row;
    row.id = 1;
    row.documentType = QLatin1String(c.type);
    row.reviewStatus = QLatin1String(c.status);
    row.deleted = c.deleted;
    state.signatures = {row};
    EXPECT_EQ(hasQuestionnaireNotice(state), c.notice) << c.type << " " << c.status;
  }
}

}  // namespace
}  // namespace tolvane::patients
