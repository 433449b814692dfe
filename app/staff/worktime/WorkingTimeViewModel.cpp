/*
 * Keeps the working-time state of one person and month, and carries out the edits to it. Each
 * watched source delivers into a member holding its latest value, and recompute then derives the
 * whole state again from those members, so the sources may arrive in any order. start has to be
 * called once to subscribe. The saving and month-close methods write to the repository and show a
 * toast but leave the state alone; the shown days change when the watched lists deliver again.
 * These methods are coroutines, so they check through a QPointer that the object still exists
 * before using it after a wait.
 */
#include "staff/worktime/WorkingTimeViewModel.h"

#include "access/AccessSessionService.h"
#include "appointments/TherapistRoles.h"
#include "appointments/TherapistSchedule.h"
#include "absences/HolidayService.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/readmodels/PatientReadModels.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "db/TableDaos.h"
#include "ui/feedback/Toast.h"

namespace tolvane::staff {

namespace {

// Splits minutes since midnight into hour and minute, so 495 becomes 8:15; no minute stays no
// time.
std::optional<TimeOfDay> viewModelTimeOf(const std::optional<int>& minute) {
  if (!minute) return std::nullopt;
  return TimeOfDay{*minute / 60, *minute % 60};
}

// What of an entry the view shows: a change of any of these is a new state.
bool sameEntry(const WorkingTimeEntry& a, const WorkingTimeEntry& b) {
  return a.id == b.id && a.kind == b.kind && a.startTime == b.startTime && a.endTime == b.endTime &&
         a.breakMinutes == b.breakMinutes && a.note == b.note && a.editedByName == b.editedByName &&
         a.updatedAt == b.updatedAt;
}

}  // namespace

// Compares the entries field by field through sameEntry after everything else. A new field of the
// state counts as a difference only once it is added here.
bool WorkingTimeState::operator==(const WorkingTimeState& o) const {
  if (!(peopleKeys == o.peopleKeys && selectedKey == o.selectedKey && month == o.month && days == o.days &&
        isAdmin == o.isAdmin && ownKey == o.ownKey && closed == o.closed && closedByName == o.closedByName &&
        submitted == o.submitted && submittedByName == o.submittedByName && approvalRequired == o.approvalRequired &&
        isLoading == o.isLoading && entriesByDay.keys() == o.entriesByDay.keys()))
    return false;
  // The key lists were found equal above, so value() finds an entry for each key and does not fall
  // back to a default one.
  for (auto it = entriesByDay.begin(); it != entriesByDay.end(); ++it)
    if (!sameEntry(it.value(), o.entriesByDay.value(it.key()))) return false;
  return true;
}

// Looks up each service only if it is registered and otherwise leaves its source unset, which is
// why later code tests entities, timesheets and appointmentsOf before use. The clock is not set
// here, so today() falls back to the system date.
WorkingTimeViewModel::Sources WorkingTimeViewModel::sourcesFrom(ServiceLocator& locator) {
  Sources s;
  if (locator.isRegistered<access::AccessSessionService>()) s.access = locator.get<access::AccessSessionService>()->changes();
  if (locator.isRegistered<TherapistRepository>()) s.therapists = locator.get<TherapistRepository>()->watchTherapists();
  if (locator.isRegistered<EntityRepository>()) {
    auto entities = locator.get<EntityRepository>();
    // A plain pointer without a share in the ownership: the repository has to outlive the view
    // model that uses it.
    s.entities = entities.get();
    s.profiles = entities->watchAll<UserProfile>();
    s.entries = entities->watchAll<WorkingTimeEntry>();
    s.closes = entities->watchAll<WorkingTimeMonthClose>();
    s.unlocks = entities->watchAll<TherapistFirstUnlock>();
  }
  if (locator.isRegistered<OfficeService>()) s.office = locator.get<OfficeService>()->watchOffice();
  if (locator.isRegistered<db::AppointmentDao>()) {
    auto dao = locator.get<db::AppointmentDao>();
    // The captured dao keeps itself alive for as long as this function is held.
    s.appointmentsOf = [dao](qint64 id, DateTime from, DateTime to) { return dao->watchOfTherapistBetween(id, from, to); };
  }
  if (locator.isRegistered<TimesheetPdfService>()) s.timesheets = locator.get<TimesheetPdfService>();
  // Without a registered service a fresh one is created, so the holiday source is set in either
  // case.
  auto holidays = locator.isRegistered<HolidayService>() ? locator.get<HolidayService>() : std::make_shared<HolidayService>();
  s.holidays = [holidays](QDate first, QDate last, std::optional<QString> zip) {
    QSet<QDate> out;
    for (const QDate& d : holidays->holidaysBetween(DateTime::local(first.year(), first.month(), first.day()),
                                                    DateTime::local(last.year(), last.month(), last.day()), zip))
      out.insert(d);
    return out;
  };
  return s;
}

// Publishes the current month before anything is loaded. sources_ is initialised before the body
// runs, as today() may ask the clock in it.
WorkingTimeViewModel::WorkingTimeViewModel(Sources sources, std::optional<QString> fixedKey, ServiceLocator& locator)
    : BaseViewModel(WorkingTimeState{}, locator.get<ui::ToastService>()), sources_(std::move(sources)), fixedKey_(std::move(fixedKey)) {
  WorkingTimeState initial;
  const QDate t = today();
  // The month is held as its first day; recompute and loadAppointments count on that when they
  // derive the month's end.
  initial.month = QDate(t.year(), t.month(), 1);
  emit(std::move(initial));
}

QDate WorkingTimeViewModel::today() const { return sources_.today ? sources_.today() : QDate::currentDate(); }

// Subscribes to the sources. A second call returns at once, as it would otherwise register each
// listener twice.
void WorkingTimeViewModel::start() {
  if (started_) return;
  started_ = true;
  listen<access::ActiveAccess>(sources_.access, [this](const access::ActiveAccess& a) {
    access_ = a;
    recompute();
  });
  listen<TherapistItems>(sources_.therapists, [this](const TherapistItems& list) {
    therapists_.clear();
    for (const auto& t : list) therapists_ << *t;
    recompute();
  });
  listen<QList<UserProfile>>(sources_.profiles, [this](const QList<UserProfile>& v) {
    profiles_ = v;
    recompute();
  });
  listen<QList<WorkingTimeEntry>>(sources_.entries, [this](const QList<WorkingTimeEntry>& v) {
    entries_ = v;
    recompute();
  });
  listen<QList<WorkingTimeMonthClose>>(sources_.closes, [this](const QList<WorkingTimeMonthClose>& v) {
    closes_ = v;
    recompute();
  });
  listen<QList<TherapistFirstUnlock>>(sources_.unlocks, [this](const QList<TherapistFirstUnlock>& v) {
    unlocks_ = v;
    recompute();
  });
  listen<std::optional<Office>>(sources_.office, [this](const std::optional<Office>& v) {
    office_ = v;
    recompute();
  });
  // Gives a first state even if no source has delivered yet, and ends the loading flag.
  recompute();
}

// Finds the selected person among those visible at the last recompute; a key that is no longer
// visible gives none. The result is a copy, so the coroutines can keep it across a wait while
// visible_ is rebuilt.
std::optional<WorkingTimePerson> WorkingTimeViewModel::selectedPerson() const {
  for (const WorkingTimePerson& p : visible_)
    if (state().selectedKey && p.key() == *state().selectedKey) return p;
  return std::nullopt;
}

MonthCloseFacts WorkingTimeViewModel::facts() const {
  const WorkingTimeState& s = state();
  MonthCloseFacts f;
  f.hasPerson = selectedPerson().has_value();
  // Both keys must be set: two empty optionals compare equal, and nobody selected would then pass
  // for one's own month.
  f.isOwn = s.selectedKey && s.ownKey && *s.selectedKey == *s.ownKey;
  f.isAdmin = s.isAdmin;
  f.closed = s.closed;
  f.submitted = s.submitted;
  f.approvalRequired = s.approvalRequired;
  return f;
}

// Searches the shown month only, so a date outside it gives none.
std::optional<WorkingTimeDay> WorkingTimeViewModel::dayOf(const QDate& date) const {
  for (const WorkingTimeDay& d : state().days)
    if (d.date == date) return d;
  return std::nullopt;
}

// The name written into entries and month closes. It tries the therapist's profile, then the
// acting user's name, then the label of the role; without access it is empty.
QString WorkingTimeViewModel::actorName() const {
  if (access_.type == access::ActiveAccessType::none) return {};
  if (access_.type == access::ActiveAccessType::therapist)
    if (const std::optional<Therapist> t = access_.selectedProfile()) return fullName(*t);
  if (const std::optional<UserProfile> actor = access::currentActor(access_)) {
    // With one part missing, trimming removes the stray blank; with both missing nothing remains
    // and the role label is used.
    const QString name =
        (actor->firstName.value_or(QString()) + QLatin1Char(' ') + actor->lastName.value_or(QString())).trimmed();
    if (!name.isEmpty()) return name;
  }
  return access::roleLabel(access::roleOfAccess(access_));
}

// Starts from a copy of the present state, so the month and the selection survive, and replaces
// the rest from the members.
void WorkingTimeViewModel::recompute() {
  WorkingTimeState next = state();
  next.isAdmin = access_.type != access::ActiveAccessType::none && access::roleOfAccess(access_) == UserRole::admin;
  next.ownKey = ownPersonKey(access_);
  visible_ = visibleWorkingTimePeople(workingTimePeople(therapists_, profiles_), fixedKey_, next.ownKey, next.isAdmin);
  next.peopleKeys.clear();
  for (const WorkingTimePerson& p : visible_) next.peopleKeys << p.key();
  // A selection stays as long as that person is visible. Otherwise it moves to the user's own key,
  // then to the first person, and to none if the list is empty.
  if (!(next.selectedKey && next.peopleKeys.contains(*next.selectedKey))) {
    next.selectedKey.reset();
    if (next.ownKey && next.peopleKeys.contains(*next.ownKey))
      next.selectedKey = next.ownKey;
    else if (!next.peopleKeys.isEmpty())
      next.selectedKey = next.peopleKeys.first();
  }
  std::optional<WorkingTimePerson> person;
  for (const WorkingTimePerson& p : visible_)
    if (next.selectedKey && p.key() == *next.selectedKey) person = p;
  // Has to run before the days are built: on a change of person or month it empties appointments_,
  // so the old ones do not end up in the new table.
  loadAppointments(person);

  const std::optional<WorkingTimeMonthClose> close =
      person ? monthCloseOf(closes_, *person, next.month) : std::nullopt;
  // A row without a status counts as closed, since the empty text differs from the submitted one.
  // closed and submitted are therefore never both true, and without a row both are false.
  next.closed = close && close->status.value_or(QString()) != QLatin1String(WorkingTimeMonthClose::kSubmitted);
  next.closedByName = close ? close->closedByName : std::nullopt;
  next.submitted = close && close->status.value_or(QString()) == QLatin1String(WorkingTimeMonthClose::kSubmitted);
  next.submittedByName = close ? close->submittedByName : std::nullopt;
  next.entriesByDay = person ? entriesByDayOf(entries_, *person) : QMap<QDate, WorkingTimeEntry>();
  next.days.clear();
  if (person) {
    const QDate first = next.month;
    // One month on and one day back gives the last day for any month length: 1 February 2024 leads
    // to 1 March and then 29 February.
    const QDate last = first.addMonths(1).addDays(-1);
    const std::optional<QString> zip = office_ ? office_->zip : std::nullopt;
    WorkingTimeInputs in;
    in.mode = schedulingModeOf(office_);
    in.slots = SlotSettings::fromOffice(office_ ? &*office_ : nullptr);
    in.today = today();
    next.days = buildMonthDays(first, person->therapist, appointments_, next.entriesByDay, firstUnlocksByDay(unlocks_, *person),
                               sources_.holidays ? sources_.holidays(first, last, zip) : QSet<QDate>(), in);
  }
  next.approvalRequired = office_ && office_->workingTimeApprovalRequired.value_or(false);
  next.isLoading = false;
  emit(std::move(next));
}

// Keeps one appointment query running for the selected therapist and the month in state(). A
// person without a therapist id has no key, which ends the query and leaves the list empty.
void WorkingTimeViewModel::loadAppointments(const std::optional<WorkingTimePerson>& person) {
  std::optional<QString> key;
  const QDate month = state().month;
  // Therapist 12 in March 2025 gives "12:2025-3".
  if (person && person->therapist && person->therapist->therapist.id)
    key = QStringLiteral("%1:%2-%3").arg(*person->therapist->therapist.id).arg(month.year()).arg(month.month());
  // Every recompute passes through here, including the one the listener below triggers. Without
  // this check each delivery would start the query again.
  if (key == appointmentKey_) return;
  // The old month's query ends before the new one starts.
  appointmentSubscription_.cancel();
  appointments_.clear();
  // Set before listening, so that a recompute caused by a delivery already finds the new key and
  // returns above.
  appointmentKey_ = key;
  if (!key || !sources_.appointmentsOf) return;
  const QDate next = month.addMonths(1);
  // The bounds are the local midnights that open this month and the next; for December 2025 they
  // are 1 December 2025 and 1 January 2026.
  appointmentSubscription_ =
      sources_
          .appointmentsOf(*person->therapist->therapist.id, DateTime::local(month.year(), month.month(), 1),
                          DateTime::local(next.year(), next.month(), 1))
          .listen([this](const QList<Appointment>& list) {
            appointments_ = list;
            recompute();
          });
}

// Moves by delta months, negative for back, and keeps the selected person if still visible.
void WorkingTimeViewModel::changeMonth(int delta) {
  WorkingTimeState next = state();
  next.month = next.month.addMonths(delta);
  // The month must be in the state first: recompute copies state(), and loadAppointments reads the
  // month from there.
  emit(std::move(next));
  recompute();
}

// A text means success and is shown as information; none means failure and shows the error text.
// Without a page nothing is shown.
void WorkingTimeViewModel::report(const std::optional<QString>& text, const QString& failure) {
  if (!page()) return;
  if (text)
    toast().showInfo(page(), *text);
  else
    toast().showError(page(), failure);
}

bool WorkingTimeViewModel::offersTimesheet() const { return sources_.timesheets && selectedPerson().has_value(); }

namespace {
const QString kTimesheetFailed = QStringLiteral("PDF konnte nicht erstellt werden.");
}

// Prints the shown month. Success is silent, as the toast is for failure only.
QCoro::Task<void> WorkingTimeViewModel::printTimesheet() {
  const std::optional<WorkingTimePerson> person = selectedPerson();
  if (!person || !sources_.timesheets) co_return;
  // The local share keeps the service alive during the wait, even if the view model is destroyed
  // meanwhile.
  const std::shared_ptr<TimesheetPdfService> service = sources_.timesheets;
  QPointer<WorkingTimeViewModel> self(this);
  // Built before the wait, so the state is not read again afterwards, when the month may have
  // changed.
  TimesheetRequest request{person->displayName(), state().month, state().days, state().closed};
  QCoro::Task<bool> printing = service->print(QPointer<QWidget>(page()), std::move(request));
  const bool ok = co_await std::move(printing);
  if (!ok && self) self->report(std::nullopt, kTimesheetFailed);
}

// Works like printTimesheet, with the same share in the service and the same check of self after
// the wait.
QCoro::Task<void> WorkingTimeViewModel::saveTimesheet() {
  const std::optional<WorkingTimePerson> person = selectedPerson();
  if (!person || !sources_.timesheets) co_return;
  const std::shared_ptr<TimesheetPdfService> service = sources_.timesheets;
  QPointer<WorkingTimeViewModel> self(this);
  TimesheetRequest request{person->displayName(), state().month, state().days, state().closed};
  QCoro::Task<bool> saving = service->save(QPointer<QWidget>(page()), std::move(request));
  const bool ok = co_await std::move(saving);
  if (!ok && self) self->report(std::nullopt, kTimesheetFailed);
}

// Records a day by hand, as a new entry or a change to the existing one. Without a person, an
// office id, the right to edit or a repository it returns false and shows no toast; a failed write
// returns false with one.
QCoro::Task<bool> WorkingTimeViewModel::saveEntry(QDate date, WorkingTimeKind kind, std::optional<TimeOfDay> start,
                                             std::optional<TimeOfDay> end, int breakMinutes,
                                             std::optional<QString> note) {
  const std::optional<WorkingTimePerson> person = selectedPerson();
  if (!person || !office_ || !office_->id || !canEdit() || !sources_.entities) co_return false;
  QPointer<WorkingTimeViewModel> self(this);
  // A note of blanks only is stored as no note.
  if (note) note = note->trimmed();
  if (note && note->isEmpty()) note.reset();
  // A day off loses its times, and any kind but work loses its break: off with 08:00 to 12:00 and
  // 30 minutes is stored without times and with break 0. The other kinds keep times that were
  // given.
  if (kind == WorkingTimeKind::off) start = end = std::nullopt;
  if (kind != WorkingTimeKind::work) breakMinutes = 0;
  bool ok = false;
  try {
    // The state's map decides between adding and updating, so a day that already has an entry does
    // not get a second one.
    if (!state().entriesByDay.contains(date)) {
      const std::optional<WorkingTimeDay> computed = dayOf(date);
      WorkingTimeEntry e;
      e.officeId = *office_->id;
      e.createdAt = e.updatedAt = DateTime::now();
      // The entry belongs either to a therapist or to a user profile. A person without a therapist
      // must carry a user, as it is dereferenced here.
      if (person->therapist) e.therapistId = person->therapist->therapist.id;
      else e.userProfileId = person->user->id;
      e.workDate = DateTime::local(date.year(), date.month(), date.day());
      e.kind = storedName(kind);
      e.startTime = start;
      e.endTime = end;
      e.breakMinutes = breakMinutes;
      e.note = note;
      // The day had no entry until now, so its shown values are the computed ones. They are kept
      // beside the manual values; a start minute of 450 is stored as 7:30.
      e.originalStartTime = computed ? viewModelTimeOf(computed->startMinute) : std::nullopt;
      e.originalEndTime = computed ? viewModelTimeOf(computed->endMinute) : std::nullopt;
      e.originalBreakMinutes = computed ? std::optional<qint64>(computed->breakMinutes) : std::nullopt;
      e.editedByName = actorName();
      ok = (co_await sources_.entities->add(e)).has_value();
    } else {
      // Working on a copy of the stored entry keeps its id, its owner and the original values from
      // the first edit.
      WorkingTimeEntry e = state().entriesByDay.value(date);
      e.kind = storedName(kind);
      e.startTime = start;
      e.endTime = end;
      e.breakMinutes = breakMinutes;
      e.note = note;
      e.editedByName = actorName();
      ok = co_await sources_.entities->update(e);
    }
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ Arbeitszeit nicht gespeichert: ") + QString::fromUtf8(e.what()));
    ok = false;
  }
  // The object may have gone during the wait. The caller still gets the outcome, but no member may
  // be touched.
  if (!self) co_return ok;
  report(ok ? std::optional<QString>(QStringLiteral("Arbeitszeit gespeichert.")) : std::nullopt);
  co_return ok;
}

// Soft-deletes the manual entry; the day falls back to its computed value once the watched entries
// arrive without it. A day without a stored entry gives false and no toast.
QCoro::Task<bool> WorkingTimeViewModel::restoreComputed(QDate date) {
  const auto it = state().entriesByDay.find(date);
  if (it == state().entriesByDay.end() || !it->id || !canEdit() || !sources_.entities) co_return false;
  QPointer<WorkingTimeViewModel> self(this);
  // Copied before the wait, because a new state could replace the map that the iterator points
  // into.
  const qint64 id = *it->id;
  bool ok = false;
  try {
    ok = co_await sources_.entities->softDelete<WorkingTimeEntry>(id);
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ Eintrag nicht gelöscht: ") + QString::fromUtf8(e.what()));
  }
  if (!self) co_return ok;
  report(ok ? std::optional<QString>(QStringLiteral("Berechneter Wert wiederhergestellt.")) : std::nullopt);
  co_return ok;
}

// Adds a month-close row with the given status for the selected person. It shows no toast, since
// runMonthAction reports the outcome, and it turns an exception into false. Members are read only
// before the wait, so it needs no check of self.
QCoro::Task<bool> WorkingTimeViewModel::writeMonthClose(QString status) {
  const std::optional<WorkingTimePerson> person = selectedPerson();
  if (!person || !office_ || !office_->id || !sources_.entities) co_return false;
  WorkingTimeMonthClose c;
  c.officeId = *office_->id;
  c.createdAt = c.updatedAt = DateTime::now();
  c.month = DateTime::local(state().month.year(), state().month.month(), 1);
  if (person->therapist) c.therapistId = person->therapist->therapist.id;
  else c.userProfileId = person->user->id;
  c.status = status;
  // The status decides whose name is recorded: a submission names the submitter, any other status
  // the one who closes.
  if (status == QLatin1String(WorkingTimeMonthClose::kSubmitted))
    c.submittedByName = actorName();
  else
    c.closedByName = actorName();
  try {
    co_return (co_await sources_.entities->add(c)).has_value();
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ Monatsabschluss nicht gespeichert: ") + QString::fromUtf8(e.what()));
  }
  co_return false;
}

// Checks whether the action is allowed, changes the close row and reports. A refused action
// returns false without a toast; a failed write shows the error.
QCoro::Task<bool> WorkingTimeViewModel::runMonthAction(MonthAction action) {
  const MonthCloseFacts f = facts();
  const std::optional<WorkingTimePerson> person = selectedPerson();
  if (!person || !sources_.entities) co_return false;
  QPointer<WorkingTimeViewModel> self(this);
  // The facts hold no row, but approving, giving back and reopening need the stored one and its
  // id.
  const std::optional<WorkingTimeMonthClose> row = monthCloseOf(closes_, *person, state().month);
  const bool rowSubmitted = row && row->status.value_or(QString()) == QLatin1String(WorkingTimeMonthClose::kSubmitted);
  bool ok = false;
  try {
    switch (action) {
      case MonthAction::submit:
        // Only the person concerned can submit, and only while the month is neither closed nor
        // submitted.
        if (!f.isOwn || f.closed || f.submitted) co_return false;
        ok = co_await writeMonthClose(QString::fromLatin1(WorkingTimeMonthClose::kSubmitted));
        break;
      case MonthAction::close:
        // Closes directly, without a submission; a submitted month goes through approve instead,
        // which reuses its row.
        if (!f.isAdmin || f.closed || f.submitted) co_return false;
        ok = co_await writeMonthClose(QString::fromLatin1(WorkingTimeMonthClose::kApproved));
        break;
      case MonthAction::approve: {
        if (!f.isAdmin || !rowSubmitted) co_return false;
        // Updating a copy of the submitted row keeps the submitter's name next to that of the
        // approver.
        WorkingTimeMonthClose approved = *row;
        approved.status = QString::fromLatin1(WorkingTimeMonthClose::kApproved);
        approved.closedByName = actorName();
        ok = co_await sources_.entities->update(approved);
        break;
      }
      case MonthAction::giveBack:
      case MonthAction::withdraw:
        // Both actions remove a submitted row and share one condition: an admin or the person
        // concerned may do it. A row already approved is refused.
        if ((!f.isAdmin && !f.isOwn) || !row || !row->id || !rowSubmitted) co_return false;
        ok = co_await sources_.entities->softDelete<WorkingTimeMonthClose>(*row->id);
        break;
      case MonthAction::reopen:
        if (!f.isAdmin || !row || !row->id) co_return false;
        // With the row gone, the next delivery of closes finds none for this month, and it counts
        // as open again.
        ok = co_await sources_.entities->softDelete<WorkingTimeMonthClose>(*row->id);
        break;
    }
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ Monatsabschluss nicht geändert: ") + QString::fromUtf8(e.what()));
    ok = false;
  }
  if (!self) co_return ok;
  // The text uses the admin flag read at the start, so a change of access during the wait does not
  // alter it.
  report(ok ? std::optional<QString>(monthActionDoneText(action, f.isAdmin)) : std::nullopt);
  co_return ok;
}

}  // namespace tolvane::staff
