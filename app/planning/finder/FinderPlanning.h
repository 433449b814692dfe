#pragma once
// The finder's decisions between the slot engine and its state: the
// frequency's weekly inputs, when the search grows, each therapist's own
// free time, the placing of further plans' appointments beside the active
// plan's (double appointments) or on their own, the therapist of a range,
// the duration choices, and the planner's events with their store.
// Pure functions over values; the state holder calls them.

#include "calendarevents/CalendarEventStore.h"
#include "planning/finder/AddAppointmentState.h"
#include "planning/finder/AppointmentFinderService.h"

#include <QHash>
#include <QList>
#include <optional>

namespace tolvane {

// everyTwoWeeks 2, everyThreeWeeks 3, else 1.
int weekIntervalOf(AppointmentFrequency frequency);
// 1 for the fortnightly, three-weekly and weekly frequencies, else 2 … 5.
int perWeekCountOf(AppointmentFrequency frequency);

// The horizon grows while suggestions are missing: only a run over the
// current horizon, without a horizon given by the caller, below 120 weeks.
bool shouldLoadMoreWeeks(int weeksUsed, bool initialWeeksGiven, int showWeeks, int found, int wanted);

using RangesByTherapist = QHash<qint64, QList<TimeRange>>;

struct PlacedSlot;

// A further plan's appointments take this length when neither it nor the
// active plan has one.
inline constexpr int kFinderDefaultMinutes = 60;

// Monday 00:00 of the week of `now`; `weeks` whole weeks after `t`.
DateTime mondayOfWeek(const DateTime& now);
DateTime weeksLater(const DateTime& t, int weeks);
// The prescription's kind of therapy; none without prescription.
std::optional<AppointmentType> therapyKindOf(const SharedPrescription& prescription);
// The therapists that have an id, in order.
QList<Therapist> therapistsWithIds(const QList<Therapist>& therapists);

// The hours the week view shows: the practice's, widened to take in each
// of the patient's appointments (an end past the full hour takes that hour).
std::pair<int, int> hoursAround(int openingHour, int closingHour, const QList<Appointment>& appointments);

// What one plan's run asks the slot engine for: a single appointment has no
// weekly rhythm; with several plans, a plan sees only its own confirmed
// times as its own and the others' as taken.
struct FinderRunInputs {
  std::optional<int> wanted;
  std::optional<int> perWeek;
  int weekInterval = 1;
  std::optional<int> duration;
  QList<ConfirmedRange> confirmed;
  QList<TimeRange> confirmedElsewhere;
  std::optional<qint64> planKey;
  QList<Therapist> therapists;
};
FinderRunInputs finderRunInputs(std::optional<AppointmentsAmount> amount, std::optional<AppointmentFrequency> frequency,
                                std::optional<int> duration, std::optional<qint64> planKey, QList<Therapist> therapists,
                                const QList<ConfirmedSlot>& confirmedSlots, bool severalPlans);

// The active plan's entries, each new appointment of the patient marked
// with the plan it was confirmed for.
QList<CalendarEntry> activePlanEntries(const QList<CalendarEntry>& entries, const QList<ConfirmedSlot>& confirmed);
// A further plan's entries beside the active plan's: its free time and
// blocks as they are, its own earlier appointments left out, its new ones
// and its engine's proposals under its key (the proposals as free time),
// then the times placed for it as its proposals.
QList<CalendarEntry> furtherPlanEntries(const QList<CalendarEntry>& entries, std::optional<qint64> planKey,
                                        const QList<PlacedSlot>& placed);

// Each therapist's ranges without those of the therapists before it.
RangesByTherapist exclusiveRangesPerTherapist(const QList<qint64>& ids, const RangesByTherapist& ranges);

struct PlacedSlot {
  TimeRange range;
  Therapist therapist;
};

// The first therapist with an id one of whose available ranges holds the range.
std::optional<Therapist> therapistContaining(const TimeRange& range, const QList<Therapist>& therapists,
                                             const RangesByTherapist& available);
// The therapist whose free time holds the range; else the first one with an
// id that nothing blocks there; else the first of the list.
std::optional<Therapist> pickTherapistForRange(const TimeRange& range, const QList<Therapist>& therapists,
                                               const RangesByTherapist& available, const RangesByTherapist& blocked);

struct PairingInput {
  RangesByTherapist available;  // of the further plan
  QList<DateTime> confirmedStarts;  // of the further plan
  int durationMinutes = 60;
  const QHash<TimeRange, Therapist>* therapistOfRange = nullptr;  // only for a plan of the active kind
  int count = 0;
  QList<TimeRange> taken;
  QList<Therapist> therapists;
  QList<TimeRange> ownSuggestions;
  QList<TimeRange> activeRanges;  // the active suggestions and confirmed ranges
};
// Right after, else right before, each active range; then the plan's own
// suggestions; then its free time in steps of 15 minutes. Sorted by start.
QList<PlacedSlot> pairWithActivePlan(const PairingInput& input);
// The plan's own suggestions, moved within the therapist's free time of the
// day in steps of 15 minutes where they meet a taken range.
QList<PlacedSlot> placeWithoutOverlap(const RangesByTherapist& available, int durationMinutes, int count,
                                      QList<TimeRange> taken, const QList<TimeRange>& ownSuggestions,
                                      const QList<Therapist>& therapists);

// What a further plan still asks for: the starts confirmed for it, how many
// it still wants (its amount less those; negative when more are
// confirmed), and its length, else the active plan's, else
// kFinderDefaultMinutes. The caller adds the ranges and the therapists.
PairingInput furtherPlanDemand(const FinderPlan& plan, const QList<ConfirmedSlot>& confirmed,
                               std::optional<int> activeDuration);
// Beside the active plan's times when appointments are paired, else on the
// plan's own free time without overlap.
QList<PlacedSlot> placeFurtherPlan(const PairingInput& input, bool paired);

// ---- the plans of the patient's open prescriptions

// The open prescriptions the finder plans: the first of each therapy kind
// and every activated one, in the given order.
QList<SharedPrescription> shownOpenPrescriptions(const QList<SharedPrescription>& open);
// The prescriptions of the plans, before the person's own plan order: the
// selected one first (as freshly loaded, when it still is open); a shown
// prescription of the selected one's kind gives way once when the selected
// one is not shown itself; a shown prescription without a plan gives its
// place to a planned prescription of its kind that is no longer shown.
QList<SharedPrescription> planPrescriptionsInOrder(const QList<SharedPrescription>& open,
                                                   const QList<SharedPrescription>& shown,
                                                   const SharedPrescription& selected,
                                                   const QList<FinderPlan>& plans);
// The index of the plan of `selectedId`, else 0.
int activePlanIndexOf(const QList<FinderPlan>& plans, std::optional<qint64> selectedId);
// Whether a plan came or went (by their prescriptions, in order).
bool planKeysDiffer(const QList<FinderPlan>& a, const QList<FinderPlan>& b);

// What the active plan's run leaves for the further plans: the taken
// ranges (the patient's appointments, every confirmed slot, the active
// suggestions), the therapist of each active range (`firstTherapist` for a
// suggestion, the slot's own for a confirmed slot of the active plan), and
// those confirmed ranges of the active plan.
struct ActiveRunRanges {
  QList<TimeRange> taken;
  QHash<TimeRange, Therapist> therapistOfRange;
  QList<TimeRange> activeConfirmed;
};
ActiveRunRanges activeRunRanges(const QList<Appointment>& patientAppointments, const QList<ConfirmedSlot>& confirmed,
                                const QList<TimeRange>& activeSuggestions, const Therapist& firstTherapist,
                                std::optional<qint64> activeKey);

// The earliest suggestion a finder opened to confirm at once takes: only
// while it still may (`autoConfirm`), nothing is confirmed yet, a request
// text found its slots (or there is none), and a therapist given when it
// opened is the one selected.
struct AutoConfirmFacts {
  bool autoConfirm = false;
  bool anyConfirmed = false;
  bool requestText = false;
  bool availableSlots = false;
  std::optional<qint64> preselectedTherapistId;
  std::optional<qint64> selectedTherapistId;
};
std::optional<TimeRange> autoConfirmedSuggestion(const AutoConfirmFacts& facts, const QList<TimeRange>& suggestions);

// The lengths a plan card offers: the fixed lengths, the grid's first six
// multiples and the selected and stored lengths, ascending, each once.
QList<int> durationChoices(int slotLength, std::optional<int> selectedDuration, std::optional<int> planDuration);

// ---- the planner's events

struct PlannerEventInfo {
  std::optional<qint64> therapistId;
  CalendarEntryType type = CalendarEntryType::therapistBlocked;
  std::optional<qint64> planKey;
  bool operator==(const PlannerEventInfo&) const = default;
};
using PlannerEvent = CalendarEvent<PlannerEventInfo>;
using PlannerEventStore = CalendarEventStore<PlannerEventInfo>;

// The entry cut to the visible hours of its start day; none when nothing of
// it lies there.
std::optional<CalendarEntry> clipToVisibleHours(const CalendarEntry& entry, int openingHour, int closingHour);
PlannerEvent plannerEventOf(const CalendarEntry& entry);
// Files the events into their days; tells only those days (and the store).
// An empty list changes nothing.
void addAll(PlannerEventStore& store, const QList<PlannerEvent>& events);
// Brings the store to exactly `events`: removes what is gone, adds what is
// new; unchanged events stay and their days are not told.
void syncPlannerStore(PlannerEventStore& store, const QList<PlannerEvent>& events);
// The entries as the planner's events, cut to the visible hours.
QList<PlannerEvent> visiblePlannerEvents(const QList<CalendarEntry>& entries, int openingHour, int closingHour);

}  // namespace tolvane
