/*
 * Holds the finder's choices for one patient, combines them with what the services deliver, and
 * asks for new proposals when something relevant changes. A typical method publishes through
 * emitChange and then calls recompute. The selected fields of the state are the working copy of
 * the active plan, while the list of plans holds the others; the working copy must be written back
 * before another plan becomes active. Therapists, office, prescriptions and invoices may arrive in
 * any order, so the handlers check what is there. Flags and sets of applied keys keep automatic
 * choices from overriding later ones made by hand.
 */
#include "planning/finder/AddAppointmentViewModel.h"

#include "appointments/AppointmentLength.h"
#include "appointments/BookingFollowUps.h"
#include "appointments/TherapistRoles.h"
#include "booking/PendingSlot.h"
#include "core/ErrorText.h"
#include "core/Launch.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "planning/FrequencyWish.h"
#include "shell/PreferenceStore.h"
#include "ui/feedback/Toast.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace tolvane {

namespace {

using namespace std::chrono_literals;

// The timer is made a child of the state holder (qtTimer); the one that
// outlives its holder's children goes with this object.
class QtFinderTimer : public FinderTimer {
 public:
  // Single shot: a timeout comes once per start, so a pause in typing triggers its work one time
  // and not repeatedly.
  QtFinderTimer() : timer_(new QTimer) { timer_->setSingleShot(true); }
  // The pointer turns null by itself when a parent object has already deleted the timer, and
  // deleting null does nothing, so the timer is never deleted twice.
  ~QtFinderTimer() override { delete timer_.data(); }
  // Starting again replaces both the running interval and the callback of the earlier start. Once
  // the timer is gone this does nothing.
  void start(std::chrono::milliseconds interval, std::function<void()> onTimeout) override {
    if (!timer_) return;
    timer_->stop();
    // Without this, each start would add one more connection: after three starts a single timeout
    // would run three callbacks, two of them with outdated text.
    QObject::disconnect(timer_.data(), nullptr, nullptr, nullptr);
    // The timer is also the context object, so the callback is released together with it.
    QObject::connect(timer_.data(), &QTimer::timeout, timer_.data(), std::move(onTimeout));
    timer_->start(interval);
  }
  void stop() override {
    if (timer_) timer_->stop();
  }
  bool isActive() const override { return timer_ && timer_->isActive(); }
  QTimer* qtTimer() override { return timer_.data(); }

 private:
  QPointer<QTimer> timer_;
};

DateTime plusMinutes(const DateTime& t, qint64 minutes) { return t.addSeconds(minutes * 60); }

// None becomes a null pointer. Put into a state change, that null clears the therapist, whereas
// leaving the member out would keep the old one.
SharedTherapist sharedOf(const std::optional<Therapist>& t) {
  return t ? std::make_shared<const Therapist>(*t) : nullptr;
}

}  // namespace

// Each call makes a new timer. The debounce and the input log need one each, because they run side
// by side with different intervals.
FinderTimerFactory qtFinderTimers() {
  return [] { return std::unique_ptr<FinderTimer>(new QtFinderTimer()); };
}

// The order of the steps counts: the patient is set before the frequency is loaded, because saving
// it looks up the patient in the state, and the subscriptions come last, when patient,
// prescription and duration are in place for their handlers.
AddAppointmentViewModel::AddAppointmentViewModel(FinderServices services, FinderOpening opening, ServiceLocator& locator)
    : BaseViewModel(AddAppointmentState{}, locator.get<ui::ToastService>()), services_(std::move(services)), opening_(std::move(opening)) {
  if (services_.markFeatureUsed) services_.markFeatureUsed(QStringLiteral("terminplaner"));
  // Kept until applyPreselectedStart can use it, which needs the practice and a chosen therapist.
  pendingMinutes_ = takePendingSlotMinutes(opening_.preselectedStart);
  store_ = std::make_unique<PlannerEventStore>();
  store_->initialize();
  const FinderTimerFactory timers = services_.timers ? services_.timers : qtFinderTimers();
  debounce_ = timers();
  inputLog_ = timers();
  // Another factory may supply timers without a Qt timer behind them; then there is nothing to
  // hand to this object as a child.
  if (QTimer* t = debounce_->qtTimer()) ownTimer(t)->setObjectName(QStringLiteral("finderDebounce"));
  if (QTimer* t = inputLog_->qtTimer()) ownTimer(t)->setObjectName(QStringLiteral("finderInputLog"));
  autoConfirm_ = opening_.autoConfirmFirstSuggestion;

  if (opening_.initialTherapistsByPrescription) initialTherapists_ = *opening_.initialTherapistsByPrescription;
  // Therapists given by the opening count as a deliberate choice. Once pinned, a name found in the
  // request text no longer replaces them.
  therapistsPinned_ = opening_.preselectedTherapistId.has_value() || !initialTherapists_.isEmpty();
  if (opening_.initialShowWeeks) {
    initialWeeksGiven_ = true;
    emitChange({.showWeeks = *opening_.initialShowWeeks});
  }
  setPatient(opening_.patient);
  // Confirming the first suggestion automatically plans exactly one appointment, whatever number
  // the prescription still has open.
  if (opening_.autoConfirmFirstSuggestion) {
    setAmount(AppointmentsAmount{1});
  } else if (opening_.prescription && opening_.prescription->prescription->numberOfAppointments) {
    // The office has not been delivered yet, so this amount is worked out without the practice's
    // units per appointment. The flag lets rederivePlanAmounts correct it when the office arrives.
    if (const auto amount = amountFromOpenUnits(opening_.prescription)) {
      setAmount(*amount);
      amountFromPrescriptionPending_ = true;
    }
  }
  if (opening_.prescription) {
    for (const Treatment& t : opening_.prescription->treatments) toggleTreatment(t, true);
  }
  emitChange({.selectedPrescription = opening_.prescription});
  // toggleTreatment has refreshed the duration already, but before the prescription was published.
  // This call computes it again from the prescription.
  refreshDuration();
  loadFrequencyPreference(opening_.patient.patient.id);

  listen<TherapistItems>(
      services_.therapists, [this](const TherapistItems& items) { onTherapists(items); },
      [this](std::exception_ptr e) { toast().showError(page(), QStringLiteral("Fehler beim Laden der Therapeuten."), e); });
  listen<std::optional<Office>>(
      services_.office, [this](const std::optional<Office>& office) { onOffice(office); },
      [this](std::exception_ptr e) { toast().showError(page(), QStringLiteral("Fehler beim Laden der Praxisdaten."), e); });
  listen<QList<Treatment>>(
      services_.treatments, [this](const QList<Treatment>& list) { emitChange({.treatments = list}); },
      [this](std::exception_ptr e) {
        toast().showError(page(), QStringLiteral("Fehler beim Laden der Behandlungen."), e);
      });
  // Prescriptions can be looked up only for a patient with an id. Errors of these two streams are
  // dropped without a toast, and until both have delivered a first value combinePrescriptions
  // returns without touching the plans.
  if (state().selectedPatient && state().selectedPatient->id && services_.prescriptionsOfPatient) {
    listen<PrescriptionItems>(
        services_.prescriptionsOfPatient(*state().selectedPatient->id),
        [this](const PrescriptionItems& items) {
          latestPrescriptions_ = items;
          combinePrescriptions();
        },
        [](std::exception_ptr) {});
    listen<QList<Invoice>>(
        services_.invoices,
        [this](const QList<Invoice>& invoices) {
          latestInvoices_ = invoices;
          combinePrescriptions();
        },
        [](std::exception_ptr) {});
  }
}

