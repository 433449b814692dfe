// The calendar page's free slots: create and paste (backend first, with the
// repository's optimistic placeholder), relabel (backend first) and delete
// (optimistic, reverted on refusal), and the paste of a copied free slot.

#include "calendar/CalendarViewModel.h"

#include "booking/CalendarBooking.h"
#include "calendar/CalendarViewModelWrites.h"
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
  const QString trimmed = label.value_or(QString()).trimmed();
  if (!trimmed.isEmpty()) a.note = trimmed;
  a.nonBillable = true;
  a.homeVisit = false;
  a.blocker = true;
  a.videoTherapy = false;
  a.deleted = false;
  return a;
}

int minutesOf(const Appointment& a) {
  return int((a.end.microsecondsSinceEpoch() - a.start.microsecondsSinceEpoch()) / 60000000);
}

}  // namespace

SlotDay CalendarViewModel::slotDayOf(const DateTime& start) const {
  const DateTime date = start.dateOnly();
  return SlotDay{date, schedulingMode_, sources_.holidays && sources_.holidays->isHoliday(date, officeZip_)};
}

GridPointerState CalendarViewModel::slotPointerOf(const DateTime& start, bool withModifier) const {
  GridPointerState pointer;
  const DateTime date = start.dateOnly();
  for (const AppointmentPayload& item : appointmentsOnDay(QDate(date.year(), date.month(), date.day())))
    if (item) pointer.items.append(item);
  pointer.defaultAppointmentMinutes = state().appointmentDurationMinutes;
  pointer.modifierHeld = withModifier;
  pointer.pickedForMoving = notifiers_->heldAppointment.state();
  return pointer;
}

QCoro::Task<void> CalendarViewModel::showEmptySlotMenu(QPoint anchor, DateTime start, Therapist therapist) {
  if (!uiMounted() || !therapist.id) co_return;
  QPointer<CalendarViewModel> self(this);
  const bool offersPaste = notifiers_->heldAppointment.state() || notifiers_->copiedAppointment.state();
  const auto rounded = ui::IconStyle::rounded;
  QList<ui::MenuEntry<SlotContextMenuAction>> entries{
      {ui::IconGlyph{0xE14F, rounded}, QStringLiteral("Einfügen"), SlotContextMenuAction::paste, offersPaste},
      {ui::IconGlyph{0xE146, rounded}, QStringLiteral("Freier Termin erstellen"), SlotContextMenuAction::createBlocker,
       true}};
  auto shown = ui::showMenuAtAnchor(QRect(anchor, QSize(1, 1)), std::move(entries), QPointer<QWidget>(page()));
  const std::optional<SlotContextMenuAction> chosen = co_await std::move(shown);
  // The column may have gone while the menu was open.
  if (!self || !chosen || !uiMounted() || !scheduleOf(state().schedules.items, *therapist.id)) co_return;
  if (*chosen == SlotContextMenuAction::createBlocker) {
    co_await createFreeSlotAtSlot(start, therapist);
  } else if (const shell::SharedAppointment held = notifiers_->heldAppointment.state()) {
    // The held-drop path is the slot click's without the modifier.
    co_await handleSlotAction(start, therapist, minutesOf(held->appointment), false);
  } else {
    co_await pasteAtSlot(start, therapist);
  }
}

QCoro::Task<void> CalendarViewModel::createFreeSlotAtSlot(DateTime start, Therapist therapist) {
  if (!therapist.id || !uiMounted()) co_return;
  const GridPointerState pointer = slotPointerOf(start, false);
  const int minutes = SlotPreview::durationMinutes(pointer);
  SlotBlockOptions options;
  options.minutes = minutes;
  options.withGridBreak = false;
  const auto reason = slotBlockReason(slotDayOf(start), pointer, scheduleOf(state().schedules.items, *therapist.id), start,
                                      notifiers_->officeSlotSettings.state(), options);
  co_await runSlotAction(decideFreeSlot(reason), start, therapist, minutes);
}

