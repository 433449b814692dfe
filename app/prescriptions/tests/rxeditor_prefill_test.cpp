// Putting recognised scan values into the prescription form: what a scan
// fills, overwrites or leaves, the treatments held until the practice's
// treatments arrive, and the missing-signature request.
#include "RxEditorSupport.h"

#include "core/Log.h"

#include <QWidget>
#include <gtest/gtest.h>

namespace tolvane {
namespace {

using namespace rxtesting;

// Feeds JSON maps to an editor taken from RxEditorHost and reads the outcome back through text()
// for typed fields, state() for the other values, and the toasts the host has collected. Repeated
// prefillFromScan calls on one editor work on the same state, so a later scan meets what an
// earlier one left behind. Scanned treatment names need a second step, onTreatments, before they
// can become a selection. The last two tests pass the scan in the constructor arguments instead,
// and start() then puts it into the fields.
TEST(RxEditorPrefill, UnknownKeysChangeNothingButTheLogLine) {
  RxEditorHost host;
  auto editor = host.newEditor();
  // A number from an earlier scan is planted here, so the test also shows that a prefill resets
  // scannedInsuranceNumber when the new map has no insurance_number key.
  editor->update([&](PrescriptionEditorState& next) { next.scannedInsuranceNumber = QStringLiteral("A123456789"); });
  const QString before = editor->formFingerprint();
  LogCapture logs;
  editor->prefillFromScan(Json{{"colour", "blau"}, {"page_count", 2}});
  // The fingerprint stays equal although scannedInsuranceNumber goes from a value to nullopt, so
  // that member does not count as form content.
  EXPECT_EQ(editor->formFingerprint(), before);
  EXPECT_EQ(editor->state().scannedInsuranceNumber, std::nullopt);
  // The whole list is compared, so an unknown key must not add a log line of its own, and neither
  // its name nor its value may show up in the log.
  EXPECT_EQ(logs.lines(), QStringList{"Prefilling prescription form from scan data"});
  EXPECT_TRUE(host.toasts->shown.empty());
}

TEST(RxEditorPrefill, AScannedInsuranceNumberFillsOnlyAnEmptyField) {
  RxEditorHost host;
  Patient withoutNumber = rxPatient();
  auto editor = host.newEditor(withoutNumber);
  editor->prefillFromScan(Json{{"insurance_number", "a 123 456 789"}});
  // Blanks are removed and the letter is raised before the value is stored: "a 123 456 789"
  // becomes A123456789.
  EXPECT_EQ(editor->text(RxField::insuranceNumber), "A123456789");

  Patient withNumber = rxPatient();
  withNumber.insuranceNumber = QStringLiteral("B987654321");
  auto kept = host.newEditor(withNumber);
  kept->prefillFromScan(Json{{"insurance_number", "a 123 456 789"}});
  EXPECT_EQ(kept->text(RxField::insuranceNumber), "B987654321");
  // The scanned number is still kept in the state when the patient's own number wins the field.
  EXPECT_EQ(kept->state().scannedInsuranceNumber, "A123456789");
}

TEST(RxEditorPrefill, DoctorNumbersNeedExactlyNineDigits) {
  RxEditorHost host;
  auto editor = host.newEditor();
  // Ten digits are refused, not cut to nine, so the LANR stays empty. Separators go before the
  // digits are counted, so "123-456 789" passes as 123456789.
  editor->prefillFromScan(Json{{"doctor_lanr", "1234567890"}, {"doctor_bsnr", "123-456 789"}});
  EXPECT_EQ(editor->text(RxField::doctorLanr), "");
  EXPECT_EQ(editor->text(RxField::doctorBsnr), "123456789");
}

TEST(RxEditorPrefill, UrgentFalseClearsWhileTheWordNeinChangesNothing) {
  RxEditorHost host;
  auto editor = host.newEditor();
  editor->setUrgent(true);
  // Urgent is set beforehand so that there is something to clear. The word "nein" is not read as
  // false; here it takes a JSON false to clear the flag, while the word "ja" is enough to set it.
  editor->prefillFromScan(Json{{"urgent", "nein"}});
  EXPECT_TRUE(editor->state().urgent);
  editor->prefillFromScan(Json{{"urgent", false}});
  EXPECT_FALSE(editor->state().urgent);
  editor->prefillFromScan(Json{{"urgent", "ja"}});
  EXPECT_TRUE(editor->state().urgent);
}

TEST(RxEditorPrefill, TheAccidentMarkOnlyOnStatutoryFormsAndNeverOverAMark) {
  RxEditorHost host;
  auto privateForm = host.newEditor();
  // Form type and accident arrive in one map, and the form type from that same scan already
  // decides whether the mark may be set.
  privateForm->prefillFromScan(Json{{"prescription_form_type", "privat"}, {"accident", "ja"}});
  EXPECT_EQ(privateForm->state().accidentMark, std::nullopt);

  auto statutory = host.newEditor();
  statutory->prefillFromScan(Json{{"prescription_form_type", "Muster 13"}, {"accident", true}});
  EXPECT_EQ(statutory->state().accidentMark, "2");

  auto marked = host.newEditor();
  marked->setAccidentMark(QStringLiteral("3"));
  marked->prefillFromScan(Json{{"accident", "yes"}});
  EXPECT_EQ(marked->state().accidentMark, "3");
}

TEST(RxEditorPrefill, TreatmentsWaitForThePracticesTreatments) {
  RxEditorHost host;
  auto editor = host.newEditor();
  // One string can carry several treatments: the comma separates them and the number after the
  // colon is the count, so this gives KG with 6 and Fango without a count.
  editor->prefillFromScan(Json{{"treatments", "KG: 6, Fango"}});
  EXPECT_TRUE(editor->state().selectedTreatments.isEmpty());
  ASSERT_TRUE(editor->state().pendingScannedTreatments);
  // KG matches treatment 1 and brings its count of 6; MT is offered by the practice but was not
  // scanned, so it stays unselected. Fango finds no match and is named in lower case in the
  // warning. The pending entries are cleared all the same, so nothing waits for a later list.
  editor->onTreatments({rxTreatment(1, "KG"), rxTreatment(2, "MT")});
  ASSERT_EQ(editor->state().selectedTreatments.size(), 1);
  EXPECT_EQ(editor->state().selectedTreatments[0].id, 1);
  EXPECT_EQ(editor->state().selectedTreatmentCounts.value(1), 6);
  EXPECT_FALSE(editor->state().pendingScannedTreatments);
  EXPECT_EQ(host.toasts->shown.back(), (rxtesting::ShownToast{"warning", "Nicht gefundene Behandlungen: fango"}));

  auto none = host.newEditor();
  none->prefillFromScan(Json{{"treatments", Json::array({"KG: 6", "MT"})}});
  // An empty list is an answer too: it ends the waiting and names the scanned treatments without
  // their counts.
  none->onTreatments({});
  EXPECT_EQ(host.toasts->shown.back().text,
            "Keine Behandlungen in der Praxis hinterlegt — gescannte Werte (kg, mt) konnten nicht zugeordnet werden.");
  EXPECT_FALSE(none->state().pendingScannedTreatments);
}

TEST(RxEditorPrefill, DatesAndTextsWithTheirWarnings) {
  RxEditorHost host;
  auto editor = host.newEditor();
  editor->prefillFromScan(Json{{"date", "ausgestellt am 02.03.2026"},
                               {"birth_date", "01.05.85"},
                               {"accident_date", "kein Datum"},
                               {"office_phone", "030 / 123 456"},
                               {"indication_key", " ws1 "},
                               {"frequency_per_week_min", "2"},
                               {"frequency_per_week_max", "0"},
                               {"lead_symptoms", "a, b"}});
  // The date is picked out of the surrounding words, and the two-digit year 85 is read as 1985.
  EXPECT_EQ(editor->state().date, DateTime::local(2026, 3, 2));
  EXPECT_EQ(editor->state().birthDate, DateTime::local(1985, 5, 1));
  // The slash is dropped but the blanks on both sides of it stay, which leaves two between 030 and
  // 123.
  EXPECT_EQ(editor->text(RxField::officePhone), "030  123 456");
  EXPECT_EQ(editor->text(RxField::indicationKey), "WS1");
  EXPECT_EQ(editor->text(RxField::frequencyMin), "2");
  // A frequency of 0 counts as no value, so the field stays empty.
  EXPECT_EQ(editor->text(RxField::frequencyMax), "");
  EXPECT_EQ(editor->state().leadSymptoms, (QStringList{"a", "b"}));
  EXPECT_EQ(host.toasts->shown.back(), (rxtesting::ShownToast{"error", "Ungültiger Unfalltag gescannt."}));
  // Two bad dates raise two toasts, date before valid_until, hence the look at the last but one.
  // 31.02.2026 has the right form but names no real day, so it is refused as well.
  editor->prefillFromScan(Json{{"date", "unleserlich"}, {"valid_until", "31.02.2026"}});
  EXPECT_EQ(host.toasts->shown[host.toasts->shown.size() - 2].text, "Ungültiges Datum gescannt.");
  EXPECT_EQ(host.toasts->shown.back().text, "Ungültiges „Gültig bis\" gescannt.");
}

TEST(RxEditorPrefill, ANewPrescriptionFromAScanFillsAtStartAndAsksForTheSignature) {
  RxEditorHost host;
  PrescriptionDetailArgs args;
  args.patient.patient = rxPatient();
  args.prefilledScanData = Json{{"diagnosis", "Cervicalgie"}, {"doctor_signature_present", "nein"}};
  auto editor = host.editor(args);
  QWidget page;
  editor->setContext(&page);
  EXPECT_TRUE(editor->state().newFromScan);
  EXPECT_EQ(editor->text(RxField::diagnosis), "");  // nothing before the first show
  int asked = 0;
  QList<RxField> focus;
  // Both connections must stand before start(), which raises the requests while it runs; connected
  // afterwards, the counter would stay at 0.
  QObject::connect(editor.get(), &PrescriptionDetailViewModel::missingSignatureDialogRequested, [&] { ++asked; });
  QObject::connect(editor.get(), &PrescriptionDetailViewModel::focusRequested, [&](RxField f) { focus << f; });
  editor->start();
  EXPECT_EQ(editor->text(RxField::diagnosis), "Cervicalgie");
  EXPECT_EQ(asked, 1);
  // The focus is requested once, for the number of appointments, although the scan filled the
  // diagnosis.
  EXPECT_EQ(focus, QList<RxField>{RxField::numberOfAppointments});
}

TEST(RxEditorPrefill, CarriedOverScanValuesEditAStoredPrescriptionWithTheBanner) {
  RxEditorHost host;
  PrescriptionDetailArgs args;
  args.patient.patient = rxPatient();
  args.prescriptionWithDetails = rxStored();
  args.prefilledScanData = Json{{"diagnosis", "Gonarthrose"}};
  args.carryoverFromScan = true;
  auto editor = host.editor(args);
  // Edit mode and banner are already on after construction, before start() has run.
  EXPECT_TRUE(editor->state().prescriptionEditMode);
  EXPECT_TRUE(editor->state().showScanCarryoverBanner);
  editor->start();
  EXPECT_EQ(editor->text(RxField::diagnosis), "Gonarthrose");
  // A value carried over from the scan counts as an unsaved change although nobody typed it.
  EXPECT_TRUE(editor->hasUnsavedChanges());
}

}  // namespace
}  // namespace tolvane
