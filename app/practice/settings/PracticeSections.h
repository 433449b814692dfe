#pragma once
// The practice and planning sections of the practice settings tab
// ("Praxis & Patienten", "Kalender & Planung"): their rows in order, when a
// row is shown, and what each control passes on. Plain views over values
// and callbacks; the two amounts being typed live in PracticeAmountFields,
// which outlasts the rebuilt rows. UI thread only.

#include "model/FeatureEnums.h"
#include "model/Office.h"
#include "model/StoredEnums.h"
#include "practice/settings/SettingsRows.h"
#include "practice/settings/SettingsRules.h"
#include "ui/feedback/TextController.h"

#include <functional>
#include <optional>

namespace tolvane::practice {

struct PracticePatientValues {
  SalutationPolicy salutation = SalutationPolicy::informal;
  bool homeVisitsEnabled = false;
  std::optional<qint64> homeVisitFeeCents;
  std::optional<qint64> travelMinutes;
  NoShowFee noShowFee;
  bool noShowsAsAppointments = false;
  bool listNamesLastFirst = false;
  InsuranceScope insuranceScope = InsuranceScope::both;
  OnlineBookingOption onlineBooking = OnlineBookingOption::off;
  bool ownLetterStationery = false;
  bool hideSenderLine = false;
  PrescriptionScanEngine scanEngine = PrescriptionScanEngine::ai;
  bool operator==(const PracticePatientValues&) const = default;
};
PracticePatientValues practicePatientValuesOf(const Office* office);

struct PracticePatientCallbacks {
  std::function<void(SalutationPolicy)> salutation;
  std::function<void(bool)> homeVisitsEnabled;
  std::function<void(std::optional<qint64>)> homeVisitFee;
  std::function<void(std::optional<qint64>)> travelMinutes;  // none for "Keine Fahrzeit"
  std::function<void(const NoShowFee&)> noShowFee;
  std::function<void(bool)> noShowsAsAppointments;
  std::function<void(bool)> listNamesLastFirst;
  std::function<void(OnlineBookingOption)> onlineBooking;
  std::function<void(InsuranceScope)> insuranceScope;
  std::function<void(bool)> ownLetterStationery;
  std::function<void(bool)> hideSenderLine;
  std::function<void(PrescriptionScanEngine)> scanEngine;
};

// The home-visit fee and the no-show amount being typed: filled from the
// stored values, and each replaced only when its stored values change, so
// that typing survives unrelated rebuilds.
class PracticeAmountFields {
 public:
  void follow(const PracticePatientValues& values);
  ui::TextController fee;
  ui::TextController noShowAmount;

 private:
  bool filled_ = false;
  std::optional<qint64> storedFee_;
  NoShowFee storedNoShow_;
};

extern const SettingsSectionFrame kPracticePatientSectionFrame;
extern const SettingsSectionFrame kPlanningSectionFrame;

// The options the section offers, in order; the travel choice and its label.
QString travelMinutesLabel(qint64 minutes);  // "Keine Fahrzeit", "20 Minuten"

// "Patienten-Anrede", "Hausbesuche", "Hausbesuch-Pauschale" and "Fahrzeit
// für Hausbesuche" (home visits on), "Ausfallhonorar", its amount (a mode
// stored), "Ausfälle auf der Rechnung", "Namen in Listen", "Online-Buchung"
// (while booking is off, or while no online booking section shows the mode),
// "Abrechnung", "Briefversand", "Absenderzeile" (own stationery), "Rezept-Scan".
QList<SettingsRow> practicePatientSettingsRows(const PracticePatientValues& values, PracticeAmountFields& fields,
                                               const PracticePatientCallbacks& on, bool onlineBookingSectionShown = false);

struct PlanningValues {
  bool showWeekends = false;
  bool showBreaksAsAbsence = false;
  bool workingTimeApprovalRequired = false;
  SchedulingMode schedulingMode = SchedulingMode::fixed;
  bool roomManagementEnabled = false;
  bool operator==(const PlanningValues&) const = default;
};
PlanningValues planningValuesOf(const Office* office);

struct PlanningCallbacks {
  std::function<void(bool)> showWeekends;
  std::function<void(bool)> showBreaksAsAbsence;
  std::function<void(bool)> workingTimeApprovalRequired;
  std::function<void(SchedulingMode)> schedulingMode;  // every choice, also the selected one
  std::function<void(bool)> roomManagementEnabled;
};

// "Wochenenden", "Pausen", "Stundenzettel", "Planungsart", "Raumverwaltung".
QList<SettingsRow> planningSettingsRows(const PlanningValues& values, const PlanningCallbacks& on);

}  // namespace tolvane::practice
