/*
 * Gives the patient page's state record its comparison and its printable form, and changes no
 * state. Comparison is handed whole to the shared record helper. Printing is one chain on a text
 * builder: plain values go in by name, the birth date and the first-name suggestion take a
 * separate call for personal values, and text that is already built goes in raw. That raw text
 * comes from the two list helpers at the top and from a key count for the unsaved settings.
 */
#include "patients/detail/PatientDetailState.h"

#include "model/TextForm.h"

namespace tolvane::patients {

namespace {

// Shared read-model lists print their items' short descriptions.
QString prescriptionsText(const PrescriptionItems& items) {
  QStringList parts;
  // Both the item and its prescription are pointers dereferenced without a check, so the list must
  // hold no null item and no item without a prescription. An empty list leaves joinedText with no
  // parts to place between the brackets.
  for (const auto& item : items)
    parts << QStringLiteral("PrescriptionWithDetails(prescription: %1)").arg(records::valueText(*item->prescription));
  return records::joinedText(parts, QLatin1Char('['), QLatin1Char(']'));
}

// Serves both appointment lists of the state. The text is made from the item pointed to, not from
// the pointer, and as above a null item is not allowed.
QString appointmentsText(const AppointmentItems& items) {
  QStringList parts;
  for (const auto& item : items) parts << recordText(*item);
  return records::joinedText(parts, QLatin1Char('['), QLatin1Char(']'));
}

}  // namespace

QString PainAreaSummary::toString() const {
  return records::TextForm("PainAreaSummary")
      .add("id", id)
      .add("patientId", patientId)
      .add("officeId", officeId)
      .add("createdAt", createdAt)
      .done();
}

bool PatientDetailState::operator==(const PatientDetailState& other) const {
  return records::stateEqual(*this, other);
}

QString PatientDetailState::toString() const {
  // The order of the calls is the order of the printed text. The unsaved settings print only as a
  // count, which keeps the answers themselves out of the text: two pending answers give "2 keys",
  // and a value that is not a JSON object gives "0 keys".
  return records::TextForm("PatientDetailState")
      .add("patient", patient)
      .add("patientEditMode", patientEditMode)
      .add("highlightMissingFields", highlightMissingFields)
      .add("therapistPickerRequested", therapistPickerRequested)
      .add("title", title)
      .add("gender", gender)
      .personal("birthDate", birthDate)
      .add("localitySuggestions", localitySuggestions)
      .add("streetSuggestions", streetSuggestions)
      .add("insuranceSuggestions", insuranceSuggestions)
      .personal("firstNameSuggestion", firstNameSuggestion)
      .add("isLocalitySelected", isLocalitySelected)
      .add("selectedTherapist", selectedTherapist)
      .add("insuranceType", insuranceType)
      .add("beihilfe", beihilfe)
      .add("coPaymentExempt", coPaymentExempt)
      .add("coPaymentExemptUntil", coPaymentExemptUntil)
      .add("therapists", therapists)
      .raw("prescriptions", prescriptionsText(prescriptions))
      .add("invoices", invoices)
      .add("sentEmails", sentEmails)
      .add("referrals", referrals)
      .raw("appointmentsWithoutPrescription", appointmentsText(appointmentsWithoutPrescription))
      .raw("allAppointments", appointmentsText(allAppointments))
      .add("painAreas", painAreas)
      .add("complaints", complaints)
      .add("examinations", examinations)
      .add("editWarning", editWarning)
      .add("signatures", signatures)
      .add("officeDocuments", officeDocuments)
      .add("anamnesisForms", anamnesisForms)
      .add("pendingProposals", pendingProposals)
      .add("pendingComplaintProposals", pendingComplaintProposals)
      .add("selectedTab", selectedTab)
      .raw("pendingSettings", QStringLiteral("%1 keys").arg(pendingSettings.is_object() ? pendingSettings.size() : 0))
      .add("patientMedia", patientMedia)
      .add("isTherapistAccess", isTherapistAccess)
      .add("canDeleteRecords", canDeleteRecords)
      .add("office", office)
      .add("gkvEnabled", gkvEnabled)
      .add("privateInsuranceOffered", privateInsuranceOffered)
      .add("examinationFormTemplates", examinationFormTemplates)
      .add("requestedTab", requestedTab)
      .add("tabBarGeneration", tabBarGeneration)
      .add("saving", saving)
      .add("overviewBusy", overviewBusy)
      .add("appointmentsMailBusy", appointmentsMailBusy)
      .done();
}

}  // namespace tolvane::patients
