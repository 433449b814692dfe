// What the prescription editor derives for the page: the billed lock, the
// statutory keys and their defaults, the collectible co-payment, the
// therapy types, the treatment selection and the activation answer.
#include "RxEditorSupport.h"

#include "appointments/PrescriptionCompleteness.h"
#include "appointments/PrescriptionNotices.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using namespace rxtesting;

// Drives editors from RxEditorHost through setters, typed fields and update(), then reads the
// answers they derive. newEditor gives a draft without a stored prescription, storedEditor one
// that shows the sample from rxStored, and several answers depend on which of the two it is.
// update() writes straight into PrescriptionEditorState, while setters such as setTherapyType also
// adjust dependent values like the selection and its counts. Status, activation and the list of
// other prescriptions need the patient's prescriptions, so onPatientPrescriptions has to run
// before they are asked for.
TEST(RxEditorValues, ABilledPrescriptionOnlyToastsWhenEditingStarts) {
  RxEditorHost host;
  auto editor = host.storedEditor();
  editor->update([&](PrescriptionEditorState& next) { next.hasBilledInvoice = true; });
  editor->startEditing();
  EXPECT_FALSE(editor->state().prescriptionEditMode);
  ASSERT_EQ(host.toasts->shown.size(), 1u);
  EXPECT_EQ(host.toasts->shown[0],
            (rxtesting::ShownToast{"info", "Das Rezept wurde bereits abgerechnet – es kann nicht mehr geändert werden."}));
  // A return of true means the action is blocked. The caller passes the wording, so the same lock
  // explains itself differently for editing and for deleting.
  EXPECT_TRUE(editor->blockIfBilled(BilledLockTexts::deletion()));
  EXPECT_EQ(host.toasts->shown.back().text, "Das Rezept wurde bereits abgerechnet – es kann nicht gelöscht werden.");

  editor->update([&](PrescriptionEditorState& next) { next.hasBilledInvoice = false; });
  QList<RxField> focus;
  QObject::connect(editor.get(), &PrescriptionDetailViewModel::focusRequested, [&](RxField f) { focus << f; });
  editor->startEditing();
  // The second call finds edit mode already on and still requests the focus, so the same field is
  // expected twice.
  editor->startEditing();
  EXPECT_TRUE(editor->state().prescriptionEditMode);
  EXPECT_EQ(focus, (QList<RxField>{RxField::numberOfAppointments, RxField::numberOfAppointments}));
}

// One row of inputs followed by the two keys expected from them. An empty formType or insurance
// means that setter is not called, so a row can test one source alone; an empty coPayment or
// category means that no key may be given.
struct KeyCase {
  const char* name;
  std::optional<PrescriptionFormType> formType;
  std::optional<InsuranceType> insurance;
  bool exempt;
  std::optional<DateTime> exemptUntil;
  bool gkvEnabled;
  std::optional<QString> coPayment;
  std::optional<QString> category;
};

TEST(RxEditorValues, StatutoryKeysDefaultOnlyForANewStatutoryPrescription) {
  // Taken relative to today, so that the exemption has ended on whatever day the test runs.
  const DateTime yesterday = DateTime::today().addDays(-1);
  // The first two rows are statutory through the insurance alone and differ in the end of the
  // exemption: a past end gives "liable", no end gives "exempt". The dentist form counts as
  // statutory too, and the blanko form changes the category as well. With gkvEnabled off, even a
  // statutory form type yields no keys.
  const std::vector<KeyCase> cases = {
      {"exemption ended yesterday", std::nullopt, InsuranceType::law, true, yesterday, true, "liable", "initial"},
      {"exemption without end", std::nullopt, InsuranceType::law, true, std::nullopt, true, "exempt", "initial"},
      {"blanko", PrescriptionFormType::statutoryBlanko, std::nullopt, false, std::nullopt, true, "liable", "blanko"},
      {"dentist", PrescriptionFormType::dentist, std::nullopt, false, std::nullopt, true, "liable", "initial"},
      {"statutory billing off", PrescriptionFormType::statutory, std::nullopt, false, std::nullopt, false, std::nullopt,
       std::nullopt},
      {"private", PrescriptionFormType::private_, std::nullopt, false, std::nullopt, true, std::nullopt, std::nullopt},
  };
  for (const auto& c : cases) {
    RxEditorHost host;
    Patient patient = rxPatient();
    patient.coPaymentExempt = c.exempt;
    patient.coPaymentExemptUntil = c.exemptUntil;
    auto editor = host.newEditor(patient);
    editor->update([&](PrescriptionEditorState& next) { next.gkvEnabled = c.gkvEnabled; });
    if (c.formType) editor->setFormType(c.formType);
    if (c.insurance) editor->setInsuranceType(c.insurance);
    EXPECT_EQ(editor->coPaymentStatusKey(), c.coPayment) << c.name;
    EXPECT_EQ(editor->prescriptionCategoryKey(), c.category) << c.name;
  }
  RxEditorHost host;
  auto stored = host.storedEditor();
  EXPECT_EQ(stored->coPaymentStatusKey(), std::nullopt);  // never set on a stored one
}