// dispose returns at once when it has run before, so an earlier explicit call does no harm.
AddAppointmentViewModel::~AddAppointmentViewModel() { dispose(); }

// The base is disposed last, because the steps before it still use the state and the services.
void AddAppointmentViewModel::dispose() {
  if (isDisposed()) return;
  if (debounce_) debounce_->stop();
  // Has to be read before the stop, since a stopped timer is no longer active. A log entry still
  // waiting for its delay is then written at once, so closing the finder shortly after typing does
  // not lose it.
  const bool logPending = inputLog_ && inputLog_->isActive();
  if (inputLog_) inputLog_->stop();
  // Mark the runs stale before the base marks the holder disposed.
  ++generation_;
  ++resolution_;
  if (logPending) logWishInput();
  if (store_) store_->initialize();
  BaseViewModel::dispose();
}

// Fields that depend on others are derived here on the new state and published in the same step.
// An empty change is therefore useful: it refreshes them after members such as the schedules, the
// practice or the wish have changed.
void AddAppointmentViewModel::emitChange(const AddAppointmentStateChange& change) {
  if (isDisposed()) return;
  AddAppointmentState next = state().copyWith(change);
  // Derived from the new state, so that plans and therapists from this very change count. Hints
  // passed in the change itself are overwritten.
  next.wishHints = deriveWishHints(next);
  // What the page reads of the practice and the therapists' time.
  next.schedulingMode = schedulingMode_;
  next.practiceZip = practice_ ? practice_->zip : std::nullopt;
  // Asks for the therapist of the new state, not the published one, so the weekends match the
  // selection they appear with.
  next.weekendsShown = weekendsShownFor(next.selectedTherapist.get());
  next.singleTherapist = hasSingleTherapist();
  emit(std::move(next));
}

// Starts the computation without waiting for it. No choices are passed along, so callers must have
// published or stored them before calling this, and must not expect fresh proposals on return.
void AddAppointmentViewModel::recompute() {
  if (isDisposed()) return;
  launch(computeSuggestions(), this);
}

// ---- opening and subscriptions

void AddAppointmentViewModel::setPatient(const PatientWithDetails& patient) {
  // A new patient starts without a frequency chosen by hand, so the request text may set it again.
  frequencyChosen_ = false;
  std::optional<Therapist> assigned;
  // An assigned therapist who is inactive or deleted counts as none, and the selection is then
  // cleared.
  if (patient.therapist && patient.therapist->active && !patient.therapist->deleted) assigned = *patient.therapist;
  emitChange({.selectedPatient = std::make_shared<const Patient>(patient.patient),
              .selectedTherapist = sharedOf(assigned),
              .selectedTherapists = assigned ? QList<Therapist>{*assigned} : QList<Therapist>{}});
  QString text;
  // A non-empty availability given by the opening comes before the one stored with the patient; an
  // empty one falls through to the stored text.
  if (opening_.initialAvailability && !opening_.initialAvailability->isEmpty()) {
    text = *opening_.initialAvailability;
  } else if (patient.patient.availability) {
    text = *patient.patient.availability;
  }
  // The wish must be read before the choices are restricted, because its roles narrow them. During
  // construction no schedules are loaded, so onTherapists reads the text a second time.
  wish_ = parseTherapistWish(text, activeTherapistList());
  restrictTherapistChoices();
  emitChange({.requestText = text});
  if (!text.isEmpty()) {
    // Set before the commit is launched: setAmount and setFrequency, called next by the
    // constructor, see the flag and do not launch another commit.
    emitChange({.availabilityCommited = true});
    launch(commitAvailability(), this);
  }
  fitHoursToTherapists();
  recompute();
}

// Runs on every delivery, not just the first, and rebuilds what depends on the schedules. The
// steps build on each other: schedules, then the wish, then the offered therapists, then the
// automatic choices, then the hours.
void AddAppointmentViewModel::onTherapists(const TherapistItems& items) {
  therapistsLoaded_ = true;
  // The schedules are replaced as a whole, so a pointer obtained from scheduleOf must not be kept
  // across a delivery.
  schedules_.clear();
  for (const auto& item : items) schedules_ << *item;
  // A name in the text can be matched only against known therapists, so the wish is read again
  // with the new list.
  wish_ = parseTherapistWish(state().requestText, activeTherapistList());
  restrictTherapistChoices();
  // Plans made before the schedules arrived could not be given a therapist and get one now.
  fillMissingTherapists();
  if (opening_.preselectedTherapistId && !preselectedTherapistApplied_) {
    // Marked before the lookup, so there is one attempt only. A later delivery does not bring the
    // preselected therapist back after the user has picked another, and an unknown or inactive one
    // is not tried again.
    preselectedTherapistApplied_ = true;
    const TherapistWithDetails* s = scheduleOf(*opening_.preselectedTherapistId);
    if (s && s->therapist.active) setTherapists({s->therapist});
  }
  // With a single therapist in the practice there is nothing to choose, but an existing selection
  // is still left alone.
  const std::optional<Therapist> only = onlyTherapistOrNull(schedulesTherapists());
  if (only && only->active && !state().selectedTherapist) setTherapists({*only});
  applyTherapistWishToPlans();
  // Comes after the automatic choices, because the preselected start can be confirmed only when a
  // therapist is selected.
  applyPreselectedStart();
  fitHoursToTherapists();
  // The therapists' time may change what the page shows without any choice
  // changing.
  emitChange({});
  recompute();
}

// An absent office is a valid delivery: the planning mode and duration preset are derived from
// none, weekends stay hidden, and the practice counts as loaded.
void AddAppointmentViewModel::onOffice(const std::optional<Office>& office) {
  practice_ = office;
  schedulingMode_ = schedulingModeOf(office);
  practiceShowsWeekends_ = office && office->showWeekends.value_or(false);
  durationPreset_ = parseAppointmentDurationPreset(office ? office->appointmentDurationPreset : std::nullopt);
  // The state starts with a slot length of 20, but once the office has been delivered a missing
  // length means 60 minutes.
  const int slot = office ? int(office->slotLength.value_or(60)) : 60;
  emitChange({.slotLength = slot});
  // Set after the slot length is published, as applyPreselectedStart waits for this flag and may
  // take that length for its slot.
  practiceLoaded_ = true;
  refreshDuration();
  rederivePlanAmounts();
  applyPreselectedStart();
  recompute();
}

