/*
 * Derives changed copies of a state and renders a state as text. copyWith copies the whole object
 * and passes its fields, paired with their optional changes, to one small template, so the
 * original stays as it was. Both functions name the fields by hand in the order of fields() in the
 * header; a new field left out of either still compiles.
 */
#include "prescriptionviews/PrescriptionDetailState.h"

#include "model/TextForm.h"

namespace tolvane {

namespace {

// For a doubly optional change T is itself an optional. std::optional<DateTime>() counts as a
// change that holds an empty date, so it empties the field; std::nullopt is no change at all, so
// the field keeps its date.
template <class T>
void apply(T& field, const std::optional<T>& change) {
  if (change) field = *change;
}

}  // namespace

// The fields are applied independently of one another: passing selectedTreatments alone leaves
// selectedTreatmentCounts as it was.
PrescriptionDetailState PrescriptionDetailState::copyWith(const Changes& c) const {
  PrescriptionDetailState s = *this;
  apply(s.patient, c.patient);
  apply(s.prescription, c.prescription);
  apply(s.prescriptionEditMode, c.prescriptionEditMode);
  apply(s.date, c.date);
  apply(s.birthDate, c.birthDate);
  apply(s.firstNameSuggestion, c.firstNameSuggestion);
  apply(s.insuranceType, c.insuranceType);
  apply(s.formType, c.formType);
  apply(s.therapyType, c.therapyType);
  apply(s.accidentDate, c.accidentDate);
  apply(s.validUntil, c.validUntil);
  apply(s.accidentInsurerId, c.accidentInsurerId);
  apply(s.accidentInsurers, c.accidentInsurers);
  apply(s.lastAccidentInsurerId, c.lastAccidentInsurerId);
  apply(s.localitySuggestions, c.localitySuggestions);
  apply(s.streetSuggestions, c.streetSuggestions);
  apply(s.allTreatments, c.allTreatments);
  apply(s.selectedTreatments, c.selectedTreatments);
  apply(s.selectedTreatmentCounts, c.selectedTreatmentCounts);
  apply(s.appointments, c.appointments);
  apply(s.canceledAppointments, c.canceledAppointments);
  apply(s.insuranceSuggestions, c.insuranceSuggestions);
  apply(s.editWarning, c.editWarning);
  apply(s.showScanCarryoverBanner, c.showScanCarryoverBanner);
  return s;
}

// birthDate and firstNameSuggestion go through personal() instead of add(), apart from the other
// fields.
QString PrescriptionDetailState::toString() const {
  return records::TextForm("PrescriptionDetailState")
      .add("patient", patient)
      .add("prescription", prescription)
      .add("prescriptionEditMode", prescriptionEditMode)
      .add("date", date)
      .personal("birthDate", birthDate)
      .personal("firstNameSuggestion", firstNameSuggestion)
      .add("insuranceType", insuranceType)
      .add("formType", formType)
      .add("therapyType", therapyType)
      .add("accidentDate", accidentDate)
      .add("validUntil", validUntil)
      .add("accidentInsurerId", accidentInsurerId)
      .add("accidentInsurers", accidentInsurers)
      .add("lastAccidentInsurerId", lastAccidentInsurerId)
      .add("localitySuggestions", localitySuggestions)
      .add("streetSuggestions", streetSuggestions)
      .add("allTreatments", allTreatments)
      .add("selectedTreatments", selectedTreatments)
      .add("selectedTreatmentCounts", selectedTreatmentCounts)
      .add("appointments", appointments)
      .add("canceledAppointments", canceledAppointments)
      .add("insuranceSuggestions", insuranceSuggestions)
      .add("editWarning", editWarning)
      .add("showScanCarryoverBanner", showScanCarryoverBanner)
      .done();
}

}  // namespace tolvane

