/*
 * Gives the wizard's state a hash and a text form, the latter made of the base state's own text
 * followed by the fields the view state adds.
 */
#include "patients/wizard/PatientWizardViewState.h"

#include "model/TextForm.h"

namespace tolvane {

std::size_t qHash(const PatientWizardState& value, std::size_t seed) noexcept {
  std::size_t h = records::combineHash(records::hashInteger(qint64(value.step)), records::hashInteger(value.saving));
  h = records::combineHash(h, records::hashInteger(value.withoutPrescription));
  // Only the number of entries enters the hash, so two states with two entries each, differing
  // just in a treatment, collide and need the equality comparison to tell them apart. Equal states
  // still hash equally.
  h = records::combineHash(h, records::hashInteger(value.prescriptions.size()));
  // The seed is mixed in last by XOR, so a seed of 0 leaves the combined value as it is.
  return records::combineHash(h, records::hashText(value.treatmentSearch)) ^ seed;
}

}  // namespace tolvane

namespace tolvane::patients {

QString PatientWizardViewState::toString() const {
  QStringList typed;
  for (auto it = texts.cbegin(); it != texts.cend(); ++it)
    typed << QString::number(int(it.key())) + QStringLiteral(": ") + records::presenceText(it.value());
  // Sorting makes the text independent of the map's iteration order. It compares strings, not
  // numbers, so a key 10 would come before a key 2.
  typed.sort();
  return PatientWizardState::toString() + QLatin1Char(' ') +
         records::TextForm("PatientWizardViewState")
             .raw("texts", QLatin1Char('{') + typed.join(QStringLiteral(", ")) + QLatin1Char('}'))
             .add("countFields", countFields)
             .add("title", title)
             .add("gender", gender)
             .add("titleChosenByUser", titleChosenByUser)
             .personal("firstNameCompletion", firstNameCompletion)
             .add("chosenFormType", chosenFormType)
             .add("defaultFormType", defaultFormType)
             .personal("birthDate", birthDate)
             .add("streetSuggestions", streetSuggestions)
             .add("chosenLocality", chosenLocality)
             .add("droppedTherapyTypes", droppedTherapyTypes)
             .add("treatmentsStepNeeded", treatmentsStepNeeded)
             .add("therapistsArrived", therapistsArrived)
             .add("practiceRowArrived", practiceRowArrived)
             .add("moreFields", moreFields)
             .done();
}

}  // namespace tolvane::patients
