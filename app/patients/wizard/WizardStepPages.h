#pragma once
// The wizard's step pages: name (with the further fields), contact,
// preferred times, the notice without a running prescription, the form
// type, the prescriptions with their counts, their treatments and their
// therapists. Each page is built once per step; its text fields keep their
// focus while the view model changes, and the parts that follow the state
// (chips, entries) are drawn again on every change. UI thread only.

#include "model/Catalogue.h"
#include "model/PatientWizard.h"
#include "model/StoredEnums.h"

#include <QString>

class QWidget;

namespace tolvane::patients {

// "Kasse", "Kasse Blanko", "Zahnarzt", … "Bundeswehr".
QString formTypeLabel(PrescriptionFormType type);
// "KG – Krankengymnastik"; the name alone without a short name or when
// both are the same.
QString wizardTreatmentLabel(const Treatment& treatment);

class PatientWizardViewModel;

// The page of one step (the registered builders call this).
QWidget* buildWizardStepPage(PatientWizardStep step, PatientWizardViewModel& model, QWidget* parent);

// Plugs the eight step pages into the wizard page (registerPatientWizardStepPage).
void registerPatientWizardStepPages();

}  // namespace tolvane::patients
