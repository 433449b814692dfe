// The appointment finder's computation: one run over the therapists' time
// for the active plan and then for each further plan, numbered so that only
// the newest run's proposals reach the state and the planner. What a run
// decides (its inputs, the hours shown, the placing beside the active plan,
// the planner's entries) are the pure plans of FinderPlanning.h; these two
// functions read the appointments, call the slot engine and publish.

#include "planning/finder/AddAppointmentViewModel.h"

#include "appointments/BusyRanges.h"
#include "appointments/SpacingRules.h"

#include <QPointer>

#include <algorithm>

namespace tolvane {

// ---- the computation

QCoro::Task<AddAppointmentViewModel::PlanResult> AddAppointmentViewModel::computePlanEntries(
    PlanInputs in, TimeRange window, QList<Appointment> patientAppointments, QList<TherapistMeeting> meetings, int weeks,
    int generation, RunAppointments runAppointments) {
  // Searches each therapist of one plan in list order. The first is the lead: only its search
  // yields suggestions and the patient's own entries, the others add open and blocked time. A
  // superseded run gets the half-filled result back, which the caller drops after its own check of
  // the generation.
  PlanResult result;
  // The view model can be destroyed while a load is awaited. The guarded pointer then turns null,
  // so it is tested after the wait before a member is touched.
  QPointer<AddAppointmentViewModel> self(this);
  const DateTime now = services_.now();
  const SlotSettings settings = SlotSettings::fromOffice(practice_ ? &*practice_ : nullptr);
  QList<qint64> ids;
  for (const Therapist& t : in.therapists) ids << *t.id;
  RangesByTherapist availableRaw;
  QList<CalendarEntry> blockedEntries;
  QList<CalendarEntry> leadOwn;
  QList<CalendarEntry> leadFree;
  for (int i = 0; i < ids.size(); ++i) {
    const qint64 t = ids[i];
    // The loaded appointments are shared by all plans of one run. A therapist in both the active
    // and a further plan is read once, and both searches see the same bookings.
    if (!runAppointments->contains(t)) {
      const QList<Appointment> loaded = co_await self->services_.therapistAppointments(t, now, weeksLater(now, weeks));
      if (!self || !self->runIsCurrent(generation)) co_return result;
      runAppointments->insert(t, loaded);
    }
    const QList<Appointment> busyAppointments = runAppointments->value(t);
    const TherapistWithDetails* schedule = self->scheduleOf(t);
    FinderSearch s;
    s.wantedCount = in.wanted;
    s.perWeekCount = in.perWeek;
    s.durationMinutes = in.duration;
    s.window = window;
    s.patientAppointments = patientAppointments;
    // Without a given availability the search receives an empty list.
    s.availability = self->state().availableSlots.value_or(QList<TimeRange>{});
    s.confirmed = in.confirmed;
    // Time confirmed elsewhere counts as busy just like the therapist's booked appointments, so
    // this plan's search treats both alike.
    s.otherBusy = busyPeriodsOfAppointments(busyAppointments, settings) + in.confirmedElsewhere;
    // A therapist without a loaded schedule is still searched; absences, working hours, shifts and
    // rotation then keep the defaults of FinderSearch.
    if (schedule) {
      s.absences = schedule->absences;
      s.workingHours = schedule->workingHours;
      s.shifts = schedule->shifts;
      s.rotationAnchor = schedule->therapist.rotationAnchorDate;
      s.rotationWeeks = int(schedule->therapist.rotationWeeks.value_or(1));
    }
    s.practiceZip = self->practice_ ? self->practice_->zip : std::nullopt;
    s.includeWeekends = self->weekendsShown();
    s.schedulingMode = self->schedulingMode_;
    s.slotLength = self->state().slotLength;
    s.meetings = meetings;
    s.weekInterval = in.weekInterval;
    const QList<CalendarEntry> entries = self->services_.engine->computeEntries(s, now);
    QList<TimeRange> free;
    QList<TimeRange> blocked;
    // Taken by value, because therapist and plan key are written into the entry before it is kept.
    for (CalendarEntry e : entries) {
      switch (e.type) {
        case CalendarEntryType::patientAvailable:
        case CalendarEntryType::appointmentSuggestion:
          free << e.range;
          // Free time of the other therapists is only collected as ranges here. It becomes entries
          // after the loop, once the overlaps between therapists are settled.
          if (i == 0) {
            e.therapist = t;
            e.planKey = in.planKey;
            leadFree << e;
            if (e.type == CalendarEntryType::appointmentSuggestion) result.suggestions << e.range;
          }
          break;
        case CalendarEntryType::therapistBlocked:
          blocked << e.range;
          e.therapist = t;
          e.planKey = in.planKey;
          blockedEntries << e;
          break;
        case CalendarEntryType::patientOld:
        case CalendarEntryType::patientNew:
          // Every search gets the same patient appointments and confirmed slots, so taking these
          // entries from the lead alone keeps them from appearing once per therapist.
          if (i == 0) leadOwn << e;
          break;
      }
    }
    availableRaw.insert(t, free);
    result.blocked.insert(t, blocked);
  }
  result.available = exclusiveRangesPerTherapist(ids, availableRaw);
  result.entries = leadOwn + blockedEntries + leadFree;
  // Starts at 1 because the lead's free entries are already in leadFree. For the others a
  // suggestion is shown as plain available time.
  for (int i = 1; i < ids.size(); ++i) {
    for (const TimeRange& r : result.available.value(ids[i])) {
      result.entries << CalendarEntry{CalendarEntryType::patientAvailable, r, ids[i], in.planKey};
    }
  }
  co_return result;
}

// Collects what autoConfirmedSuggestion decides on as plain values, read at the moment of the
// call, so the decision itself needs no view model.
AutoConfirmFacts AddAppointmentViewModel::autoConfirmFacts() const {
  const AddAppointmentState& st = state();
  AutoConfirmFacts facts;
  facts.autoConfirm = autoConfirm_;
  facts.anyConfirmed = !st.confirmedSlots.isEmpty();
  facts.requestText = !st.requestText.isEmpty();
  facts.availableSlots = st.availableSlots.has_value();
  facts.preselectedTherapistId = opening_.preselectedTherapistId;
  facts.selectedTherapistId = st.selectedTherapist ? st.selectedTherapist->id : std::nullopt;
  return facts;
}

// Replaces the figures of the previous run in one go. computeSuggestions calls it after the last
// plan, so a run overtaken on the way leaves the earlier figures whole.
void AddAppointmentViewModel::keepRunFigures(const QHash<qint64, QList<Appointment>>& runAppointments,
                                         const PlanResult& active, const QHash<qint64, RangesByTherapist>& availableByPlan,
                                         const QHash<qint64, RangesByTherapist>& blockedByPlan) {
  // Cleared first, or therapists who are no longer selected would keep their old bookings.
  bookedByTherapist_.clear();
  for (auto it = runAppointments.cbegin(); it != runAppointments.cend(); ++it) {
    bookedByTherapist_.insert(
        it.key(), busyPeriodsOfAppointments(it.value(), SlotSettings::fromOffice(practice_ ? &*practice_ : nullptr)));
  }
  availableByTherapist_ = active.available;
  blockedByTherapist_ = active.blocked;
  availableByPlan_ = availableByPlan;
  blockedByPlan_ = blockedByPlan;
}

QCoro::Task<void> AddAppointmentViewModel::computeSuggestions(std::optional<int> weeksArgument) {
  if (isDisposed()) co_return;
  // Counted up before the checks below, so even a call that stops there outdates a running one: if
  // run 4 is waiting and call 5 finds no patient, run 4 still ends when it resumes.
  const int generation = ++generation_;
  const AddAppointmentState start = state();
  const int weeks = weeksArgument.value_or(start.showWeeks);
  const QList<Therapist> therapists = therapistsWithIds(start.selectedTherapists);
  if (!start.selectedPatient || !start.selectedPatient->id || therapists.isEmpty() || !services_.engine) co_return;
  QPointer<AddAppointmentViewModel> self(this);
  const DateTime now = services_.now();
  const DateTime monday = mondayOfWeek(now);
  // Read from Monday, not from now, so this week's earlier appointments are included. With 2 weeks
  // on a Wednesday, the reading ends two weeks after that Wednesday, the window below two weeks
  // after its Monday.
  const QList<Appointment> patientAppointments =
      co_await services_.patientAppointments(*start.selectedPatient->id, monday, weeksLater(now, weeks));
  if (!self || !self->runIsCurrent(generation)) co_return;

  const std::pair<int, int> hours =
      hoursAround(self->state().openingHour, self->state().closingHour, patientAppointments);
  // The hours are emitted only when the patient's appointments really change them.
  if (hours.first != self->state().openingHour || hours.second != self->state().closingHour) {
    self->emitChange({.openingHour = hours.first, .closingHour = hours.second});
  }
  const QList<TherapistMeeting> meetings = self->schedules_.isEmpty() ? QList<TherapistMeeting>{}
                                                                      : self->schedules_.first().meetings;
  const TimeRange window{monday, weeksLater(monday, weeks)};

  // Read again after the wait. All plans below work on this one copy, even if the state changes
  // while they load.
  const AddAppointmentState st = self->state();
  const bool severalPlans = st.plans.size() > 1;
  const auto inputsOf = [&](std::optional<AppointmentsAmount> amount, std::optional<AppointmentFrequency> frequency,
                            std::optional<int> duration, std::optional<qint64> key, QList<Therapist> list) {
    return finderRunInputs(amount, frequency, duration, key, std::move(list), st.confirmedSlots, severalPlans);
  };

  const std::optional<qint64> activeKey = prescriptionIdOf(st.selectedPrescription);
  const RunAppointments runAppointments = std::make_shared<QHash<qint64, QList<Appointment>>>();
  const PlanResult active =
      co_await self->computePlanEntries(inputsOf(st.selectedAmount, st.selectedFrequency, st.selectedDuration, activeKey,
                                                 therapists),
                                        window, patientAppointments, meetings, weeks, generation, runAppointments);
  if (!self || !self->runIsCurrent(generation)) co_return;
  QHash<qint64, RangesByTherapist> availableByPlan;
  QHash<qint64, RangesByTherapist> blockedByPlan;
  // Without a selected prescription there is no key, and the active figures are kept only as the
  // active ones.
  if (activeKey) {
    availableByPlan.insert(*activeKey, active.available);
    blockedByPlan.insert(*activeKey, active.blocked);
  }
  QList<CalendarEntry> entries = activePlanEntries(active.entries, st.confirmedSlots);
  const QList<TimeRange> activeSuggestions = active.suggestions;
  ActiveRunRanges ranges =
      activeRunRanges(patientAppointments, st.confirmedSlots, activeSuggestions, therapists.first(), activeKey);

  QList<ConfirmedSlot> paired;
  const std::optional<AppointmentType> activeType = therapyKindOf(st.selectedPrescription);
  for (const FinderPlan& plan : st.plans) {
    const std::optional<qint64> key = plan.key();
    if (!key || key == activeKey) continue;
    // The test for a set activeType matters: two missing kinds would otherwise compare equal and
    // the plan would take over the active plan's therapists.
    const bool sameKind = activeType && therapyKindOf(plan.prescription) == activeType;
    const QList<Therapist> planTherapists = sameKind ? therapists : therapistsWithIds(plan.selectedTherapists);
    if (planTherapists.isEmpty()) continue;
    const PlanResult run = co_await self->computePlanEntries(
        inputsOf(plan.selectedAmount, plan.selectedFrequency, plan.selectedDuration, key, planTherapists), window,
        patientAppointments, meetings, weeks, generation, runAppointments);
    if (!self || !self->runIsCurrent(generation)) co_return;
    availableByPlan.insert(*key, run.available);
    blockedByPlan.insert(*key, run.blocked);
    PairingInput pairing = furtherPlanDemand(plan, st.confirmedSlots, st.selectedDuration);
    pairing.available = run.available;
    // Only a plan of the same kind may look up which therapist holds an active range; for another
    // kind the pointer stays null.
    pairing.therapistOfRange = sameKind ? &ranges.therapistOfRange : nullptr;
    pairing.taken = ranges.taken;
    pairing.therapists = planTherapists;
    pairing.ownSuggestions = run.suggestions;
    pairing.activeRanges = activeSuggestions + ranges.activeConfirmed;
    const QList<PlacedSlot> placed = placeFurtherPlan(pairing, st.pairAppointments);
    for (const PlacedSlot& p : placed) {
      paired << ConfirmedSlot{p.range, std::make_shared<const Therapist>(p.therapist), plan.prescription};
      // Each placed slot is taken for the plans after it, so the third plan cannot land on a slot
      // given to the second. The order of the plans therefore matters.
      ranges.taken << p.range;
    }
    entries << furtherPlanEntries(run.entries, key, placed);
  }

  self->keepRunFigures(*runAppointments, active, availableByPlan, blockedByPlan);
  self->emitChange({.suggestions = activeSuggestions, .pairedSuggestions = paired});

  if (const std::optional<TimeRange> first = autoConfirmedSuggestion(self->autoConfirmFacts(), activeSuggestions)) {
    // Switched off before confirming, so a run that follows the confirmation does not confirm a
    // second slot. The planner is left as it is on this path.
    self->autoConfirm_ = false;
    ++self->finishedRuns_;
    self->confirmSlot(*first);
    co_return;
  }

  // Uses the hours of the current state, which may have changed since the run began.
  syncPlannerStore(*self->store_,
                   visiblePlannerEvents(entries, self->state().openingHour, self->state().closingHour));
  ++self->finishedRuns_;

  const int wanted = st.selectedAmount ? st.selectedAmount->value : 0;
  // Without a chosen amount, 0 suggestions are wanted. Only the active plan's suggestions count
  // here, not the paired ones.
  if (shouldLoadMoreWeeks(weeks, self->initialWeeksGiven_, self->state().showWeeks, int(activeSuggestions.size()),
                          wanted)) {
    co_await self->loadMoreWeeks();
  }
}

}  // namespace tolvane
