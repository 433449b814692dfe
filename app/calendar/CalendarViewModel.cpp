/*
 * Turns the practice's streams and the user's choices into the one CalendarState that the calendar
 * page draws, and passes shared values on to other parts through the calendar notifiers. Stream
 * values arrive in the on... handlers, user choices in the setters and navigation methods, and
 * most of them publish through emitState, which also derives the weekend flags. After a change of
 * selection, mode or layout the usual order is state first, then the appointment filter, the
 * visible hours and last the skip of a hidden weekend, because each step reads the state left by
 * the one before. Moves, absences, status changes and the quick view are handed to part objects
 * that hold a reference back to this one. The notifiers outlive a page, so dispose clears what
 * this page put there unless a newer page has taken it over.
 */
#include "calendar/CalendarViewModel.h"

#include "calendar/CalendarAbsences.h"
#include "calendar/CalendarDayPlan.h"
#include "calendar/CalendarMoves.h"
#include "calendar/CalendarQuickView.h"
#include "calendar/CalendarSlotActions.h"
#include "calendar/CalendarStatusChanges.h"
#include "calendar/CalendarWrites.h"
#include "calendar/TileDescription.h"
#include "calendar/views/CalendarDayActions.h"

#include "access/AccessSessionService.h"
#include "access/PermissionService.h"
#include "appointments/AppointmentLength.h"
#include "calendarevents/CalendarFormats.h"
#include "calendar/CalendarNavigation.h"
#include "calendar/CalendarScreenRules.h"
#include "calendar/CalendarTherapistSelection.h"
#include "absences/HolidayService.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/readmodels/AppointmentReadModel.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "db/AppDatabase.h"
#include "model/DomainRules.h"
#include "model/EnumInfo.h"
#include "ui/ErrorReporter.h"
#include "shell/routing/Navigator.h"
#include "ui/feedback/Toast.h"
#include "ui/Launch.h"

#include <algorithm>