// Called by both streams. Whichever delivers first finds the other still missing and returns;
// after that, each delivery combines the latest values of both.
void AddAppointmentViewModel::combinePrescriptions() {
  if (!latestPrescriptions_ || !latestInvoices_ || !state().selectedPatient) return;
  const std::optional<qint64> patientId = state().selectedPatient->id;
  QList<SharedPrescription> mine;
  for (const auto& item : *latestPrescriptions_) {
    if (item->prescription->patientId == patientId) mine << item;
  }
  syncPlansWithPrescriptions(openPrescriptions(*latestInvoices_, mine, services_.now()));
}

// Rebuilds the plans from the open prescriptions. A plan that already exists keeps its choices, a
// new prescription gets a plan with defaults, and a plan whose prescription is no longer in the
// order is dropped.
void AddAppointmentViewModel::syncPlansWithPrescriptions(const QList<SharedPrescription>& open) {
  openPrescriptions_ = open;
  const QList<SharedPrescription> shown = shownOpenPrescriptions(open);
  if (!state().selectedPrescription && !shown.isEmpty()) {
    AddAppointmentStateChange change{.selectedPrescription = shown.first()};
    // Treatments are filled in only when none are selected, so a choice made before the
    // prescriptions arrived survives.
    if (state().selectedTreatments.isEmpty()) change.selectedTreatments = shown.first()->treatments;
    emitChange(change);
    restrictTherapistChoices();
    fitHoursToTherapists();
    recompute();
  }
  // Read from the state again, because the block above may just have selected a prescription.
  const SharedPrescription selected = state().selectedPrescription;
  const std::optional<qint64> selectedId = prescriptionIdOf(selected);
  const QList<SharedPrescription> order =
      sortByPlanOrder(planPrescriptionsInOrder(open, shown, selected, state().plans));

  QList<FinderPlan> plans;
  for (const SharedPrescription& p : order) {
    FinderPlan plan;
    if (const FinderPlan* existing = planOf(p->prescription->id)) {
      plan = *existing;
      // The choices stay but the record is exchanged for the delivered one, so the plan shows its
      // current data.
      plan.prescription = p;
    } else {
      plan = newPlanFor(p);
    }
    plans << applyInitialTherapists(plan);
  }
  if (selected) {
    for (const SharedPrescription& p : open) {
      if (selectedId && p->prescription->id == selectedId) {
        // The pointers are compared, not the ids: the delivery may bring a new object for the same
        // prescription, and the selection has to follow it.
        if (p != selected) emitChange({.selectedPrescription = p});
        break;
      }
    }
  }
  // The position is looked up by prescription id, because the rebuilt list may have another order
  // or length and the old index could point to a different plan.
  const int active = activePlanIndexOf(plans, prescriptionIdOf(state().selectedPrescription));
  // A plan that came or went changes the proposals of the others (their
  // pairing), so the finder computes again.
  const bool plansChanged = planKeysDiffer(plans, state().plans);
  // The comparison above has to come before this call, which replaces the very list it compares
  // with.
  emitChange({.plans = plans, .activePlanIndex = active});
  if (plansChanged) recompute();

  if (active < plans.size() && plans[active].key()) {
    const QList<Therapist> initial = initialTherapistsFor(plans[active].prescription);
    // The opening's therapists go into the selected fields for the active plan, once. Before the
    // schedules arrive the list is empty, so nothing is marked and the next sync tries again.
    if (!initial.isEmpty() && !appliedInitialTherapists_.contains(*plans[active].key())) {
      // All prescriptions are marked together, since the loop above has already put their
      // therapists into the other plans. Later syncs then keep what the user changes.
      for (auto it = initialTherapists_.cbegin(); it != initialTherapists_.cend(); ++it)
        appliedInitialTherapists_.insert(it.key());
      emitChange({.selectedTherapist = std::make_shared<const Therapist>(initial.first()), .selectedTherapists = initial});
      fitHoursToTherapists();
      recompute();
    }
  }
  // Plans added by this sync have not seen the wish yet; for the others, the applied keys prevent
  // a repeat.
  applyTherapistWishToPlans();
}

// The pointer leads into the published state and is good only until the next change, so callers
// copy the plan at once. Without an id nothing is found, even if a plan has no id either.
const FinderPlan* AddAppointmentViewModel::planOf(std::optional<qint64> prescriptionId) const {
  for (const FinderPlan& plan : state().plans) {
    if (prescriptionId && plan.key() == prescriptionId) return &plan;
  }
  return nullptr;
}

// Puts the prescriptions in the order set by moving plans. With the order 7, 3 and the
// prescriptions 3, 5, 7 the sort keys are 1, 2 and 0, which gives 7, 3, 5.
QList<SharedPrescription> AddAppointmentViewModel::sortByPlanOrder(QList<SharedPrescription> prescriptions) const {
  const QList<qint64>& order = state().planOrder;
  if (order.isEmpty() || prescriptions.size() < 2) return prescriptions;
  const auto keyOf = [&](const SharedPrescription& p) {
    const qsizetype i = p->prescription->id ? order.indexOf(*p->prescription->id) : -1;
    // Prescriptions unknown to the order share one key past its end. They go last, and the stable
    // sort keeps them in the sequence they came in.
    return i < 0 ? order.size() : i;
  };
  std::stable_sort(prescriptions.begin(), prescriptions.end(),
                   [&](const SharedPrescription& a, const SharedPrescription& b) { return keyOf(a) < keyOf(b); });
  return prescriptions;
}

QList<Therapist> AddAppointmentViewModel::initialTherapistsFor(const SharedPrescription& prescription) const {
  // A prescription without an id is looked up under -1.
  const qint64 key = prescriptionIdOf(prescription).value_or(-1);
  QList<Therapist> out;
  for (qint64 id : initialTherapists_.value(key)) {
    // Ids without a schedule are skipped, so the result stays empty until the therapists have
    // loaded.
    if (const TherapistWithDetails* s = scheduleOf(id)) out << s->therapist;
  }
  return out;
}

FinderPlan AddAppointmentViewModel::applyInitialTherapists(FinderPlan plan) const {
  const std::optional<qint64> key = plan.key();
  // Once the opening's therapists are marked as applied, the plan is returned as it is; otherwise
  // every sync would undo the user's own choice.
  if (!key || appliedInitialTherapists_.contains(*key)) return plan;
  const QList<Therapist> initial = initialTherapistsFor(plan.prescription);
  if (!initial.isEmpty()) plan.selectedTherapists = initial;
  return plan;
}

