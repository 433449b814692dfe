#pragma once
// The first-start wizard's record: its step sequence, the step shown and
// every answer collected so far, plus the rules derived from it (which
// steps are visible, the progress, the content key of a step's body).
// Immutable: every change is a copyWith; nothing of it is ever stored.

#include "access/ActiveAccess.h"
#include "appointments/availability/AvailabilityTextParser.h"
#include "model/FeatureEnums.h"
#include "model/StoredEnums.h"
#include "ui/address/AddressService.h"

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>

#include <cstddef>
#include <optional>

namespace tolvane::onboarding {

using access::Nullable;

// One team member entered in the wizard. `id` names the member for the
// rest of the run (its working hours, the calendar import's target); it is
// given when the member is committed and never reused in that run, so
// removing a member never hands its data to another one. 0: not committed.
struct OnboardingTherapistDraft {
  int id = 0;
  QString firstName;
  QString lastName;
  std::optional<GenderType> gender;
  QList<TherapistRole> roles;
  std::optional<QByteArray> imageBytes;
  QString imageExtension = QStringLiteral("png");

  auto fields() const { return std::tie(id, firstName, lastName, gender, roles, imageBytes, imageExtension); }
  bool operator==(const OnboardingTherapistDraft& other) const;
  std::size_t hash() const;
  QString toString() const;
};

// Rotation week -> weekday (0 = Monday) -> windows of the day.
using HoursByWeek = QMap<int, QMap<int, QList<TimeWindow>>>;

// The working hours collected for one member.
struct OnboardingHoursDraft {
  int rotationWeeks = 1;
  HoursByWeek hoursByWeek;

  // Every weekday list of every week is empty.
  bool isEmpty() const;
  auto fields() const { return std::tie(rotationWeeks, hoursByWeek); }
  bool operator==(const OnboardingHoursDraft& other) const;
  std::size_t hash() const;
  QString toString() const;
};

// What the wizard's patient import saved.
struct PatientImportResult {
  int imported = 0;
  int skipped = 0;

  auto fields() const { return std::tie(imported, skipped); }
  bool operator==(const PatientImportResult& other) const;
  std::size_t hash() const;
  QString toString() const;
};

// One event of an imported calendar file, assigned to a patient.
struct MatchedCalendarEvent {
  QString summary;
  DateTime start;
  DateTime end;
  std::optional<qint64> patientId;
  // The patient's first and last name.
  QString patientName;

