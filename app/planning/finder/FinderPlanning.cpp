/*
 * Prepares a plan's slot search, places further plans' appointments around the active plan's, and
 * turns the resulting entries into planner events. For a further plan, activeRunRanges gathers
 * what is taken and furtherPlanDemand starts a PairingInput; once the caller has added ranges and
 * therapists, placeFurtherPlan picks the times and furtherPlanEntries merges them into the
 * calendar entries. visiblePlannerEvents then cuts entries to the opening hours, and
 * syncPlannerStore brings the store in line with them. No state is kept here; only addAll and
 * syncPlannerStore change an object passed in, the store.
 */
#include "planning/finder/FinderPlanning.h"

#include "appointments/BusyRanges.h"
#include "appointments/TherapistRoles.h"
#include "calendarevents/CalendarEventStoreImpl.h"

#include <QSet>

#include <algorithm>
#include <set>

namespace tolvane {

// Counts back weekday() - 1 days from midnight: a weekday of 3 goes back two days, a Monday (1)
// stays where it is.
DateTime mondayOfWeek(const DateTime& now) { return now.dateOnly().addDays(-(now.weekday() - 1)); }

DateTime weeksLater(const DateTime& t, int weeks) { return t.addSeconds(qint64(weeks) * 7 * 24 * 3600); }

std::optional<AppointmentType> therapyKindOf(const SharedPrescription& prescription) {
  if (!prescription) return std::nullopt;
  return therapyKindFromText(prescription->prescription->therapyType);
}

QList<Therapist> therapistsWithIds(const QList<Therapist>& therapists) {
  QList<Therapist> out;
  for (const Therapist& t : therapists) {
    if (t.id) out << t;
  }
  return out;
}

// The hours only ever widen. With 8 to 18, an appointment from 7:30 to 18:20 gives 7 to 19, while
// one ending at exactly 18:00 leaves the closing hour at 18.
std::pair<int, int> hoursAround(int openingHour, int closingHour, const QList<Appointment>& appointments) {
  int opening = openingHour;
  int closing = closingHour;
  for (const Appointment& a : appointments) {
    opening = std::min(opening, a.start.hour());
    closing = std::max(closing, a.end.hour() + (a.end.minute() > 0 ? 1 : 0));
  }
  return {opening, closing};
}

FinderRunInputs finderRunInputs(std::optional<AppointmentsAmount> amount, std::optional<AppointmentFrequency> frequency,
                                std::optional<int> duration, std::optional<qint64> planKey, QList<Therapist> therapists,
                                const QList<ConfirmedSlot>& confirmedSlots, bool severalPlans) {
  FinderRunInputs in;
  // One wanted appointment has no rhythm, so a frequency that is still selected is ignored for it.
  // A missing frequency gives the same inputs: no weekly count and an interval of 1.
  const bool single = amount && amount->value == 1;
  in.perWeek = single || !frequency ? std::nullopt : std::optional<int>(perWeekCountOf(*frequency));
  in.weekInterval = single || !frequency ? 1 : weekIntervalOf(*frequency);
  if (amount) in.wanted = amount->value;
  in.duration = duration;
  for (const ConfirmedSlot& c : confirmedSlots) {
    // With a single plan every confirmed slot counts as its own, whatever prescription it carries.
    // With several plans the key decides, and the loop below puts the remaining slots into
    // confirmedElsewhere, so each slot lands in exactly one of the two lists.
    if (!severalPlans || prescriptionIdOf(c.prescription) == planKey) {
      in.confirmed << ConfirmedRange{c.range, c.therapist ? c.therapist->id : std::nullopt};
    }
  }
  if (severalPlans) {
    for (const ConfirmedSlot& c : confirmedSlots) {
      if (prescriptionIdOf(c.prescription) != planKey) in.confirmedElsewhere << c.range;
    }
  }
  in.planKey = planKey;
  in.therapists = std::move(therapists);
  return in;
}

QList<CalendarEntry> activePlanEntries(const QList<CalendarEntry>& entries, const QList<ConfirmedSlot>& confirmed) {
  QList<CalendarEntry> out;
  // Taken by value, because the plan key is changed on the copy and the caller's entries stay as
  // they are.
  for (CalendarEntry e : entries) {
    if (e.type == CalendarEntryType::patientNew) {
      for (const ConfirmedSlot& c : confirmed) {
        // Only an identical range matches, and the first such slot decides the key. An entry
        // without a match keeps the key it came with.
        if (c.range == e.range) {
          e.planKey = prescriptionIdOf(c.prescription);
          break;
        }
      }
    }
    out << e;
  }
  return out;
}

QList<CalendarEntry> furtherPlanEntries(const QList<CalendarEntry>& entries, std::optional<qint64> planKey,
                                        const QList<PlacedSlot>& placed) {
  QList<CalendarEntry> out;
  for (const CalendarEntry& e : entries) {
    switch (e.type) {
      case CalendarEntryType::patientAvailable:
      case CalendarEntryType::therapistBlocked: out << e; break;
      case CalendarEntryType::patientOld: break;
      case CalendarEntryType::patientNew:
        out << CalendarEntry{e.type, e.range, e.therapist, planKey};
        break;
      case CalendarEntryType::appointmentSuggestion:
        // The engine's proposals become plain free time because the times actually proposed for
        // this plan are those in `placed`, appended below. Left as suggestions, they would show up
        // beside the placed ones.
        out << CalendarEntry{CalendarEntryType::patientAvailable, e.range, e.therapist, planKey};
        break;
    }
  }
  for (const PlacedSlot& p : placed) {
    out << CalendarEntry{CalendarEntryType::appointmentSuggestion, p.range, p.therapist.id, planKey};
  }
  return out;
}

// Instantiates the store's members for PlannerEventInfo in this unit, which includes the
// implementation header, so that units seeing only CalendarEventStore.h can link against them.
template class CalendarEventStore<PlannerEventInfo>;

namespace {

constexpr int kStepMinutes = 15;
constexpr int kMaxHorizonWeeks = 120;

DateTime plusMinutes(const DateTime& t, qint64 minutes) { return t.addSeconds(minutes * 60); }
// Ranges that merely touch do not overlap: 10:00–10:30 and 10:30–11:00 are clear of each other.
// pairWithActivePlan depends on this to put an appointment directly against an active one.
bool overlaps(const TimeRange& a, const TimeRange& b) { return a.start.isBefore(b.end) && b.start.isBefore(a.end); }
bool overlapsAny(const TimeRange& r, const QList<TimeRange>& list) {
  return std::any_of(list.begin(), list.end(), [&](const TimeRange& t) { return overlaps(r, t); });
}
// Shared bounds count as inside, so a range that fills the outer one completely is contained.
bool contains(const TimeRange& outer, const TimeRange& inner) {
  return !inner.start.isBefore(outer.start) && !inner.end.isAfter(outer.end);
}
bool onDayOfAny(const DateTime& t, const QList<DateTime>& days) {
  return std::any_of(days.begin(), days.end(), [&](const DateTime& d) { return isSameDay(d, t); });
}
bool byStart(const TimeRange& a, const TimeRange& b) { return a.start.isBefore(b.start); }

// The first start s, s + 15 min, … with [s, s + d) inside `within` and clear of `taken`.
std::optional<TimeRange> firstClearStep(DateTime s, const TimeRange& within, int d, const QList<TimeRange>& taken) {
  // The steps count from `s`, not from the full quarter hour. Within 09:00–10:00, with 30 minutes
  // and 09:00–09:20 taken, 09:00 and 09:15 clash and 09:30–10:00 is returned, since ending exactly
  // with `within` is allowed. The start of `within` is not checked, so `s` must not lie before it.
  for (; !plusMinutes(s, d).isAfter(within.end); s = plusMinutes(s, kStepMinutes)) {
    const TimeRange r{s, plusMinutes(s, d)};
    if (!overlapsAny(r, taken)) return r;
  }
  return std::nullopt;
}

// A planner event as a hashable value: everything the planner sets of it.
struct PlannerKey {
  qint64 date, start, end;
  int type;
  qint64 therapist, planKey;
  // These flags keep a missing id apart from an id of 0, as keyOf writes 0 for both.
  bool hasTherapist, hasPlan;
  bool operator==(const PlannerKey&) const = default;
};
// Has to cover the same fields as operator==. The two flags are packed into one number from 0 to
// 3.
std::size_t qHash(const PlannerKey& k, std::size_t seed = 0) noexcept {
  std::size_t h = seed;
  for (qint64 v : {k.date, k.start, k.end, qint64(k.type), k.therapist, k.planKey,
                   qint64(k.hasTherapist) * 2 + qint64(k.hasPlan)}) {
    h = records::combineHash(h, records::hashInteger(v));
  }
  return h;
}
PlannerKey keyOf(const PlannerEvent& e) {
  // An event without a payload is keyed like one with a default PlannerEventInfo.
  const PlannerEventInfo info = e.payload.value_or(PlannerEventInfo{});
  return PlannerKey{e.date.microsecondsSinceEpoch(), e.start.microsecondsSinceEpoch(), e.end.microsecondsSinceEpoch(),
                    int(info.type), info.therapistId.value_or(0), info.planKey.value_or(0),
                    info.therapistId.has_value(), info.planKey.has_value()};
}

}  // namespace

int weekIntervalOf(AppointmentFrequency frequency) {
  switch (frequency) {
    case AppointmentFrequency::everyTwoWeeks: return 2;
    case AppointmentFrequency::everyThreeWeeks: return 3;
    default: return 1;
  }
}

// Occurrences within a week that has appointments; the gap between such weeks comes from
// weekIntervalOf. Every two weeks is therefore 1 here and 2 there.
int perWeekCountOf(AppointmentFrequency frequency) {
  switch (frequency) {
    case AppointmentFrequency::everyTwoWeeks:
    case AppointmentFrequency::everyThreeWeeks:
    case AppointmentFrequency::weeklyOnce: return 1;
    case AppointmentFrequency::weeklyTwice: return 2;
    case AppointmentFrequency::weeklyThrice: return 3;
    case AppointmentFrequency::weeklyFourTimes: return 4;
    case AppointmentFrequency::weeklyFiveTimes: return 5;
  }
  return 1;
}

// The equality skips a result that was computed for a different horizon than the current one. The
// strict comparison with the maximum ends the growth at 120 weeks even when `wanted` is never
// reached.
bool shouldLoadMoreWeeks(int weeksUsed, bool initialWeeksGiven, int showWeeks, int found, int wanted) {
  return !initialWeeksGiven && weeksUsed == showWeeks && showWeeks < kMaxHorizonWeeks && found < wanted;
}

// The order of `ids` is the priority. If the first has 9–12 and the second 10–14, the first keeps
// 9–12 and the second gets 12–14. The ids should be distinct, because inserting an id again
// replaces its earlier result.
RangesByTherapist exclusiveRangesPerTherapist(const QList<qint64>& ids, const RangesByTherapist& ranges) {
  RangesByTherapist out;
  QList<TimeRange> accumulated;
  for (qint64 id : ids) {
    const QList<TimeRange> own =
        AppointmentFinderService::subtractRanges(ranges.value(id), accumulated);
    out.insert(id, own);
    accumulated << own;
  }
  return out;
}

std::optional<Therapist> therapistContaining(const TimeRange& range, const QList<Therapist>& therapists,
                                             const RangesByTherapist& available) {
  for (const Therapist& t : therapists) {
    if (!t.id) continue;
    // The range has to fit into one single available range; two that adjoin are not joined to hold
    // it.
    for (const TimeRange& a : available.value(*t.id)) {
      if (contains(a, range)) return t;
    }
  }
  return std::nullopt;
}

// Gives no therapist only for an empty list. The last resort is the first therapist, even if
// blocked there or without an id.
std::optional<Therapist> pickTherapistForRange(const TimeRange& range, const QList<Therapist>& therapists,
                                               const RangesByTherapist& available, const RangesByTherapist& blocked) {
  if (therapists.isEmpty()) return std::nullopt;
  if (auto t = therapistContaining(range, therapists, available)) return t;
  for (const Therapist& t : therapists) {
    if (t.id && !overlapsAny(range, blocked.value(*t.id))) return t;
  }
  return therapists.first();
}

QList<PlacedSlot> pairWithActivePlan(const PairingInput& in) {
  QList<PlacedSlot> result;
  // The count from furtherPlanDemand can be zero or negative, and then nothing is placed.
  if (in.count <= 0 || in.therapists.isEmpty()) return result;
  QList<TimeRange> taken = in.taken;
  QList<DateTime> usedDays;
  const int d = in.durationMinutes;
  // A day on which this plan already has a confirmed appointment gets no further one in any of the
  // three passes.
  const auto skipDay = [&](const DateTime& s) { return onDayOfAny(s, in.confirmedStarts); };
  // Every placement goes through here, so that later attempts see its range as taken and the
  // second and third passes see its day as used.
  const auto add = [&](const TimeRange& r, const Therapist& t) {
    result << PlacedSlot{r, t};
    taken << r;
    usedDays << r.start;
  };

  QList<TimeRange> active = in.activeRanges;
  // Earliest first, so that the early active appointments get their neighbour when the count runs
  // out.
  std::stable_sort(active.begin(), active.end(), byStart);
  for (const TimeRange& a : active) {
    if (result.size() >= in.count) break;
    if (skipDay(a.start)) continue;
    QList<Therapist> candidates = in.therapists;
    // When the active range has a known therapist, only that one may take the neighbouring time;
    // without a map or an entry, all of them may. The map is only borrowed and has to outlive the
    // call.
    if (in.therapistOfRange) {
      const auto known = in.therapistOfRange->constFind(a);
      if (known != in.therapistOfRange->constEnd()) candidates = {*known};
    }
    // For an active range of 10:00–10:30 and 20 minutes, 10:30–10:50 is tried first, then
    // 09:40–10:00. The break after a hit limits each active range to one neighbour. Used days are
    // not checked here, so two active ranges on one day can each get one.
    for (const TimeRange& attempt : {TimeRange{a.end, plusMinutes(a.end, d)}, TimeRange{plusMinutes(a.start, -d), a.start}}) {
      if (overlapsAny(attempt, taken)) continue;
      if (const auto t = therapistContaining(attempt, candidates, in.available)) {
        add(attempt, *t);
        break;
      }
    }
  }

  QList<TimeRange> own = in.ownSuggestions;
  std::stable_sort(own.begin(), own.end(), byStart);
  for (const TimeRange& s : own) {
    if (result.size() >= in.count) break;
    // Unlike the pairing above, this pass allows only one placement per day and stays off the days
    // already paired.
    if (onDayOfAny(s.start, usedDays) || skipDay(s.start) || overlapsAny(s, taken)) continue;
    // The blocked ranges are passed empty, so a suggestion outside all free time goes to the first
    // therapist with an id, else to the first of the list.
    if (const auto t = pickTherapistForRange(s, in.therapists, in.available, {})) add(s, *t);
  }

  if (result.size() < in.count) {
    struct Free {
      int index;
      Therapist therapist;
      TimeRange range;
    };
    QList<Free> free;
    for (int i = 0; i < in.therapists.size(); ++i) {
      const Therapist& t = in.therapists[i];
      if (!t.id) continue;
      for (const TimeRange& r : in.available.value(*t.id)) free << Free{i, t, r};
    }
    // Across all therapists the earliest free time wins; at equal starts the order of the
    // therapist list decides.
    std::stable_sort(free.begin(), free.end(), [](const Free& a, const Free& b) {
      if (a.range.start != b.range.start) return a.range.start.isBefore(b.range.start);
      return a.index < b.index;
    });
    QList<DateTime> activeStarts;
    for (const TimeRange& a : active) activeStarts << a.start;
    for (const Free& f : free) {
      if (result.size() >= in.count) break;
      // Days with an active range are left out too: if pairing found no place beside it, this pass
      // does not add a detached appointment on that day.
      if (onDayOfAny(f.range.start, usedDays) || skipDay(f.range.start) || onDayOfAny(f.range.start, activeStarts)) {
        continue;
      }
      if (const auto r = firstClearStep(f.range.start, f.range, d, taken)) add(*r, f.therapist);
    }
  }

  // The three passes append in turn, so a late pass may have added an early time.
  std::stable_sort(result.begin(), result.end(),
                   [](const PlacedSlot& a, const PlacedSlot& b) { return a.range.start.isBefore(b.range.start); });
  return result;
}

// Keeps each suggestion that is clear and moves the others later on the same day. `taken` is a
// copy that grows with each placement, so the results do not overlap each other either. A
// suggestion that finds no room is dropped.
QList<PlacedSlot> placeWithoutOverlap(const RangesByTherapist& available, int durationMinutes, int count,
                                      QList<TimeRange> taken, const QList<TimeRange>& ownSuggestions,
                                      const QList<Therapist>& therapists) {
  QList<PlacedSlot> result;
  if (count <= 0 || therapists.isEmpty()) return result;
  for (const TimeRange& s : ownSuggestions) {
    if (result.size() >= count) break;
    std::optional<PlacedSlot> choice;
    for (const Therapist& t : therapists) {
      // A clear suggestion keeps its time and its own length and goes to the first therapist in
      // the list; free time is searched only after a clash.
      if (!overlapsAny(s, taken)) {
        choice = PlacedSlot{s, t};
        break;
      }
      if (!t.id) continue;
      for (const TimeRange& a : available.value(*t.id)) {
        if (!isSameDay(a.start, s.start)) continue;
        // The search never goes back before the suggested start. For a suggestion at 09:00 with
        // 09:00–10:00 taken, free time 08:00–12:00 and 30 minutes, the quarter-hour steps lead to
        // 10:00–10:30.
        const DateTime from = s.start.isAfter(a.start) ? s.start : a.start;
        if (const auto r = firstClearStep(from, a, durationMinutes, taken)) {
          choice = PlacedSlot{*r, t};
          break;
        }
      }
      if (choice) break;
    }
    if (choice) {
      result << *choice;
      taken << choice->range;
    }
  }
  return result;
}

QList<int> durationChoices(int slotLength, std::optional<int> selectedDuration, std::optional<int> planDuration) {
  // The set sorts the lengths and drops repeats. A slot length of 25 adds 25, 50, 75, 100 and 125,
  // while its sixth multiple, 150, is already there. A slot length of 0 adds nothing.
  std::set<int> minutes = {15, 20, 30, 60, 90, 120, 150, 180};
  if (slotLength > 0) {
    for (int i = 1; i <= 6; ++i) minutes.insert(slotLength * i);
  }
  if (selectedDuration) minutes.insert(*selectedDuration);
  if (planDuration) minutes.insert(*planDuration);
  return QList<int>(minutes.begin(), minutes.end());
}

// Both limits belong to the day the entry starts on, so an entry running into the next day is cut
// at the closing hour. With opening at 8, 07:30–09:00 becomes 08:00–09:00.
std::optional<CalendarEntry> clipToVisibleHours(const CalendarEntry& entry, int openingHour, int closingHour) {
  const DateTime& s = entry.range.start;
  const DateTime open = DateTime::local(s.year(), s.month(), s.day(), openingHour);
  const DateTime close = DateTime::local(s.year(), s.month(), s.day(), closingHour);
  const DateTime from = s.isAfter(open) ? s : open;
  const DateTime to = entry.range.end.isBefore(close) ? entry.range.end : close;
  // An entry that ends exactly at opening or starts exactly at closing has no length left and is
  // dropped.
  if (!from.isBefore(to)) return std::nullopt;
  CalendarEntry clipped = entry;
  clipped.range = TimeRange{from, to};
  return clipped;
}

PlannerEvent plannerEventOf(const CalendarEntry& entry) {
  PlannerEvent e;
  // The date carries the full start time. PlannerKey compares it as well, so an event built with
  // another time in its date would count as a different one.
  e.date = entry.range.start;
  e.start = entry.range.start;
  e.end = entry.range.end;
  e.payload = PlannerEventInfo{entry.therapist, entry.type, entry.planKey};
  return e;
}

void addAll(PlannerEventStore& store, const QList<PlannerEvent>& events) {
  if (events.isEmpty()) return;
  store.patch({}, events);
}

void syncPlannerStore(PlannerEventStore& store, const QList<PlannerEvent>& events) {
  // Counted per event, so that an event the new list holds twice is kept
  // twice. The store is read day by day, which keeps its list of all events
  // from being built only to be searched on every removal.
  QHash<PlannerKey, int> wanted;
  for (const PlannerEvent& e : events) ++wanted[keyOf(e)];
  QList<PlannerEvent> gone;
  for (int key : store.dayKeys()) {
    // The day key is read as year × 10000 + month × 100 + day.
    const QDate day(key / 10000, key / 100 % 100, key % 100);
    for (const PlannerEvent& e : store.eventsOnDay(day, false)) {
      auto found = wanted.find(keyOf(e));
      if (found != wanted.end() && *found > 0) {
        --*found;
      } else {
        // Only collected here and removed after the loop, so the store does not change while its
        // days are being read.
        gone << e;
      }
    }
  }
  for (const PlannerEvent& e : gone) store.removeEvent(e);
  QList<PlannerEvent> fresh;
  for (const PlannerEvent& e : events) {
    auto found = wanted.find(keyOf(e));
    // What is left in `wanted` is the number of copies the store lacks; counting down adds exactly
    // that many.
    if (found != wanted.end() && *found > 0) {
      --*found;
      fresh << e;
    }
  }
  addAll(store, fresh);
}

PairingInput furtherPlanDemand(const FinderPlan& plan, const QList<ConfirmedSlot>& confirmed,
                               std::optional<int> activeDuration) {
  PairingInput in;
  const std::optional<qint64> key = plan.key();
  for (const ConfirmedSlot& c : confirmed) {
    if (prescriptionIdOf(c.prescription) == key) in.confirmedStarts << c.range.start;
  }
  // With an amount of 6 and two confirmed starts, 4 remain. Without an amount the result is zero
  // or less, and both ways of placing then return nothing.
  in.count = (plan.selectedAmount ? plan.selectedAmount->value : 0) - int(in.confirmedStarts.size());
  in.durationMinutes = plan.selectedDuration.value_or(activeDuration.value_or(kFinderDefaultMinutes));
  return in;
}

// Without pairing, the confirmed starts, active ranges and known therapists of the input are not
// used.
QList<PlacedSlot> placeFurtherPlan(const PairingInput& input, bool paired) {
  if (paired) return pairWithActivePlan(input);
  return placeWithoutOverlap(input.available, input.durationMinutes, input.count, input.taken, input.ownSuggestions,
                             input.therapists);
}

ActiveRunRanges activeRunRanges(const QList<Appointment>& patientAppointments, const QList<ConfirmedSlot>& confirmed,
                                const QList<TimeRange>& activeSuggestions, const Therapist& firstTherapist,
                                std::optional<qint64> activeKey) {
  ActiveRunRanges out;
  for (const Appointment& a : patientAppointments) out.taken << TimeRange{a.start, a.end};
  for (const ConfirmedSlot& c : confirmed) out.taken << c.range;
  out.taken << activeSuggestions;
  for (const TimeRange& r : activeSuggestions) out.therapistOfRange.insert(r, firstTherapist);
  // Runs after the suggestions, because insert replaces: where a suggestion and a confirmed slot
  // share a range, the slot's own therapist stays. A slot without therapist is still taken, but is
  // not offered as a range to pair with.
  for (const ConfirmedSlot& c : confirmed) {
    if (prescriptionIdOf(c.prescription) == activeKey && c.therapist) {
      out.therapistOfRange.insert(c.range, *c.therapist);
      out.activeConfirmed << c.range;
    }
  }
  return out;
}

std::optional<TimeRange> autoConfirmedSuggestion(const AutoConfirmFacts& f, const QList<TimeRange>& suggestions) {
  if (!f.autoConfirm || f.anyConfirmed || suggestions.isEmpty()) return std::nullopt;
  if (f.requestText && !f.availableSlots) return std::nullopt;
  // With a preselected therapist, having none selected also counts as a difference and stops the
  // confirmation. Without one, any selection will do.
  if (f.preselectedTherapistId && f.selectedTherapistId != f.preselectedTherapistId) return std::nullopt;
  QList<TimeRange> sorted = suggestions;
  // Sorts a copy, since the suggestions need not arrive in order; of several with the same start,
  // the first listed is taken.
  std::stable_sort(sorted.begin(), sorted.end(),
                   [](const TimeRange& a, const TimeRange& b) { return a.start.isBefore(b.start); });
  return sorted.first();
}

QList<PlannerEvent> visiblePlannerEvents(const QList<CalendarEntry>& entries, int openingHour, int closingHour) {
  QList<PlannerEvent> events;
  events.reserve(entries.size());
  for (const CalendarEntry& e : entries) {
    if (const auto clipped = clipToVisibleHours(e, openingHour, closingHour)) events << plannerEventOf(*clipped);
  }
  return events;
}

QList<SharedPrescription> shownOpenPrescriptions(const QList<SharedPrescription>& open) {
  QList<SharedPrescription> shown;
  QList<AppointmentType> seen;
  for (const SharedPrescription& p : open) {
    // Every prescription in `open` must be non-null and have a kind, as the result is dereferenced
    // directly. For kinds X, X (activated), X, Y, the first, second and fourth are shown.
    const AppointmentType type = *therapyKindOf(p);
    if (!seen.contains(type) || p->prescription->activatedAt) shown << p;
    if (!seen.contains(type)) seen << type;
  }
  return shown;
}

QList<SharedPrescription> planPrescriptionsInOrder(const QList<SharedPrescription>& open,
                                                   const QList<SharedPrescription>& shown,
                                                   const SharedPrescription& selected,
                                                   const QList<FinderPlan>& plans) {
  const std::optional<qint64> selectedId = prescriptionIdOf(selected);
  const auto findOpen = [&](std::optional<qint64> id) -> SharedPrescription {
    for (const SharedPrescription& p : open) {
      if (id && p->prescription->id == id) return p;
    }
    return nullptr;
  };
  const auto planned = [&](std::optional<qint64> id) {
    return id && std::any_of(plans.begin(), plans.end(), [&](const FinderPlan& plan) { return plan.key() == id; });
  };
  QSet<qint64> shownIds;
  for (const SharedPrescription& p : shown) {
    if (p->prescription->id) shownIds.insert(*p->prescription->id);
  }
  // Planned prescriptions that are still open but neither shown nor selected, queued by kind in
  // the order of the plans. One that is no longer open is not carried over.
  QHash<int, QList<SharedPrescription>> carryOvers;
  for (const FinderPlan& plan : plans) {
    const std::optional<qint64> key = plan.key();
    if (!key || shownIds.contains(*key) || key == selectedId) continue;
    if (const SharedPrescription still = findOpen(key)) carryOvers[int(*therapyKindOf(still))] << still;
  }

  QList<SharedPrescription> order;
  if (selected) {
    const SharedPrescription fresh = findOpen(selectedId);
    order << (fresh ? fresh : selected);
  }
  // A selected prescription that is not shown would otherwise add a place for its kind. With A and
  // B shown and A2, of A's kind, selected, the order becomes A2, B.
  const bool selectedShown = selectedId && shownIds.contains(*selectedId);
  bool replacedOfType = false;
  for (const SharedPrescription& p : shown) {
    if (selectedId && p->prescription->id == selectedId) continue;
    if (selected && !selectedShown && !replacedOfType && therapyKindOf(p) == therapyKindOf(selected)) {
      replacedOfType = true;
      continue;
    }
    if (!planned(p->prescription->id)) {
      // A waiting prescription enters only through the place of an unplanned one of its kind. With
      // A and B shown, B selected and plans for A2 and B, the result is B, A2. Each place takes
      // one from the queue, and those still waiting at the end are left out.
      QList<SharedPrescription>& waiting = carryOvers[int(*therapyKindOf(p))];
      if (!waiting.isEmpty()) {
        order << waiting.takeFirst();
        continue;
      }
    }
    order << p;
  }
  return order;
}

// A plan without a key never matches, so a missing selectedId gives 0. An empty list gives 0 as
// well, so the result is not proof that a plan exists at that index.
int activePlanIndexOf(const QList<FinderPlan>& plans, std::optional<qint64> selectedId) {
  for (int i = 0; i < plans.size(); ++i) {
    if (plans[i].key() && plans[i].key() == selectedId) return i;
  }
  return 0;
}

// Compares position by position, so the same plans in another order count as different, while two
// plans without a key count as equal.
bool planKeysDiffer(const QList<FinderPlan>& a, const QList<FinderPlan>& b) {
  if (a.size() != b.size()) return true;
  for (int i = 0; i < a.size(); ++i) {
    if (a[i].key() != b[i].key()) return true;
  }
  return false;
}

}  // namespace tolvane
