/*
 * Carries out what a click, the context menu or a paste asks of an empty calendar slot: book a
 * patient, store a free slot, drop the held appointment, or ask or refuse. A click enters at
 * handleSlotAction; the menu goes through createFreeSlotAtSlot or pasteAtSlot into runSlotAction,
 * or joins the click's path when an appointment is held. Both routes gather the day, the schedule
 * and the pointer state first, let a decide function name a SlotAction, and then act on its kind.
 * The steps are coroutines that may outlive the page, so after a wait they check a QPointer or the
 * write context before they go on. The state's writing flag spans the storing of a free slot and
 * keeps a second one from starting meanwhile.
 */
#include "calendar/CalendarSlotActions.h"

#include "calendar/CalendarAbsences.h"
#include "calendar/CalendarMoves.h"
#include "calendar/CalendarViewModel.h"

#include "booking/CalendarBooking.h"
#include "calendar/CalendarWrites.h"
#include "absences/HolidayService.h"
#include "calendar/SlotClickDecisions.h"
#include "calendar/SlotGridStatus.h"
#include "calendar/SlotPreview.h"
#include "calendar/dialogs/SlotDialogs.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/services/UsageEvents.h"
#include "data/repositories/EntityRepository.h"
#include "db/TableDaos.h"
#include "data/readmodels/PatientReadModels.h"
#include "shell/scaffold/RecordNavigation.h"
#include "appointments/AppointmentLength.h"
#include "appointments/SpacingRules.h"
#include "ui/feedback/NamedToast.h"
#include "ui/feedback/PointMenus.h"
#include "ui/feedback/Toast.h"
#include "ui/Launch.h"

#include <QPointer>