namespace tolvane {

namespace {

// Compares only the fields named here, so a change elsewhere in an appointment counts as no
// change. A missing patient gives empty names and therefore equals a patient whose names are both
// empty.
bool sameCancelledEntry(const AppointmentWithDetails& a, const AppointmentWithDetails& b) {
  const auto name = [](const AppointmentWithDetails& d, bool first) {
    if (!d.patient) return QString();
    return first ? d.patient->firstName : d.patient->lastName;
  };
  return a.appointment->id == b.appointment->id && a.appointment->status == b.appointment->status &&
         a.appointment->start == b.appointment->start && a.appointment->end == b.appointment->end &&
         a.appointment->therapistId == b.appointment->therapistId && a.appointment->patientId == b.appointment->patientId &&
         name(a, true) == name(b, true) && name(a, false) == name(b, false);
}

// The sizes are compared first, so the two iterators can walk in step and only one of them needs
// an end check. Order within a day matters: the same entries in another order count as different.
bool sameCancelledMaps(const shell::AppointmentsByDay& a, const shell::AppointmentsByDay& b) {
  if (a.size() != b.size()) return false;
  for (auto ia = a.cbegin(), ib = b.cbegin(); ia != a.cend(); ++ia, ++ib) {
    if (!(ia->first == ib->first) || ia->second.size() != ib->second.size()) return false;
    // Pointers are compared before fields, so entries that both maps share cost nothing more.
    for (qsizetype i = 0; i < ia->second.size(); ++i)
      if (ia->second[i] != ib->second[i] && !sameCancelledEntry(*ia->second[i], *ib->second[i])) return false;
  }
  return true;
}

// Keeps the order of the list and leaves out therapists without an id, so the result can be
// shorter than the input.
QList<qint64> idsOf(const QList<Therapist>& therapists) {
  QList<qint64> ids;
  for (const Therapist& t : therapists)
    if (t.id) ids.append(*t.id);
  return ids;
}

// Two empty optionals are equal, so an empty id matches a therapist that has no id yet.
bool containsId(const QList<Therapist>& therapists, const std::optional<qint64>& id) {
  return std::any_of(therapists.cbegin(), therapists.cend(), [&](const Therapist& t) { return t.id == id; });
}

// How long the first grid waits at most for the working hours and the
// practice's settings.
constexpr std::chrono::milliseconds kGridSettingsWait{2000};

}  // namespace

QWidget* calendarPageOf(const CalendarViewModel& calendar) { return calendar.page(); }
DateTime calendarNowOf(const CalendarViewModel& calendar) { return calendar.now(); }

// Each service that is not registered leaves its stream or callback at the default, which the
// constructor takes as nothing to wait for or call. Only the notifiers are fetched without a check
// here, and the constructor throws if they are null.
CalendarViewModel::Sources CalendarViewModel::sourcesFrom(ServiceLocator& locator) {
  Sources s;
  if (locator.isRegistered<access::AccessSessionService>())
    s.access = locator.get<access::AccessSessionService>()->changes();
  if (locator.isRegistered<TherapistRepository>()) s.schedules = locator.get<TherapistRepository>()->watchTherapists();
  if (locator.isRegistered<EntityRepository>()) {
    auto entities = locator.get<EntityRepository>();
    s.allTherapists = entities->watchWindowed<Therapist>();
    s.dayNotes = entities->watchAll<CalendarDayNote>();
    s.invoices = entities->watchAll<Invoice>();
  }
  if (locator.isRegistered<AppointmentRepository>()) {
    std::shared_ptr<AppointmentRepository> repository = locator.get<AppointmentRepository>();
    s.appointments = repository->watchAppointments();
    // The callbacks hold the repository weakly, so they do not keep it alive. Once it is gone,
    // setting or resetting the focus date does nothing.
    std::weak_ptr<AppointmentRepository> weak = repository;
    s.setFocusDate = [weak](const DateTime& date) {
      if (auto r = weak.lock()) r->setFocusDate(date);
    };
    s.resetFocusToNow = [weak] {
      if (auto r = weak.lock()) r->resetFocusToNow();
    };
  }
  if (locator.isRegistered<OfficeService>()) s.office = locator.get<OfficeService>()->watchOffice();
  // The grid shows with the practice's hours, columns and scale from its
  // first frame: the schedules and the office row are there before the
  // grid is built, as the start read them ahead or read here (a few small
  // tables); the streams' own values follow.
  if (locator.isRegistered<OfficeService>() && locator.isRegistered<db::AppDatabase>()) {
    const std::optional<QString> user = locator.get<OfficeService>()->signedInUserId();
    std::optional<FirstGridSettingsAhead::Values> first;
    // Values the start has already read for this user are used first. Only if there are none are
    // the tables read here, on the calling thread.
    if (locator.isRegistered<FirstGridSettingsAhead>()) first = locator.get<FirstGridSettingsAhead>()->take(user);
    try {
      if (!first) first = FirstGridSettingsAhead::read(locator.get<db::AppDatabase>()->database(), user);
    } catch (const std::exception& e) {
      // The streams' values come as ever; the grid waits for them.
      log(QStringLiteral("⚠️ Calendar settings not read ahead: ") + QString::fromUtf8(e.what()));
    }
    if (first) {
      s.firstSchedules = std::move(first->schedules);
      s.firstOffice = std::move(first->office);
    }
  }
  s.notifiers = locator.get<CalendarNotifiers>();
  if (locator.isRegistered<HolidayService>()) s.holidays = locator.get<HolidayService>();
  if (locator.isRegistered<CalendarTherapistSelection>()) s.therapistSelection = locator.get<CalendarTherapistSelection>();
  return s;
}

CalendarViewModel::CalendarViewModel(Sources sources, ServiceLocator& locator)
    : BaseViewModel(CalendarState{}, locator.get<ui::ToastService>()), sources_(std::move(sources)), notifiers_(sources_.notifiers) {
  // The code below and every handler use the notifiers without a further null check, so their
  // presence is settled here once.
  if (!notifiers_) throw std::invalid_argument("CalendarViewModel needs the calendar notifiers");
  locator_ = &locator;
  const CalendarPartContext parts{*this, locator, notifiers_, locator.get<ui::ToastService>()};
  dayPlan_ = std::make_unique<CalendarDayPlan>(parts);
  absences_ = std::make_unique<CalendarAbsences>(parts);
  statusChanges_ = std::make_unique<CalendarStatusChanges>(parts);
  slotActions_ = std::make_unique<CalendarSlotActions>(parts);
  moves_ = std::make_unique<CalendarMoves>(parts);
  quickView_ = std::make_unique<CalendarQuickView>(parts);
  // What the quick view shows is drawn by the calendar's page too (the
  // panel, the grid's highlight, the toolbar's arrows).
  connect(quickView_.get(), &ui::ViewModelBase::changed, this, [this] { notifyListeners(); });
  CalendarState initial;
  // The view mode of the last calendar page is taken over through the notifiers, with the week as
  // the start value. A stored mode can still replace it in loadPreferences.
  initial.selectedViewMode = notifiers_->lastViewMode.value_or(CalendarViewMode::week);
  // Weekends count as hidden here because the office's setting has not arrived yet: opened on a
  // Saturday, the page starts on the next weekday.
  initial.selectedDate = todayOrNextWeekday(now(), false);
  // A stream that is not there sends nothing: nothing to wait for.
  initial.schedulesKnown = sources_.schedules.isSameStream(Stream<TherapistItems>());
  initial.officeKnown = sources_.office.isSameStream(Stream<std::optional<Office>>());
  emit(initial);

  // The newest page takes this place even while an older one still exists. That is why dispose
  // clears it only when it still points to the page being disposed.
  notifiers_->currentPage = this;
  if (sources_.setFocusDate) sources_.setFocusDate(state().selectedDate);

  listen<access::ActiveAccess>(sources_.access, [this](const access::ActiveAccess& a) { onAccess(a); });
  // What the start read ahead stands for the streams' first values: the
  // first grid shows with it, and the streams' own values follow.
  if (sources_.firstSchedules || sources_.firstOffice) {
    Batch batch(*this);
    // The exchange empties the source, so the value read ahead is applied once and not kept beside
    // the live one.
    if (const std::optional<TherapistItems> first = std::exchange(sources_.firstSchedules, std::nullopt)) {
      onSchedules(*first);
      set(&CalendarState::schedulesKnown, true);
    }
    // The outer optional says whether anything was read ahead, the inner one whether the practice
    // has an office row. A row known to be absent is still applied and ends the wait.
    if (const std::optional<std::optional<Office>> first = std::exchange(sources_.firstOffice, std::nullopt)) {
      onOffice(*first);
      set(&CalendarState::officeKnown, true);
    }
  }
  listenLabelled<TherapistItems>(
      sources_.schedules, QStringLiteral("therapists"), [this](const TherapistItems& s) { onSchedules(s); },
      &CalendarState::schedulesKnown);
  listenLabelled<QList<Therapist>>(sources_.allTherapists, QStringLiteral("therapists including deleted"),
                                   [this](const QList<Therapist>& t) { onAllTherapists(t); });
  listenLabelled<AppointmentItems>(sources_.appointments, QStringLiteral("canceled appointments"),
                                   [this](const AppointmentItems& items) { onAppointments(items); });
  listenLabelled<std::optional<Office>>(
      sources_.office, QStringLiteral("office"), [this](const std::optional<Office>& o) { onOffice(o); },
      &CalendarState::officeKnown);
  // A stream that stays silent does not keep the grid away: after a while
  // it shows with what is there.
  QTimer::singleShot(kGridSettingsWait, this, [this] {
    // Runs once. If both flags are set by then there is nothing to do; otherwise both are set
    // together and the grid shows with the defaults for whatever has not come.
    if (isDisposed() || state().gridSettingsKnown()) return;
    CalendarState next = state();
    next.schedulesKnown = true;
    next.officeKnown = true;
    emitState(next);
  });
  listenLabelled<QList<CalendarDayNote>>(sources_.dayNotes, QStringLiteral("day_notes"),
                                         [this](const QList<CalendarDayNote>& n) { onDayNotes(n); });
  listen<QList<Invoice>>(
      sources_.invoices, [this](const QList<Invoice>& i) { onInvoices(i); },
      [this](std::exception_ptr error) {
        // A failure here is only reported, with no toast and no waiting flag to release. The
        // prescriptions known as billed stay as they were.
        if (locator_->isRegistered<ui::ErrorReporter>())
          locator_->get<ui::ErrorReporter>()->captureCaughtException(error, {});
      });

  // Read like the streams, after the first values that are already on
  // their way: the stored choices then apply on top of them.
  QTimer::singleShot(0, this, [this] {
    if (!isDisposed()) loadPreferences();
  });

  connect(&searchController_, &ui::TextController::changed, this, [this] {
    // Without this comparison, a text put into the field to match the state would publish the same
    // state and run the filter once more.
    if (searchController_.text() != state().filterText) setFilterText(searchController_.text());
  });

  // Only the interval is set here. The timer starts in onActivate.
  ownTimer(&refreshTimer_)->setInterval(int(kRefreshEvery.count()));
  refreshTimer_.setObjectName(QStringLiteral("calendarRefresh"));
  // Each tick moves the clock of the state, so the "now" line follows.
  connect(&refreshTimer_, &QTimer::timeout, this, [this] { set(&CalendarState::clock, std::optional<DateTime>(now())); });

  todayRequests_ = notifiers_->calendarShowTodayRequests.changes().listen([this](const int&) {
    // The day mode is set before the date, so goToToday moves the day pager and works out its
    // labels and hours for a single day.
    setViewMode(CalendarViewMode::day);
    goToToday();
  });
  // The cached answer depends on the events in the store, so any change there drops it. It is
  // worked out again at the next question, not here.
  storeChanged_ = connect(&notifiers_->calendarEventStore, &CalendarEventStoreBase::changed, this,
                          [this] { weekendEventsCache_.reset(); });
  moves_->watchHeldAppointment();
  // The quick view does not know the moves part. Its request to pick up an appointment passes
  // through this hook.
  quickView_->hooks().pickUpForMove = [this](const AppointmentWithDetails& item) { moves_->pickUpAppointment(item); };
}

// The call is qualified because a destructor cannot reach an override in a derived class anyway.
// An object that was already disposed is left alone.
CalendarViewModel::~CalendarViewModel() {
  if (!isDisposed()) CalendarViewModel::dispose();
}

void CalendarViewModel::onActivate() { refreshTimer_.start(); }

// A second call returns at once, so the destructor may follow an explicit dispose. The base class
// comes last, after the parts, the timer and the connections have ended.
void CalendarViewModel::dispose() {
  if (isDisposed()) return;
  quickView_->dispose();  // closes the quick view without telling anybody
  refreshTimer_.stop();
  moves_->dispose();  // the watch of the held appointment ends here
  todayRequests_.cancel();
  disconnect(storeChanged_);
  if (notifiers_->currentPage == this) notifiers_->currentPage = nullptr;
  // After the current task: a page created in the same moment has set its
  // own values by then, and those stay.
  QTimer::singleShot(0, [notifiers = notifiers_, me = static_cast<const void*>(this)] {
    // The address serves only for comparison and is never dereferenced, as the view model may be
    // gone when this runs. If page B has set the held appointment after page A, the marker names
    // B, the comparison with A fails and B's value stays. The notifiers are captured by value, so
    // the task does not depend on the view model's member.
    if (notifiers->heldAppointmentSetBy == me) {
      notifiers->heldAppointment.emit(nullptr);
      notifiers->heldAppointmentSetBy = nullptr;
    }
    if (notifiers->insuranceScopeSetBy == me) {
      notifiers->officeInsuranceScope.emit(std::nullopt);
      notifiers->insuranceScopeSetBy = nullptr;
    }
    if (notifiers->cancelledByDaySetBy == me) {
      notifiers->cancelledAppointmentsByDay.emit(noCancelledAppointments());
      notifiers->cancelledByDaySetBy = nullptr;
    }
  });
  if (sources_.resetFocusToNow) sources_.resetFocusToNow();
  dayPlan_->dispose();
  absences_->dispose();
  statusChanges_->dispose();
  slotActions_->dispose();
  BaseViewModel::dispose();
}

// A clock given with the sources replaces the system's. Code in this class should ask here, so
// that the selected date, the history limit and the "now" line agree.
DateTime CalendarViewModel::now() const { return sources_.now ? sources_.now() : DateTime::now(); }

// Publishes in two steps, because weekendsVisible() reads the current state and not the one passed
// in. The first emit puts the new therapists, schedules and settings in place, the second adds the
// flags derived from them. The batch lets listeners hear of both at once. Calling it with the
// unchanged state() is meaningful too: it recomputes the flags after a member such as
// weekendFilter_ has changed.
void CalendarViewModel::emitState(CalendarState next) {
  Batch batch(*this);
  emit(std::move(next));
  // What the weekend draws follows from the new state and the page's marks.
  CalendarState drawn = state();
  drawn.weekendsShown = weekendsVisible();
  // The switch shows as on only where it is offered at all, which depends on the office's setting
  // and on whether the access is tied to one therapist.
  drawn.weekendSwitchOn = weekendToggleOffered(drawn.officeShowsWeekends, linkedTherapistOnly_) && weekendFilter_;
  emit(std::move(drawn));
}

template <class T>
void CalendarViewModel::listenLabelled(const Stream<T>& stream, const QString& label, std::function<void(const T&)> onData,
                                       bool CalendarState::*known) {
  auto failed = [this, label, known](std::exception_ptr error) {
    reportStreamError(label, error);
    // The grid waits for this stream's first value; a failure leaves the
    // defaults, and the grid shows with those.
    if (known && !isDisposed()) set(known, true);
  };
  // Without a flag nobody waits for the stream, so neither its first value nor its end needs
  // handling beyond the data itself.
  if (!known) {
    listen<T>(stream, std::move(onData), std::move(failed));
    return;
  }
  listen<T>(
      stream,
      [this, known, onData = std::move(onData)](const T& value) {
        if (isDisposed()) return;
        // The value and the grid's waiting end are told together, so the
        // first grid shows with it.
        Batch batch(*this);
        onData(value);
        set(known, true);
      },
      std::move(failed),
      // An end without a value leaves the defaults too.
      [this, known] {
        if (!isDisposed()) set(known, true);
      });
}

// The error reporter gets every failure, whether or not the page is visible. The toast needs a
// mounted page, so without one the failure goes to the log instead.
void CalendarViewModel::reportStreamError(const QString& label, std::exception_ptr error) {
  if (locator_->isRegistered<ui::ErrorReporter>()) locator_->get<ui::ErrorReporter>()->captureCaughtException(error, {});
  if (!uiMounted()) {
    log(QStringLiteral("Kalender-Stream ") + label + QStringLiteral(": ") + exceptionText(error));
    return;
  }
  toast().showError(page(), QStringLiteral("Kalenderdaten konnten nicht geladen werden."), error);
}

// ---- the streams ----

void CalendarViewModel::onAccess(const access::ActiveAccess& a) {
  // Only a therapist access that also names a therapist ties the calendar to one person. A
  // therapist access without an id is treated like any other and sees the normal selection.
  const bool linked = a.type == access::ActiveAccessType::therapist && a.therapistId.has_value();
  const std::optional<qint64> id = linked ? a.therapistId : std::nullopt;
  const bool changed = linked != linkedTherapistOnly_ || id != linkedTherapistId_;
  linkedTherapistOnly_ = linked;
  linkedTherapistId_ = id;
  // Locking clears the pending completion offers even when the same access comes back, so they do
  // not outlast a lock. The selection is rebuilt only when the link itself changed.
  if (a.locked || changed) {
    statusChanges_->clearCompletionBurst();
    notifiers_->bulkCompletionOfferDay.emit(std::nullopt);
  }
  if (!changed) return;
  // Passing false drops the current selection, so nothing chosen under the previous access carries
  // over. The stored view mode is then applied, except for a linked therapist, who keeps the
  // current one.
  applyTherapists(false);
  applyStoredViewMode();
}

void CalendarViewModel::onSchedules(const TherapistItems& schedules) {
  // Working hours, meetings and absences live in the schedules. A change of
  // only those leaves the therapist lists as they were, so the state
  // publishes nothing; the day columns still have to be built from them.
  Batch batch(*this);
  set(&CalendarState::schedules, CalendarSchedules{schedules});
  // Passing true keeps the user's current choice. A change to a shift or an absence would
  // otherwise put the stored selection back.
  applyTherapists(true);
}

void CalendarViewModel::onAllTherapists(const QList<Therapist>& therapists) {
  allTherapists_ = therapists;
  // Only the quick view shows names from this list.
  if (quickView_->quickViewOpen()) notifyListeners();
}

// Does two separate things with each list: it checks whether the held appointment still exists,
// and it rebuilds the cancelled appointments by day and publishes them if they differ.
void CalendarViewModel::onAppointments(const AppointmentItems& items) {
  // A held appointment that left the list, or was deleted or cancelled, is
  // put back. An empty list says nothing about it (a list on its way, not
  // a practice without appointments): the pick-up stays.
  if (const shell::SharedAppointment& held = notifiers_->heldAppointment.state();
      held && held->appointment->id && !items.isEmpty()) {
    const qint64 heldId = *held->appointment->id;
    const ItemChanges& changes = items.changes();
    // When the list says what changed and the held id is in neither set, the search through all
    // appointments can be left out. If the changes are not known, the search always runs.
    const bool untouched = changes.known && !changes.changed.contains(heldId) && !changes.removed.contains(heldId);
    if (!untouched) {
      const auto found = std::find_if(items.cbegin(), items.cend(), [heldId](const AppointmentPayload& item) {
        return item && item->appointment->id == heldId;
      });
      if (found == items.cend() || (*found)->appointment->deleted || isCanceledStatus((*found)->appointment))
        notifiers_->heldAppointment.emit(nullptr);
    }
  }

  const shell::AppointmentsByDay& cancelled = cancelledTally_.update(items);
  // The marker is set even if the map turns out equal and nothing is emitted. From here on this
  // page is the one whose dispose empties the shared map.
  notifiers_->cancelledByDaySetBy = this;
  const std::shared_ptr<const shell::AppointmentsByDay>& current = notifiers_->cancelledAppointmentsByDay.state();
  if (current && sameCancelledMaps(*current, cancelled)) return;
  // The notifier and the state share this one copy, so the tally can go on changing its own map at
  // the next update without touching what was published.
  auto byDay = std::make_shared<const shell::AppointmentsByDay>(cancelled);
  notifiers_->cancelledAppointmentsByDay.emit(byDay);
  set(&CalendarState::cancelledByDay, byDay);
}

void CalendarViewModel::onOffice(const std::optional<Office>& office) {
  // The grids read the shared values below with the state: a change of
  // only those redraws them too, once.
  Batch batch(*this);
  // These members are set before any state goes out, since dayLabel() reads the postal code while
  // the labels are rebuilt.
  office_ = office;
  officeId_ = office ? office->id : std::nullopt;
  officeZip_ = office ? office->zip : std::nullopt;

  notifiers_->insuranceScopeSetBy = this;
  if (notifiers_->officeInsuranceScope.emit(office ? std::optional<InsuranceScope>(insuranceScopeFromText(
                                                         office->insuranceScope, office->gkvEnabled))
                                                   : std::nullopt))
    notifyListeners();
  // No office, no stored text and an unknown name all end as fixed. This has to come before
  // emitState, because weekendsVisible() chooses between shifts and working hours by this mode.
  schedulingMode_ =
      office ? enumFromName<SchedulingMode>(office->schedulingMode.value_or(QStringLiteral("fixed")))
                   .value_or(SchedulingMode::fixed)
             : SchedulingMode::fixed;

  // A null row stands for a missing office, and each setting below then takes its default, for
  // example a slot length of 60.
  const Office* row = office ? &*office : nullptr;
  CalendarState next = state();
  next.slotLength = row && row->slotLength ? int(*row->slotLength) : 60;
  next.appointmentDurationMinutes = calendarDefaultMinutes(row);
  next.showBreaksAsAbsence = row && row->showBreaksAsAbsence.value_or(false);
  emitState(next);

  // These values live in the notifiers and not in the state, so a change of only the brand colour
  // would go unnoticed by the page without notifyListeners.
  if (notifiers_->officeSlotSettings.emit(SlotSettings::fromOffice(row))) notifyListeners();
  if (notifiers_->officeBrandColor.emit(row ? row->brandColor : std::nullopt)) notifyListeners();

  const bool showWeekends = row && row->showWeekends.value_or(false);
  if (showWeekends == state().officeShowsWeekends) {
    // The postal code, and so the holidays, may have changed.
    rebuildDayLabels();
    return;
  }
  set(&CalendarState::officeShowsWeekends, showWeekends);
  // A selected Sunday cannot stay once the weekend is hidden, so the calendar moves to the next
  // weekday. Both branches reach emitState, which derives the weekend flags anew from the setting
  // just stored.
  if (weekendsVisible() || !isWeekend(state().selectedDate)) {
    rebuildDayLabels();
  } else {
    goToDate(nextWeekdayOf(state().selectedDate));
  }
}

// The whole map is replaced, so deleted notes disappear with it. If two notes share a day, the
// later one in the list wins.
void CalendarViewModel::onDayNotes(const QList<CalendarDayNote>& notes) {
  QHash<QString, CalendarDayNote> byKey;
  for (const CalendarDayNote& note : notes) byKey.insert(dayNoteKey(note.date), note);
  dayNotesByKey_ = std::move(byKey);
  rebuildDayLabels();
}

// Collects the prescriptions that have at least one issued or paid invoice. Two such invoices for
// prescription 7 give one entry, and other invoices do not lock it. An equal set publishes
// nothing.
void CalendarViewModel::onInvoices(const QList<Invoice>& invoices) {
  QSet<qint64> ids;
  for (const Invoice& invoice : invoices)
    if (invoice.prescriptionId && invoice.isIssuedOrPaid()) ids.insert(*invoice.prescriptionId);
  if (ids == state().invoicedPrescriptionIds) return;
  set(&CalendarState::invoicedPrescriptionIds, ids);
  notifiers_->invoicedPrescriptionIdsNotifier.emit(ids);
}

// ---- the list of all appointments ----

void CalendarViewModel::listOpenAppointment(const AppointmentWithDetails& item) { quickView_->openAppointment(item); }

DayHeader CalendarViewModel::listDayHeader(const DateTime& day) {
  // An empty selection passes no set at all rather than an empty one, so the receiver can tell "no
  // restriction given" from a set of ids.
  std::optional<QSet<qint64>> ids;
  if (!state().selectedTherapists.isEmpty()) {
    const QList<qint64> chosen = idsOf(state().selectedTherapists);
    ids = QSet<qint64>(chosen.cbegin(), chosen.cend());
  }
  return wireDayHeader(calendarDayActions(*this, page()), day, ids);
}

QString CalendarViewModel::listDescribeAppointment(const AppointmentWithDetails& item) const {
  // As its tile reads, less what only a tile does: a listed row opens on a click.
  TileFacts facts;
  facts.canOpen = true;
  return appointmentTileDescription(item, facts, listNow());
}

// ---- preferences and selection ----

void CalendarViewModel::loadPreferences() {
  if (!sources_.therapistSelection) return;
  const CalendarTherapistSelection& stored = *sources_.therapistSelection;
  storedTherapistIds_ = stored.loadSelectedTherapistIds();
  storedViewMode_ = stored.loadViewMode();
  const std::optional<bool> weekend = stored.loadWeekendFilter();
  // A missing stored value keeps the current filter. The flag is no field of the state, so
  // emitState runs with the state unchanged just to derive the weekend flags from it.
  if (weekend && *weekend != weekendFilter_) {
    weekendFilter_ = *weekend;
    emitState(state());
    skipHiddenWeekend();
  }
  // The mode comes before the therapists, because applyTherapists cuts the selection to one person
  // in views with week columns. The other way round, a stored weeks view would open with several
  // therapists.
  applyStoredViewMode();
  applyTherapists(false);
}

// Works out the selection from the active therapists in order of precedence: the linked therapist,
// else the stored ids, else everyone. With keepCurrent, the therapists now shown win over all of
// these as long as one of them is still active.
void CalendarViewModel::applyTherapists(bool keepCurrent) {
  QList<Therapist> active;
  for (const Shared<TherapistWithDetails>& schedule : state().schedules.items)
    if (schedule && schedule->therapist.active) active.append(schedule->therapist);

  QList<Therapist> selection;
  if (linkedTherapistOnly_) {
    for (const Therapist& t : active)
      if (t.id == linkedTherapistId_) selection.append(t);
  } else if (!storedTherapistIds_) {
    // Nothing was ever stored, which is different from a stored empty list. The empty list is a
    // choice of nobody and leaves the selection empty.
    selection = active;
  } else if (!storedTherapistIds_->isEmpty()) {
    for (const Therapist& t : active)
      if (t.id && storedTherapistIds_->contains(*t.id)) selection.append(t);
    // The stored ids name only therapists who are no longer active, so all active ones are shown
    // instead of an empty calendar.
    if (selection.isEmpty()) selection = active;
  }
  if (keepCurrent) {
    // With 1, 2 and 3 shown and 1, 3 and 4 now active, 1 and 3 remain: 2 drops out and 4 is not
    // added. If none remains, the selection worked out above applies.
    QList<Therapist> kept;
    for (const Therapist& t : active)
      if (containsId(state().selectedTherapists, t.id)) kept.append(t);
    if (!kept.isEmpty()) selection = kept;
  }
  // Views with week columns show one therapist at a time. The one kept is also remembered, so
  // selectionForMode returns to the same person.
  if (showsWeekColumns(state().selectedViewMode) && selection.size() > 1) {
    selection = {selection.first()};
    singleSelectionMemory_ = selection;
  }
  // The state compares its therapist lists by identity: a list read afresh
  // with the same rows keeps the current one, so an unchanged schedule
  // publishes nothing and the screen does not rebuild for it.
  CalendarState next = state();
  next.therapists = active == next.therapists ? next.therapists : active;
  next.selectedTherapists = selection == next.selectedTherapists ? next.selectedTherapists : selection;
  // The state has to be out first, since the filter, the hours and the weekend check read the
  // selected therapists from it and not from the local list.
  emitState(next);
  applyCalendarFilter();
  fitVisibleHours();
  skipHiddenWeekend();
}

void CalendarViewModel::setWeekendFilter(bool show) {
  if (show == weekendFilter_) return;
  Batch batch(*this);
  // Set before emitState, which derives weekendsShown from this member. If the weekend has just
  // been hidden while a Saturday is selected, skipHiddenWeekend at the end moves on to a weekday.
  weekendFilter_ = show;
  emitState(state());
  if (sources_.therapistSelection) sources_.therapistSelection->saveWeekendFilter(show);
  skipHiddenWeekend();
}

// True for the weeks view, and for the week view when the layout is compact. The answer therefore
// depends on compactLayout_ as well as on the mode, and it decides whether one or several
// therapists can be selected.
bool CalendarViewModel::showsWeekColumns(CalendarViewMode mode) const {
  return mode == CalendarViewMode::weeks || (mode == CalendarViewMode::week && compactLayout_);
}

// Stores the selection under the kind of view shown now, so it must run before the mode or the
// layout changes. The two memories let the user go from several therapists to a single one and
// back without losing the group.
void CalendarViewModel::rememberSelection() {
  const QList<Therapist>& selected = state().selectedTherapists;
  if (showsWeekColumns(state().selectedViewMode))
    singleSelectionMemory_ = selected.isEmpty() ? QList<Therapist>() : QList<Therapist>{selected.first()};
  else
    multiSelectionMemory_ = selected;
}

// Chooses the selection for a view kind without changing anything. With 4 and 7 remembered as the
// group and no single therapist remembered, a view with week columns gets 4. Back in the day view,
// both return.
QList<Therapist> CalendarViewModel::selectionForMode(CalendarViewMode mode) const {
  const QList<Therapist>& current = state().selectedTherapists;
  QList<Therapist> taken;
  if (showsWeekColumns(mode)) {
    if (!singleSelectionMemory_.isEmpty())
      taken = singleSelectionMemory_;
    else if (!multiSelectionMemory_.isEmpty())
      taken = {multiSelectionMemory_.first()};
    else if (!current.isEmpty())
      taken = {current.first()};
  } else {
    taken = multiSelectionMemory_.isEmpty() ? current : multiSelectionMemory_;
  }
  // The memories hold copies that may be older than the current list, so each is replaced by the
  // row with the same id. A therapist no longer in the list stays as the old copy.
  for (Therapist& t : taken) {
    const auto fresh = std::find_if(state().therapists.cbegin(), state().therapists.cend(),
                                    [&](const Therapist& f) { return f.id == t.id; });
    if (fresh != state().therapists.cend()) t = *fresh;
  }
  return taken;
}

void CalendarViewModel::setCompactLayout(bool compact) {
  if (compact == compactLayout_) return;
  // Must precede the assignment below: the new layout could already file the selection of the week
  // view under the wrong memory.
  rememberSelection();
  compactLayout_ = compact;
  CalendarState next = state();
  next.selectedTherapists = selectionForMode(next.selectedViewMode);
  emitState(next);
  applyCalendarFilter();
  fitVisibleHours();
  skipHiddenWeekend();
}

void CalendarViewModel::showTherapist(const Therapist& therapist) {
  QList<Therapist> selection;
  if (showsWeekColumns(state().selectedViewMode)) {
    // In a view with week columns the therapist replaces the one shown. In the others they are
    // added at the end, and one who is already there changes nothing.
    selection = {therapist};
    if (selection == state().selectedTherapists) return;
  } else {
    if (containsId(state().selectedTherapists, therapist.id)) return;
    selection = state().selectedTherapists;
    selection.append(therapist);
  }
  CalendarState next = state();
  next.selectedTherapists = selection;
  emitState(next);
  refreshAfterSelectionChange();
}

void CalendarViewModel::hideTherapist(const Therapist& therapist) {
  CalendarState next = state();
  // The last therapist can be hidden too. The empty list is then stored as the choice and read
  // back as such by applyTherapists.
  next.selectedTherapists.removeIf([&](const Therapist& t) { return t.id == therapist.id; });
  emitState(next);
  refreshAfterSelectionChange();
}

void CalendarViewModel::refreshAfterSelectionChange() {
  rememberSelection();
  applyCalendarFilter();
  fitVisibleHours();
  skipHiddenWeekend();
  storeSelection();
}

void CalendarViewModel::storeSelection() {
  // A linked therapist's selection follows from the access and is no choice to store. The single
  // therapist of a week column view is left out as well, so it does not overwrite the stored
  // group.
  if (linkedTherapistOnly_ || showsWeekColumns(state().selectedViewMode)) return;
  const QList<qint64> ids = idsOf(state().selectedTherapists);
  storedTherapistIds_ = ids;
  if (sources_.therapistSelection) sources_.therapistSelection->saveSelectedTherapistIds(ids);
}

void CalendarViewModel::setFilterText(const QString& text) {
  CalendarState next = state();
  next.filterText = text;
  emitState(next);
  applyCalendarFilter();
}

QList<qint64> CalendarViewModel::selectedIds() const { return idsOf(state().selectedTherapists); }

// The store filters by selected therapist and by search text. Both sides of the text comparison
// are folded, so umlauts match in the form foldUmlauts gives them. The filter gets its own copies
// and does not read the state later, so each change of selection or text has to come through here.
void CalendarViewModel::applyCalendarFilter() {
  const QList<qint64> list = selectedIds();
  const QSet<qint64> ids(list.cbegin(), list.cend());
  const QString folded = foldUmlauts(state().filterText);
  AppointmentEventStore& store = notifiers_->calendarEventStore;
  // The same selection and search once more (another view, another date)
  // leave the days alone: a new filter tells every day to rebuild.
  if (appliedFilter_ && appliedFilter_->count == store.filterCount() && appliedFilter_->ids == ids &&
      appliedFilter_->folded == folded)
    return;
  store.setFilter([ids, folded](const AppointmentEvent& event) {
    if (!event.payload || !*event.payload) return false;
    return ids.contains((*event.payload)->appointment->therapistId) && event.foldedTitle.contains(folded);
  });
  // The count is read after setFilter has run. If the store's count has moved on by the next call,
  // the comparison above fails and this page's filter is set again, even with the same therapists
  // and text.
  appliedFilter_ = AppliedFilter{ids, folded, store.filterCount()};
}

db::VisibleTherapistIds CalendarViewModel::visibleTherapistIds() const {
  return db::visibleTherapistIds(state().selectedTherapists, state().therapists);
}

// ---- navigation ----

DateTime CalendarViewModel::boundDate(const DateTime& date) {
  // Dates earlier than six months ago are moved up to that limit; the limit itself and all later
  // dates pass unchanged. The hint appears once per view model, and its flag is set only when it
  // was really shown, so a call before the page is mounted does not use it up.
  const DateTime lower = dateSixMonthsAgo(now());
  if (!date.isBefore(lower)) return date;
  if (!historyHintShown_ && uiMounted()) {
    historyHintShown_ = true;
    toast().showInfo(page(), QStringLiteral("Ältere Termine findest du beim Patienten im jeweiligen Rezept."));
  }
  return lower;
}

// Every change of the selected date ends here, so the limit, the labels, the repository's focus,
// the pagers and the visible hours stay in step. All steps use the bounded date, not the one asked
// for. It does not skip hidden weekends itself: callers do that, and skipHiddenWeekend can call it
// without a loop.
void CalendarViewModel::selectDate(const DateTime& date, bool moveViewPagers) {
  const DateTime bounded = boundDate(date);
  CalendarState next = state();
  next.selectedDate = bounded;
  next.selectedDateInPicker = bounded;
  emitState(next);
  rebuildDayLabels();
  if (sources_.setFocusDate) sources_.setFocusDate(bounded);
  if (viewHandles_.monthPager) viewHandles_.monthPager(bounded);
  // False when the user's swipe has already brought the day or week pager to its page. Moving it
  // again would work against that swipe.
  if (moveViewPagers) {
    if (state().selectedViewMode == CalendarViewMode::day && viewHandles_.dayPager) viewHandles_.dayPager(bounded);
    if (state().selectedViewMode == CalendarViewMode::week && viewHandles_.weekPager) viewHandles_.weekPager(bounded);
  }
  fitVisibleHours();
}

void CalendarViewModel::goToDate(const DateTime& date) { selectDate(date, true); }

void CalendarViewModel::goToToday() {
  // The list of all appointments is left first, since the date would otherwise change behind it.
  if (state().showAllAppointments) {
    CalendarState next = state();
    next.showAllAppointments = false;
    emitState(next);
  }
  goToDate(todayOrNextWeekday(now(), weekendsVisible()));
}

void CalendarViewModel::stepForward() {
  goToDate(stepDate(state().selectedDate, state().selectedViewMode, +1, weekendsVisible()));
}

void CalendarViewModel::stepBack() {
  goToDate(stepDate(state().selectedDate, state().selectedViewMode, -1, weekendsVisible()));
}

void CalendarViewModel::onPagerPageChanged(const DateTime& firstDateOfPage) {
  // The week view keeps the weekday: with a Wednesday selected, weekday 3, two days are added to
  // the first day of the new page. In the other modes the page's first date is the target itself.
  const DateTime selected = state().selectedDate;
  const DateTime target = state().selectedViewMode == CalendarViewMode::week
                              ? calendarDay(firstDateOfPage).addDays(selected.toLocal().weekday() - 1)
                              : firstDateOfPage;
  // When a pager reports the page that selectDate has just moved it to, the target equals the
  // selected day and the exchange ends here.
  if (calendarDay(target) == calendarDay(selected)) return;
  // The day and week pagers are on the new page already; only the mini month follows.
  selectDate(target, false);
}

// Browsing months in the picker moves only the picker. The selected date and the grid stay until a
// day is chosen.
void CalendarViewModel::setPickerMonth(const DateTime& date) {
  CalendarState next = state();
  next.selectedDateInPicker = date;
  emitState(next);
}

void CalendarViewModel::setViewMode(CalendarViewMode mode) {
  Batch batch(*this);  // the mode, its hours, labels and a skipped weekend: drawn once
  // Comes before the new mode is set, as the selection has to be remembered for the kind of view
  // being left.
  rememberSelection();
  notifiers_->lastViewMode = mode;
  CalendarState next = state();
  next.selectedViewMode = mode;
  next.showAllAppointments = false;
  // The same therapists keep their list: a list built afresh is a new state
  // (entity lists compare by identity) and would be drawn again.
  const QList<Therapist> selection = selectionForMode(mode);
  if (idsOf(selection) != idsOf(next.selectedTherapists)) next.selectedTherapists = selection;
  emitState(next);
  applyCalendarFilter();
  fitVisibleHours();
  skipHiddenWeekend();
  rebuildDayLabels();
  // A linked therapist's switch applies to this session's notifiers but is not stored, so it does
  // not replace the choice kept for the normal view.
  if (linkedTherapistOnly_) return;
  storedViewMode_ = mode;
  if (sources_.therapistSelection) sources_.therapistSelection->saveViewMode(mode);
}

void CalendarViewModel::showAllFuture() {
  // The list has no tile for the quick view to stand beside.
  quickView_->closeQuickView();
  // Must run before the flag is set below, because setViewMode turns the list of all appointments
  // off.
  if (state().selectedViewMode == CalendarViewMode::weeks) setViewMode(CalendarViewMode::week);
  CalendarState next = state();
  next.showAllAppointments = true;
  emitState(next);
}

void CalendarViewModel::toggleTopBar() {
  CalendarState next = state();
  next.topBarExpanded = !next.topBarExpanded;
  emitState(next);
}

// Tells whether a selected therapist has an appointment on any Saturday or Sunday in the store,
// not only in the visible range. The result is cached, as weekendsVisible() asks with every
// emitState. It holds for the same ids in the same order and until the store changes.
bool CalendarViewModel::selectedHaveWeekendEvents() const {
  const QList<qint64> ids = selectedIds();
  if (weekendEventsCache_ && weekendEventsCacheIds_ == ids) return *weekendEventsCache_;
  // Only the Saturdays and Sundays of the store: its days are keyed by date.
  bool found = false;
  const AppointmentEventStore& store = notifiers_->calendarEventStore;
  for (int key : store.dayKeys()) {
    // The key holds the date as digits: 20240518 gives 2024, then 202405 % 100 = 5, then 18, a
    // Saturday. Days 6 and 7 of QDate are the weekend.
    const QDate day(key / 10000, key / 100 % 100, key % 100);
    if (day.dayOfWeek() < 6) continue;
    for (const AppointmentEvent& event : store.eventsOnDay(day, false)) {
      if (!event.payload || !*event.payload) continue;
      const Appointment& a = (*event.payload)->appointment;
      if (!a.deleted && ids.contains(a.therapistId)) {
        found = true;
        break;
      }
    }
    if (found) break;
  }
  weekendEventsCache_ = found;
  weekendEventsCacheIds_ = ids;
  return found;
}

// The office's setting comes first and can hide weekends for everyone. Without a linked therapist
// the user's switch then decides. For a linked therapist the switch does not count: weekends show
// if that person works or has an appointment on one.
bool CalendarViewModel::weekendsVisible() const {
  if (!state().officeShowsWeekends) return false;
  if (!linkedTherapistOnly_) return weekendFilter_;
  const QList<qint64> ids = selectedIds();
  if (ids.isEmpty()) return false;
  for (const Shared<TherapistWithDetails>& schedule : state().schedules.items) {
    if (!schedule || !schedule->therapist.id || !ids.contains(*schedule->therapist.id)) continue;
    // In roster mode only the shifts count and the weekly hours are ignored. One weekend shift on
    // any date is enough, even outside the visible range.
    if (schedulingMode_ == SchedulingMode::roster) {
      for (const TherapistShift& shift : schedule->shifts)
        if (isWeekend(shift.date)) return true;
    } else {
      // Working hours count their weekdays from 0 for Monday.
      for (const TherapistWorkingHours& hours : schedule->workingHours)
        if (hours.weekday == 5 || hours.weekday == 6) return true;
    }
  }
  // Neither shifts nor hours fall on a weekend, yet an appointment there must not vanish from
  // view, so it brings the weekend back.
  return selectedHaveWeekendEvents();
}

void CalendarViewModel::skipHiddenWeekend() {
  if (!weekendsVisible() && isWeekend(state().selectedDate)) goToDate(nextWeekdayOf(state().selectedDate));
}

std::pair<DateTime, DateTime> CalendarViewModel::visibleRangeOf(const CalendarState& s) const {
  return visibleRange(s.selectedDate, s.selectedViewMode, weekendsVisible());
}

std::optional<QString> CalendarViewModel::dayLabel(const DateTime& date) const {
  // The holiday is looked up with the practice's postal code, so onOffice rebuilds the labels even
  // if nothing else about the weekends changed. Without a holiday service only the day note is
  // left.
  const std::optional<QString> holiday = sources_.holidays ? sources_.holidays->holidayName(date, officeZip_) : std::nullopt;
  const auto note = dayNotesByKey_.constFind(dayNoteKey(date));
  return composeDayLabel(holiday, note == dayNotesByKey_.cend() ? std::nullopt : std::optional<QString>(note->note));
}

void CalendarViewModel::applyStoredViewMode() {
  if (linkedTherapistOnly_ || !storedViewMode_) return;
  notifiers_->lastViewMode = storedViewMode_;
  CalendarState next = state();
  next.selectedViewMode = *storedViewMode_;
  emitState(next);
  rebuildDayLabels();
}

void CalendarViewModel::rebuildDayLabels() {
  const auto range = visibleRangeOf(state());
  // Kept so that dayLabelFor can tell a day that was looked up and has no label from one that was
  // never looked up.
  visibleRange_ = range;
  QMap<QString, QString> labels;
  // Both ends of the range are included: Monday to Friday gives five passes. Days whose label is
  // blank get no entry.
  for (DateTime d = range.first; !d.isAfter(range.second); d = d.addDays(1)) {
    const std::optional<QString> label = dayLabel(d);
    if (label && !label->trimmed().isEmpty()) labels.insert(dayNoteKey(d), *label);
  }
  CalendarState next = state();
  next.dayNotesByDate = labels;
  emitState(next);
}

// Asks the labels in the state first. A day missing there but inside the range last built has no
// label, so the lookup is not repeated. Only days outside that range, such as those in a longer
// list, are worked out on the spot, and a blank label again counts as none.
std::optional<QString> CalendarViewModel::dayLabelFor(const DateTime& date) const {
  const auto found = state().dayNotesByDate.constFind(dayNoteKey(date));
  if (found != state().dayNotesByDate.cend()) return found.value();
  const DateTime day = calendarDay(date);
  if (visibleRange_ && !day.isBefore(visibleRange_->first) && !day.isAfter(visibleRange_->second)) return std::nullopt;
  const std::optional<QString> label = dayLabel(date);
  if (label && !label->trimmed().isEmpty()) return label;
  return std::nullopt;
}

void CalendarViewModel::fitVisibleHours() {
  // The namespace is needed: inside the class the plain name would find this member and not the
  // free function. Without a result the hours shown before stay.
  const std::optional<VisibleHours> hours = tolvane::fitVisibleHours(
      state().schedules.items, selectedIds(), notifiers_->calendarEventStore, state().selectedDate, state().selectedViewMode);
  if (!hours) return;
  CalendarState next = state();
  next.openingHour = hours->opening;
  next.closingHour = hours->closing;
  emitState(next);
}

// Joins the full list, which also holds deleted therapists, with those of the schedules, so names
// can still be found for old appointments and before the full list has arrived.
QList<Therapist> CalendarViewModel::therapistsForNames() const {
  QList<Therapist> scheduled;
  for (const Shared<TherapistWithDetails>& schedule : state().schedules.items)
    if (schedule) scheduled.append(schedule->therapist);
  return tolvane::therapistsForNames(allTherapists_, scheduled);
}

// ---- the guards the parts' actions run first ----

void CalendarViewModel::pushRoute(const shell::RouteObject& route) {
  // A hook, where set, takes the route in place of the navigator. Without a hook or a page the
  // request is dropped.
  if (actionHooks_.pushRoute) {
    actionHooks_.pushRoute(route);
    return;
  }
  if (QWidget* host = page()) ui::launch(shell::pushRouteFrom(host, route), this);
}

// ---- refusals ----

bool CalendarViewModel::refuseWithoutAppointmentRight() {
  // In this and the two other refusals true means "refused", and the caller has to stop. The toast
  // needs a mounted page, but the answer is the same without one. With no permission service
  // registered, nothing is refused here.
  if (!locator_->isRegistered<access::PermissionService>()) return false;
  const std::optional<QString> refusal = locator_->get<access::PermissionService>()->appointmentTimeChangeRefusal(
      QStringLiteral("Termine erstellen, verschieben oder absagen"));
  if (!refusal) return false;
  if (uiMounted()) toast().showPermissionDenied(page(), *refusal);
  return true;
}

// An appointment without a prescription is never billed. The answer is as fresh as the last
// invoice list, so before the first one arrives nothing counts as billed.
bool CalendarViewModel::isPrescriptionBilled(const AppointmentWithDetails& item) const {
  return item.appointment->prescriptionId && state().invoicedPrescriptionIds.contains(*item.appointment->prescriptionId);
}

bool CalendarViewModel::refuseIfPrescriptionBilled(const AppointmentWithDetails& item) {
  if (!isPrescriptionBilled(item)) return false;
  if (uiMounted())
    toast().showPermissionDenied(
        page(), QStringLiteral("Das Rezept wurde bereits abgerechnet – der Termin kann nicht mehr geändert werden."));
  return true;
}

// Judges by the appointment's own status alone. The billing check and the permission check are
// separate and have to be called on their own.
bool CalendarViewModel::refuseCancelByStatus(const AppointmentWithDetails& item) {
  const std::optional<QString> refusal = cancelRefusalByStatus(appointmentStatusFromName(item.appointment));
  if (!refusal) return false;
  if (uiMounted()) toast().showPermissionDenied(page(), *refusal);
  return true;
}

// ---- predicates ----

std::optional<qint64> CalendarViewModel::currentUserTherapistId() const {
  // Reads the session's current access directly and not the linked id kept here, so it does not
  // wait for the access stream. Any role other than therapist gives no id, even if the access
  // carries one.
  if (!locator_->isRegistered<access::AccessSessionService>()) return std::nullopt;
  const access::ActiveAccess& a = locator_->get<access::AccessSessionService>()->current();
  if (access::roleOfAccess(a) != UserRole::therapist || !a.therapistId) return std::nullopt;
  return a.therapistId;
}

QList<AppointmentPayload> CalendarViewModel::appointmentsOnDay(const QDate& day) const {
  return notifiers_->calendarEventStore.appointmentsOnDay(day);
}

void CalendarViewModel::markAppointmentsBusy(const QList<qint64>& ids) { markBusy(*notifiers_, ids); }
void CalendarViewModel::clearAppointmentsBusy(const QList<qint64>& ids) { clearBusy(*notifiers_, ids); }

}  // namespace tolvane