// Looks for a therapist in three steps, stopping at the first that yields one: those named by the
// opening, the patient's own, then the first suitable one among the schedules.
FinderPlan AddAppointmentViewModel::newPlanFor(const SharedPrescription& p) const {
  FinderPlan plan;
  plan.prescription = p;
  QList<Therapist> therapists = initialTherapistsFor(p);
  const bool anyType = !p || !p->prescription->therapyType;
  // Without a therapy type everybody fits. The type is dereferenced only when there is one,
  // because the test on the left decides first.
  const auto fits = [&](const Therapist& t) { return anyType || matchesAppointmentType(t, *therapyKindOf(p)); };
  if (therapists.isEmpty()) {
    const SharedPatient& patient = state().selectedPatient;
    if (patient && patient->therapistId) {
      const TherapistWithDetails* s = scheduleOf(*patient->therapistId);
      if (s && s->therapist.active && fits(s->therapist)) therapists << s->therapist;
    }
  }
  if (therapists.isEmpty()) {
    for (const TherapistWithDetails& s : schedules_) {
      const Therapist& t = s.therapist;
      const bool admitted = !state().selectedPatient || acceptsTherapistGender(*state().selectedPatient, t.gender);
      // The first match ends the search, so the order of the delivered schedules decides who is
      // proposed.
      if (t.active && admitted && fits(t)) {
        therapists << t;
        break;
      }
    }
  }
  plan.selectedTherapists = therapists;
  // The frequency is taken over from the current selection, while amount, duration and treatments
  // come from the prescription itself.
  plan.selectedFrequency = state().selectedFrequency;
  plan.selectedAmount = amountFromOpenUnits(p);
  plan.selectedDuration = durationFor(p);
  if (p) plan.selectedTreatments = p->treatments;
  return plan;
}

void AddAppointmentViewModel::fillMissingTherapists() {
  if (state().plans.isEmpty()) return;
  QList<FinderPlan> plans = state().plans;
  bool changed = false;
  for (FinderPlan& plan : plans) {
    // Only plans without a therapist are filled; a choice already made is never replaced here.
    if (!plan.selectedTherapists.isEmpty()) continue;
    const QList<Therapist> fresh = newPlanFor(plan.prescription).selectedTherapists;
    if (fresh.isEmpty()) continue;
    plan.selectedTherapists = fresh;
    changed = true;
  }
  if (changed) emitChange({.plans = plans});
}

// Minutes per unit times units per appointment: with 20 minutes and 2 units this gives 40.
// Prescription and practice may both be missing and are then passed on as null.
int AddAppointmentViewModel::durationFor(const SharedPrescription& prescription) const {
  const int units = unitsPerAppointment(prescription ? prescription->prescription.get() : nullptr,
                                        practice_ ? &*practice_ : nullptr);
  return minutesPerUnit(durationPreset_) * units;
}

// Turns the units still open into appointments, rounding up so that a remainder gets its own. With
// 12 prescribed, 5 booked and 2 units each, 7 are open and (7 + 1) / 2 gives 4 appointments.
std::optional<AppointmentsAmount> AddAppointmentViewModel::amountFromOpenUnits(const SharedPrescription& p) const {
  if (!p) return std::nullopt;
  // More booked than prescribed counts as nothing open, and the result is then none instead of
  // zero.
  const int open = std::max(0, int(p->prescription->numberOfAppointments.value_or(0)) - bookedUnitsOf(*p));
  if (open == 0) return std::nullopt;
  // The lower bound of 1 also keeps the division below from dividing by zero.
  const int units = std::clamp(unitsPerAppointment(p->prescription.get(), practice_ ? &*practice_ : nullptr), 1, 4);
  return AppointmentsAmount::clamped((open + units - 1) / units);
}

// Replaces whatever duration is set, including one picked by hand. Toggling a treatment and each
// delivery of the office therefore return it to the computed value.
void AddAppointmentViewModel::refreshDuration() { emitChange({.selectedDuration = durationFor(state().selectedPrescription)}); }

// Corrects amounts that were worked out before the practice was known. It acts at most once, and
// only if the constructor took the amount from the prescription.
void AddAppointmentViewModel::rederivePlanAmounts() {
  if (!amountFromPrescriptionPending_) return;
  amountFromPrescriptionPending_ = false;
  if (defaultUnitsPerAppointment(practice_ ? &*practice_ : nullptr) == 1) return;
  if (state().selectedPrescription) emitChange({.selectedAmount = amountFromOpenUnits(state().selectedPrescription)});
  if (state().plans.isEmpty()) return;
  QList<FinderPlan> plans = state().plans;
  for (FinderPlan& plan : plans) {
    plan.selectedAmount = amountFromOpenUnits(plan.prescription);
    plan.selectedDuration = durationFor(plan.prescription);
  }
  emitChange({.plans = plans});
}

// Both onTherapists and onOffice call this, since either can come last. The slot is confirmed by
// the call that finds the practice loaded and a therapist selected, and never a second time.
void AddAppointmentViewModel::applyPreselectedStart() {
  if (!opening_.preselectedStart || preselectedStartApplied_ || !practiceLoaded_ || !state().selectedTherapist) return;
  preselectedStartApplied_ = true;
  // The length comes from the pending slot if that is at least 1 minute, else from the selected
  // duration, else from the slot length. A start at 9:00 with no pending length and a duration of
  // 40 gives 9:00 to 9:40.
  int minutes = state().slotLength;
  if (pendingMinutes_ && *pendingMinutes_ >= 1) {
    minutes = *pendingMinutes_;
  } else if (state().selectedDuration) {
    minutes = *state().selectedDuration;
  }
  confirmSlot(TimeRange{*opening_.preselectedStart, plusMinutes(*opening_.preselectedStart, minutes)});
}

// ---- therapist choice

QList<Therapist> AddAppointmentViewModel::schedulesTherapists() const {
  // Takes every schedule without a filter, unlike activeTherapistList.
  QList<Therapist> out;
  for (const TherapistWithDetails& s : schedules_) out << s.therapist;
  return out;
}

QList<Therapist> AddAppointmentViewModel::activeTherapistList() const { return activeTherapists(schedules_); }

// The pointer leads into the stored schedules and becomes invalid with the next delivery of
// therapists. A therapist without an id is never found.
const TherapistWithDetails* AddAppointmentViewModel::scheduleOf(qint64 therapistId) const {
  for (const TherapistWithDetails& s : schedules_) {
    if (s.therapist.id == therapistId) return &s;
  }
  return nullptr;
}

// Collects the inputs from state and members and publishes the result. It does not compute
// proposals, so callers follow it with recompute. The selected prescription, patient and wish must
// be current before the call.
void AddAppointmentViewModel::restrictTherapistChoices() {
  TherapistChoiceInput input;
  input.schedules = schedules_;
  input.prescriptionType = therapyKindOf(state().selectedPrescription);
  if (state().selectedPatient) input.patient = *state().selectedPatient;
  input.wishRoles = wish_.roles;
  input.choicePinned = therapistsPinned_;
  input.selectedTherapists = state().selectedTherapists;
  // The namespace is needed here: inside the class the plain name would mean this method itself
  // and hide the free function.
  const TherapistChoice choice = tolvane::restrictTherapistChoices(input);
  emitChange({.therapists = choice.therapists,
              .selectedTherapist = sharedOf(choice.selectedTherapist),
              .selectedTherapists = choice.selectedTherapists});
}