  auto fields() const { return std::tie(summary, start, end, patientId, patientName); }
  bool operator==(const MatchedCalendarEvent& other) const;
  std::size_t hash() const;
  QString toString() const;
};

using DnsRecord = QMap<QString, QString>;

struct OnboardingStateChanges;

struct OnboardingState {
  QList<OnboardingStep> steps;
  int currentIndex = 0;
  bool saving = false;
  std::optional<qint64> officeId;
  std::optional<StartMode> startMode;
  SalutationPolicy salutation = SalutationPolicy::informal;
  bool salutationChosen = false;
  std::optional<BillingChoice> billing;
  std::optional<bool> noShowFeeEnabled;
  std::optional<bool> ownLetterStationery;
  std::optional<bool> showWeekends;
  std::optional<bool> roomManagement;
  std::optional<bool> autoCompleteAppointments;
  std::optional<bool> homeVisits;
  std::optional<OnlineBookingChoice> onlineBooking;
  std::optional<int> onlineBookingMaxPerWeek;
  std::optional<int> onlineBookingMinGapDays;
  std::optional<AppointmentDurationPreset> durationPreset;
  int slotMinutes = 30;
  std::optional<TeamChoice> team;
  int teamCount = 2;
  QList<OnboardingTherapistDraft> therapists;
  int therapistIndex = 0;
  std::optional<GenderType> formGender;
  QList<TherapistRole> formRoles{TherapistRole::physiotherapist};
  std::optional<QByteArray> formImageBytes;
  QString formImageExtension = QStringLiteral("png");
  OnboardingImportPhase importPhase = OnboardingImportPhase::idle;
  std::optional<QString> importFileName;
  QStringList importHeaders;
  QList<QStringList> importRows;
  QMap<int, PatientImportField> importMapping;
  bool mappingLoading = false;
  bool aiMappingUsed = false;
  std::optional<QString> importError;
  std::optional<PatientImportResult> importResult;
  bool calendarLoading = false;
  std::optional<QString> calendarFileName;
  QList<MatchedCalendarEvent> calendarMatched;
  int calendarSkipped = 0;
  std::optional<QString> calendarError;
  int calendarTherapistOptionIndex = 0;
  // The member whose hours the working-hours step shows, by draft id; one
  // that names no member (0 at the start) shows the first member.
  int hoursTherapistId = 0;
  // Stored hours by draft id; a member without stored hours has no entry.
  QMap<int, OnboardingHoursDraft> hoursByTherapist;
  int formRotationWeeks = 1;
  int formTextTargetWeek = 0;
  HoursByWeek formHoursByWeek;
  // The typed texts the primary button and the PIN message depend on, by
  // field number (the fields' own controllers are bound by the steps; the
  // state follows them so a page sees the typing).
  QMap<int, QString> texts;
  std::optional<QString> firstNameSuggestion;
  QList<ui::StreetSuggestion> streetSuggestions;  // each name once
  bool startModeChosen = false;
  bool finishing = false;
  bool bankConnectStarted = false;
  std::optional<QString> bankConnectError;
  bool domainConnecting = false;
  bool domainConnected = false;
  std::optional<QString> domainError;
  std::optional<QList<DnsRecord>> domainDnsRecords;

  OnboardingState copyWith(const OnboardingStateChanges& changes) const;

