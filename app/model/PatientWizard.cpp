/*
 * Cleans wizard entries for storage and derives each new wizard state as a changed copy, leaving
 * the earlier state untouched.
 */
#include "model/PatientWizard.h"

namespace tolvane {

QString insuranceTypeToText(InsuranceType type) { return storedName(type); }

// Entries of only white space count as not given: " Anna " gives "Anna", "   " gives none.
std::optional<QString> trimToNull(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  return trimmed;
}

PatientWizardState PatientWizardState::copyWith(const Changes& c) const {
  PatientWizardState out = *this;
  if (c.step) out.step = *c.step;
  if (c.steps) out.steps = *c.steps;
  if (c.saving) out.saving = *c.saving;
  if (c.withoutPrescription) out.withoutPrescription = *c.withoutPrescription;
  // The one star strips only the outer optional, so a given but empty inner value is assigned and
  // clears the type.
  if (c.insuranceType) out.insuranceType = *c.insuranceType;
  if (c.insuranceTypes) out.insuranceTypes = *c.insuranceTypes;
  if (c.gkvEnabled) out.gkvEnabled = *c.gkvEnabled;
  if (c.therapyTypes) out.therapyTypes = *c.therapyTypes;
  if (c.prescriptions) out.prescriptions = *c.prescriptions;
  if (c.allTreatments) out.allTreatments = *c.allTreatments;
  if (c.treatmentSearch) out.treatmentSearch = *c.treatmentSearch;
  if (c.allTherapists) out.therapistList = *c.allTherapists;
  return out;
}

}  // namespace tolvane