TEST(RxEditorValues, StatutoryByFormTypeElseByInsurance) {
  RxEditorHost host;
  auto editor = host.newEditor();
  // No form type is chosen yet, so the insurance decides.
  editor->setInsuranceType(InsuranceType::law);
  EXPECT_TRUE(editor->isStatutoryPrescription());
  editor->setFormType(PrescriptionFormType::private_);
  // The insurance is set again after the private form type to show that the form type wins even
  // when the insurance was the later choice.
  editor->setInsuranceType(InsuranceType::law);
  EXPECT_FALSE(editor->isStatutoryPrescription());
}

TEST(RxEditorValues, CompletenessTakesTheStoredIssueDateAndTheTypedTexts) {
  RxEditorHost host;
  PrescriptionWithDetails stored = rxStored();
  stored.prescription.edit().issueDate = DateTime::local(2026, 3, 1);
  auto editor = host.storedEditor(stored);
  // The draft date moves to 9 March, yet completeness must still report the stored issue date of 1
  // March.
  editor->setDate(DateTime::local(2026, 3, 9));
  // The number is parsed, so the blanks around 8 do not matter, whereas the diagnosis is handed on
  // exactly as typed, blanks included.
  editor->field(RxField::numberOfAppointments).setText(" 8 ");
  editor->field(RxField::diagnosis).setText(" x ");
  const PrescriptionCompleteness c = editor->currentCompleteness();
  EXPECT_EQ(c.date, DateTime::local(2026, 3, 1));
  EXPECT_EQ(c.numberOfAppointments, 8);
  EXPECT_EQ(c.diagnosis, " x ");
  EXPECT_TRUE(c.statutoryChecks);
  EXPECT_TRUE(c.icd10Required);
  EXPECT_FALSE(c.hasScan);
  // Image bytes held in the state are enough to count as a scan; nothing has to be stored for it.
  editor->update([&](PrescriptionEditorState& next) { next.scanImageBytes = QByteArray("x"); });
  EXPECT_TRUE(editor->currentCompleteness().hasScan);
}

TEST(RxEditorValues, CoPaymentIsNotCollectibleFromExemptOrUnderAgePatients) {
  // Every call builds its own host and keeps status "liable" and the issue date the same, so a
  // different answer can come from the patient alone.
  const auto collectible = [](Patient patient) {
    RxEditorHost host;
    PrescriptionWithDetails stored = rxStored();
    stored.prescription.edit().coPaymentStatus = QStringLiteral("liable");
    stored.prescription.edit().issueDate = DateTime::local(2026, 3, 2);
    return host.storedEditor(stored, patient)->isCoPaymentCollectible();
  };
  Patient adult = rxPatient();
  EXPECT_TRUE(collectible(adult));
  Patient exempt = adult;
  exempt.coPaymentExempt = true;
  EXPECT_FALSE(collectible(exempt));
  Patient young = adult;
  young.birthDate = DateTime::local(2008, 6, 1);  // 17 on the issue date
  EXPECT_FALSE(collectible(young));
}

TEST(RxEditorValues, APhysiotherapyPracticeWithASportPrescriptionOffersBothTypes) {
  RxEditorHost host;
  PrescriptionWithDetails stored = rxStored();
  // The stored type joins the choice even though the practice's own type is physiotherapy; without
  // it the page could not offer the type this prescription already has.
  stored.prescription.edit().therapyType = QStringLiteral("sporttherapie");
  auto editor = host.storedEditor(stored);
  EXPECT_EQ(editor->selectableTherapyTypes(),
            (QList<AppointmentType>{AppointmentType::physiotherapie, AppointmentType::sporttherapie}));
  EXPECT_TRUE(editor->showTherapyTypeChoice());
  RxEditorHost other;
  EXPECT_FALSE(other.storedEditor()->showTherapyTypeChoice());
}