QCoro::Task<void> CalendarViewModel::pasteAtSlot(DateTime start, Therapist therapist) {
  const shell::SharedAppointment copied = notifiers_->copiedAppointment.state();
  if (!copied || !therapist.id || !uiMounted()) co_return;
  const GridPointerState pointer = slotPointerOf(start, false);
  const int minutes = minutesOf(copied->appointment);
  SlotBlockOptions options;
  options.minutes = minutes;
  options.asHomeVisit = copied->appointment->homeVisit;
  const auto reason = slotBlockReason(slotDayOf(start), pointer, scheduleOf(state().schedules.items, *therapist.id), start,
                                      notifiers_->officeSlotSettings.state(), options);
  co_await runSlotAction(decidePaste(reason), start, therapist, minutes);
}

QCoro::Task<void> CalendarViewModel::runSlotAction(SlotAction action, DateTime start, Therapist therapist, int minutes) {
  if (!uiMounted()) co_return;
  QPointer<CalendarViewModel> self(this);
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
        ui::launch(self->dropHeldAppointment(start, therapist), self);
        break;
      }
      case SlotActionKind::createAtSlot: {
        ui::launch(self->createAppointmentAtSlot(start, therapist, minutes), self);
        break;
      }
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

QCoro::Task<void> CalendarViewModel::createFreeSlot(DateTime start, Therapist therapist, int minutes) {
  if (refuseWithoutAppointmentRight()) co_return;
  if (!therapist.id || freeSlotWriteInFlight_ || !uiMounted()) co_return;
  QPointer<CalendarViewModel> self(this);
  const DateTime end = start.addSeconds(qint64(minutes) * 60);
  auto asked = showFreeSlotDialog(page(), start, end, therapist);
  const std::optional<FreeSlotLabel> answer = co_await std::move(asked);
  if (!self || !answer || freeSlotWriteInFlight_) co_return;
  const std::optional<qint64> office = currentPracticeId(*locator_);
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

QCoro::Task<void> CalendarViewModel::pasteFreeSlot(Appointment copied, DateTime start, Therapist therapist) {
  if (!therapist.id || freeSlotWriteInFlight_) co_return;
  const std::optional<qint64> office = currentPracticeId(*locator_);
  if (!office) {
    if (uiMounted()) toast().showError(page(), QStringLiteral("Praxisdaten konnten nicht geladen werden."));
    co_return;
  }
  const qint64 lengthSeconds = (copied.end.microsecondsSinceEpoch() - copied.start.microsecondsSinceEpoch()) / 1000000;
  auto stored = storeFreeSlot(newFreeSlot(*therapist.id, *office, start, start.addSeconds(lengthSeconds), copied.note),
                              QStringLiteral("Freier Termin eingefügt."),
                              QStringLiteral("Freier Termin konnte nicht eingefügt werden — der Zeitraum ist "
                                             "möglicherweise bereits belegt."));
  co_await std::move(stored);
}

QCoro::Task<void> CalendarViewModel::storeFreeSlot(Appointment slot, QString successText, QString failureText) {
  QPointer<CalendarViewModel> self(this);
  freeSlotWriteInFlight_ = true;
  CalendarWriteContext context = CalendarWriteContext::from(*locator_, notifiers_, page());
  std::optional<Appointment> stored;
  try {
    auto added = context.entities->add(std::move(slot), true);
    stored = co_await std::move(added);
  } catch (...) {
    if (self) self->freeSlotWriteInFlight_ = false;
    throw;
  }
  if (self) self->freeSlotWriteInFlight_ = false;
  if (!context.mounted()) co_return;
  if (!stored || !stored->id)
    context.toasts->showError(context.ui, failureText);
  else
    context.toasts->showInfo(context.ui, successText);
}

QCoro::Task<void> CalendarViewModel::pasteCopiedAppointment(DateTime start, Therapist therapist) {
  const shell::SharedAppointment copied = notifiers_->copiedAppointment.state();
  if (!copied) co_return;
  if (refuseWithoutAppointmentRight()) co_return;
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
  QPointer<CalendarViewModel> self(this);
  const qint64 patientId = copied->appointment->patientId;
  const bool homeVisit = copied->appointment->homeVisit;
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
  if (locator_->isRegistered<TrackingService>())
    locator_->get<TrackingService>()->setPendingSource(QStringLiteral("calendar_slot"));
  BookingContext context;
  context.ui = page();
  context.locator = locator_;
  context.now = sources_.now;
  context.pushRoute = [self](const shell::RouteObject& route) {
    if (self) self->pushRoute(route);
  };
  if (therapist.id)
    co_await startBookingForPatient(std::move(context), std::nullopt, *patient, start, *therapist.id, homeVisit);
}

QCoro::Task<void> CalendarViewModel::editFreeSlotLabel(const AppointmentWithDetails& item) {
  if (refuseWithoutAppointmentRight()) co_return;
  if (!uiMounted() || !item.appointment->blocker || !item.appointment->id) co_return;
  const Appointment slot = item.appointment;
  QPointer<CalendarViewModel> self(this);
  Therapist therapist;
  if (item.therapist) therapist = *item.therapist;
  auto asked = showFreeSlotDialog(page(), slot.start, slot.end, therapist, slot.note.value_or(QString()));
  const std::optional<FreeSlotLabel> answer = co_await std::move(asked);
  if (!self || !answer) co_return;
  const QString label = answer->label.trimmed();
  if (label == slot.note.value_or(QString()).trimmed()) co_return;
  CalendarWriteContext context = CalendarWriteContext::from(*locator_, notifiers_, page());
  Json fields = Json::object();
  fields["note"] = label.isEmpty() ? Json(nullptr) : Json(toStd(label));
  bool stored = false;
  try {
    auto update = context.entities->updateFields<Appointment>(*slot.id, std::move(fields));
    stored = co_await std::move(update);
  } catch (...) {
    stored = false;
  }
  if (!context.mounted()) co_return;
  if (stored)
    context.toasts->showInfo(context.ui, QStringLiteral("Beschriftung gespeichert."));
  else
    context.toasts->showError(context.ui, QStringLiteral("Beschriftung konnte nicht gespeichert werden."));
}

void CalendarViewModel::deleteFreeSlot(const AppointmentWithDetails& item) {
  // "Löschen" in the free slot's information is the explicit step; the
  // right is the one its creation and relabelling need.
  if (refuseWithoutAppointmentRight()) return;
  Appointment deleted = item.appointment;
  deleted.deleted = true;
  writeOptimistically(CalendarWriteContext::from(*locator_, notifiers_, page()), item.appointment, deleted,
                      QStringLiteral("Freier Termin gelöscht."), QStringLiteral("Freier Termin konnte nicht gelöscht werden."));
}

QCoro::Task<void> CalendarViewModel::askForMissingWorkingHours(Therapist therapist) {
  if (!uiMounted() || !therapist.id) co_return;
  QPointer<CalendarViewModel> self(this);
  auto asked = showMissingWorkingHoursDialog(page(), therapist);
  const bool ok = co_await std::move(asked);
  if (!self || !ok || !locator_->isRegistered<TherapistRepository>()) co_return;
  auto load = shell::firstValue(locator_->get<TherapistRepository>()->watchTherapists(), std::chrono::milliseconds(5000));
  const std::optional<TherapistItems> loaded = co_await std::move(load);
  if (!self || !loaded) co_return;
  shell::TherapistDetailRouteArgs args;
  for (const auto& entry : *loaded) {
    args.existingTherapists.append(entry);
    if (entry->therapist.id == therapist.id) args.therapist = entry;
  }
  if (!args.therapist || !uiMounted()) co_return;
  args.initialTab = 1;
  pushRoute(shell::TherapistDetailRoute(std::move(args)));
}

QCoro::Task<void> CalendarViewModel::askAboutMeeting(Therapist therapist, QString reason, bool moveWording,
                                                std::function<void()> proceed) {
  if (!uiMounted()) co_return;
  QPointer<CalendarViewModel> self(this);
  MeetingConflictActions actions;
  actions.proceed = std::move(proceed);
  actions.manageMeetings = [self] {
    if (self) self->pushRoute(shell::OfficeRoute());
  };
  auto shown = showMeetingConflictDialog(page(), std::move(therapist), std::move(reason), moveWording, std::move(actions));
  co_await std::move(shown);
}

}  // namespace tolvane
