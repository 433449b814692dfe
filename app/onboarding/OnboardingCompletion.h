#pragma once
// What a finished set-up wizard writes, in one background run while the
// user already works: the practice's settings, the team members with their
// photos and working hours, the acting person's PIN, the default service
// catalogue, an imported calendar and the mark that the practice is set up.
// Every step is guarded on its own: a failing step is logged, the run goes
// on, and at the end one warning names the steps that were not saved (the
// wizard's answers are kept nowhere else, so the user must learn of it).
// UI thread only.

#include "core/DateTime.h"
#include "core/Json.h"
#include "onboarding/OnboardingState.h"
#include "onboarding/PracticeData.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvane {
class ChildTableRepository;
class EntityRepository;
class OfficeService;
class ServiceLocator;
}  // namespace tolvane

namespace tolvane::onboarding {

// Everything the run writes, taken once when the wizard ends. Texts are
// trimmed; an empty text is none.
struct OnboardingCompletionSnapshot {
  PracticeDataFields practice;
  std::optional<SalutationPolicy> salutation;  // only when the step was answered
  std::optional<BillingChoice> billing;
  std::optional<AppointmentDurationPreset> durationPreset;
  int slotMinutes = 30;
  QList<OnboardingTherapistDraft> therapists;
  QMap<int, OnboardingHoursDraft> hoursByTherapist;  // by draft id
  std::optional<QString> pin;                        // a valid, confirmed PIN
  std::optional<bool> noShowFeeEnabled;
  std::optional<qint64> noShowFeeCents;  // at least 1 cent
  std::optional<bool> ownLetterStationery;
  std::optional<bool> showWeekends;
  std::optional<bool> roomManagement;
  std::optional<bool> autoCompleteAppointments;
  std::optional<bool> homeVisits;
  std::optional<OnlineBookingChoice> onlineBooking;
  std::optional<int> onlineBookingMaxPerWeek;
  std::optional<int> onlineBookingMinGapDays;
  QList<MatchedCalendarEvent> calendarMatched;
  int calendarTherapistOptionIndex = 0;
  // The practice's existing therapists the calendar import offered first.
  QList<qint64> calendarTherapistIds;
  std::optional<StartMode> startMode;
};

// The collaborators of one run. Unset functions are not used; a step that
// needs an unset one fails (and is named in the warning).
struct OnboardingCompletionContext {
  OfficeService* office = nullptr;
  EntityRepository* entities = nullptr;
  ChildTableRepository* children = nullptr;
  std::function<QCoro::Task<void>()> waitForInitialLoad;
  // Stores a member's photo and writes its address; false when not stored.
  std::function<QCoro::Task<bool>(qint64 therapistId, QByteArray bytes, QString extension)> uploadPhoto;
  std::function<QCoro::Task<bool>(QString pin)> setOwnUnlockPin;
  // Writes the imported calendar's appointments for one therapist.
  std::function<QCoro::Task<void>(QList<MatchedCalendarEvent> events, qint64 officeId, qint64 therapistId)>
      importCalendarAppointments;
  std::function<void(QString event, Json properties)> track;
  // Shown once after the run when steps failed (their labels, in order).
  std::function<void(const QStringList& failedLabels)> reportFailures;
  // Local now; the rotation anchor is the Monday of its week.
  std::function<DateTime()> now = [] { return DateTime::now(); };
};
OnboardingCompletionContext completionContextFrom(ServiceLocator& locator);

// Holds the process-wide onboardingSaving true while any hold lives (the
// demo start and the completion run after it overlap).
class OnboardingSavingHold {
 public:
  OnboardingSavingHold();
  ~OnboardingSavingHold();
  OnboardingSavingHold(const OnboardingSavingHold&) = delete;
  OnboardingSavingHold& operator=(const OnboardingSavingHold&) = delete;
};

// "Nicht gespeichert: A, B — bitte in den Praxis-Einstellungen nachholen."
QString failedStepsMessage(const QStringList& labels);

// Where the imported calendar goes, for option index k over the offered
// existing therapists followed by the wizard's members (`memberIds`: the id
// created or found for each member position, none for a failed one). An
// index past every option, or a failed member, falls back to the first
// created member, then to the first offered therapist.
std::optional<qint64> calendarImportTarget(int k, const QList<qint64>& offered,
                                           const QList<std::optional<qint64>>& memberIds,
                                           const QList<qint64>& createdIds);

// Awaits the action; an error is logged as
// "⚠️ Onboarding-Schritt "<label>" fehlgeschlagen: <error>" and the label
// is added to `failed`. Answers whether the action succeeded.
QCoro::Task<bool> runOnboardingStep(QString label, std::function<QCoro::Task<void>()> action, QStringList* failed);

// The ordered saves; answers the labels of the steps that failed.
QCoro::Task<QStringList> completeOnboarding(OnboardingCompletionContext context, OnboardingCompletionSnapshot snapshot);

// The whole run: onboardingSaving true from its start to its end (also on
// failure), the wait for the first load, the saves, the usage event and the
// warning about failed steps.
QCoro::Task<void> runOnboardingCompletion(OnboardingCompletionContext context, OnboardingCompletionSnapshot snapshot);

}  // namespace tolvane::onboarding
