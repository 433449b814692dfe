#pragma once
// What the new-patient wizard builds a patient from: the two value
// operations that prepare its entries for the stored row, and its state
// records. A `Patient` built from first name, last name and practice alone
// keeps the defaults of its members (the five notification switches on,
// everything else off or empty). Pure.

#include "model/Catalogue.h"
#include "model/FeatureEnums.h"
#include "model/Staff.h"
#include "model/StoredEnums.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvane {

// The stored text of an insurance type ("private", "law", …), the form
// `insuranceTypeFromText` reads back.
QString insuranceTypeToText(InsuranceType type);

// The text without white space at both ends; none when nothing is left.
std::optional<QString> trimToNull(const QString& text);

// One prescription of the wizard, as entered.
struct PatientWizardPrescription {
  int key = 0;
  std::optional<qint64> existingId;  // a prescription that already exists
  AppointmentType therapyType = AppointmentType::physiotherapie;
  QString appointmentCount;  // as entered
  QList<Treatment> treatmentList;
  QList<Therapist> therapists;
  std::optional<PrescriptionFormType> formType;

  // Read-only: the wizard's save step links exactly these.
  const QList<Treatment>& treatments() const { return treatmentList; }
};

struct PatientWizardState {
  PatientWizardStep step = PatientWizardStep::name;
  QList<PatientWizardStep> steps;
  bool saving = false;
  bool withoutPrescription = false;
  std::optional<InsuranceType> insuranceType;
  QList<InsuranceType> insuranceTypes;
  bool gkvEnabled = false;
  QList<AppointmentType> therapyTypes;
  QList<PatientWizardPrescription> prescriptions;
  QList<Treatment> allTreatments;
  QString treatmentSearch;
  QList<Therapist> therapistList;

  // Read-only view of the practice's therapists.
  const QList<Therapist>& allTherapists() const { return therapistList; }

  // A given value replaces its field, none keeps it; for `insuranceType`
  // the outer none keeps and an inner none clears.
  struct Changes {
    std::optional<PatientWizardStep> step;
    std::optional<QList<PatientWizardStep>> steps;
    std::optional<bool> saving;
    std::optional<bool> withoutPrescription;
    std::optional<std::optional<InsuranceType>> insuranceType;
    std::optional<QList<InsuranceType>> insuranceTypes;
    std::optional<bool> gkvEnabled;
    std::optional<QList<AppointmentType>> therapyTypes;
    std::optional<QList<PatientWizardPrescription>> prescriptions;
    std::optional<QList<Treatment>> allTreatments;
    std::optional<QString> treatmentSearch;
    std::optional<QList<Therapist>> allTherapists;
  };
  PatientWizardState copyWith(const Changes& changes) const;
};

}  // namespace tolvane