TEST(RxEditorValues, SwitchingToSportTherapyDropsPhysiotherapyTreatments) {
  RxEditorHost host;
  auto editor = host.newEditor();
  const Treatment kg = rxTreatment(1, "KG");
  const Treatment sport = rxTreatment(2, "GT", false, "sporttherapie");
  // The number has to be typed before the selection, because newly selected treatments take it as
  // their count: 8 for both here.
  editor->field(RxField::numberOfAppointments).setText("8");
  editor->setSelectedTreatments({kg, sport});
  EXPECT_EQ(editor->state().selectedTreatmentCounts, (QHash<qint64, qint64>{{1, 8}, {2, 8}}));
  // A count of 5 differs from the default of 8, so the last check shows that the remaining
  // treatment keeps its own count and is not filled afresh.
  editor->setTreatmentCount(2, 5);
  editor->setTherapyType(AppointmentType::sporttherapie);
  ASSERT_EQ(editor->state().selectedTreatments.size(), 1);
  EXPECT_EQ(editor->state().selectedTreatments[0].id, 2);
  // The count of the dropped treatment 1 has to go with it, or the map would hold an entry for a
  // treatment that is no longer selected.
  EXPECT_EQ(editor->state().selectedTreatmentCounts, (QHash<qint64, qint64>{{2, 5}}));
}

TEST(RxEditorValues, RemedyRolesToggleAndFeedTheLinkRows) {
  RxEditorHost host;
  auto editor = host.newEditor();
  const Treatment kg = rxTreatment(1, "KG");
  editor->setSelectedTreatments({kg});
  // Nobody has set a role yet, so "primary" is the default for this treatment.
  EXPECT_EQ(editor->remedyRoleOfTreatment(kg), RemedyRole::primary);
  editor->toggleRemedyRole(kg);
  EXPECT_EQ(editor->state().remedyRoles.value(1), "supplementary");
  const auto rows = editor->treatmentLinkRows();
  // Neither a count nor a number of appointments was entered in this test, so the 10 comes from
  // the defaults of a new editor.
  EXPECT_EQ(rows.value(1), (Json{{"count", 10}, {"remedy_role", "supplementary"}}));
  editor->toggleRemedyRole(kg);
  EXPECT_EQ(editor->state().remedyRoles.value(1), "primary");
}

TEST(RxEditorValues, TheNumberFieldFollowsTheHighestTreatmentCount) {
  RxEditorHost host;
  auto editor = host.newEditor();
  editor->setSelectedTreatments({rxTreatment(1, "KG"), rxTreatment(2, "MT")});
  editor->setTreatmentCount(1, 4);
  editor->setTreatmentCount(2, 12);
  // The highest count is taken, not the sum: 4 and 12 give 12 appointments, not 16.
  editor->followTreatmentCounts();
  EXPECT_EQ(editor->text(RxField::numberOfAppointments), "12");

  RxEditorHost storedHost;
  auto stored = storedHost.storedEditor();
  stored->setTreatmentCount(9, 3);  // counts of a stored prescription follow only once touched
  stored->followTreatmentCounts();
  EXPECT_EQ(stored->text(RxField::numberOfAppointments), "6");
}

TEST(RxEditorValues, ActivationOfAFutureAndOfAnActivatedPrescription) {
  RxEditorHost host;
  PrescriptionWithDetails older = rxStored(40);
  older.prescription.edit().date = DateTime::local(2026, 1, 5);
  PrescriptionWithDetails younger = rxStored(50);
  younger.prescription.edit().date = DateTime::local(2026, 3, 2);

  auto editor = host.storedEditor(younger);
  // The status depends on the patient's other prescriptions: with the older one in the list and no
  // activation date of its own, the younger one reads as future.
  editor->onPatientPrescriptions({older, younger});
  EXPECT_EQ(editor->shownPrescriptionStatus(), PrescriptionStatus::future);
  // The first flag is set while the prescription waits as future, the second once it has been
  // activated; the activated editor below gives the reverse pair.
  EXPECT_EQ(editor->activationState(), (ActivationState{true, false}));

  younger.prescription.edit().activatedAt = DateTime::local(2026, 3, 5);
  RxEditorHost host2;
  auto activated = host2.storedEditor(younger);
  activated->onPatientPrescriptions({older, younger});
  EXPECT_EQ(activated->shownPrescriptionStatus(), PrescriptionStatus::current);
  EXPECT_EQ(activated->activationState(), (ActivationState{false, true}));
  // Asked a second time on purpose: the answer has to come from the kept result, so the
  // computation counter below must still be 1.
  EXPECT_EQ(activated->activationState(), (ActivationState{false, true}));
  EXPECT_EQ(activated->activationComputations(), 1);
}