// Fits the visible hours to the selected therapists, so it has to run after the selection is
// published. It can also show a toast.
void AddAppointmentViewModel::fitHoursToTherapists() {
  VisibleHoursInput input;
  input.schedules = schedules_;
  input.therapistsLoaded = therapistsLoaded_;
  for (const Therapist& t : state().selectedTherapists) {
    if (t.id) input.selectedIds << *t.id;
  }
  input.mode = schedulingMode_;
  const VisibleHours hours = tolvane::fitHoursToTherapists(input);
  if (hours.toast == VisibleHours::Toast::info) toast().showInfo(page(), hours.toastText);
  if (hours.toast == VisibleHours::Toast::permissionDenied) toast().showPermissionDenied(page(), hours.toastText);
  AddAppointmentStateChange change;
  // An hour without a result stays out of the change, and the state keeps its previous value.
  if (hours.openingHour) change.openingHour = *hours.openingHour;
  if (hours.closingHour) change.closingHour = *hours.closingHour;
  emitChange(change);
}

// Counts the therapists of all schedules, not just the active list.
bool AddAppointmentViewModel::hasSingleTherapist() const { return onlyTherapistOrNull(schedulesTherapists()).has_value(); }

// Starts from active therapists whose gender the patient accepts. A therapy type on the
// prescription then decides alone; the role words of the request narrow the list only when there
// is no type.
QList<Therapist> AddAppointmentViewModel::eligibleTherapistsFor(const FinderPlan& plan) const {
  QList<Therapist> admitted;
  for (const Therapist& t : activeTherapistList()) {
    if (!state().selectedPatient || acceptsTherapistGender(*state().selectedPatient, t.gender)) admitted << t;
  }
  if (plan.prescription && plan.prescription->prescription->therapyType) {
    return therapistsOfType(admitted, therapyKindOf(plan.prescription));
  }
  return filterByRoleWords(admitted, wish_.roles, therapistsPinned_);
}

// Gives the therapist named in the text to each plan that can have him. Each pair of prescription
// and therapist is applied once, under a key such as "12:5", so reading the same text again does
// not undo a different choice made in the meantime.
void AddAppointmentViewModel::applyTherapistWishToPlans() {
  if (!wish_.namedTherapist || therapistsPinned_ || hasSingleTherapist()) return;
  const std::optional<qint64> w = wish_.namedTherapist->id;
  if (!w) return;
  const std::optional<qint64> s = prescriptionIdOf(state().selectedPrescription);
  const QString sText = s ? QString::number(*s) : QStringLiteral("null");
  QList<FinderPlan> plans = state().plans;
  bool changed = false;
  for (FinderPlan& plan : plans) {
    // The active plan's therapists live in the selected fields and are handled by the last loop.
    if (plan.key() == s) continue;
    for (const Therapist& t : eligibleTherapistsFor(plan)) {
      if (t.id != w) continue;
      const QString key = QStringLiteral("%1:%2").arg(plan.key() ? QString::number(*plan.key()) : QStringLiteral("null")).arg(*w);
      if (appliedWishes_.contains(key)) break;
      appliedWishes_.insert(key);
      plan.selectedTherapists = {t};
      changed = true;
      break;
    }
  }
  // Must be published before setTherapists below, which starts from the plans in the state and
  // would otherwise write the old list back.
  if (changed) emitChange({.plans = plans});
  // Only therapists currently offered for the active plan are considered, so a named one who does
  // not fit the prescription is not selected.
  for (const Therapist& t : state().therapists) {
    if (t.id != w) continue;
    const QString key = sText + QLatin1Char(':') + QString::number(*w);
    if (appliedWishes_.contains(key)) break;
    appliedWishes_.insert(key);
    setTherapists({t});
    // setTherapists has already started a computation, so the one below is needed only when other
    // plans alone have changed.
    return;
  }
  if (changed) recompute();
}

// Selects the therapists for the active plan and copies them to other plans of the same therapy
// type. Plans of another type keep theirs, and without a type on the selected prescription nothing
// is copied.
void AddAppointmentViewModel::setTherapists(const QList<Therapist>& therapists) {
  const std::optional<AppointmentType> type = therapyKindOf(state().selectedPrescription);
  const std::optional<qint64> selectedId = prescriptionIdOf(state().selectedPrescription);
  QList<FinderPlan> plans = state().plans;
  for (FinderPlan& plan : plans) {
    // The active plan's own entry is left as it is; snapshotActivePlan brings it up to date when
    // plans are switched or moved.
    if (plan.key() == selectedId) continue;
    if (type && therapyKindOf(plan.prescription) == type) plan.selectedTherapists = therapists;
  }
  // The first in the list becomes the single selected therapist, and an empty list clears that
  // field through the null pointer.
  emitChange({.selectedTherapist = therapists.isEmpty() ? nullptr : std::make_shared<const Therapist>(therapists.first()),
              .selectedTherapists = therapists,
              .plans = plans});
  fitHoursToTherapists();
  recompute();
}

void AddAppointmentViewModel::toggleTherapistOfPlan(const Therapist& therapist, bool selected) {
  // Any toggle by hand, removal included, pins the choice, so that a name in the text no longer
  // changes it.
  therapistsPinned_ = true;
  QList<Therapist> list;
  for (const Therapist& t : state().selectedTherapists) {
    // The therapist is taken out first and then appended, which rules out duplicates but changes
    // the order: selecting A in the list A, B gives B, A and makes B the first.
    if (t.id != therapist.id) list << t;
  }
  if (selected) list << therapist;
  setTherapists(list);
}

// ---- plans

int AddAppointmentViewModel::planIndexOf(int index, std::optional<qint64> prescriptionId) const {
  // A given id takes precedence over the index. If no plan has that id the answer is -1 and not
  // the index, which may be out of date after plans were moved or dropped.
  const QList<FinderPlan>& plans = state().plans;
  if (prescriptionId) {
    for (int i = 0; i < plans.size(); ++i) {
      if (plans[i].key() == prescriptionId) return i;
    }
    return -1;
  }
  return index >= 0 && index < plans.size() ? index : -1;
}

// Gathers the working copy of the active plan from the selected fields. Without a selected
// prescription there is no active plan to save.
std::optional<FinderPlan> AddAppointmentViewModel::snapshotActivePlan() const {
  const AddAppointmentState& s = state();
  if (!s.selectedPrescription) return std::nullopt;
  // The values are assigned by position, so they must follow the order in which FinderPlan
  // declares its fields.
  return FinderPlan{s.selectedPrescription, s.selectedTherapists, s.selectedFrequency,
                    s.selectedAmount,       s.selectedDuration,   s.selectedTreatments};
}

