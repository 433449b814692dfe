// The operations the wizard's step pages call on the view model.
#include "patients/wizard/PatientWizardViewModel.h"

#include "appointments/AppointmentLength.h"
#include "appointments/PrescriptionValidity.h"
#include "appointments/TreatmentBillingContext.h"
#include "model/Catalogue.h"
#include "model/DomainRules.h"
#include "model/StoredEnums.h"

#include <algorithm>

namespace tolvane::patients {

void PatientWizardViewModel::setWizardBirthDate(std::optional<DateTime> date) {
  set(&PatientWizardViewState::birthDate, date);
}

void PatientWizardViewModel::toggleMoreFields() {
  set(&PatientWizardViewState::moreFields, !state().moreFields);
}

// Looks the street up by name, which is enough because onStreetSuggestions keeps one suggestion
// per name. A name that is no longer in the list changes nothing and moves no focus.
void PatientWizardViewModel::chooseStreetSuggestion(const QString& name) {
  const auto it = std::find_if(state().streetSuggestions.begin(), state().streetSuggestions.end(),
                               [&name](const ui::StreetSuggestion& s) { return s.name == name; });
  if (it == state().streetSuggestions.end()) return;
  // Copied out first, because the iterator points into the suggestion list that the update clears.
  const QString chosen = it->name;
  // Written past setText: a chosen street asks the lookup nothing more.
  update([&chosen](PatientWizardViewState& next) {
    next.streetSuggestions.clear();
    next.texts[WizardField::street] = chosen;
  });
  if (focusHouseNumber_) focusHouseNumber_();
}

// Stores the form type, copies it to every entry, and then switches the insurance if the form type
// maps to one. A form type without such a mapping leaves the insurance and the count fields as
// they are.
void PatientWizardViewModel::setPrescriptionFormType(PrescriptionFormType type) {
  Batch batch(*this);
  set(&PatientWizardViewState::chosenFormType, type);
  QList<PatientWizardPrescription> entries = state().prescriptions;
  // Entries loaded from active prescriptions get it too, but selectableTreatments judges those by
  // the form type of the stored prescription.
  for (PatientWizardPrescription& e : entries) e.formType = type;
  PatientWizardState::Changes c;
  c.prescriptions = entries;
  emitChanges(c);
  if (const std::optional<InsuranceType> insurance = insuranceTypeForFormType(type))
    setWizardInsuranceType(*insurance);
}

// Also swaps the default counts, which chooseInsuranceType alone does not do. The entries' own
// appointmentCount stays behind until syncAppointmentCounts runs on the next move.
void PatientWizardViewModel::setWizardInsuranceType(InsuranceType type) {
  Batch batch(*this);
  chooseInsuranceType(type);
  const QString count = type == InsuranceType::law ? QStringLiteral("6") : QStringLiteral("10");
  update([&count](PatientWizardViewState& next) {
    for (auto it = next.countFields.begin(); it != next.countFields.end(); ++it) {
      const QString current = it.value().trimmed();
      // Only an empty field or one of the two defaults is replaced. Switching to law turns "10"
      // into "6" but keeps a typed "12"; a "10" typed by hand cannot be told from the default and
      // is replaced as well.
      if (current.isEmpty() || current == QLatin1String("6") || current == QLatin1String("10")) it.value() = count;
    }
  });
}

// The selectable treatments and therapists are filtered by therapy type, so the earlier picks are
// dropped with the old type. They are cleared even if the same type is chosen again.
void PatientWizardViewModel::setWizardPrescriptionType(int key, AppointmentType type) {
  updateEntry(key, [type](PatientWizardPrescription& e) {
    e.therapyType = type;
    e.treatmentList.clear();
    e.therapists.clear();
  });
}

// The last remaining entry cannot be removed, and an unknown key changes nothing.
void PatientWizardViewModel::removeWizardPrescription(int key) {
  QList<PatientWizardPrescription> entries = state().prescriptions;
  if (entries.size() <= 1) return;
  const auto gone = std::remove_if(entries.begin(), entries.end(),
                                   [key](const PatientWizardPrescription& e) { return e.key == key; });
  if (gone == entries.end()) return;
  Batch batch(*this);
  entries.erase(gone, entries.end());
  // The count text lives apart from the entry under the same key and would otherwise stay behind
  // without one.
  update([key](PatientWizardViewState& next) { next.countFields.remove(key); });
  PatientWizardState::Changes c;
  c.prescriptions = entries;
  emitChanges(c);
  // Whether the prescription steps are shown depends on the entries, so this must follow the emit
  // that shortens the list.
  recomputeSteps();
}

// Compares by id, so a selected treatment is removed even if the catalogue row has changed since
// it was picked. New picks go to the end, which keeps the order of selection.
void PatientWizardViewModel::toggleWizardTreatment(int key, const Treatment& treatment) {
  updateEntry(key, [&treatment](PatientWizardPrescription& e) {
    const auto it = std::find_if(e.treatmentList.begin(), e.treatmentList.end(),
                                 [&treatment](const Treatment& t) { return t.id == treatment.id; });
    if (it != e.treatmentList.end())
      e.treatmentList.erase(it);
    else
      e.treatmentList.append(treatment);
  });
}

void PatientWizardViewModel::toggleWizardTherapist(int key, const Therapist& therapist) {
  updateEntry(key, [&therapist](PatientWizardPrescription& e) {
    const auto it = std::find_if(e.therapists.begin(), e.therapists.end(),
                                 [&therapist](const Therapist& t) { return t.id == therapist.id; });
    if (it != e.therapists.end())
      e.therapists.erase(it);
    else
      e.therapists.append(therapist);
  });
}

// Narrows the catalogue in stages: not deleted, of the entry's therapy type, without the initial
// consultation, fitting the billing context, and last the search text. Sorting comes before the
// later filters and ignores case.
QList<Treatment> PatientWizardViewModel::selectableTreatments(const PatientWizardPrescription& entry) const {
  QList<Treatment> live;
  for (const Treatment& t : state().allTreatments)
    if (!t.deleted) live << t;
  QList<Treatment> ofKind = withoutInitialConsultation(treatmentsOfKind(live, entry.therapyType));
  std::stable_sort(ofKind.begin(), ofKind.end(),
                   [](const Treatment& a, const Treatment& b) { return a.name.toLower() < b.name.toLower(); });
  bool association = false;
  // An existing prescription is judged by its stored form type and the patient's insurance. A new
  // one uses its own form type, then the wizard's, then statutory. An existing id that is not
  // among the active prescriptions leaves the flag false.
  if (entry.existingId) {
    for (const PrescriptionWithDetails& p : inputs_.activePrescriptions)
      if (p.prescription->id == entry.existingId) {
        const std::optional<QString> insurance =
            inputs_.patient ? inputs_.patient->patient.insuranceType : std::optional<QString>();
        association = isProfessionalAssociationCase(p.prescription->formType, insurance);
      }
  } else {
    association = entry.formType.value_or(chosenFormType().value_or(PrescriptionFormType::statutory)) ==
                  PrescriptionFormType::professionalAssociation;
  }
  QSet<qint64> chosen;
  for (const Treatment& t : entry.treatments())
    if (t.id) chosen.insert(*t.id);
  const QList<Treatment> fitting = treatmentsForBillingContext(ofKind, association, chosen);
  const QString query = state().treatmentSearch.trimmed().toLower();
  if (query.isEmpty()) return fitting;
  QList<Treatment> out;
  for (const Treatment& t : fitting) {
    const QString shortName = t.shortName.value_or(QString()).toLower();
    const bool matches = (!shortName.isEmpty() && shortName.contains(query)) || t.name.toLower().contains(query);
    // Chosen treatments stay visible while searching, as the field's help text says.
    if (matches || (t.id && chosen.contains(*t.id))) out << t;
  }
  return out;
}

// A therapist without roles is offered for every therapy type. The others must have roles that map
// to the entry's type.
QList<Therapist> PatientWizardViewModel::selectableTherapists(const PatientWizardPrescription& entry) const {
  QList<Therapist> out;
  for (const Therapist& t : state().allTherapists()) {
    const QList<TherapistRole> roles = therapistRolesOf(t);
    if (roles.isEmpty() || appointmentTypeForRoles(roles) == entry.therapyType) out << t;
  }
  return out;
}

}  // namespace tolvane::patients
