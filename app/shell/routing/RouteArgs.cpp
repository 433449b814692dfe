#include "shell/routing/RouteArgs.h"

#include "data/readmodels/PatientReadModels.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "model/Catalogue.h"
#include "model/EnumInfo.h"
#include "model/Invoice.h"
#include "model/Office.h"

namespace tolvane::shell {

namespace {

// Values in the text form. Entities show their type and id only.
QString idText(const std::optional<qint64>& id) { return id ? QString::number(*id) : QStringLiteral("null"); }

QString describe(const Patient& v) { return QStringLiteral("Patient(id: %1)").arg(idText(v.id)); }
QString describe(const Prescription& v) { return QStringLiteral("Prescription(id: %1)").arg(idText(v.id)); }
QString describe(const Appointment& v) { return QStringLiteral("Appointment(id: %1)").arg(idText(v.id)); }
QString describe(const Therapist& v) { return QStringLiteral("Therapist(id: %1)").arg(idText(v.id)); }
QString describe(const Treatment& v) { return QStringLiteral("Treatment(id: %1)").arg(idText(v.id)); }
QString describe(const AnamnesisForm& v) { return QStringLiteral("AnamnesisForm(id: %1)").arg(idText(v.id)); }
QString describe(const HeilpraktikerServiceBlock& v) {
  return QStringLiteral("HeilpraktikerServiceBlock(id: %1)").arg(idText(v.id));
}
QString describe(const Invoice& v) { return QStringLiteral("Invoice(id: %1)").arg(idText(v.id)); }
QString describe(const Office& v) { return QStringLiteral("Office(id: %1)").arg(idText(v.id)); }
QString describe(const Examination& v) { return QStringLiteral("Examination(id: %1)").arg(idText(v.id)); }
QString describe(const BankTransaction& v) { return QStringLiteral("BankTransaction(id: %1)").arg(idText(v.id)); }
QString describe(const PatientImage& v) { return QStringLiteral("PatientImage(id: %1)").arg(idText(v.id)); }
QString describe(const PatientWithDetails& v) {
  return QStringLiteral("PatientWithDetails(patient: %1)").arg(describe(v.patient));
}
QString describe(const AppointmentWithDetails& v) {
  return QStringLiteral("AppointmentWithDetails(appointment: %1)").arg(describe(v.appointment));
}
QString describe(const PrescriptionWithDetails& v) {
  return QStringLiteral("PrescriptionWithDetails(prescription: %1)").arg(describe(v.prescription));
}
QString describe(const TherapistWithDetails& v) {
  return QStringLiteral("TherapistWithDetails(therapist: %1)").arg(describe(v.therapist));
}

QString valueText(const QString& v) { return v; }
QString valueText(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }
QString valueText(int v) { return QString::number(v); }
QString valueText(qint64 v) { return QString::number(v); }
QString valueText(const DateTime& v) { return v.toString(); }
QString valueText(const JsonField& v) { return jsonText(v.value); }
QString valueText(AnamnesisFormKind v) { return enumText(v); }
QString valueText(AppointmentStatus v) { return enumText(v); }
QString valueText(const QStringList& v) { return QLatin1Char('[') + v.join(QStringLiteral(", ")) + QLatin1Char(']'); }

template <class T>
QString valueText(const std::shared_ptr<const T>& v) {
  return v ? describe(*v) : QStringLiteral("null");
}
template <class T>
QString valueText(const QList<T>& list) {
  QStringList parts;
  for (const T& e : list) {
    if constexpr (requires { describe(e); })
      parts << describe(e);
    else
      parts << valueText(e);
  }
  return valueText(parts);
}
template <class T>
QString valueText(const std::optional<T>& v) {
  return v ? valueText(*v) : QStringLiteral("null");
}
template <class F>
QString callbackText(const std::function<F>& f) {
  return f ? QStringLiteral("callback") : QStringLiteral("null");
}

// "Name{a: 1, b: null}"
class TextForm {
 public:
  explicit TextForm(const char* name) : text_(QLatin1String(name) + QLatin1Char('{')) {}
  template <class T>
  TextForm& add(const char* field, const T& value) {
    return raw(field, valueText(value));
  }
  TextForm& raw(const char* field, const QString& value) {
    if (!first_) text_ += QStringLiteral(", ");
    first_ = false;
    text_ += QLatin1String(field) + QStringLiteral(": ") + value;
    return *this;
  }
  QString done() const { return text_ + QLatin1Char('}'); }

 private:
  QString text_;
  bool first_ = true;
};

}  // namespace

std::size_t JsonField::hash() const { return records::hashText(jsonText(value)); }

QString LoginRouteArgs::toString() const {
  return TextForm("LoginRouteArgs").add("key", key).add("initialEmail", initialEmail).done();
}

QString InviteAcceptedRouteArgs::toString() const {
  return TextForm("InviteAcceptedRouteArgs").add("key", key).add("email", email).done();
}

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

QString ComplaintsRouteArgs::toString() const {
  return TextForm("ComplaintsRouteArgs").add("key", key).add("patientId", patientId).done();
}

QString CreateComplaintRouteArgs::toString() const {
  return TextForm("CreateComplaintRouteArgs").add("key", key).add("patientId", patientId).done();
}

QString PatientImageViewerRouteArgs::toString() const {
  return TextForm("PatientImageViewerRouteArgs")
      .add("key", key)
      .add("patientId", patientId)
      .add("initialIndex", initialIndex)
      .add("initialImages", initialImages)
      .done();
}

QString AppointmentDetailRouteArgs::toString() const {
  return TextForm("AppointmentDetailRouteArgs").add("appointment", appointment).add("key", key).done();
}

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

QString BankTransactionDetailRouteArgs::toString() const {
  return TextForm("BankTransactionDetailRouteArgs")
      .add("key", key)
      .add("bankTransactionId", bankTransactionId)
      .add("initialTransaction", initialTransaction)
      .done();
}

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