// Switches plans by saving the working copy into its entry and loading the target's entry into the
// selected fields, all published in one change. An unknown plan or the one already active leaves
// everything as it is.
void AddAppointmentViewModel::activatePlan(int index, std::optional<qint64> prescriptionId) {
  const int d = planIndexOf(index, prescriptionId);
  if (d < 0 || d == state().activePlanIndex) return;
  // The mark for a frequency picked by hand does not carry over, so the request text may set the
  // frequency of the newly active plan.
  frequencyChosen_ = false;
  QList<FinderPlan> plans = state().plans;
  const int active = state().activePlanIndex;
  if (const auto snapshot = snapshotActivePlan(); snapshot && active >= 0 && active < plans.size()) {
    // Without this write the edits made to the plan being left would be lost, as they exist only
    // in the selected fields.
    plans[active] = *snapshot;
  }
  const FinderPlan& next = plans[d];
  emitChange({.selectedTherapist = next.selectedTherapists.isEmpty()
                                       ? nullptr
                                       : std::make_shared<const Therapist>(next.selectedTherapists.first()),
              .selectedTherapists = next.selectedTherapists,
              .selectedFrequency = next.selectedFrequency,
              .selectedAmount = next.selectedAmount,
              .selectedDuration = next.selectedDuration,
              .selectedTreatments = next.selectedTreatments,
              .selectedPrescription = next.prescription,
              .plans = plans,
              .activePlanIndex = d});
  // The new plan may need another kind of therapist. The choices are read from the published
  // prescription, so this has to follow the change above.
  restrictTherapistChoices();
  fitHoursToTherapists();
  recompute();
}

void AddAppointmentViewModel::changePlanPrescription(int index, std::optional<qint64> prescriptionId,
                                                 SharedPrescription prescription) {
  // Exchanges the prescription of one plan. Therapists and frequency stay, while amount, duration
  // and treatments are taken from the new prescription.
  const int i = planIndexOf(index, prescriptionId);
  if (i < 0 || !prescription) return;
  const bool isActive = i == state().activePlanIndex;
  FinderPlan old = state().plans[i];
  if (isActive) {
    // The list entry of the active plan may be older than the selected fields, so the latter are
    // used.
    if (const auto snapshot = snapshotActivePlan()) old = *snapshot;
  }
  const FinderPlan fresh = newPlanFor(prescription);
  FinderPlan plan = old;
  plan.prescription = prescription;
  plan.selectedAmount = fresh.selectedAmount;
  plan.selectedDuration = fresh.selectedDuration;
  plan.selectedTreatments = fresh.selectedTreatments;
  QList<FinderPlan> plans = state().plans;
  plans[i] = plan;
  QList<qint64> order = state().planOrder;
  // An empty order means no plan has been moved and stays empty. Otherwise it is rebuilt from the
  // plans, so the new prescription keeps the position of the one it replaces.
  if (!order.isEmpty()) {
    order.clear();
    for (const FinderPlan& p : plans) {
      if (p.key()) order << *p.key();
    }
  }
  AddAppointmentStateChange change{.plans = plans, .planOrder = order};
  // For the active plan the same values also go into the selected fields; otherwise the next
  // snapshot would write the old prescription back.
  if (isActive) {
    change.selectedPrescription = prescription;
    change.selectedAmount = plan.selectedAmount;
    change.selectedDuration = plan.selectedDuration;
    change.selectedTreatments = plan.selectedTreatments;
  }
  emitChange(change);
  recompute();
}

// Moves a plan by the given number of places and does nothing if that leads past either end. With
// A, B, C, index 2 and step -1 the result is A, C, B.
void AddAppointmentViewModel::movePlan(int index, std::optional<qint64> prescriptionId, int step) {
  const int e = planIndexOf(index, prescriptionId);
  QList<FinderPlan> plans = state().plans;
  if (e < 0 || e >= plans.size() || e + step < 0 || e + step >= plans.size()) return;
  const int active = state().activePlanIndex;
  if (const auto snapshot = snapshotActivePlan(); snapshot && active >= 0 && active < plans.size()) {
    // Saved while the active index still matches the list; after the move it could point to
    // another plan.
    plans[active] = *snapshot;
  }
  const FinderPlan moved = plans.takeAt(e);
  plans.insert(e + step, moved);
  int newActive = 0;
  QList<qint64> order;
  for (int i = 0; i < plans.size(); ++i) {
    // The active plan is followed by its prescription id, since its position may have shifted even
    // if another plan was moved.
    if (plans[i].key() && plans[i].key() == prescriptionIdOf(state().selectedPrescription)) newActive = i;
    if (plans[i].key()) order << *plans[i].key();
  }
  emitChange({.plans = plans, .activePlanIndex = newActive, .planOrder = order});
  // A plan moved to the front becomes the active one. activatePlan starts the computation itself,
  // so recompute is called only in the other case.
  if (e + step == 0 && moved.key() != prescriptionIdOf(state().selectedPrescription)) {
    activatePlan(0, moved.key());
  } else {
    recompute();
  }
}

// ---- treatments, amount, duration, frequency

void AddAppointmentViewModel::toggleTreatment(const Treatment& treatment, bool selected) {
  QList<Treatment> list = state().selectedTreatments;
  if (selected) {
    // Treatments are matched by id, so selecting one twice does not list it twice.
    const bool present = std::any_of(list.begin(), list.end(), [&](const Treatment& t) { return t.id == treatment.id; });
    if (!present) list << treatment;
  } else {
    list.removeIf([&](const Treatment& t) { return t.id == treatment.id; });
  }
  emitChange({.selectedTreatments = list});
  // The duration is computed anew, which also replaces one picked by hand.
  refreshDuration();
  recompute();
}

void AddAppointmentViewModel::setAmount(AppointmentsAmount amount) {
  emitChange({.selectedAmount = amount});
  // Text typed but not yet committed is committed along with this choice. commitAvailability sets
  // the flag, so further choices do not start it again.
  if (!state().availabilityCommited && !state().requestText.isEmpty()) launch(commitAvailability(), this);
  recompute();
}

void AddAppointmentViewModel::setDuration(int minutes) {
  emitChange({.selectedDuration = minutes});
  recompute();
}

// Has the effect of setDuration in the form of an awaitable task. Its body never waits, and
// finishing the task does not mean the new proposals are ready.
QCoro::Task<void> AddAppointmentViewModel::selectDuration(int minutes) {
  emitChange({.selectedDuration = minutes});
  recompute();
  co_return;
}

QList<int> AddAppointmentViewModel::durationChoicesFor(int planIndex) const {
  std::optional<int> stored;
  // A stored duration is passed on for inactive plans only, because the active plan's value is the
  // selected duration given beside it. An index out of range simply adds none.
  if (planIndex != state().activePlanIndex && planIndex >= 0 && planIndex < state().plans.size()) {
    stored = state().plans[planIndex].selectedDuration;
  }
  return durationChoices(state().slotLength, state().selectedDuration, stored);
}