namespace tolvane {

namespace {

// A new free slot: no patient, no prescription, room, units, reason or
// report; blocked, not billable, planned.
Appointment newFreeSlot(qint64 therapistId, qint64 officeId, const DateTime& start, const DateTime& end,
                        const std::optional<QString>& label) {
  Appointment a;
  a.patientId = 0;  // written as null for a blocker
  a.therapistId = therapistId;
  a.officeId = officeId;
  a.start = start;
  a.end = end;
  a.status = QStringLiteral("planned");
  a.type = QStringLiteral("physiotherapie");
  // A label of nothing but spaces counts as no label: the note then stays unset instead of holding
  // an empty text.
  const QString trimmed = label.value_or(QString()).trimmed();
  if (!trimmed.isEmpty()) a.note = trimmed;
  a.nonBillable = true;
  a.homeVisit = false;
  a.blocker = true;
  a.videoTherapy = false;
  a.deleted = false;
  return a;
}

// Whole minutes from start to end; the division drops the rest, so 09:00:00 to 09:20:30 gives 20.
int minutesOf(const Appointment& a) {
  return int((a.end.microsecondsSinceEpoch() - a.start.microsecondsSinceEpoch()) / 60000000);
}

// What decides a drop of the held appointment at `start` of the therapist's
// column: the availability for its own length, the spacing to the column's
// other appointments and the patient's other appointments then.
HeldDropFacts heldDropFactsAt(const SlotDay& day, const TherapistWithDetails* schedule, const DateTime& start,
                              qint64 therapistId, const AppointmentWithDetails& held,
                              const QList<AppointmentPayload>& ofDay, const SlotSettings& settings) {
  const Appointment& h = held.appointment;
  // The held appointment keeps its own length wherever it is dropped: one of 40 minutes dropped at
  // 10:00 is checked until 10:40, whatever length the click brought.
  const int length = minutesOf(h);
  const DateTime end = start.addSeconds(qint64(length) * 60);
  HeldDropFacts facts;
  facts.availability = blockReasonFor(day, schedule, start, length);
  // The break between appointments is asked for only when the held one is a live patient
  // appointment; a deleted or canceled one and a free slot are checked without it.
  const bool withGridBreak = !h.deleted && !h.blocker && !isCanceledStatus(h);
  QList<Appointment> rows;
  for (const AppointmentPayload& item : ofDay) {
    if (!item) continue;
    const Appointment& b = item->appointment;
    // Added before the filter below, as the patient's overlap is looked for in the whole day, in
    // other therapists' columns too, while the spacing concerns the target column alone.
    rows.append(b);
    // The held appointment is left out by its id, so a move by a few minutes does not collide with
    // the place it is leaving.
    if (b.id == h.id || b.therapistId != therapistId || b.deleted || isCanceledStatus(b)) continue;
    // The loop runs on after a conflict, because the rows for the patient check must be complete.
    if (spacingConflict(start, end, b, h.homeVisit, settings, withGridBreak)) facts.spacingConflict = true;
  }
  // The held id goes along so that the appointment can be told apart from the patient's others.
  // The name is an empty text when the held item carries no patient.
  if (findPatientOverlap(rows, h.patientId, start, end, h.id))
    facts.doubleBookedPatientName = held.patient ? patientFullName(*held.patient) : QString();
  return facts;
}

}  // namespace

CalendarSlotActions::CalendarSlotActions(const CalendarPartContext& context)
    : CalendarPart(CalendarSlotState{}, context) {}

// The facts about the day that the slot checks need. Without a holiday service the day counts as
// an ordinary one; with one, the office's postal code goes into the question.
SlotDay CalendarSlotActions::slotDayOf(const DateTime& start) const {
  const DateTime date = start.dateOnly();
  const std::shared_ptr<HolidayService> holidays = calendar_.holidays();
  return SlotDay{date, calendar_.schedulingMode(), holidays && holidays->isHoliday(date, calendar_.officeZip())};
}

// Builds the pointer state from the calendar's own data, so that a menu choice or a paste is
// judged by the same input as a click. It is a snapshot: empty payloads are left out, and later
// changes to the day do not reach it.
GridPointerState CalendarSlotActions::slotPointerOf(const DateTime& start, bool withModifier) const {
  GridPointerState pointer;
  const DateTime date = start.dateOnly();
  for (const AppointmentPayload& item : calendar_.appointmentsOnDay(QDate(date.year(), date.month(), date.day())))
    if (item) pointer.items.append(item);
  pointer.defaultAppointmentMinutes = calendar_.state().appointmentDurationMinutes;
  pointer.modifierHeld = withModifier;
  pointer.pickedForMoving = notifiers_->heldAppointment.state();
  return pointer;
}

QCoro::Task<void> CalendarSlotActions::showEmptySlotMenu(QPoint anchor, DateTime start, Therapist therapist) {
  if (!uiMounted() || !therapist.id) co_return;
  QPointer<CalendarSlotActions> self(this);
  // Either source makes "Einfügen" available. With both present the held appointment goes first
  // below, so the entry then moves that one and leaves the copy alone.
  const bool offersPaste = notifiers_->heldAppointment.state() || notifiers_->copiedAppointment.state();
  const auto rounded = ui::IconStyle::rounded;
  QList<ui::MenuEntry<SlotContextMenuAction>> entries{
      {ui::IconGlyph{0xE14F, rounded}, QStringLiteral("Einfügen"), SlotContextMenuAction::paste, offersPaste},
      {ui::IconGlyph{0xE146, rounded}, QStringLiteral("Freier Termin erstellen"), SlotContextMenuAction::createBlocker,
       true}};
  auto shown = ui::showMenuAtAnchor(QRect(anchor, QSize(1, 1)), std::move(entries), QPointer<QWidget>(page()));
  // Closing the menu without a choice gives an empty result, which ends the action.
  const std::optional<SlotContextMenuAction> chosen = co_await std::move(shown);
  // The column may have gone while the menu was open.
  if (!self || !chosen || !uiMounted() || !scheduleOf(calendar_.state().schedules.items, *therapist.id)) co_return;
  if (*chosen == SlotContextMenuAction::createBlocker) {
    co_await createFreeSlotAtSlot(start, therapist);
  } else if (const shell::SharedAppointment held = notifiers_->heldAppointment.state()) {
    // The held-drop path is the slot click's without the modifier.
    co_await handleSlotAction(start, therapist, minutesOf(held->appointment), false);
  } else {
    co_await pasteAtSlot(start, therapist);
  }
}

// Takes the length from the slot preview, checks the slot and hands the decision to runSlotAction.
// The parameters are values, as a coroutine's references could dangle once it is suspended.
QCoro::Task<void> CalendarSlotActions::createFreeSlotAtSlot(DateTime start, Therapist therapist) {
  if (!therapist.id || !uiMounted()) co_return;
  const GridPointerState pointer = slotPointerOf(start, false);
  const int minutes = SlotPreview::durationMinutes(pointer);
  SlotBlockOptions options;
  options.minutes = minutes;
  // A free slot may lie right beside an appointment, so the check leaves the break between
  // appointments out.
  options.withGridBreak = false;
  const auto reason = slotBlockReason(slotDayOf(start), pointer, scheduleOf(calendar_.state().schedules.items, *therapist.id), start,
                                      notifiers_->officeSlotSettings.state(), options);
  co_await runSlotAction(decideFreeSlot(reason), start, therapist, minutes);
}

// The slot is checked for the copied appointment's length and, if it is one, as a home visit; the
// paste itself follows in runSlotAction once the decision allows it.
QCoro::Task<void> CalendarSlotActions::pasteAtSlot(DateTime start, Therapist therapist) {
  const shell::SharedAppointment copied = notifiers_->copiedAppointment.state();
  if (!copied || !therapist.id || !uiMounted()) co_return;
  const GridPointerState pointer = slotPointerOf(start, false);
  const int minutes = minutesOf(copied->appointment);
  SlotBlockOptions options;
  options.minutes = minutes;
  options.asHomeVisit = copied->appointment->homeVisit;
  const auto reason = slotBlockReason(slotDayOf(start), pointer, scheduleOf(calendar_.state().schedules.items, *therapist.id), start,
                                      notifiers_->officeSlotSettings.state(), options);
  co_await runSlotAction(decidePaste(reason), start, therapist, minutes);
}

// Carries out a decision made for the menu or a paste. The page is checked once at the top, which
// is enough for the toasts and dialogs below, as nothing suspends before them.
QCoro::Task<void> CalendarSlotActions::runSlotAction(SlotAction action, DateTime start, Therapist therapist, int minutes) {
  if (!uiMounted()) co_return;
  // The callbacks below are handed to dialogs and may be called late, so they hold this guarded
  // pointer and not the bare object.
  QPointer<CalendarSlotActions> self(this);
  // Started actions run on their own; a question waits only for its answer.
  auto run = [self, start, therapist, minutes](SlotActionKind kind) {
    if (!self) return;
    switch (kind) {
      case SlotActionKind::createFreeSlot: {
        ui::launch(self->createFreeSlot(start, therapist, minutes), self);
        break;
      }
      case SlotActionKind::paste: {
        ui::launch(self->pasteCopiedAppointment(start, therapist), self);
        break;
      }
      case SlotActionKind::dropHeld: {
        ui::launch(self->calendar_.moves().dropHeldAppointment(start, therapist), self);
        break;
      }
      case SlotActionKind::createAtSlot: {
        ui::launch(self->createAppointmentAtSlot(start, therapist, minutes), self);
        break;
      }
      // Only the four starting kinds do anything here, so a question's follow-up cannot open
      // another question through this function.
      default: break;
    }
  };
  switch (action.kind) {
    case SlotActionKind::createFreeSlot:
    case SlotActionKind::paste:
    case SlotActionKind::dropHeld:
    case SlotActionKind::createAtSlot: run(action.kind); break;
    case SlotActionKind::missingWorkingHours: co_await askForMissingWorkingHours(therapist); break;
    case SlotActionKind::refuse: toast().showPermissionDenied(page(), action.text); break;
    case SlotActionKind::breakRefusal:
      toast().showPermissionDenied(page(), breakRefusalText(notifiers_->officeSlotSettings.state().travelMinutes));
      break;
    case SlotActionKind::meetingDialog:
      if (action.reason) {
        // The decision's "then" names what to start once the user agrees: for a paste onto a
        // meeting, the dialog comes first and the paste runs from this callback. Without a reason
        // there is neither a dialog nor an action.
        const auto goOn = [run, then = action.then] { run(then); };
        co_await askAboutMeeting(therapist, action.reason->text, action.moveWording, goOn);
      }
      break;
    case SlotActionKind::outsideWorkingTime:
      if (action.reason) {
        const auto goOn = [run, then = action.then] { run(then); };
        co_await confirmOutsideWorkingTime(page(), therapist, *action.reason, action.moveWording, goOn);
      }
      break;
    default: break;
  }
}

// Asks for the label, then stores the slot. The right is checked before the dialog, so nobody
// fills it in for nothing.
QCoro::Task<void> CalendarSlotActions::createFreeSlot(DateTime start, Therapist therapist, int minutes) {
  if (calendar_.refuseWithoutAppointmentRight()) co_return;
  if (!therapist.id || state().writing || !uiMounted()) co_return;
  QPointer<CalendarSlotActions> self(this);
  // Seconds from minutes, in 64 bits: 20 minutes from 09:00 are 1200 seconds, so the slot ends at
  // 09:20.
  const DateTime end = start.addSeconds(qint64(minutes) * 60);
  auto asked = showFreeSlotDialog(page(), start, end, therapist);
  const std::optional<FreeSlotLabel> answer = co_await std::move(asked);
  // The writing flag is looked at again, as another free slot may have begun to be stored while
  // the dialog was open.
  if (!self || !answer || state().writing) co_return;
  const std::optional<qint64> office = currentPracticeId(*locator_);
  // A slot needs its practice; without an id nothing is written and the user gets the error.
  if (!office) {
    if (uiMounted()) toast().showError(page(), QStringLiteral("Praxisdaten konnten nicht geladen werden."));
    co_return;
  }
  auto stored = storeFreeSlot(newFreeSlot(*therapist.id, *office, start, end, answer->label),
                              QStringLiteral("Freier Termin erstellt."),
                              QStringLiteral("Freier Termin konnte nicht erstellt werden — der Zeitraum ist "
                                             "möglicherweise bereits belegt."));
  co_await std::move(stored);
}

// Builds a new row from the copied length and note, so the copy's id, therapist and practice are
// not carried over. The caller has already checked the right to edit appointments.
QCoro::Task<void> CalendarSlotActions::pasteFreeSlot(Appointment copied, DateTime start, Therapist therapist) {
  if (!therapist.id || state().writing) co_return;
  const std::optional<qint64> office = currentPracticeId(*locator_);
  if (!office) {
    if (uiMounted()) toast().showError(page(), QStringLiteral("Praxisdaten konnten nicht geladen werden."));
    co_return;
  }
  // Counted in seconds rather than through minutesOf, so that no part of a minute is lost: a copy
  // of 08:00 to 08:45 pasted at 14:10 ends at 14:55.
  const qint64 lengthSeconds = (copied.end.microsecondsSinceEpoch() - copied.start.microsecondsSinceEpoch()) / 1000000;
  auto stored = storeFreeSlot(newFreeSlot(*therapist.id, *office, start, start.addSeconds(lengthSeconds), copied.note),
                              QStringLiteral("Freier Termin eingefügt."),
                              QStringLiteral("Freier Termin konnte nicht eingefügt werden — der Zeitraum ist "
                                             "möglicherweise bereits belegt."));
  co_await std::move(stored);
}

// Shared by creating and pasting. The writing flag is up from here until the add has ended,
// whichever way it ends.
QCoro::Task<void> CalendarSlotActions::storeFreeSlot(Appointment slot, QString successText, QString failureText) {
  QPointer<CalendarSlotActions> self(this);
  emit(CalendarSlotState{true});
  // Taken before the wait: the result's toast goes through this context, so it can still appear if
  // this object has gone but the context is mounted.
  CalendarWriteContext context = CalendarWriteContext::from(*locator_, notifiers_, page());
  std::optional<Appointment> stored;
  try {
    auto added = context.entities->add(std::move(slot), true);
    stored = co_await std::move(added);
  } catch (...) {
    // The flag must come down before the exception goes on; left up, it would make createFreeSlot
    // and pasteFreeSlot return at once from then on.
    if (self) self->emit(CalendarSlotState{false});
    throw;
  }
  // Lowered ahead of the mounted check, since that check may leave the function.
  if (self) self->emit(CalendarSlotState{false});
  if (!context.mounted()) co_return;
  // A row that comes back without an id counts as not stored, just like no row at all.
  if (!stored || !stored->id)
    context.toasts->showError(context.ui, failureText);
  else
    context.toasts->showInfo(context.ui, successText);
}

// Splits by what was copied: a free slot is stored directly, a patient's appointment goes through
// the booking. The copy is read at this moment, and without one the paste ends silently.
QCoro::Task<void> CalendarSlotActions::pasteCopiedAppointment(DateTime start, Therapist therapist) {
  const shell::SharedAppointment copied = notifiers_->copiedAppointment.state();
  if (!copied) co_return;
  if (calendar_.refuseWithoutAppointmentRight()) co_return;
  if (copied->appointment->blocker) {
    auto pasted = pasteFreeSlot(copied->appointment, start, therapist);
    co_await std::move(pasted);
    co_return;
  }
  // A patient's appointment is booked anew through the planning area's
  // guarded booking, which the calendar offers only once it is there.
  if (!locator_->isRegistered<AppointmentBookingGuard>()) {
    log(QStringLiteral("Einfügen eines Patiententermins: die Buchung über die Terminplanung fehlt noch."));
    co_return;
  }
  QPointer<CalendarSlotActions> self(this);
  const qint64 patientId = copied->appointment->patientId;
  const bool homeVisit = copied->appointment->homeVisit;
  // The list stays empty when no repository is registered or no value arrives within five seconds;
  // the search below then finds nobody and the user gets the error toast.
  QList<Patient> patients;
  if (locator_->isRegistered<EntityRepository>()) {
    auto load = shell::firstValue(locator_->get<EntityRepository>()->watchAll<Patient>(), std::chrono::milliseconds(5000));
    patients = (co_await std::move(load)).value_or(QList<Patient>{});
  }
  if (!self || !uiMounted()) co_return;
  std::optional<Patient> patient;
  for (const Patient& p : patients)
    if (p.id == patientId) patient = p;
  if (!patient) {
    toast().showError(page(), QStringLiteral("Patient des kopierten Termins konnte nicht geladen werden."));
    co_return;
  }
  // Set after the patient is found, so that a paste that fails before leaves no source pending.
  if (locator_->isRegistered<TrackingService>())
    locator_->get<TrackingService>()->setPendingSource(QStringLiteral("calendar_slot"));
  BookingContext context;
  context.ui = page();
  context.locator = locator_;
  // The booking may ask for the time after the calendar has gone; the clock then falls back to the
  // system's.
  context.now = [calendar = QPointer<CalendarViewModel>(&calendar_)] { return calendar ? calendar->now() : DateTime::now(); };
  context.pushRoute = [self](const shell::RouteObject& route) {
    if (self) self->calendar_.pushRoute(route);
  };
  if (therapist.id)
    co_await startBookingForPatient(std::move(context), std::nullopt, *patient, start, *therapist.id, homeVisit);
}

// Changes the note of a stored free slot; a patient's appointment or a row without an id is passed
// over.
QCoro::Task<void> CalendarSlotActions::editFreeSlotLabel(const AppointmentWithDetails& item) {
  if (calendar_.refuseWithoutAppointmentRight()) co_return;
  if (!uiMounted() || !item.appointment->blocker || !item.appointment->id) co_return;
  // Copied before the first wait, as the item is a reference that may not last as long as the
  // dialog. The therapist is copied below for the same reason.
  const Appointment slot = item.appointment;
  QPointer<CalendarSlotActions> self(this);
  Therapist therapist;
  if (item.therapist) therapist = *item.therapist;
  auto asked = showFreeSlotDialog(page(), slot.start, slot.end, therapist, slot.note.value_or(QString()));
  const std::optional<FreeSlotLabel> answer = co_await std::move(asked);
  if (!self || !answer) co_return;
  const QString label = answer->label.trimmed();
  // Both sides are compared trimmed, so changing "Pause" to "Pause " writes nothing.
  if (label == slot.note.value_or(QString()).trimmed()) co_return;
  CalendarWriteContext context = CalendarWriteContext::from(*locator_, notifiers_, page());
  // Only the note is sent, so the slot's other fields are not overwritten with the values from
  // before the dialog.
  Json fields = Json::object();
  // An emptied label is written as null, matching a free slot created without one.
  fields["note"] = label.isEmpty() ? Json(nullptr) : Json(toStd(label));
  bool stored = false;
  try {
    auto update = context.entities->updateFields<Appointment>(*slot.id, std::move(fields));
    stored = co_await std::move(update);
  } catch (...) {
    // An exception becomes the same error toast as a refused write; unlike in storeFreeSlot it
    // does not go on to the caller.
    stored = false;
  }
  if (!context.mounted()) co_return;
  if (stored)
    context.toasts->showInfo(context.ui, QStringLiteral("Beschriftung gespeichert."));
  else
    context.toasts->showError(context.ui, QStringLiteral("Beschriftung konnte nicht gespeichert werden."));
}

void CalendarSlotActions::deleteFreeSlot(const AppointmentWithDetails& item) {
  // "Löschen" in the free slot's information is the explicit step; the
  // right is the one its creation and relabelling need.
  if (calendar_.refuseWithoutAppointmentRight()) return;
  // The row is marked as deleted, not removed. The write gets the row as it was and as it should
  // become.
  Appointment deleted = item.appointment;
  deleted.deleted = true;
  writeOptimistically(CalendarWriteContext::from(*locator_, notifiers_, page()), item.appointment, deleted,
                      QStringLiteral("Freier Termin gelöscht."), QStringLiteral("Freier Termin konnte nicht gelöscht werden."));
}

// Offers to enter the missing working hours and, on a yes, opens the therapist's page. The clicked
// slot is not taken up again afterwards.
QCoro::Task<void> CalendarSlotActions::askForMissingWorkingHours(Therapist therapist) {
  if (!uiMounted() || !therapist.id) co_return;
  QPointer<CalendarSlotActions> self(this);
  auto asked = showMissingWorkingHoursDialog(page(), therapist);
  const bool ok = co_await std::move(asked);
  if (!self || !ok || !locator_->isRegistered<TherapistRepository>()) co_return;
  // Waits at most five seconds for the list; if none comes, the page is not opened.
  auto load = shell::firstValue(locator_->get<TherapistRepository>()->watchTherapists(), std::chrono::milliseconds(5000));
  const std::optional<TherapistItems> loaded = co_await std::move(load);
  if (!self || !loaded) co_return;
  shell::TherapistDetailRouteArgs args;
  for (const auto& entry : *loaded) {
    args.existingTherapists.append(entry);
    // The page needs the therapist with details, which the clicked one lacks, so the loaded entry
    // with the same id is used. If it is no longer in the list, nothing opens.
    if (entry->therapist.id == therapist.id) args.therapist = entry;
  }
  if (!args.therapist || !uiMounted()) co_return;
  args.initialTab = 1;
  calendar_.pushRoute(shell::TherapistDetailRoute(std::move(args)));
}

// Shows the conflict with a meeting. The caller's step runs through "proceed" if the dialog calls
// it; managing the meetings leads to the office page instead.
QCoro::Task<void> CalendarSlotActions::askAboutMeeting(Therapist therapist, QString reason, bool moveWording,
                                                std::function<void()> proceed) {
  if (!uiMounted()) co_return;
  QPointer<CalendarSlotActions> self(this);
  MeetingConflictActions actions;
  actions.proceed = std::move(proceed);
  actions.manageMeetings = [self] {
    if (self) self->calendar_.pushRoute(shell::OfficeRoute());
  };
  auto shown = showMeetingConflictDialog(page(), std::move(therapist), std::move(reason), moveWording, std::move(actions));
  co_await std::move(shown);
}

// ---- a click on a free slot ----

QCoro::Task<void> CalendarSlotActions::createAppointmentAtSlot(DateTime start, Therapist therapist, int minutes) {
  // Leads a click to the patient selection, with up to two questions before it: the number of
  // units, and whether another therapist's column is meant.
  if (calendar_.refuseWithoutAppointmentRight()) co_return;
  if (!uiMounted()) co_return;
  QPointer<CalendarSlotActions> self(this);
  if (locator_->isRegistered<TrackingService>())
    locator_->get<TrackingService>()->setPendingSource(QStringLiteral("calendar_slot"));
  const int defaultMinutes = calendar_.state().appointmentDurationMinutes;
  const std::optional<Office> office = calendar_.office();
  if (office && askUnitsOnSlotClick(*office, defaultMinutes, minutes)) {
    auto asked = askUnitsChoice(page());
    const std::optional<SessionUnitsChoice> choice = co_await std::move(asked);
    if (!self || !choice) co_return;
    // A single unit falls back to the practice's default length; another answer keeps the clicked
    // length. This must happen before the lambda below, which copies the minutes.
    if (*choice == SessionUnitsChoice::single) minutes = defaultAppointmentMinutes(&*office);
  }
  if (!uiMounted()) co_return;
  auto proceed = [self, start, therapist, minutes, defaultMinutes] {
    if (!self) return;
    shell::PatientSelectionRouteArgs args;
    args.preSelectedDateTime = start;
    args.preSelectedTherapistId = therapist.id;
    // The length is passed on only when it differs from the default: with a default of 20, a click
    // for 40 hands over 40, and one for 20 leaves the field unset.
    if (minutes != defaultMinutes) args.preSelectedDurationMinutes = minutes;
    self->calendar_.pushRoute(shell::PatientSelectionRoute(std::move(args)));
  };
  // A user bound to one therapist confirms a booking in someone else's column first; the dialog
  // then gets the step to run.
  if (calendar_.linkedTherapistOnly() && therapist.id != calendar_.linkedTherapistId()) {
    auto asked = confirmOtherTherapist(page(), therapist, proceed);
    co_await std::move(asked);
    co_return;
  }
  proceed();
}

// ---- the slot click ----

QCoro::Task<void> CalendarSlotActions::handleSlotAction(DateTime start, Therapist therapist, int minutes, bool withModifier) {
  // Also reached from the context menu for a held appointment, without the modifier. The facts are
  // gathered once here, before anything suspends.
  if (!therapist.id || !uiMounted()) co_return;
  QPointer<CalendarSlotActions> self(this);
  const DateTime date = start.dateOnly();
  const SlotDay day = slotDayOf(start);
  const TherapistWithDetails* schedule = scheduleOf(calendar_.state().schedules.items, *therapist.id);
  const SlotSettings settings = notifiers_->officeSlotSettings.state();
  GridPointerState pointer = slotPointerOf(start, withModifier);
  const QList<AppointmentPayload> ofDay = calendar_.appointmentsOnDay(QDate(date.year(), date.month(), date.day()));
  const shell::SharedAppointment held = notifiers_->heldAppointment.state();

  // Launched as a task of its own, so that a dialog that calls it back does not wait for the
  // booking.
  auto create = [self, start, therapist, minutes] {
    if (self) ui::launch(self->createAppointmentAtSlot(start, therapist, minutes), self);
  };
  // This helper and the next capture the object directly, because they are called only inside this
  // coroutine, before a wait or right after the check that follows one. They must not be handed to
  // a dialog.
  auto refuseText = [this](const QString& text) {
    if (uiMounted()) toast().showPermissionDenied(page(), text);
  };
  // A refusal that names the patient shows the name but does not log it.
  auto refuse = [this, refuseText](const SlotAction& action) {
    if (!action.person) return refuseText(action.text);
    if (uiMounted())
      ui::showToastNamingPerson(toast(), page(), ui::NamedToastKind::permissionDenied, action.text, *action.person);
  };

  // With the modifier held, a held appointment is not dropped: the click goes on to the ordinary
  // decision below, which is told that one is held.
  if (held && !withModifier) {
    const SlotAction action = decideHeldDrop(heldDropFactsAt(day, schedule, start, *therapist.id, *held, ofDay, settings));
    auto drop = [self, start, therapist] {
      if (self) ui::launch(self->calendar_.moves().dropHeldAppointment(start, therapist), self);
    };
    switch (action.kind) {
      case SlotActionKind::dropHeld: drop(); break;
      case SlotActionKind::missingWorkingHours: co_await askForMissingWorkingHours(therapist); break;
      case SlotActionKind::refuse: refuse(action); break;
      case SlotActionKind::meetingDialog:
        co_await askAboutMeeting(therapist, action.reason->text, true, drop);
        break;
      case SlotActionKind::outsideWorkingTime:
        co_await confirmOutsideWorkingTime(page(), therapist, *action.reason, true, drop);
        break;
      default: break;
    }
    // A held appointment uses the click up; going on would start a booking in the same slot as
    // well.
    co_return;
  }

  SlotBlockOptions options;
  options.minutes = minutes;
  // Sharing a slot takes the modifier, a known schedule and the preview's consent for this start
  // and length, so the click follows the rule the preview applies.
  options.allowSharing = withModifier && schedule && SlotPreview::isAllowedAt(pointer, *schedule, start, minutes);
  SlotClickFacts facts;
  facts.appointmentHeld = held != nullptr;
  facts.withModifier = withModifier;
  facts.reason = slotBlockReason(day, pointer, schedule, start, settings, options);
  // When the break alone seems in the way, the slot is checked a second time without it. No reason
  // in that second result means the break was the only obstacle; a reason there, such as an
  // overlap, means something else blocks too. The decision gets both.
  if (facts.reason && withModifier && isBreakReason(*facts.reason)) {
    SlotBlockOptions noBreak = options;
    noBreak.withGridBreak = false;
    facts.reasonWithoutGridBreak = slotBlockReason(day, pointer, schedule, start, settings, noBreak);
  }
  const SlotAction action = decideSlotClick(facts);
  switch (action.kind) {
    case SlotActionKind::createAtSlot: create(); break;
    case SlotActionKind::missingWorkingHours: co_await askForMissingWorkingHours(therapist); break;
    case SlotActionKind::refuse: refuse(action); break;
    case SlotActionKind::breakRefusal: refuseText(breakRefusalText(settings.travelMinutes)); break;
    case SlotActionKind::meetingDialog: co_await askAboutMeeting(therapist, action.reason->text, false, create); break;
    case SlotActionKind::outsideWorkingTime:
      co_await confirmOutsideWorkingTime(page(), therapist, *action.reason, false, create);
      break;
    // The click can mean several things here, so the user picks one. Each choice then keeps its
    // own checks, such as the right asked for in createFreeSlot.
    case SlotActionKind::chooser: {
      auto asked = showSlotCreateChooserDialog(page(), therapist, start, minutes);
      const std::optional<SlotCreateAction> chosen = co_await std::move(asked);
      if (!self || !chosen || !uiMounted()) co_return;
      if (*chosen == SlotCreateAction::blocker) {
        co_await createFreeSlot(start, therapist, minutes);
      } else if (*chosen == SlotCreateAction::absence) {
        // The absence covers the clicked span: 60 minutes from 13:00 are entered as 13:00 to
        // 14:00.
        co_await calendar_.absences().enterAbsenceAtSlot(start, start.addSeconds(qint64(minutes) * 60), therapist);
      } else if (*chosen == SlotCreateAction::patientAppointment) {
        // The break rules out only the patient's appointment, so it is refused after the choice,
        // while a free slot or an absence stays possible. Any other reason left is asked about
        // before the booking starts.
        if (action.breakFlag) refuseText(breakRefusalText(settings.travelMinutes));
        else if (action.reason) co_await confirmOutsideWorkingTime(page(), therapist, *action.reason, false, create);
        else create();
      }
      break;
    }
    default: break;
  }
}

}  // namespace tolvane