  auto fields() const {
    return std::tie(steps, currentIndex, saving, officeId, startMode, salutation, salutationChosen, billing,
                    noShowFeeEnabled, ownLetterStationery, showWeekends, roomManagement, autoCompleteAppointments,
                    homeVisits, onlineBooking, onlineBookingMaxPerWeek, onlineBookingMinGapDays, durationPreset,
                    slotMinutes, team, teamCount, therapists, therapistIndex, formGender, formRoles, formImageBytes,
                    formImageExtension, importPhase, importFileName, importHeaders, importRows, importMapping,
                    mappingLoading, aiMappingUsed, importError, importResult, calendarLoading, calendarFileName,
                    calendarMatched, calendarSkipped, calendarError, calendarTherapistOptionIndex,
                    hoursTherapistId, hoursByTherapist, formRotationWeeks, formTextTargetWeek, formHoursByWeek,
                    texts, firstNameSuggestion, streetSuggestions, startModeChosen, finishing, bankConnectStarted,
                    bankConnectError, domainConnecting, domainConnected, domainError, domainDnsRecords);
  }
  bool operator==(const OnboardingState& other) const;
  std::size_t hash() const;
  friend std::size_t qHash(const OnboardingState& record, std::size_t seed = 0) { return record.hash() ^ seed; }
  // "OnboardingState(steps: [...], currentIndex: 0, …, domainDnsRecords: null)"
  QString toString() const;
};

// The fields of a copyWith: an absent one is kept; for the nullable
// fields a given null clears the value.
struct OnboardingStateChanges {
  std::optional<QList<OnboardingStep>> steps;
  std::optional<int> currentIndex;
  std::optional<bool> saving;
  Nullable<qint64> officeId;
  Nullable<StartMode> startMode;
  std::optional<SalutationPolicy> salutation;
  std::optional<bool> salutationChosen;
  Nullable<BillingChoice> billing;
  Nullable<bool> noShowFeeEnabled;
  Nullable<bool> ownLetterStationery;
  Nullable<bool> showWeekends;
  Nullable<bool> roomManagement;
  Nullable<bool> autoCompleteAppointments;
  Nullable<bool> homeVisits;
  Nullable<OnlineBookingChoice> onlineBooking;
  Nullable<int> onlineBookingMaxPerWeek;
  Nullable<int> onlineBookingMinGapDays;
  Nullable<AppointmentDurationPreset> durationPreset;
  std::optional<int> slotMinutes;
  Nullable<TeamChoice> team;
  std::optional<int> teamCount;
  std::optional<QList<OnboardingTherapistDraft>> therapists;
  std::optional<int> therapistIndex;
  Nullable<GenderType> formGender;
  std::optional<QList<TherapistRole>> formRoles;
  Nullable<QByteArray> formImageBytes;
  std::optional<QString> formImageExtension;
  std::optional<OnboardingImportPhase> importPhase;
  Nullable<QString> importFileName;
  std::optional<QStringList> importHeaders;
  std::optional<QList<QStringList>> importRows;
  std::optional<QMap<int, PatientImportField>> importMapping;
  std::optional<bool> mappingLoading;
  std::optional<bool> aiMappingUsed;
  Nullable<QString> importError;
  Nullable<PatientImportResult> importResult;
  std::optional<bool> calendarLoading;
  Nullable<QString> calendarFileName;
  std::optional<QList<MatchedCalendarEvent>> calendarMatched;
  std::optional<int> calendarSkipped;
  Nullable<QString> calendarError;
  std::optional<int> calendarTherapistOptionIndex;
  std::optional<int> hoursTherapistId;
  std::optional<QMap<int, OnboardingHoursDraft>> hoursByTherapist;
  std::optional<int> formRotationWeeks;
  std::optional<int> formTextTargetWeek;
  std::optional<HoursByWeek> formHoursByWeek;
  std::optional<bool> bankConnectStarted;
  Nullable<QString> bankConnectError;
  std::optional<bool> domainConnecting;
  std::optional<bool> domainConnected;
  Nullable<QString> domainError;
  Nullable<QList<DnsRecord>> domainDnsRecords;
  std::optional<QMap<int, QString>> texts;
  Nullable<QString> firstNameSuggestion;
  std::optional<QList<ui::StreetSuggestion>> streetSuggestions;
  std::optional<bool> startModeChosen;
  std::optional<bool> finishing;
};

// ---- the step sequence and the rules over it ----

struct SequenceFlags {
  bool showWelcome = false;
  bool includePrivacy = false;
  bool includeSetup = false;
  bool hideBankConnection = false;
  bool hideEmailDomain = false;
};
// The full sequence of one wizard run (built once, at its start).
QList<OnboardingStep> buildStepSequence(const SequenceFlags& flags);

// Whether a step is shown now; `startModeChosen` hides the start-mode step.
bool isStepVisible(const OnboardingState& state, OnboardingStep step, bool startModeChosen);
QList<OnboardingStep> visibleSteps(const OnboardingState& state, bool startModeChosen);
// The step at currentIndex (welcome when the sequence is empty or the index is outside it).
OnboardingStep currentStep(const OnboardingState& state);
bool isLastStep(const OnboardingState& state, bool startModeChosen);
double stepProgress(const OnboardingState& state, bool startModeChosen);
// "Fertig" on done, else "Fortschritt".
QString progressLabel(const OnboardingState& state);
// "onboarding-step-OnboardingStep.<step>-<therapistIndex>-<hoursTherapistId>".
QString contentKey(const OnboardingState& state);
// ---- the members and their hours ----

// The id the next committed member gets: above every id in `members`
// and above `lastGiven` (the highest id given so far in the run).
int nextTherapistDraftId(const QList<OnboardingTherapistDraft>& members, int lastGiven = 0);
// Position in `therapists` of the member with that id; -1 when none has it.
int therapistPositionOfId(const OnboardingState& state, int id);
// Position of the member the working-hours step shows (0 when
// `hoursTherapistId` names none); meaningful only when members exist.
int hoursTherapistPosition(const OnboardingState& state);
// That member, or none when there are no members.
std::optional<OnboardingTherapistDraft> hoursTherapist(const OnboardingState& state);

// "OnboardingStep.import" and the like.
QString stepText(OnboardingStep step);

}  // namespace tolvane::onboarding