void AddAppointmentViewModel::setFrequency(AppointmentFrequency frequency, bool manual) {
  // Once chosen by hand, the frequency is no longer changed by the request text until another plan
  // is activated or the patient is set.
  if (manual) frequencyChosen_ = true;
  emitChange({.selectedFrequency = frequency});
  // Saved for automatic settings too, so opening the finder stores the default for a patient who
  // had no preference.
  saveFrequencyPreference(frequency);
  if (!state().availabilityCommited && !state().requestText.isEmpty()) launch(commitAvailability(), this);
  recompute();
}

void AddAppointmentViewModel::loadFrequencyPreference(std::optional<qint64> patientId) {
  std::optional<QString> stored;
  if (patientId && services_.preferences) stored = services_.preferences->text(frequencyPreferenceKey(*patientId));
  // Passed as not manual, so a frequency named in the text can still take its place.
  setFrequency(storedFrequencyOrDefault(stored), false);
}

void AddAppointmentViewModel::saveFrequencyPreference(AppointmentFrequency frequency) {
  const SharedPatient& patient = state().selectedPatient;
  // The preference is kept per patient, so without a patient id there is no key to store it under.
  if (!patient || !patient->id || !services_.preferences) return;
  try {
    services_.preferences->setText(frequencyPreferenceKey(*patient->id), enumName(frequency));
  } catch (...) {
    log(QStringLiteral("⚠️ Terminfrequenz nicht gemerkt: ") + errorText(std::current_exception()));
    // A preference that cannot be written leaves the finder as it is.
  }
}

// A choice by hand comes first. Text that names no frequency leaves the current one standing, so
// deleting the words does not reset it.
void AddAppointmentViewModel::applyFrequencyFromText(const QString& text) {
  if (frequencyChosen_) return;
  const std::optional<AppointmentFrequency> f = parseFrequencyWish(text);
  if (!f || f == state().selectedFrequency) return;
  emitChange({.selectedFrequency = *f});
  // Saved without marking it as chosen by hand, so further typing can change it again.
  saveFrequencyPreference(*f);
  recompute();
}

void AddAppointmentViewModel::setPairAppointments(bool pair) {
  if (pair == state().pairAppointments) return;
  emitChange({.pairAppointments = pair});
  recompute();
}

// ---- confirmation and therapist choice

std::optional<FinderPlan> AddAppointmentViewModel::furtherPlanFor(std::optional<qint64> planKey) const {
  // Tells the active plan from the others. None covers a missing key, the active plan's key and an
  // unknown key, and callers then use the selected fields and the ranges kept for the active plan.
  if (!planKey || planKey == prescriptionIdOf(state().selectedPrescription)) return std::nullopt;
  for (const FinderPlan& plan : state().plans) {
    if (plan.key() == planKey) return plan;
  }
  return std::nullopt;
}

QList<Therapist> AddAppointmentViewModel::therapistsOfPlan(std::optional<qint64> planKey) const {
  if (const auto plan = furtherPlanFor(planKey)) return plan->selectedTherapists;
  return state().selectedTherapists;
}

RangesByTherapist AddAppointmentViewModel::availableRangesOfPlan(std::optional<qint64> planKey) const {
  if (!furtherPlanFor(planKey)) return availableByTherapist_;
  // The key is set at this point, because furtherPlanFor returns none without one. A plan with
  // nothing computed yet gives an empty result.
  return availableByPlan_.value(*planKey);
}

RangesByTherapist AddAppointmentViewModel::blockedRangesOfPlan(std::optional<qint64> planKey) const {
  if (!furtherPlanFor(planKey)) return blockedByTherapist_;
  return blockedByPlan_.value(*planKey);
}

std::optional<Therapist> AddAppointmentViewModel::therapistForSlot(const TimeRange& range,
                                                               std::optional<qint64> planKey) const {
  return pickTherapistForRange(range, therapistsOfPlan(planKey), availableRangesOfPlan(planKey),
                               blockedRangesOfPlan(planKey));
}

// Adds a slot for the plan with the given key, or for the active plan if that key names no other
// one. The slot records the therapist and prescription, so it does not change with later
// selections.
void AddAppointmentViewModel::confirmSlot(const TimeRange& range, std::optional<qint64> planKey) {
  if (isDisposed()) return;
  const std::optional<FinderPlan> plan = furtherPlanFor(planKey);
  std::optional<Therapist> therapist = therapistForSlot(range, planKey);
  // If no therapist is picked for the range, the first one chosen for the plan takes the slot.
  // With nobody chosen, no slot is added.
  if (!therapist) {
    if (plan) {
      if (!plan->selectedTherapists.isEmpty()) therapist = plan->selectedTherapists.first();
    } else if (state().selectedTherapist) {
      therapist = *state().selectedTherapist;
    }
  }
  if (!therapist) return;
  const SharedPrescription prescription = plan ? plan->prescription : state().selectedPrescription;
  QList<ConfirmedSlot> slots = state().confirmedSlots;
  slots << ConfirmedSlot{range, std::make_shared<const Therapist>(*therapist), prescription};
  emitChange({.confirmedSlots = slots});
  recompute();
}

bool AddAppointmentViewModel::weekendsShown() const { return weekendsShownFor(state().selectedTherapist.get()); }

// With a selected therapist only that schedule counts; with null one weekend entry of any
// therapist is enough. The practice's own setting must allow weekends in either case.
bool AddAppointmentViewModel::weekendsShownFor(const Therapist* selected) const {
  if (!practiceShowsWeekends_) return false;
  for (const TherapistWithDetails& s : schedules_) {
    if (selected && !(s.therapist.id.has_value() == selected->id.has_value() &&
                      s.therapist.id.value_or(0) == selected->id.value_or(0))) {
      continue;
    }
    if (schedulingMode_ == SchedulingMode::roster) {
      for (const TherapistShift& shift : s.shifts) {
        // The two sources number the weekend differently: shift dates count it from 6 upwards,
        // working hours as 5 and 6. The tests cannot be exchanged.
        if (shift.date.weekday() >= 6) return true;
      }
    } else {
      for (const TherapistWorkingHours& h : s.workingHours) {
        if (h.weekday == 5 || h.weekday == 6) return true;
      }
    }
  }
  return false;
}

