/*
 * Turns route arguments into readable text and gives JsonField its hash. Each toString chains its
 * members onto a temporary TextForm under the type's name and returns what done() yields; the
 * functions are const, share no state and build the text anew on every call. Values whose types
 * have no general rule are reached through recordText overloads, which have to live in the
 * namespace of the type they print.
 */
#include "shell/routing/RouteArgs.h"

#include "data/readmodels/PatientReadModels.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "model/Catalogue.h"
#include "model/EnumInfo.h"
#include "model/Invoice.h"
#include "model/Office.h"
#include "model/TextForm.h"

namespace tolvane {

// The short description of a read model the data layer defines, for the
// records' text forms (found through the type's namespace); the
// prescription's is the data layer's own (PrescriptionReadModel.h).
static QString recordText(const TherapistWithDetails& value) {
  // Prints the therapist alone, so two values that differ elsewhere read the same. This is the
  // records form with its default brackets, not the braces form defined further down.
  return records::TextForm("TherapistWithDetails").add("therapist", value.therapist).done();
}

}  // namespace tolvane

namespace tolvane::shell {

// Uses the same JSON text as JsonField::hash, so fields that print alike also hash alike.
static QString recordText(const JsonField& value) { return jsonText(value.value); }

namespace {

// Entities print as "Patient(id: 5)", everything else by the shared value
// rules.
template <class F>
QString callbackText(const std::function<F>& f) {
  // A std::function has no content to print, so the text tells only whether one is set: two
  // different callbacks both read "callback". Nothing is called here.
  return f ? QStringLiteral("callback") : QStringLiteral("null");
}

// Hides records::TextForm within this namespace, so the plain name in the functions below means
// the form with braces. It adds no members of its own; the chained calls are those of the base.
class TextForm : public records::TextForm {
 public:
  explicit TextForm(const char* name) : records::TextForm(name, Brackets::braces) {}
};

}  // namespace

// Hashes the JSON text and not the value's structure. Where fields serve as hash keys, values that
// compare equal must therefore give the same jsonText, or lookups miss.
std::size_t JsonField::hash() const { return records::hashText(jsonText(value)); }

// The labels are literals here and in the functions below: renaming a member leaves the text as it
// was, and a new member stays out of it until it gets its own add. The order of the calls is the
// order in the text.
QString LoginRouteArgs::toString() const {
  return TextForm("LoginRouteArgs").add("key", key).add("initialEmail", initialEmail).done();
}

QString InviteAcceptedRouteArgs::toString() const {
  return TextForm("InviteAcceptedRouteArgs").add("key", key).add("email", email).done();
}

// Members are added without a condition, so unset ones are handed to the form too and the set of
// labels does not vary with the values.
QString PatientDetailRouteArgs::toString() const {
  return TextForm("PatientDetailRouteArgs")
      .add("key", key)
      .add("patientWithDetails", patientWithDetails)
      .add("initialTab", initialTab)
      .add("prescriptionsOnly", prescriptionsOnly)
      .add("prefilledScanData", prefilledScanData)
      .add("initialSearchName", initialSearchName)
      .add("focusPhone", focusPhone)
      .done();
}

QString PatientWizardRouteArgs::toString() const {
  return TextForm("PatientWizardRouteArgs")
      .add("key", key)
      .add("initialName", initialName)
      .add("patient", patient)
      .add("activePrescriptions", activePrescriptions)
      .add("preSelectedStart", preSelectedStart)
      .add("preSelectedTherapistId", preSelectedTherapistId)
      .done();
}

// Both purpose flags are printed as they are; nothing here checks that they exclude each other.
QString PatientSelectionRouteArgs::toString() const {
  return TextForm("PatientSelectionRouteArgs")
      .add("key", key)
      .add("preSelectedDateTime", preSelectedDateTime)
      .add("preSelectedTherapistId", preSelectedTherapistId)
      .add("preSelectedDurationMinutes", preSelectedDurationMinutes)
      .add("forManualInvoice", forManualInvoice)
      .add("forWaitlist", forWaitlist)
      .done();
}

// Two ids stand side by side here, so the labels are what tells the patient from the waiting list
// entry.
QString WaitlistEntryRouteArgs::toString() const {
  return TextForm("WaitlistEntryRouteArgs").add("key", key).add("patientId", patientId).add("entryId", entryId).done();
}

QString AddOrUpdateTreatmentRouteArgs::toString() const {
  return TextForm("AddOrUpdateTreatmentRouteArgs")
      .add("key", key)
      .add("treatment", treatment)
      .add("therapyType", therapyType)
      .done();
}

QString AnamnesisFormEditorRouteArgs::toString() const {
  return TextForm("AnamnesisFormEditorRouteArgs").add("key", key).add("form", form).add("formKind", formKind).done();
}

QString ServiceBlockEditorRouteArgs::toString() const {
  return TextForm("ServiceBlockEditorRouteArgs").add("key", key).add("block", block).done();
}

// Prints the possible sources of an invoice side by side and does not say which one the editor
// will use. The co-payment is passed on unconverted: an amount of 10.50 held in cents is 1050
// here.
QString InvoiceEditorRouteArgs::toString() const {
  return TextForm("InvoiceEditorRouteArgs")
      .add("key", key)
      .add("prescriptionId", prescriptionId)
      .add("manualPatientId", manualPatientId)
      .add("noShowAppointmentId", noShowAppointmentId)
      .add("coPaymentPrescriptionId", coPaymentPrescriptionId)
      .add("coPaymentAmountCents", coPaymentAmountCents)
      .done();
}

QString OfficeDetailRouteArgs::toString() const {
  return TextForm("OfficeDetailRouteArgs").add("key", key).add("office", office).add("focusField", focusField).done();
}

QString LicenseRouteArgs::toString() const {
  return TextForm("LicenseRouteArgs").add("key", key).add("name", name).add("licenses", licenses).done();
}

// Has the same members as CreateComplaintRouteArgs, so for equal values the type name is the sole
// difference between the two texts.
QString ComplaintsRouteArgs::toString() const {
  return TextForm("ComplaintsRouteArgs").add("key", key).add("patientId", patientId).done();
}

QString CreateComplaintRouteArgs::toString() const {
  return TextForm("CreateComplaintRouteArgs").add("key", key).add("patientId", patientId).done();
}

// The index is not compared with the image list: index 5 with two images is printed just so.
QString PatientImageViewerRouteArgs::toString() const {
  return TextForm("PatientImageViewerRouteArgs")
      .add("key", key)
      .add("patientId", patientId)
      .add("initialIndex", initialIndex)
      .add("initialImages", initialImages)
      .done();
}

// The appointment comes before the key here, while most of these forms begin with the key. Sorting
// the calls to match would change the text.
QString AppointmentDetailRouteArgs::toString() const {
  return TextForm("AppointmentDetailRouteArgs").add("appointment", appointment).add("key", key).done();
}

// The current and the previous report are both printed in full by the form's rules, so the text
// can grow long.
QString ReportRouteArgs::toString() const {
  return TextForm("ReportRouteArgs")
      .add("key", key)
      .add("appointmentId", appointmentId)
      .add("initialReport", initialReport)
      .add("previousReport", previousReport)
      .add("prescriptionDate", prescriptionDate)
      .add("appointmentDate", appointmentDate)
      .add("finding", finding)
      .add("appointmentStatus", appointmentStatus)
      .done();
}

// Takes in the patient, the prescription and the appointments themselves and not just their ids,
// so its length grows with the appointment list.
QString TherapyReportRouteArgs::toString() const {
  return TextForm("TherapyReportRouteArgs")
      .add("key", key)
      .add("patient", patient)
      .add("prescription", prescription)
      .add("appointments", appointments)
      .done();
}

QString ExaminationRecordingRouteArgs::toString() const {
  return TextForm("ExaminationRecordingRouteArgs")
      .add("key", key)
      .add("form", form)
      .add("target", target)
      .add("initialTexts", initialTexts)
      .add("initialValues", initialValues)
      .done();
}

// The label "fields" leaves out the underscore of the member fields_, so the two must be kept
// apart when either is renamed. Values from the AI and those entered by hand have labels of their
// own and are not merged.
QString ExaminationReviewRouteArgs::toString() const {
  return TextForm("ExaminationReviewRouteArgs")
      .add("key", key)
      .add("fields", fields_)
      .add("formName", formName)
      .add("target", target)
      .add("formId", formId)
      .add("aiValues", aiValues)
      .add("unassigned", unassigned)
      .add("transcript", transcript)
      .add("usage", usage)
      .add("existing", existing)
      .add("manualValues", manualValues)
      .add("manualTexts", manualTexts)
      .done();
}

QString EmailTemplateDetailRouteArgs::toString() const {
  return TextForm("EmailTemplateDetailRouteArgs")
      .add("key", key)
      .add("title", title)
      .add("defaultText", defaultText)
      .done();
}

// The patient and the prescription lead and the key comes third, an order of its own among these
// forms. The therapists by prescription are added as one value, so their layout is up to the
// form's rules.
QString AddAppointmentFinderRouteArgs::toString() const {
  return TextForm("AddAppointmentFinderRouteArgs")
      .add("selectedPatient", selectedPatient)
      .add("selectedPrescription", selectedPrescription)
      .add("key", key)
      .add("preSelectedStart", preSelectedStart)
      .add("preSelectedTherapistId", preSelectedTherapistId)
      .add("initialAvailability", initialAvailability)
      .add("prescriptionStepSkipped", prescriptionStepSkipped)
      .add("prescriptionJustCreated", prescriptionJustCreated)
      .add("initialShowWeeks", initialShowWeeks)
      .add("autoConfirmFirstSuggestion", autoConfirmFirstSuggestion)
      .add("initialTherapistsByPrescription", initialTherapistsByPrescription)
      .add("waitlistEntryId", waitlistEntryId)
      .done();
}

// The fallback values are printed even when showAppointmentsWithoutPrescriptionFallback is false,
// so their presence in the text does not mean that the fallback is in use.
QString PrescriptionDetailRouteArgs::toString() const {
  return TextForm("PrescriptionDetailRouteArgs")
      .add("key", key)
      .add("patient", patient)
      .add("prescriptionWithDetails", prescriptionWithDetails)
      .add("prefilledScanData", prefilledScanData)
      .add("carryoverFromScan", carryoverFromScan)
      .add("showAppointmentsWithoutPrescriptionFallback", showAppointmentsWithoutPrescriptionFallback)
      .add("fallbackPreSelectedStart", fallbackPreSelectedStart)
      .add("fallbackPreSelectedTherapistId", fallbackPreSelectedTherapistId)
      .add("fallbackPreSelectedDurationMinutes", fallbackPreSelectedDurationMinutes)
      .add("fallbackInitialAvailability", fallbackInitialAvailability)
      .add("fallbackWaitlistWeeks", fallbackWaitlistWeeks)
      .add("fallbackWaitlistEntryId", fallbackWaitlistEntryId)
      .add("startInEditMode", startInEditMode)
      .done();
}

QString TherapistDetailRouteArgs::toString() const {
  return TextForm("TherapistDetailRouteArgs")
      .add("key", key)
      .add("therapist", therapist)
      .add("existingTherapists", existingTherapists)
      .add("initialTab", initialTab)
      .done();
}

QString ShiftScheduleRouteArgs::toString() const {
  return TextForm("ShiftScheduleRouteArgs").add("key", key).add("therapist", therapist).done();
}

QString PracticeDocumentEditorRouteArgs::toString() const {
  return TextForm("PracticeDocumentEditorRouteArgs")
      .add("key", key)
      .add("docType", docType)
      .add("initialText", initialText)
      .done();
}

// The id and the initial transaction are printed independently; a mismatch between them shows in
// the text and is not reported.
QString BankTransactionDetailRouteArgs::toString() const {
  return TextForm("BankTransactionDetailRouteArgs")
      .add("key", key)
      .add("bankTransactionId", bankTransactionId)
      .add("initialTransaction", initialTransaction)
      .done();
}

// As with the bank transaction, the id is printed next to the initial invoice without checking
// that they belong together.
QString InvoiceDetailRouteArgs::toString() const {
  return TextForm("InvoiceDetailRouteArgs")
      .add("key", key)
      .add("invoiceId", invoiceId)
      .add("readOnly", readOnly)
      .add("initialInvoice", initialInvoice)
      .done();
}

QString PatientFormOverviewRouteArgs::toString() const {
  return TextForm("PatientFormOverviewRouteArgs")
      .add("key", key)
      .add("patientWithDetails", patientWithDetails)
      .add("appointmentType", appointmentType)
      .add("prescriptionId", prescriptionId)
      .add("needsAnamnese", needsAnamnese)
      .done();
}

namespace {
// Works for any argument type that has these six members under these names; a missing one fails to
// compile where the template is used. The name is passed in because the template does not derive
// it from Args, so a caller giving the wrong name would still compile.
template <class Args>
QString questionnaireText(const char* name, const Args& a) {
  return TextForm(name)
      .add("key", a.key)
      .add("patientWithDetails", a.patientWithDetails)
      .add("pageOffset", a.pageOffset)
      .add("pagesAfter", a.pagesAfter)
      .add("appointmentType", a.appointmentType)
      .add("prescriptionId", a.prescriptionId)
      .done();
}
}  // namespace

QString PatientQuestionnaireRouteArgs::toString() const {
  return questionnaireText("PatientQuestionnaireRouteArgs", *this);
}

QString PatientAnamneseRouteArgs::toString() const { return questionnaireText("PatientAnamneseRouteArgs", *this); }

// Spelled out instead of using questionnaireText: that helper does not know patientId and would
// drop it from the text.
QString PatientDocumentsRouteArgs::toString() const {
  return TextForm("PatientDocumentsRouteArgs")
      .add("key", key)
      .add("patientId", patientId)
      .add("patientWithDetails", patientWithDetails)
      .add("pageOffset", pageOffset)
      .add("pagesAfter", pagesAfter)
      .add("appointmentType", appointmentType)
      .add("prescriptionId", prescriptionId)
      .done();
}

// The callbacks go through raw because callbackText has already made them text. With onRename set
// and onDelete empty they read "callback" and "null". Printing does not run loadBytes, so it loads
// no document.
QString PdfViewerRouteArgs::toString() const {
  return TextForm("PdfViewerRouteArgs")
      .add("key", key)
      .add("url", url)
      .add("title", title)
      .raw("onRename", callbackText(onRename))
      .raw("onDelete", callbackText(onDelete))
      .raw("loadBytes", callbackText(loadBytes))
      .raw("onSendEmail", callbackText(onSendEmail))
      .add("sendDisabledReason", sendDisabledReason)
      .done();
}

}  // namespace tolvane::shell
