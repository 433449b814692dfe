#pragma once
// The new-patient wizard's step rules, free of any widget or service: which
// steps the wizard shows, which insurance and form types it offers, and when
// a step counts as complete. The view model feeds them its state. Pure.

#include "model/FeatureEnums.h"
#include "model/PatientWizard.h"
#include "model/StoredEnums.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvane::patients {

// The form types of the practice, in the order statutory, statutory blanko,
// dentist, discharge management, private, professional association, other,
// bundeswehr: the four statutory ones only when statutory billing is on or
// the type is the current one.
QList<PrescriptionFormType> formTypesForPractice(bool gkvEnabled,
                                                 std::optional<PrescriptionFormType> current = std::nullopt);

// The form types the wizard offers: those of the practice, without private
// when the practice offers no private insurance.
QList<PrescriptionFormType> allowedFormTypes(bool gkvEnabled, const QList<InsuranceType>& insuranceTypes);

// The insurance types offered, in the order private, law, professional
// association, self payer, other: private only when allowed, law only with
// statutory billing, the current type always.
QList<InsuranceType> insuranceTypesFor(bool gkvEnabled, bool privateAllowed,
                                       std::optional<InsuranceType> current = std::nullopt);

// Whether the count step is shown: not without prescription; else when
// there is no entry or an entry stands for a new prescription.
bool showsPrescriptionsStep(bool withoutPrescription, const QList<PatientWizardPrescription>& entries);

// The form question is asked only when the patient's insurance is unknown,
// more than three form types are offered and the count step is shown: with
// three or fewer the choice is plain enough to be made later on the
// prescription itself.
bool showsPrescriptionFormStep(bool patientInsuranceTypeUnknown, qsizetype offeredFormTypes,
                               bool prescriptionsStepShown);

struct WizardStepInputs {
  bool hasPatient = false;
  bool activePrescriptionsEmpty = true;
  bool withoutPrescription = false;
  bool showsPrescriptionForm = false;
  bool showsPrescriptions = false;
  bool treatmentsStepNeeded = true;
  bool hasPreselectedStart = false;
  bool hasPreselectedTherapist = false;
};

// The steps in their fixed order, as the inputs ask for them.
QList<PatientWizardStep> visibleSteps(const WizardStepInputs& in);

// A contact is complete with an e-mail address or a phone number, and each
// one given follows the rule of every form (ui/fields/InputSyntax.h).
bool isContactComplete(const QString& email, const QString& phone);
// Why a contact is not complete, as the contact step says it: "Bitte E-Mail
// oder Telefonnummer angeben." without either, else the message of the
// malformed one; none when it is complete.
std::optional<QString> contactStepMessage(const QString& email, const QString& phone);

// A count typed for an entry is a whole number of at least 1.
bool isValidAppointmentCount(const QString& text);

// The count as a whole number; none when it does not parse.
std::optional<int> parseAppointmentCount(const QString& text);

}  // namespace tolvane::patients
