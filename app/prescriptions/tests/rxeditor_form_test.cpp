// The prescription editor's form without data feeds: defaults of a new
// prescription, the coupling of form and insurance type, the held update,
// the unsaved-changes test and the leaving of edit mode.
#include "RxEditorSupport.h"
#include "appointmentviews/AppointmentSelection.h"

#include <gtest/gtest.h>

namespace tolvane {
namespace {

using namespace rxtesting;

// Drives the editor's setters and text fields directly and compares the result at once, without
// waiting. Typed values are read through text(), the others through state(), and a setter may
// change both: the insurance type, for instance, also sets the number of appointments.
// startEditing() opens a stored prescription for changes, hasUnsavedChanges() compares the form
// with what it started from, and discardChanges() goes back to the newest stored version. Rows
// delivered in the meantime are held back until then.
TEST(RxEditorForm, NumberOfAppointmentsFollowsTheInsuranceUntilTyped) {
  RxEditorHost host;
  auto editor = host.newEditor();
  // The default without an insurance type, the same as for private insurance; statutory insurance
  // gives 6.
  EXPECT_EQ(editor->text(RxField::numberOfAppointments), "10");
  EXPECT_TRUE(editor->state().prescriptionEditMode);
  editor->setInsuranceType(InsuranceType::law);
  EXPECT_EQ(editor->text(RxField::numberOfAppointments), "6");
  editor->setInsuranceType(InsuranceType::private_);
  EXPECT_EQ(editor->text(RxField::numberOfAppointments), "10");
  // From here on the number is the user's: the statutory default of 6 set by the next line must
  // not replace the 8.
  editor->field(RxField::numberOfAppointments).setText("8");
  editor->setInsuranceType(InsuranceType::law);
  EXPECT_EQ(editor->text(RxField::numberOfAppointments), "8");
}

TEST(RxEditorForm, ACountSetByAScanIsNeverOverwritten) {
  RxEditorHost host;
  auto editor = host.newEditor();
  editor->prefillFromScan(Json{{"number_of_appointments", "12"}});
  // This would set 6 and the private form below 10, but a number taken from the scan counts like a
  // typed one.
  editor->setInsuranceType(InsuranceType::law);
  editor->setFormType(PrescriptionFormType::private_);
  EXPECT_EQ(editor->text(RxField::numberOfAppointments), "12");
}

TEST(RxEditorForm, FormTypeSetsOrClearsTheInsuranceItImplied) {
  RxEditorHost host;
  auto editor = host.newEditor();
  editor->setFormType(PrescriptionFormType::statutory);
  EXPECT_EQ(editor->state().insuranceType, InsuranceType::law);
  editor->setFormType(PrescriptionFormType::private_);
  EXPECT_EQ(editor->state().insuranceType, InsuranceType::private_);

  // Sets the insurance type to law as a consequence of the form. Taking the form away therefore
  // takes the insurance type away too.
  editor->setFormType(PrescriptionFormType::statutory);
  editor->setFormType(std::nullopt);
  EXPECT_EQ(editor->state().insuranceType, std::nullopt);  // only implied by the statutory form

  editor->setFormType(PrescriptionFormType::statutory);
  // Now the type no longer comes from the form but was chosen, so clearing the form leaves it
  // alone.
  editor->setInsuranceType(InsuranceType::selfPayer);
  editor->setFormType(std::nullopt);
  EXPECT_EQ(editor->state().insuranceType, InsuranceType::selfPayer);  // the user's choice stays
}

TEST(RxEditorForm, ValidUntilEqualToTheBlankoEndIsNotStored) {
  RxEditorHost host;
  auto editor = host.newEditor();
  // The Blanko end is worked out from this date, so date and form type both have to be set before
  // the end can be compared.
  editor->setDate(DateTime::local(2026, 1, 5));
  editor->setFormType(PrescriptionFormType::statutoryBlanko);
  // 112 days after 5 January 2026 is 27 April 2026, exactly the end the form gives by itself. It
  // is not stored as an own value, but validUntilShown() still shows it.
  editor->setValidUntil(DateTime::local(2026, 1, 5).addDays(112));
  EXPECT_EQ(editor->state().validUntil, std::nullopt);
  EXPECT_EQ(editor->validUntilShown(), DateTime::local(2026, 4, 27));
  // A different day is stored, without its time: 15:30 is dropped and midnight of 1 April remains.
  editor->setValidUntil(DateTime::local(2026, 4, 1, 15, 30));
  EXPECT_EQ(editor->state().validUntil, DateTime::local(2026, 4, 1));
}

TEST(RxEditorForm, AnUpdateWhileEditingIsHeldAndShownAfterDiscarding) {
  RxEditorHost host;
  auto editor = host.storedEditor();
  EXPECT_FALSE(editor->state().prescriptionEditMode);
  // Decides what happens to the deliveries below: outside edit mode they would refill the form at
  // once.
  editor->startEditing();
  editor->field(RxField::diagnosis).setText("Getippt");

  PrescriptionWithDetails older = rxStored();
  older.prescription.edit().diagnosis = QStringLiteral("Zwischenstand");
  PrescriptionWithDetails newer = rxStored();
  newer.prescription.edit().diagnosis = QStringLiteral("Von anderem Gerät");
  newer.prescription.edit().coPaymentCollectedCents = 1000;
  // Two deliveries in a row, to show that the held version is replaced and not queued: only the
  // second is left.
  editor->onPatientPrescriptions({older});
  editor->onPatientPrescriptions({newer});
  EXPECT_EQ(editor->text(RxField::diagnosis), "Getippt");
  ASSERT_TRUE(editor->state().pendingPrescription);
  EXPECT_EQ(editor->state().pendingPrescription->prescription->diagnosis, "Von anderem Gerät");  // always the newest
  // Gives the held version even while the form still shows the typed text, so a co-payment
  // recorded meanwhile is not overlooked.
  EXPECT_EQ(editor->latestStoredPrescription()->prescription->coPaymentCollectedCents, 1000);

  // Leaves edit mode, fills the form from the held version and then drops it, so nothing stays
  // pending.
  editor->discardChanges();
  EXPECT_FALSE(editor->state().prescriptionEditMode);
  EXPECT_EQ(editor->text(RxField::diagnosis), "Von anderem Gerät");
  EXPECT_EQ(editor->state().prescription->prescription->coPaymentCollectedCents, 1000);
  EXPECT_FALSE(editor->state().pendingPrescription);
  EXPECT_EQ(host.toasts->shown.back().text, "Änderungen verworfen");
}

TEST(RxEditorForm, AnUpdateOutsideEditingRefillsTheForm) {
  RxEditorHost host;
  auto editor = host.storedEditor();
  PrescriptionWithDetails newer = rxStored();
  newer.prescription.edit().diagnosis = QStringLiteral("Neu");
  editor->onPatientPrescriptions({newer});
  EXPECT_EQ(editor->text(RxField::diagnosis), "Neu");
  EXPECT_FALSE(editor->state().pendingPrescription);
}

TEST(RxEditorForm, AnInitialConsultationAlwaysCountsOne) {
  RxEditorHost host;
  PrescriptionWithDetails stored = rxStored();
  // The third argument marks treatment 1 as an initial consultation; treatment 2 is an ordinary
  // one.
  stored.treatments = {rxTreatment(1, "EB", true), rxTreatment(2, "KG")};
  // The stored 3 for the initial consultation becomes 1 already on loading, while the 6 of the
  // other treatment is kept.
  stored.treatmentCounts = {{1, 3}, {2, 6}};
  auto editor = host.storedEditor(stored);
  EXPECT_EQ(editor->state().selectedTreatmentCounts.value(1), 1);
  EXPECT_EQ(editor->state().selectedTreatmentCounts.value(2), 6);
  editor->setTreatmentCount(1, 3);
  EXPECT_EQ(editor->state().selectedTreatmentCounts.value(1), 1);
  // An ordinary treatment cannot go below one: 0 becomes 1.
  editor->setTreatmentCount(2, 0);
  EXPECT_EQ(editor->state().selectedTreatmentCounts.value(2), 1);
  EXPECT_TRUE(editor->state().treatmentsTouched);
}

TEST(RxEditorForm, ANewPrescriptionHasChangesOnceItsFingerprintMoves) {
  RxEditorHost host;
  auto editor = host.newEditor();
  EXPECT_FALSE(editor->hasUnsavedChanges());
  editor->setUrgent(true);
  EXPECT_TRUE(editor->hasUnsavedChanges());
  // Setting the value back removes the change again, because the comparison is by value and does
  // not remember that something was touched.
  editor->setUrgent(false);
  EXPECT_FALSE(editor->hasUnsavedChanges());
  editor->field(RxField::officeFax).setText("030 1");
  EXPECT_TRUE(editor->hasUnsavedChanges());
}

// One edit on a fresh stored prescription and whether it counts as a change; name appears in a
// failure message.
struct ChangeCase {
  const char* name;
  std::function<void(PrescriptionDetailViewModel&)> edit;
  bool changed;
};

TEST(RxEditorForm, UnsavedChangesCompareEachGroupItsOwnWay) {
  // Blanks count in the diagnosis but not in the BSNR, the number of appointments or the personnel
  // number. Lead symptoms are compared as a set, so b, a equals the stored ab, while a, b, d is
  // taken as none and so differs from it. An approval date matters only together with a mark.
  const std::vector<ChangeCase> cases = {
      {"nothing", [](PrescriptionDetailViewModel&) {}, false},
      {"trailing blank in the diagnosis", [](PrescriptionDetailViewModel& e) { e.field(RxField::diagnosis).setText("Lumbalgie "); }, true},
      {"trailing blank in the BSNR", [](PrescriptionDetailViewModel& e) { e.field(RxField::doctorBsnr).setText("123456789 "); }, false},
      {"count with blanks", [](PrescriptionDetailViewModel& e) { e.field(RxField::numberOfAppointments).setText(" 6 "); }, false},
      {"other count", [](PrescriptionDetailViewModel& e) { e.field(RxField::numberOfAppointments).setText("7"); }, true},
      {"lead symptoms b, a equal ab", [](PrescriptionDetailViewModel& e) { e.setLeadSymptoms({"b", "a"}); }, false},
      {"lead symptoms abd are none", [](PrescriptionDetailViewModel& e) { e.setLeadSymptoms({"a", "b", "d"}); }, true},
      {"approval date without a mark", [](PrescriptionDetailViewModel& e) { e.update([](PrescriptionEditorState& next) { next.approvalDate = DateTime::local(2026, 3, 1); }); }, false},
      {"approval date with a mark",
       [](PrescriptionDetailViewModel& e) {
         e.field(RxField::approvalMark).setText("G1");
         e.update([](PrescriptionEditorState& next) { next.approvalDate = DateTime::local(2026, 3, 1); });
       },
       true},
      {"a held scan", [](PrescriptionDetailViewModel& e) { e.update([](PrescriptionEditorState& next) { next.scanImageBytes = QByteArray("jpg"); }); }, true},
      {"personnel number blanks only", [](PrescriptionDetailViewModel& e) { e.field(RxField::personnelNumber).setText("  "); }, false},
      {"form type", [](PrescriptionDetailViewModel& e) { e.setFormType(PrescriptionFormType::statutoryBlanko); }, true},
  };
  for (const auto& c : cases) {
    // A new host and editor for each case, so that no edit carries over into the next comparison.
    RxEditorHost host;
    PrescriptionWithDetails stored = rxStored();
    // Gives the two lead symptom cases a stored value to be compared with.
    stored.prescription.edit().leadSymptoms = QStringLiteral("ab");
    auto editor = host.storedEditor(stored);
    editor->startEditing();
    c.edit(*editor);
    EXPECT_EQ(editor->hasUnsavedChanges(), c.changed) << c.name;
  }
}

TEST(RxEditorForm, LeavingEditModeAsksOnlyWithChangesAndCancelKeepsTheTypedValues) {
  RxEditorHost host;
  auto editor = host.storedEditor();
  editor->startEditing();
  // With nothing changed there is nothing to lose, so edit mode ends without the warning.
  editor->requestLeaveEditMode();
  EXPECT_FALSE(editor->state().prescriptionEditMode);  // no changes: left at once
  EXPECT_FALSE(editor->state().editWarning);

  editor->startEditing();
  editor->field(RxField::diagnosis).setText("Neu getippt");
  // With a change this only raises the warning. Edit mode stays on until the user decides.
  editor->requestLeaveEditMode();
  EXPECT_TRUE(editor->state().editWarning);
  EXPECT_TRUE(editor->state().prescriptionEditMode);
  // Takes down the warning and nothing else: edit mode and the typed text stay.
  editor->resetFormFlag();  // "Abbrechen" of the warning
  EXPECT_FALSE(editor->state().editWarning);
  EXPECT_TRUE(editor->state().prescriptionEditMode);
  EXPECT_EQ(editor->text(RxField::diagnosis), "Neu getippt");

  editor->requestLeaveEditMode();
  editor->discardChanges();  // "Verwerfen"
  EXPECT_EQ(editor->text(RxField::diagnosis), "Lumbalgie");
  EXPECT_FALSE(editor->state().prescriptionEditMode);
}

TEST(RxEditorForm, StateTextNamesEveryFieldWithoutPersonalValues) {
  RxEditorHost host;
  auto editor = host.newEditor();
  // The qualified call picks the base class's text, although the state is a
  // PrescriptionEditorState; the last test looks at the text of the whole.
  const QString text = editor->state().PrescriptionDetailState::toString();
  EXPECT_TRUE(text.startsWith("PrescriptionDetailState(patient: PatientWithDetails(patient: Patient(id: 7))")) << text.toStdString();
  EXPECT_TRUE(text.contains("birthDate: <set>"));
  // Only whether the birth date is set may appear in the text, not its year.
  EXPECT_FALSE(text.contains("1980"));
  EXPECT_TRUE(text.endsWith("editWarning: false, showScanCarryoverBanner: false)"));

  // Copies only the base part of the editor's state, which is all that the comparisons below are
  // about.
  PrescriptionDetailState a = editor->state();
  PrescriptionDetailState::Changes clear;
  // An empty optional assigned here means "clear the birth date", unlike a field left alone, which
  // means "keep it". That is why copyWith({}) gives an equal state and this one does not.
  clear.birthDate = std::optional<DateTime>();
  const PrescriptionDetailState b = a.copyWith(clear);
  EXPECT_EQ(b.birthDate, std::nullopt);
  EXPECT_FALSE(a == b);
  EXPECT_TRUE(a == a.copyWith({}));
  // Equal states have to give equal hashes, or they could not be used as keys in a hash table.
  EXPECT_EQ(a.hash(), a.copyWith({}).hash());
}


// The form's plain values, editing marks and feed facts are part of the
// state: a change reaches the page once, an unchanged value not at all, and
// the state's text shows it without personal values.
TEST(RxEditorForm, PlainValuesLiveInTheStateAndArePublishedOncePerChange) {
  RxEditorHost host;
  auto editor = host.newEditor();
  // Counts the change signals; it is set back to 0 before each step.
  int told = 0;
  QObject::connect(editor.get(), &ui::ViewModelBase::changed, [&] { ++told; });

  struct Step {
    const char* name;
    std::function<void(PrescriptionDetailViewModel&)> act;
    int tells;
  };
  // The steps run in this order on one editor and build on each other: "urgent on again" tells
  // nothing only because the step before has already set it.
  const std::vector<Step> steps = {
      {"urgent on", [](PrescriptionDetailViewModel& e) { e.setUrgent(true); }, 1},
      {"urgent on again", [](PrescriptionDetailViewModel& e) { e.setUrgent(true); }, 0},
      {"home visit", [](PrescriptionDetailViewModel& e) { e.setHomeVisit(true); }, 1},
      {"the same lead symptoms in another order",
       [](PrescriptionDetailViewModel& e) {
         // Two calls but one signal: the first publishes the symptoms, the second gives the same
         // set in another order and changes nothing.
         e.setLeadSymptoms({"a", "b"});
         e.setLeadSymptoms({"b", "a"});
       },
       1},
      {"section chosen", [](PrescriptionDetailViewModel& e) { e.selectSection(2); }, 1},
      {"the same section", [](PrescriptionDetailViewModel& e) { e.selectSection(2); }, 0},
      {"an appointment selected", [](PrescriptionDetailViewModel& e) { e.appointmentSelection().toggle(41); }, 1},
  };
  for (const Step& step : steps) {
    told = 0;
    step.act(*editor);
    EXPECT_EQ(told, step.tells) << step.name;
  }
  EXPECT_TRUE(editor->state().urgent);
  EXPECT_EQ(editor->state().selectedSection, 2);
  // The selection made through appointmentSelection() ends up in the same state as the form's
  // values, which is why the toggle was published too.
  EXPECT_EQ(editor->state().selectedAppointmentIds, (QSet<qint64>{41}));

  // Set directly in the state to see how the text treats it: it says that the value is there but
  // must not show the number.
  editor->update([](PrescriptionEditorState& next) { next.insurerIk = QStringLiteral("109500969"); });
  const QString text = editor->state().toString();
  EXPECT_TRUE(text.contains("PrescriptionEditorState(")) << text.toStdString();
  EXPECT_TRUE(text.contains("urgent: true"));
  EXPECT_TRUE(text.contains("homeVisit: true"));
  EXPECT_TRUE(text.contains("insurerIk: <set>"));
  EXPECT_FALSE(text.contains("109500969"));

  // Has to be a copy, taken before the setter runs, so that there is an old state to compare with.
  // The two differ only if the comparison takes in the value set here.
  PrescriptionEditorState before = editor->state();
  editor->setBvgSer(true);
  EXPECT_FALSE(before == editor->state());
}

}  // namespace
}  // namespace tolvane