TEST(RxEditorValues, NoticesOnlyForAStoredPrescription) {
  RxEditorHost host;
  // A draft that was never stored gives an empty list, not an error.
  EXPECT_TRUE(host.newEditor()->prescriptionNotices().isEmpty());
  PrescriptionWithDetails stored = rxStored();
  stored.prescription.edit().issueDate = DateTime::local(2026, 2, 15);  // deadline 15.03., now 10.03.
  const QList<PrescriptionNotice> notices = host.storedEditor(stored)->prescriptionNotices();
  // An assert and not an expect, because reading notices[0] from an empty list would be invalid.
  ASSERT_FALSE(notices.isEmpty());
  EXPECT_EQ(notices[0].title, "Behandlungsbeginn läuft ab");
}

TEST(RxEditorValues, OtherPrescriptionsLeaveOutTheShownDeletedAndEmptyPlaceholders) {
  RxEditorHost host;
  PrescriptionWithDetails shown = rxStored(50);
  PrescriptionWithDetails older = rxStored(40);
  older.prescription.edit().date = DateTime::local(2025, 11, 1);
  PrescriptionWithDetails undated = rxStored(30);
  undated.prescription.edit().date.reset();
  PrescriptionWithDetails deleted = rxStored(20);
  deleted.prescription.edit().deleted = true;
  PrescriptionWithDetails orphan = rxStored(10);
  orphan.prescription.edit().type = QStringLiteral("orphan");
  auto editor = host.storedEditor(shown);
  // The undated prescription is handed in first and must come out last: 40 has a date and leads,
  // 30 has none and follows, but it is not left out.
  editor->onPatientPrescriptions({undated, shown, older, deleted, orphan});
  QList<qint64> ids;
  for (const auto& p : editor->otherPrescriptionsOfPatient()) ids << *p.prescription->id;
  EXPECT_EQ(ids, (QList<qint64>{40, 30}));
}

TEST(RxEditorValues, RemedyRoleLabelsOnStatutoryFormsOnly) {
  RxEditorHost host;
  auto editor = host.storedEditor();
  const Treatment kg = rxTreatment(1, "KG");
  EXPECT_EQ(editor->remedyRoleLabel(kg), "vorrangig");
  editor->toggleRemedyRole(kg);
  EXPECT_EQ(editor->remedyRoleLabel(kg), "ergänzend");
  // The role was toggled just before and still had its label, so it is the form type alone that
  // makes the label disappear.
  editor->setFormType(PrescriptionFormType::private_);
  EXPECT_EQ(editor->remedyRoleLabel(kg), std::nullopt);
  editor->startEditing();
  EXPECT_EQ(editor->headerCoPaymentPill(), std::nullopt);  // no pill while editing
}

TEST(RxEditorValues, ASectionMarksTheMissingFieldsOnlyWhileTheyAreHighlighted) {
  RxEditorHost host;
  auto editor = host.storedEditor();
  // The sample has a diagnosis but no scan, which gives one field that is missing and one that is
  // not.
  EXPECT_TRUE(editor->missingFieldsOfDraft().contains(PrescriptionRequiredField::scan));
  EXPECT_FALSE(editor->missingFieldsOfDraft().contains(PrescriptionRequiredField::diagnosis));
  // A scan is already missing at this point, yet the section marks nothing until highlighting has
  // been asked for.
  EXPECT_TRUE(editor->sectionInput(PrescriptionDetailsPart::sheetMain).markedFields.isEmpty());
  // The argument true turns the highlighting on together with edit mode.
  editor->startEditing(true);
  PrescriptionSectionInput main = editor->sectionInput(PrescriptionDetailsPart::sheetMain);
  EXPECT_EQ(main.markedFields, editor->missingFieldsOfDraft());
  // The part "all" stays unmarked even while sheetMain shows its marks.
  EXPECT_TRUE(editor->sectionInput(PrescriptionDetailsPart::all).markedFields.isEmpty());
  EXPECT_EQ(main.numberOfAppointments, 6);
  main.setFormType(PrescriptionFormType::statutoryBlanko);  // the actions reach the editor
  EXPECT_EQ(editor->state().formType, PrescriptionFormType::statutoryBlanko);
  // The input is fetched again because main was built before the form type changed; on the blanko
  // form it now shows the end date.
  EXPECT_TRUE(editor->sectionInput(PrescriptionDetailsPart::sheetMain).showsValidUntil);
}

}  // namespace
}  // namespace tolvane
