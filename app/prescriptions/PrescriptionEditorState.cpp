/*
 * Renders the editor state as one line of text and supplies the hash and text overloads for the
 * small value types held in it. `toString()` puts the shared part's text first and then the
 * editor's own fields, in the order in which `fields()` ties them. Some values are reduced on the
 * way to a mark, a count or a size, so equal text does not prove equal states.
 */
#include "prescriptions/PrescriptionEditorState.h"

#include "model/TextForm.h"

namespace tolvane {

namespace {

// Personal values are named, never written out.
template <class T>
QString presence(const std::optional<T>& value) {
  // Only presence is tested: a set but empty text also reads "<set>", and a change from one value
  // to another leaves the output as it was.
  return value ? QStringLiteral("<set>") : QStringLiteral("null");
}

}  // namespace

// This list is kept by hand beside `fields()` in the header. A new member needs an entry in both:
// `fields()` feeds the comparison, this one the text. Use `raw` with `presence` for a personal
// value, since `add` is handed the value itself.
QString PrescriptionEditorState::toString() const {
  return PrescriptionDetailState::toString() + QLatin1Char(' ') +
         records::TextForm("PrescriptionEditorState")
             .add("insuredStatus", insuredStatus)
             .raw("insurerIk", presence(insurerIk))
             .add("prescriptionCategory", prescriptionCategory)
             .add("coPaymentStatus", coPaymentStatus)
             .add("urgent", urgent)
             .raw("interruptionMark", presence(interruptionMark))
             .add("leadSymptoms", leadSymptoms)
             .add("therapyReportRequested", therapyReportRequested)
             .add("homeVisit", homeVisit)
             .raw("approvalDate", presence(approvalDate))
             .add("accidentMark", accidentMark)
             .add("bvgSer", bvgSer)
             .add("extendedOutpatientPhysio", extendedOutpatientPhysio)
             .add("remedyRoles", remedyRoles)
             .add("selfPayTreatmentId", selfPayTreatmentId)
             .add("selfPayCount", selfPayCount)
             .add("unitsPerAppointment", unitsPerAppointment)
             .add("scanImageBytes", scanImageBytes)
             .raw("scannedInsuranceNumber", presence(scannedInsuranceNumber))
             .add("pendingPrescription", pendingPrescription)
             .add("pendingScannedTreatments", pendingScannedTreatments)
             .raw("initialFormFingerprint", presence(initialFormFingerprint))
             .add("newFromScan", newFromScan)
             .add("treatmentsTouched", treatmentsTouched)
             .add("highlightMissingFields", highlightMissingFields)
             .add("isSaving", isSaving)
             .add("warningDialogOpen", warningDialogOpen)
             .add("valuesCardClosing", valuesCardClosing)
             .add("scanLoading", scanLoading)
             .add("overviewMailBusy", overviewMailBusy)
             .add("overviewPrintBusy", overviewPrintBusy)
             .add("confirmationBusy", confirmationBusy)
             .add("coPaymentSyncRunning", coPaymentSyncRunning)
             .add("selectedSection", selectedSection)
             .add("selectedAppointmentIds", selectedAppointmentIds)
             .add("gkvTariffs", gkvTariffs)
             .add("healthInsurers", healthInsurers)
             .add("payerCatalog", payerCatalog)
             .add("office", office)
             .add("gkvEnabled", gkvEnabled)
             .add("privateInsuranceOffered", privateInsuranceOffered)
             .add("scanEngine", scanEngine)
             .add("singleTherapistMode", singleTherapistMode)
             .add("teamProfessions", teamProfessions)
             .add("canDeleteRecords", canDeleteRecords)
             .add("canDeletePrescriptions", canDeletePrescriptions)
             .add("patientPrescriptions", patientPrescriptions)
             .add("therapyReportDates", therapyReportDates)
             .add("allInvoices", allInvoices)
             .add("prescriptionInvoice", prescriptionInvoice)
             .add("hasBilledInvoice", hasBilledInvoice)
             .add("hasDraftInvoice", hasDraftInvoice)
             .add("hasPaidInvoice", hasPaidInvoice)
             .add("bankTransactions", bankTransactions)
             .add("bankPaidCents", bankPaidCents)
             .add("sentEmails", sentEmails)
             .add("lastDunningAt", lastDunningAt)
             .add("reminderSent", reminderSent)
             .add("invoiceMailHeld", invoiceMailHeld)
             .add("openAppointmentsReminderSent", openAppointmentsReminderSent)
             .add("dunningAfterDays", dunningAfterDays)
             .done();
}

// Each flag takes its own bit, so the eight combinations give eight different numbers:
// physiotherapist with heilpraktiker is 1 + 4 = 5, the state's default is 1. The leading `::` is
// needed because the overloads in this namespace hide Qt's `qHash` for integers.
std::size_t qHash(const TeamProfessions& value, std::size_t seed) noexcept {
  return ::qHash((value.physiotherapist ? 1 : 0) | (value.sportTherapist ? 2 : 0) | (value.heilpraktiker ? 4 : 0),
                 seed);
}

// Count and name both enter the hash, although the text form below leaves the name out.
std::size_t qHash(const ScannedTreatment& value, std::size_t seed) noexcept {
  return records::combineHash(records::hashInteger(value.count), records::hashText(value.name)) ^ seed;
}

QString recordText(const TeamProfessions& value) {
  return records::TextForm("TeamProfessions")
      .add("physiotherapist", value.physiotherapist)
      .add("sportTherapist", value.sportTherapist)
      .add("heilpraktiker", value.heilpraktiker)
      .done();
}

// Two treatments with different names but the same count read alike here, for example
// "ScannedTreatment(count: 6)", so a test must compare the values to tell them apart.
QString recordText(const ScannedTreatment& value) {
  return QStringLiteral("ScannedTreatment(count: %1)").arg(value.count);
}

// Writes the number of entries in place of the whole catalogue; swapping it for another of equal
// size does not show in the text.
QString recordText(const GkvPayerIndex& value) { return QStringLiteral("GkvPayerIndex(%1)").arg(value.size()); }

}  // namespace tolvane