// Moves a confirmed slot to another range, or confirms the target range as a new slot if the old
// range was not confirmed. A refused move publishes nothing and leaves the slot in place.
void AddAppointmentViewModel::moveConfirmedSlot(const TimeRange& from, const TimeRange& to) {
  if (isDisposed()) return;
  QList<ConfirmedSlot> slots = state().confirmedSlots;
  const auto found = std::find_if(slots.begin(), slots.end(), [&](const ConfirmedSlot& c) { return c.range == from; });
  if (found == slots.end()) {
    // No plan is known for a range that was not confirmed, so the active plan supplies therapist
    // and prescription.
    std::optional<Therapist> therapist = therapistForSlot(to);
    if (!therapist && state().selectedTherapist) therapist = *state().selectedTherapist;
    if (!therapist) return;
    slots << ConfirmedSlot{to, std::make_shared<const Therapist>(*therapist), state().selectedPrescription};
  } else {
    const std::optional<qint64> key = prescriptionIdOf(found->prescription);
    const RangesByTherapist blocked = blockedRangesOfPlan(key);
    const auto blockedFor = [&](const Therapist& t) {
      // Blocked ranges are kept by therapist id; without one there is nothing to look up and the
      // therapist counts as not blocked.
      if (!t.id) return false;
      const QList<TimeRange> ranges = blocked.value(*t.id);
      return std::any_of(ranges.begin(), ranges.end(), [&](const TimeRange& r) {
        return rangesOverlap(r.start, r.end, to.start, to.end);
      });
    };
    SharedTherapist therapist = found->therapist;
    // The slot keeps its therapist as long as he is not blocked at the new time. Only then is
    // another one of the same plan sought, and the move is refused if that one is blocked as well
    // or nobody is found.
    if (therapist && blockedFor(*therapist)) {
      const auto chosen = pickTherapistForRange(to, therapistsOfPlan(key), availableRangesOfPlan(key), blocked);
      if (!chosen || blockedFor(*chosen)) return;
      therapist = std::make_shared<const Therapist>(*chosen);
    }
    *found = ConfirmedSlot{to, therapist, found->prescription};
  }
  emitChange({.confirmedSlots = slots});
  recompute();
}

bool AddAppointmentViewModel::takeOverProposals() {
  if (isDisposed() || !state().selectedTherapist) return false;
  QList<ConfirmedSlot> slots = state().confirmedSlots;
  // Plain suggestions hold just a range and belong to the active plan, so the selected therapist
  // and prescription are added here. The paired ones already carry their own.
  for (const TimeRange& range : state().suggestions) {
    slots << ConfirmedSlot{range, state().selectedTherapist, state().selectedPrescription};
  }
  slots << state().pairedSuggestions;
  emitChange({.confirmedSlots = slots});
  recompute();
  return true;
}

void AddAppointmentViewModel::removeConfirmedSlot(const TimeRange& range) {
  if (isDisposed()) return;
  QList<ConfirmedSlot> slots = state().confirmedSlots;
  // The slot is found by its range, and an unknown range leaves the list unchanged.
  const auto found = std::find_if(slots.begin(), slots.end(), [&](const ConfirmedSlot& c) { return c.range == range; });
  if (found != slots.end()) slots.erase(found);
  emitChange({.confirmedSlots = slots});
  recompute();
}

namespace {
constexpr const char* kZoomKey = "finder_week_zoom";
}

void AddAppointmentViewModel::setZoom(double zoom) {
  if (zoom == state().zoom) return;
  // Remembers the user's choice, so that a stored zoom loaded later does not replace it.
  zoomChosen_ = true;
  emitChange({.zoom = zoom});
  // Stored as text: the preference store keeps texts only.
  if (services_.preferences) services_.preferences->setText(QString::fromLatin1(kZoomKey), QString::number(zoom));
}

void AddAppointmentViewModel::loadFinderZoom() {
  std::optional<double> stored;
  if (services_.preferences) {
    if (const auto text = services_.preferences->text(QString::fromLatin1(kZoomKey))) {
      bool ok = false;
      const double value = text->toDouble(&ok);
      // Stored text that is not a number counts as nothing stored, and storedZoomOrDefault decides
      // the value.
      if (ok) stored = value;
    }
  }
  const double zoom = storedZoomOrDefault(stored);
  if (zoomChosen_ || zoom == state().zoom) return;
  emitChange({.zoom = zoom});
}

void AddAppointmentViewModel::dismissSeriesPanel() {
  if (state().seriesPanelDismissed) return;
  emitChange({.seriesPanelDismissed = true});
}

TherapistBlockReason AddAppointmentViewModel::therapistBlockReason(std::optional<qint64> planKey,
                                                               std::optional<qint64> therapistId,
                                                               const TimeRange& range) const {
  (void)planKey;  // the therapist's own schedule is the same for every plan
  // Expects a range that is already known to be blocked, as there is no answer for a free one. The
  // order of the tests sets the precedence: a range that overlaps both a booked appointment and an
  // absence is reported as an appointment.
  if (range.start.isBefore(services_.now())) return TherapistBlockReason::past;
  if (!therapistId) return TherapistBlockReason::outsideWorkingHours;
  for (const TimeRange& booked : bookedByTherapist_.value(*therapistId)) {
    if (rangesOverlap(booked.start, booked.end, range.start, range.end)) return TherapistBlockReason::appointment;
  }
  const TherapistWithDetails* schedule = scheduleOf(*therapistId);
  if (!schedule) return TherapistBlockReason::outsideWorkingHours;
  if (!AppointmentFinderService::absenceBlocks(range, schedule->absences).isEmpty()) {
    return TherapistBlockReason::absence;
  }
  if (!AppointmentFinderService::meetingBlocks(range, schedule->meetings).isEmpty()) {
    return TherapistBlockReason::meeting;
  }
  // Reached when nothing specific blocks the range. What remains is whether the therapist has any
  // hours at all in the source the planning mode uses: shifts for the roster, working hours
  // otherwise.
  const bool hasHours = schedulingMode_ == SchedulingMode::roster ? !schedule->shifts.isEmpty()
                                                                  : !schedule->workingHours.isEmpty();
  return hasHours ? TherapistBlockReason::outsideWorkingHours : TherapistBlockReason::noWorkingHours;
}

QList<AddAppointmentViewModel::PlanLane> AddAppointmentViewModel::planLanes() const {
  const AddAppointmentState& st = state();
  QList<PlanLane> lanes;
  // Lanes serve to show plans side by side, so fewer than two plans give none.
  if (st.plans.size() < 2) return lanes;
  const std::optional<qint64> selectedKey = prescriptionIdOf(st.selectedPrescription);
  for (const FinderPlan& plan : st.plans) {
    // The first test is needed because two missing ids compare equal, which would take a plan
    // without an id for the active one.
    const bool active = plan.key() && plan.key() == selectedKey;
    const QList<Therapist> therapists = active ? st.selectedTherapists : plan.selectedTherapists;
    // One plan without a therapist empties the whole result, so callers get lanes for all plans or
    // for none.
    if (therapists.isEmpty()) return {};
    const std::optional<int> duration = active ? st.selectedDuration : plan.selectedDuration;
    // The first therapist leads the lane and the rest follow as a separate list; a missing
    // duration counts as 60 minutes.
    lanes << PlanLane{plan.key(), therapists.first(), therapists.mid(1), duration.value_or(60)};
  }
  return lanes;
}

}  // namespace tolvane
