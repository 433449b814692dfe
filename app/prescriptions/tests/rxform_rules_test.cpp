// The form's derivation over the editor's state alone: what the form shows
// for a state, and which changes of the state give the overview form a new
// shape (and so a rebuild) and which do not.

#include "prescriptions/PrescriptionFormRules.h"

#include <gtest/gtest.h>

#include <functional>
#include <vector>

namespace tolvane {
namespace {

// Builds editor states by hand and passes them to the free functions of rxform, with no host, view
// model or widget involved. newPrescription gives a state with an empty patient and no
// prescription, and storedPrescription adds a prescription with an id on top of it. The tables
// hold ready states or edits of a base state beside the expected answers, and the loops pass the
// row's name along so that a failure tells which case broke.
PrescriptionEditorState newPrescription() {
  PrescriptionEditorState s;
  s.patient = std::make_shared<const PatientWithDetails>();
  return s;
}

// The change runs before the details are copied into a shared const object, since the state offers
// no way to alter them afterwards. An empty change has to be skipped: calling an empty
// std::function throws.
PrescriptionEditorState storedPrescription(std::function<void(Prescription&)> change = {}) {
  PrescriptionEditorState s = newPrescription();
  PrescriptionWithDetails details;
  details.prescription.edit().id = 31;
  if (change) change(details.prescription.edit());
  s.prescription = std::make_shared<const PrescriptionWithDetails>(details);
  return s;
}

using Edit = std::function<void(PrescriptionEditorState&)>;

TEST(RxFormRules, WhatTheFormShowsFollowsTheStateAlone) {
  // Each row states four answers, so a row meant to move one of them also shows that the others
  // stay put.
  struct Case {
    const char* name;
    PrescriptionEditorState state;
    bool showsValidUntil;
    bool therapyTypeChoice;
    int units;
    bool scan;
  };
  // The state comes in by value, so the edit works on a copy of its own and the builders can be
  // called right inside the table.
  const auto with = [](PrescriptionEditorState s, const Edit& edit) {
    edit(s);
    return s;
  };
  // Units set on the form win over stored ones, 3 over 2. Stored units are held within 1 to 4, so
  // 7 reads 4 and 0 reads 1, and a new prescription without units reads 1 as well. A therapy type
  // outside the team's offer keeps the choice visible, as it could not be changed back otherwise.
  const std::vector<Case> cases = {
      {"a new statutory prescription", with(newPrescription(), [](auto& s) { s.formType = PrescriptionFormType::statutory; }),
       false, false, 1, false},
      {"a blank form shows its end", with(newPrescription(), [](auto& s) { s.formType = PrescriptionFormType::statutoryBlanko; }),
       true, false, 1, false},
      {"a stored end is shown on any form",
       with(newPrescription(), [](auto& s) { s.validUntil = DateTime::local(2026, 6, 30); }), true, false, 1, false},
      {"a team of two professions offers the choice",
       with(newPrescription(), [](auto& s) { s.teamProfessions = TeamProfessions{true, true, false}; }), false, true, 1,
       false},
      {"a kind the team no longer offers keeps the choice open",
       with(newPrescription(), [](auto& s) { s.therapyType = AppointmentType::sporttherapie; }), false, true, 1, false},
      {"the form's units win", with(storedPrescription([](Prescription& p) { p.unitsPerAppointment = 2; }),
                                    [](auto& s) { s.unitsPerAppointment = 3; }),
       false, false, 3, false},
      {"the stored units at most 4", storedPrescription([](Prescription& p) { p.unitsPerAppointment = 7; }), false,
       false, 4, false},
      {"stored units below 1 read 1", storedPrescription([](Prescription& p) { p.unitsPerAppointment = 0; }), false,
       false, 1, false},
      {"a held scan", with(newPrescription(), [](auto& s) { s.scanImageBytes = QByteArray("jpg"); }), false, false, 1,
       true},
      {"a stored path of blanks is no scan",
       storedPrescription([](Prescription& p) { p.scanImagePath = QStringLiteral("  "); }), false, false, 1, false},
      {"a stored address is a scan",
       storedPrescription([](Prescription& p) { p.scanImageUrl = QStringLiteral("https://files.example/rx.jpg"); }),
       false, false, 1, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(rxform::showsValidUntil(c.state), c.showsValidUntil) << c.name;
    EXPECT_EQ(rxform::showTherapyTypeChoice(c.state), c.therapyTypeChoice) << c.name;
    EXPECT_EQ(rxform::unitsPerAppointmentShown(c.state), c.units) << c.name;
    EXPECT_EQ(rxform::hasScan(c.state), c.scan) << c.name;
  }
  const PrescriptionEditorState stored =
      with(newPrescription(), [](auto& s) { s.validUntil = DateTime::local(2026, 6, 30); });
  // Checks the date itself, where the table above asks only whether the field is shown.
  EXPECT_EQ(rxform::validUntilShown(stored), DateTime::local(2026, 6, 30));
}

TEST(RxFormRules, TheStatutoryKeysComeFromTheFormElseFromTheDefaultsOfANewStatutoryPrescription) {
  struct Case {
    const char* name;
    PrescriptionEditorState state;
    std::optional<QString> coPayment;
  };
  // Neither form type nor insurance is set here, so a status chosen on the form is returned
  // without the prescription having to be statutory.
  PrescriptionEditorState chosen = newPrescription();
  chosen.coPaymentStatus = QStringLiteral("exempt");
  PrescriptionEditorState law = newPrescription();
  law.insuranceType = InsuranceType::law;
  // Starts from law and changes one thing, as privateForm does below, so the lost default can be
  // put down to that one change.
  PrescriptionEditorState withoutGkv = law;
  withoutGkv.gkvEnabled = false;
  // Carries the same insurance as law but has a stored prescription without a co-payment status;
  // the answer must stay empty and not be filled with a default.
  PrescriptionEditorState storedLaw = storedPrescription();
  storedLaw.insuranceType = InsuranceType::law;
  PrescriptionEditorState privateForm = law;
  privateForm.formType = PrescriptionFormType::private_;
  const std::vector<Case> cases = {
      {"chosen on the form", chosen, QStringLiteral("exempt")},
      {"a new statutory one takes the patient's", law, QStringLiteral("liable")},
      {"no statutory insurance in the practice", withoutGkv, std::nullopt},
      {"a stored one keeps what it holds", storedLaw, std::nullopt},
      {"a private form type", privateForm, std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(rxform::coPaymentStatusKey(c.state), c.coPayment) << c.name;
}

TEST(RxFormRules, OnlyWhatTheFormDrawsGivesItANewShape) {
  struct Case {
    const char* name;
    Edit edit;
    bool newShape;
  };
  // The rows with false guard against needless rebuilds. A held scan is one of them although it
  // turns hasScan true, so code that shows the scan cannot count on the shape to notice it.
  const std::vector<Case> cases = {
      {"edit mode", [](auto& s) { s.prescriptionEditMode = true; }, true},
      {"urgent", [](auto& s) { s.urgent = true; }, true},
      {"a form type", [](auto& s) { s.formType = PrescriptionFormType::statutoryBlanko; }, true},
      {"a second profession in the team", [](auto& s) { s.teamProfessions = TeamProfessions{true, true, false}; }, true},
      {"a paid amount on the bank", [](auto& s) { s.bankPaidCents = 1999; }, false},
      {"a reminder sent", [](auto& s) { s.reminderSent = true; }, false},
      {"a held scan", [](auto& s) { s.scanImageBytes = QByteArray("jpg"); }, false},
      {"a chosen section of the page", [](auto& s) { s.selectedSection = 3; }, false},
  };
  const PrescriptionEditorState base = storedPrescription();
  const QString shape = rxform::overviewFormShape(base);
  for (const Case& c : cases) {
    // Every row edits a fresh copy of the base, so the changes do not add up from row to row.
    PrescriptionEditorState changed = base;
    c.edit(changed);
    // Shapes are compared for equality alone, so the text inside them may change without touching
    // this test.
    EXPECT_EQ(rxform::overviewFormShape(changed) != shape, c.newShape) << c.name;
  }
}

}  // namespace
}  // namespace tolvane
