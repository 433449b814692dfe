#pragma once
// The appointment finder's state record and its parts: the amount of
// appointments, one plan per shown prescription, and a confirmed slot.
//
// Equality follows the state records' rules: entities (patient, therapists,
// treatments, prescriptions) by identity, everything else by value, lists
// element by element. `copyWith` tells "not given" from "clear" for the
// seven fields that can be empty; the others cannot be cleared, and the
// patient filter text and patient list are reset by every copy (the finder
// plans for one patient).

#include "appointments/SpacingRules.h"
#include "data/readmodels/PrescriptionReadModel.h"
#include "model/Catalogue.h"
#include "model/FeatureEnums.h"
#include "model/Patient.h"
#include "model/RecordEquality.h"
#include "model/Staff.h"
#include "model/StoredEnums.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace tolvane {

// Ranges of the finder as values of the state records.
std::size_t qHash(const TimeRange& range, std::size_t seed = 0) noexcept;
// "TimeRange(start: …, end: …)".
QString recordText(const TimeRange& range);
using SharedPatient = std::shared_ptr<const Patient>;
using SharedTherapist = std::shared_ptr<const Therapist>;
using SharedPrescription = std::shared_ptr<const PrescriptionWithDetails>;

// The prescription id of a shared prescription, none without one.
std::optional<qint64> prescriptionIdOf(const SharedPrescription& prescription);

// A number of appointments, 1 … 100.
struct AppointmentsAmount {
  int value = 1;
  static constexpr int kMax = 100;
  // The amount of a derived count: clamped to 100, none below 1.
  static std::optional<AppointmentsAmount> clamped(int count);
  // The 100 allowed amounts, ascending.
  static QList<AppointmentsAmount> all();
  bool operator==(const AppointmentsAmount&) const = default;
  std::size_t hash() const { return records::hashInteger(value); }
  QString toString() const;  // "AppointmentsAmount(4)"
};

struct ConfirmedSlot {
  TimeRange range;
  SharedTherapist therapist;
  SharedPrescription prescription;  // null: the slot has no prescription
  auto fields() const { return std::tie(range, therapist, prescription); }
  TOLVANE_STATE_RECORD(ConfirmedSlot)
  QString toString() const;
};

// One prescription that the finder plans; its prescription's id names it.
struct FinderPlan {
  SharedPrescription prescription;
  QList<Therapist> selectedTherapists;
  std::optional<AppointmentFrequency> selectedFrequency;
  std::optional<AppointmentsAmount> selectedAmount;
  std::optional<int> selectedDuration;
  QList<Treatment> selectedTreatments;
  std::optional<qint64> key() const { return prescriptionIdOf(prescription); }
  auto fields() const {
    return std::tie(prescription, selectedTherapists, selectedFrequency, selectedAmount, selectedDuration,
                    selectedTreatments);
  }
  TOLVANE_STATE_RECORD(FinderPlan)
  QString toString() const;
};

struct AddAppointmentStateChange;

struct AddAppointmentState {
  QString filterText;
  bool loading = false;
  QList<PatientWithDetails> patients;
  SharedPatient selectedPatient;
  QList<Therapist> therapists;
  SharedTherapist selectedTherapist;
  QList<Therapist> selectedTherapists;
  std::optional<AppointmentFrequency> selectedFrequency;
  std::optional<AppointmentsAmount> selectedAmount;
  std::optional<int> selectedDuration;
  std::optional<QList<TimeRange>> availableSlots;
  QList<ConfirmedSlot> confirmedSlots;
  QList<TimeRange> suggestions;
  QList<ConfirmedSlot> pairedSuggestions;
  int slotLength = 20;
  int showWeeks = 20;
  bool availabilityCommited = false;
  int openingHour = 7;
  int closingHour = 18;
  // The request field's text, the lines under it (the wish's hint and the
  // roles it names), the week view's zoom, whether the series panel was
  // closed, and whether the selection is being written.
  QString requestText;
  QStringList wishHints;
  double zoom = 1.0;
  bool seriesPanelDismissed = false;
  bool saving = false;
  // The practice's way of planning and its postcode, whether the weeks show
  // weekends for the chosen therapist, and whether one therapist is all.
  SchedulingMode schedulingMode = SchedulingMode::fixed;
  std::optional<QString> practiceZip;
  bool weekendsShown = false;
  bool singleTherapist = false;
  QList<Treatment> treatments;
  QList<Treatment> selectedTreatments;
  SharedPrescription selectedPrescription;
  QList<FinderPlan> plans;
  int activePlanIndex = 0;
  bool pairAppointments = true;
  QList<qint64> planOrder;

  AddAppointmentState copyWith(const AddAppointmentStateChange& change) const;

  auto fields() const {
    return std::tie(filterText, loading, patients, selectedPatient, therapists, selectedTherapist, selectedTherapists,
                    selectedFrequency, selectedAmount, selectedDuration, availableSlots, confirmedSlots, suggestions,
                    pairedSuggestions, slotLength, showWeeks, availabilityCommited, openingHour, closingHour,
                    requestText, wishHints, zoom, seriesPanelDismissed, saving, schedulingMode, practiceZip,
                    weekendsShown, singleTherapist, treatments, selectedTreatments, selectedPrescription, plans, activePlanIndex, pairAppointments,
                    planOrder);
  }
  TOLVANE_STATE_RECORD(AddAppointmentState)
  QString toString() const;
};

// The fields a copy changes. For the seven fields that can be empty, an
// outer none keeps the value and an inner none clears it.
struct AddAppointmentStateChange {
  std::optional<bool> loading{};
  std::optional<SharedPatient> selectedPatient{};  // a null pointer clears
  std::optional<QList<Therapist>> therapists{};
  std::optional<SharedTherapist> selectedTherapist{};  // a null pointer clears
  std::optional<QList<Therapist>> selectedTherapists{};
  std::optional<std::optional<AppointmentFrequency>> selectedFrequency{};
  std::optional<std::optional<AppointmentsAmount>> selectedAmount{};
  std::optional<std::optional<int>> selectedDuration{};
  std::optional<std::optional<QList<TimeRange>>> availableSlots{};
  std::optional<QList<ConfirmedSlot>> confirmedSlots{};
  std::optional<QList<TimeRange>> suggestions{};
  std::optional<QList<ConfirmedSlot>> pairedSuggestions{};
  std::optional<int> slotLength{};
  std::optional<int> showWeeks{};
  std::optional<bool> availabilityCommited{};
  std::optional<int> openingHour{};
  std::optional<int> closingHour{};
  std::optional<QString> requestText{};
  std::optional<QStringList> wishHints{};
  std::optional<double> zoom{};
  std::optional<bool> seriesPanelDismissed{};
  std::optional<bool> saving{};
  std::optional<QList<Treatment>> treatments{};
  std::optional<QList<Treatment>> selectedTreatments{};
  std::optional<SharedPrescription> selectedPrescription{};  // a null pointer clears
  std::optional<QList<FinderPlan>> plans{};
  std::optional<int> activePlanIndex{};
  std::optional<bool> pairAppointments{};
  std::optional<QList<qint64>> planOrder{};
};

}  // namespace tolvane
