#pragma once
// The whole state of the new-patient wizard: the steps and entries
// (PatientWizardState) plus what the step pages draw besides them: the
// typed texts and count fields, the title and gender with the first-name
// suggestion, the chosen form type, the birth date, the address
// suggestions and which arrivals came. Every value a step page reads is
// here, so the state's equality decides every repaint. Personal values are
// only named as set in `toString()`.

#include "model/PatientWizard.h"
#include "model/RecordEquality.h"
#include "model/StoredEnums.h"
#include "ui/address/AddressService.h"

#include <QHash>
#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>
#include <tuple>

namespace tolvane {
// For the wizard state's hash: agrees with the steps' own equality.
std::size_t qHash(const PatientWizardState& value, std::size_t seed = 0) noexcept;
}  // namespace tolvane

namespace tolvane::patients {

enum class WizardField {
  firstName,
  lastName,
  email,
  phone,
  availability,
  treatmentSearch,
  street,
  houseNumber,
  zip,
  city,
  insurer,
  insuranceNumber
};

struct PatientWizardViewState : PatientWizardState {
  PatientWizardViewState() = default;
  explicit PatientWizardViewState(PatientWizardState steps) : PatientWizardState(std::move(steps)) {}

  QHash<WizardField, QString> texts;  // the typed texts
  QMap<int, QString> countFields;     // an entry's "Anzahl Termine" by key
  std::optional<TitleType> title;
  std::optional<GenderType> gender;
  bool titleChosenByUser = false;
  std::optional<QString> firstNameCompletion;
  std::optional<PrescriptionFormType> chosenFormType;
  std::optional<PrescriptionFormType> defaultFormType;
  std::optional<DateTime> birthDate;
  QList<ui::StreetSuggestion> streetSuggestions;
  std::optional<ui::PostalLocality> chosenLocality;
  QSet<AppointmentType> droppedTherapyTypes;
  bool treatmentsStepNeeded = true;
  bool therapistsArrived = false;
  bool practiceRowArrived = false;
  bool moreFields = false;

  const PatientWizardState& wizard() const { return *this; }
  auto fields() const {
    return std::tie(wizard(), texts, countFields, title, gender, titleChosenByUser, firstNameCompletion,
                    chosenFormType, defaultFormType, birthDate, streetSuggestions, chosenLocality,
                    droppedTherapyTypes, treatmentsStepNeeded, therapistsArrived, practiceRowArrived, moreFields);
  }
  TOLVANE_STATE_RECORD(PatientWizardViewState)
  // The steps' text followed by "PatientWizardViewState(texts: …)".
  QString toString() const;
};

}  // namespace tolvane::patients
