/*
 * These pure functions settle what the wizard offers and which pages it shows. The offered form
 * types feed a count that showsPrescriptionFormStep weighs, and the answers of the two show
 * functions have matching flags in WizardStepInputs, from which visibleSteps only assembles the
 * order. Contact and count checks each rest on one function that gives the message or the parsed
 * value, so verdict and reason cannot drift apart.
 */
#include "patients/wizard/WizardStepRules.h"

#include "ui/fields/InputSyntax.h"

#include "model/DomainRules.h"

namespace tolvane::patients {

QList<PrescriptionFormType> formTypesForPractice(bool gkvEnabled, std::optional<PrescriptionFormType> current) {
  using F = PrescriptionFormType;
  const F order[] = {F::statutory, F::statutoryBlanko,         F::dentist, F::dischargeManagement,
                     F::private_,  F::professionalAssociation, F::other,   F::bundeswehr};
  QList<F> out;
  for (const F f : order) {
    const bool statutory = isStatutoryFormType(f);
    // An empty current never equals a type, so it keeps nothing extra. With gkvEnabled false and
    // current set to dentist, dentist stays in its usual place, ahead of private.
    if (!statutory || gkvEnabled || current == f) out.append(f);
  }
  return out;
}

QList<PrescriptionFormType> allowedFormTypes(bool gkvEnabled, const QList<InsuranceType>& insuranceTypes) {
  QList<PrescriptionFormType> out = formTypesForPractice(gkvEnabled);
  // No current type is passed above, so without statutory billing no statutory type remains.
  // Dropping private as well leaves three types, which is too few for showsPrescriptionFormStep;
  // with private there are four.
  if (!insuranceTypes.contains(InsuranceType::private_)) out.removeAll(PrescriptionFormType::private_);
  return out;
}

QList<InsuranceType> insuranceTypesFor(bool gkvEnabled, bool privateAllowed, std::optional<InsuranceType> current) {
  using I = InsuranceType;
  const I order[] = {I::private_, I::law, I::professionalAssociation, I::selfPayer, I::other};
  QList<I> out;
  for (const I t : order) {
    bool keep = true;
    if (t == I::private_) keep = privateAllowed;
    if (t == I::law) keep = gkvEnabled;
    if (keep || current == t) out.append(t);
  }
  return out;
}

bool showsPrescriptionsStep(bool withoutPrescription, const QList<PatientWizardPrescription>& entries) {
  if (withoutPrescription) return false;
  if (entries.isEmpty()) return true;
  for (const PatientWizardPrescription& e : entries)
    if (!e.existingId) return true;
  return false;
}

bool showsPrescriptionFormStep(bool patientInsuranceTypeUnknown, qsizetype offeredFormTypes,
                               bool prescriptionsStepShown) {
  return patientInsuranceTypeUnknown && offeredFormTypes > 3 && prescriptionsStepShown;
}

QList<PatientWizardStep> visibleSteps(const WizardStepInputs& in) {
  using S = PatientWizardStep;
  QList<S> steps;
  if (!in.hasPatient) {
    steps << S::name << S::contact;
  } else if (in.activePrescriptionsEmpty && !in.withoutPrescription) {
    // Only a known patient can get this notice; a new one starts with name and contact instead.
    steps << S::noActivePrescription;
  }
  if (in.showsPrescriptionForm) steps << S::prescriptionForm;
  if (in.showsPrescriptions) steps << S::prescriptions;
  if (!in.withoutPrescription) {
    if (in.treatmentsStepNeeded) steps << S::treatments;
    // The therapists page is dropped only when both the start and the therapist are preselected;
    // either one alone still leaves it in.
    if (!in.hasPreselectedStart || !in.hasPreselectedTherapist) steps << S::therapists;
  }
  if (!in.hasPreselectedStart) steps << S::availability;
  return steps;
}

bool isContactComplete(const QString& email, const QString& phone) { return !contactStepMessage(email, phone); }

std::optional<QString> contactStepMessage(const QString& email, const QString& phone) {
  if (email.trimmed().isEmpty() && phone.trimmed().isEmpty())
    return QStringLiteral("Bitte E-Mail oder Telefonnummer angeben.");
  // The e-mail is checked first, so with both malformed only its message appears. A contact with
  // just a phone number passes this line because an empty e-mail must yield no message.
  if (const std::optional<QString> m = ui::emailSyntaxMessage(email)) return m;
  return ui::phoneSyntaxMessage(phone);
}

std::optional<int> parseAppointmentCount(const QString& text) {
  bool ok = false;
  const int value = text.trimmed().toInt(&ok);
  // Text such as "2.5" or a number beyond the int range fails here, while "0" and "-3" parse and
  // are turned down only by isValidAppointmentCount.
  if (!ok) return std::nullopt;
  return value;
}

bool isValidAppointmentCount(const QString& text) {
  const auto count = parseAppointmentCount(text);
  return count && *count >= 1;
}

}  // namespace tolvane::patients
