#pragma once
// The finder's decisions between the slot engine and its state: the
// frequency's weekly inputs, when the search grows, each therapist's own
// free time, the placing of further plans' appointments beside the active
// plan's (double appointments) or on their own, the therapist of a range,
// the duration choices, and the planner's events with their store.
// Pure functions over values; the state holder calls them.

#include "scheduling/CalendarEventStore.h"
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

}  // namespace tolvane
