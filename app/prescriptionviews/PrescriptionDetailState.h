#pragma once
// The immutable state the prescription page and the appointment detail's
// prescription tab draw: the patient, the stored prescription shown (none
// while a new one is entered), the form's dates and kinds, the reference
// lists and the page's flags. Every change is a copy (`copyWith`) that the
// editor's view model publishes when it differs.

#include "core/SharedItems.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "model/Appointment.h"
#include "model/Catalogue.h"
#include "model/Patient.h"
#include "model/RecordEquality.h"
#include "model/StoredEnums.h"
#include "ui/address/AddressService.h"

#include <QHash>
#include <QList>
#include <QString>
#include <optional>

namespace tolvane {

struct PrescriptionDetailState {
  Shared<PatientWithDetails> patient;
  Shared<PrescriptionWithDetails> prescription;  // null: a new prescription
  bool prescriptionEditMode = false;
  std::optional<DateTime> date;
  std::optional<DateTime> birthDate;
  std::optional<QString> firstNameSuggestion;
  std::optional<InsuranceType> insuranceType;
  std::optional<PrescriptionFormType> formType;
  std::optional<AppointmentType> therapyType;
  std::optional<DateTime> accidentDate;
  std::optional<DateTime> validUntil;
  std::optional<qint64> accidentInsurerId;
  QList<AccidentInsurer> accidentInsurers;  // sorted by name
  std::optional<qint64> lastAccidentInsurerId;
  QList<ui::PostalLocality> localitySuggestions;
  QList<ui::StreetSuggestion> streetSuggestions;
  QList<Treatment> allTreatments;
  QList<Treatment> selectedTreatments;
  QHash<qint64, qint64> selectedTreatmentCounts;
  QList<Shared<AppointmentWithDetails>> appointments;          // not cancelled
  QList<Shared<AppointmentWithDetails>> canceledAppointments;  // cancelled
  QStringList insuranceSuggestions;
  bool editWarning = false;
  bool showScanCarryoverBanner = false;

  // An argument not given keeps its field; a doubly optional one given as
  // an empty inner value (or a null pointer) clears it.
  struct Changes {
    std::optional<Shared<PatientWithDetails>> patient;
    std::optional<Shared<PrescriptionWithDetails>> prescription;
    std::optional<bool> prescriptionEditMode;
    std::optional<std::optional<DateTime>> date;
    std::optional<std::optional<DateTime>> birthDate;
    std::optional<std::optional<QString>> firstNameSuggestion;
    std::optional<std::optional<InsuranceType>> insuranceType;
    std::optional<std::optional<PrescriptionFormType>> formType;
    std::optional<std::optional<AppointmentType>> therapyType;
    std::optional<std::optional<DateTime>> accidentDate;
    std::optional<std::optional<DateTime>> validUntil;
    std::optional<std::optional<qint64>> accidentInsurerId;
    std::optional<QList<AccidentInsurer>> accidentInsurers;
    std::optional<std::optional<qint64>> lastAccidentInsurerId;
    std::optional<QList<ui::PostalLocality>> localitySuggestions;
    std::optional<QList<ui::StreetSuggestion>> streetSuggestions;
    std::optional<QList<Treatment>> allTreatments;
    std::optional<QList<Treatment>> selectedTreatments;
    std::optional<QHash<qint64, qint64>> selectedTreatmentCounts;
    std::optional<QList<Shared<AppointmentWithDetails>>> appointments;
    std::optional<QList<Shared<AppointmentWithDetails>>> canceledAppointments;
    std::optional<QStringList> insuranceSuggestions;
    std::optional<bool> editWarning;
    std::optional<bool> showScanCarryoverBanner;
  };
  PrescriptionDetailState copyWith(const Changes& changes) const;

  auto fields() const {
    return std::tie(patient, prescription, prescriptionEditMode, date, birthDate, firstNameSuggestion, insuranceType,
                    formType, therapyType, accidentDate, validUntil, accidentInsurerId, accidentInsurers,
                    lastAccidentInsurerId, localitySuggestions, streetSuggestions, allTreatments, selectedTreatments,
                    selectedTreatmentCounts, appointments, canceledAppointments, insuranceSuggestions, editWarning,
                    showScanCarryoverBanner);
  }
  TOLVANE_STATE_RECORD(PrescriptionDetailState)
  // "PrescriptionDetailState(patient: PatientWithDetails(patient: Patient(id: 5)), prescription: …)"
  QString toString() const;
};

}  // namespace tolvane

namespace tolvane {

// The texts the billed lock shows, per caller (the prescription page and
// the appointment page).
struct BilledLockTexts {
  static QString edit() { return QStringLiteral("Das Rezept wurde bereits abgerechnet – es kann nicht mehr geändert werden."); }
  static QString deletion() { return QStringLiteral("Das Rezept wurde bereits abgerechnet – es kann nicht gelöscht werden."); }
  static QString cancelAppointments() {
    return QStringLiteral("Das Rezept wurde bereits abgerechnet – die Termine können nicht mehr abgesagt werden.");
  }
  static QString moveAppointments() {
    return QStringLiteral("Das Rezept ist bereits in Abrechnung — die Termine können nicht verschoben werden.");
  }
  static QString appointmentStatus() {
    return QStringLiteral("Das Rezept wurde bereits abgerechnet – der Status kann nicht mehr geändert werden.");
  }
};

}  // namespace tolvane
