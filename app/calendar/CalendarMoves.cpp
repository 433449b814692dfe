#include "calendar/CalendarQuickView.h"
#include "calendar/CalendarMoves.h"

#include "calendar/CalendarViewModel.h"
#include "calendar/CalendarStatusChanges.h"


#include "access/PermissionService.h"
#include "appointments/AppointmentLength.h"
#include "appointments/PrescriptionValidity.h"
#include "appointments/SpacingRules.h"
#include "appointments/TimeFormats.h"
#include "calendar/CalendarWrites.h"
#include "absences/HolidayService.h"
#include "calendar/ResizeRules.h"
#include "calendar/SlotGridStatus.h"
#include "calendar/SlotClickDecisions.h"
#include "calendar/dialogs/SlotDialogs.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendErrors.h"
#include "data/repositories/EntityRepository.h"
#include "data/services/UsageEvents.h"
#include "mails/AppointmentMails.h"
#include "db/TableDaos.h"
#include "model/DomainRules.h"
#include "shell/ProcessState.h"
#include "shell/routing/RouteObject.h"
#include "shell/scaffold/RecordNavigation.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/NamedToast.h"
#include "ui/feedback/OfflineBanner.h"
#include "ui/feedback/Toast.h"
#include "ui/guide/TolHint.h"
#include "ui/Launch.h"

#include <QPointer>

namespace tolvane {

namespace {

constexpr std::chrono::milliseconds kPrescriptionLoadLimit{3000};
const QString kTimesAction = QStringLiteral("Termine erstellen, verschieben oder absagen");
const QString kUndo = QStringLiteral("Rückgängig");
const QString kUndoFailed = QStringLiteral("Verschieben konnte nicht rückgängig gemacht werden.");

AppointmentStatus statusOf(const Appointment& a) { return appointmentStatusFromName(a); }

QString moveErrorText(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const PostgrestException& e) {
    if (const std::optional<QString> overlap = mapOverlapError(e)) return *overlap;
    return QStringLiteral("Fehler beim Verschieben des Termins: ") + e.message();
  } catch (...) {
    // Nothing is lost: any other error gets the generic text below.
  }
  return ui::withOfflineReason(QStringLiteral("Fehler beim Verschieben des Termins."), error);
}

qint64 lengthOf(const Appointment& a) { return a.end.microsecondsSinceEpoch() - a.start.microsecondsSinceEpoch(); }

// "Zur E-Mail": the held change mail that names the appointment. The
// calendar's selection goes first (`closeSelection`): the messages take over.
std::function<void()> openChangeMailsOf(ServiceLocator* locator, QPointer<QWidget> ui, std::optional<qint64> id,
                                        std::function<void()> closeSelection) {
  return [locator, ui, id, closeSelection] {
    if (!locator || !ui || !id) return;
    if (closeSelection) closeSelection();
    ui::launch(openAppointmentChangeMails(*locator, ui, {*id}), ui.data());
  };
}

// The row as it was, to the backend and then locally; a refusal is told.
// Only the columns the move changed go back (against `moved`, the row the
// move wrote): what another device changed since stays.
// After a move that prepared a change mail, the undo says where it waits:
// the undo starts no mail of its own, the prepared one stays held.
QCoro::Task<void> writeBack(CalendarWriteContext context, Appointment row, Appointment moved,
                            std::function<void()> openMail = {}) {
  bool stored = false;
  try {
    if (context.entities) stored = co_await context.entities->updateChanged(moved, row);
  } catch (...) {
    stored = false;
  }
  // The write mirrored the backend's row into the local table: with what
  // another device wrote meanwhile, which `row` lacks.
  if (!stored && context.mounted()) context.toasts->showError(context.ui, kUndoFailed);
  if (stored && openMail && context.mounted())
    context.toasts->showInfoWithAction(context.ui,
                                       QStringLiteral("Verschieben rückgängig gemacht. Die vorbereitete E-Mail wartet "
                                                      "weiter unter Nachrichten › Freigabe — dort bitte prüfen oder "
                                                      "verwerfen."),
                                       QStringLiteral("Zur E-Mail"), std::move(openMail));
}

// The undo of a toast: the time-change right and the billing state are
// checked again (either may have changed since), then the row as it was.
std::function<void()> undoTo(QPointer<CalendarViewModel> page, CalendarWriteContext context, Appointment before,
                             Appointment moved, std::function<void()> openMail = {}) {
  return [page, context = std::move(context), before = std::move(before), moved = std::move(moved),
          openMail = std::move(openMail)] {
    if (!page) return;
    AppointmentWithDetails undone;
    undone.appointment = before;
    if (page->refuseWithoutAppointmentRight() || page->refuseIfPrescriptionBilled(undone)) return;
    ui::launch(writeBack(context, before, moved, openMail), page);
  };
}

}  // namespace

CalendarMoves::CalendarMoves(const CalendarPartContext& context) : CalendarPart(CalendarMovesState{}, context) {}

CalendarMoves::~CalendarMoves() = default;

void CalendarMoves::dispose() {
  heldWatcher_.reset();
  CalendarPart::dispose();
}

QPointer<CalendarViewModel> CalendarMoves::calendarOf(const QPointer<CalendarMoves>& moves) {
  return moves ? QPointer<CalendarViewModel>(&moves->calendar_) : QPointer<CalendarViewModel>();
}

// ---- guards ----

bool CalendarMoves::canChangeAppointmentTimes() const {
  if (!locator_->isRegistered<access::PermissionService>()) return true;
  // Desktop only: the mobile right never applies here.
  return locator_->get<access::PermissionService>()->can(OfficePermission::changeAppointmentTimes);
}

bool CalendarMoves::canMoveAppointment(const AppointmentWithDetails& item) const {
  return tolvane::canMoveAppointment(
      {item.appointment->blocker, statusOf(item.appointment), calendar_.isPrescriptionBilled(item), canChangeAppointmentTimes()});
}

bool CalendarMoves::refuseMoveByStatus(const AppointmentWithDetails& item) {
  const AppointmentStatus status = statusOf(item.appointment);
  if (statusAllowsMove(status)) return false;
  bool hintShown = false;
  ui::TolHintService* hints = locator_->isRegistered<ui::TolHintService>()
                                  ? locator_->get<ui::TolHintService>().get()
                                  : ui::tolHintServiceOrNull();
  if (hints) {
    ui::TolHint hint;
    hint.kind = TolHintKind::explanation;
    hint.text = hints->addressed(moveStatusHintInformal(status), moveStatusHintFormal(status));
    hint.displayMs = 12000;
    hint.actionLabel = QStringLiteral("Status ändern");
    QPointer<CalendarMoves> self(this);
    const AppointmentWithDetails shown = item;
    // The status is changed from the appointment's dialog (the side panel
    // opens it where it exists).
    hint.action = [self, shown] {
      if (self) ui::launch(self->calendar_.statusChanges().changeStatusWithDialog(shown), self);
    };
    // Shown at once: the refusal is happening now, and the toast leaves
    // its advice to the hint only when the hint really appeared.
    hintShown = hints->showNow(hint);
  }
  if (uiMounted()) toast().showPermissionDenied(page(), moveStatusRefusalText(status, !hintShown));
  return true;
}

bool CalendarMoves::refuseMove(const AppointmentWithDetails& item) {
  return calendar_.refuseWithoutAppointmentRight() || calendar_.refuseIfPrescriptionBilled(item) || refuseMoveByStatus(item);
}

// ---- move and undo ----

namespace {

// The prescription's rules checked against the moved appointment's new day
// (its other appointments as they are, the moved one left out): the line
// the move's toast adds, or none. A prescription that does not come within
// three seconds, or fails, gives none.
QCoro::Task<std::optional<QString>> prescriptionHintAfterMove(ServiceLocator* locator, Appointment moved) {
  if (!locator || !moved.prescriptionId || moved.blocker || !locator->isRegistered<PrescriptionRepository>())
    co_return std::nullopt;
  std::optional<std::optional<PrescriptionWithDetails>> loaded;
  try {
    auto load = shell::firstValue(locator->get<PrescriptionRepository>()->watchPrescriptionWithDetails(*moved.prescriptionId),
                                  std::chrono::milliseconds(3000));
    loaded = co_await std::move(load);
  } catch (...) {
    co_return std::nullopt;  // the hint is a courtesy: the move itself is done
  }
  if (!loaded || !*loaded) co_return std::nullopt;
  const std::optional<PrescriptionValidityViolation> violation =
      findValidityViolation((*loaded)->appointments.values(), {moved.start}, (*loaded)->prescription, moved.id);
  if (!violation) co_return std::nullopt;
  co_return QStringLiteral("Hinweis zum Rezept: ") + violation->message;
}

}  // namespace

QCoro::Task<bool> CalendarMoves::moveAppointment(AppointmentWithDetails item, DateTime newStart, Therapist target) {
  const Appointment before = item.appointment;
  if (newStart.isAtSameMomentAs(before.start) && target.id == before.therapistId) co_return false;
  if (!target.id || refuseMove(item)) co_return false;
  Appointment moved = before;
  moved.start = newStart;
  moved.end = newStart.addMicroseconds(lengthOf(before));
  moved.therapistId = *target.id;
  // A move may prepare a change mail: the messages' mark shows it waits.
  shell::heldMailsAttention().emit(true);
  CalendarWriteContext context = CalendarWriteContext::from(*locator_, notifiers_, page());
  const QPointer<CalendarMoves> self(this);
  ServiceLocator* locator = locator_;
  std::exception_ptr error;
  try {
    if (!context.entities) throw std::logic_error("no entity repository registered");
    co_await context.entities->updateChangedOrThrow(before, moved);
  } catch (...) {
    error = std::current_exception();
  }
  std::optional<QString> hint;
  if (!error) {
    auto checked = prescriptionHintAfterMove(locator, moved);
    hint = co_await std::move(checked);
  }
  if (!context.mounted()) co_return !error;
  const QString hintLine = hint ? QStringLiteral("\n") + *hint : QString();
  if (error) {
    context.toasts->showError(context.ui, moveErrorText(error), error);
    co_return false;
  }
  // A patient with an address hears of a move that still lies ahead: the
  // change mail is prepared and held for release.
  const bool mailFlag = self && item.patient && !item.patient->email.value_or(QString()).trimmed().isEmpty() &&
                        moved.end.isAfter(self->now());
  if (!mailFlag) {
    context.toasts->showInfoWithAction(context.ui, QStringLiteral("Termin verschoben.") + hintLine, kUndo,
                                       undoTo(calendarOf(self), context, before, moved));
    co_return true;
  }
  if (!self) co_return true;  // mailFlag holds only while it lives; said again for the reader
  triggerAppointmentChangeEmails(*self->locator_);
  const std::function<void()> openMail = openChangeMailsOf(self->locator_, context.ui, before.id, [self] {
    if (self) self->calendar_.quickView().closeQuickView();
  });
  context.toasts->showInfoWithAction(
      context.ui,
      QStringLiteral("Termin verschoben. E-Mail liegt in Kürze unter Nachrichten › Freigabe bereit.") + hintLine, kUndo,
      undoTo(calendarOf(self), context, before, moved, openMail), QStringLiteral("Zur E-Mail"), openMail);
  co_return true;
}

// ---- the held appointment ----

void CalendarMoves::pickUpAppointment(const AppointmentWithDetails& item) {
  if (refuseMove(item)) return;
  calendar_.quickView().closeQuickView();  // the held tile is where the user looks next
  notifiers_->heldAppointment.emit(std::make_shared<const AppointmentWithDetails>(item));
  notifiers_->heldAppointmentSetBy = &calendar_;  // the calendar releases it when it goes
}

void CalendarMoves::copyAppointment(const AppointmentWithDetails& item) {
  notifiers_->copiedAppointment.emit(std::make_shared<const AppointmentWithDetails>(item));
  if (!uiMounted()) return;
  if (item.appointment->blocker) {
    toast().showInfo(page(), QStringLiteral("Freier Termin kopiert."));
    return;
  }
  ui::showToastNamingPerson(toast(), page(), ui::NamedToastKind::info, QStringLiteral("Termin von %1 kopiert."),
                            item.patient ? patientFullName(*item.patient) : QString());
}

std::optional<AppointmentWithDetails> CalendarMoves::reloadHeldAppointment(const AppointmentWithDetails& held) {
  std::optional<AppointmentWithDetails> fresh = held;
  if (held.appointment->id) {
    QList<Appointment> rows;
    if (locator_->isRegistered<db::AppointmentDao>())
      rows = locator_->get<db::AppointmentDao>()->findByIds({*held.appointment->id});
    if (rows.isEmpty()) fresh.reset();
    else fresh->appointment = rows.front();
  }
  HeldReloadFacts facts;
  facts.rowFound = fresh.has_value();
  if (fresh) {
    facts.deleted = fresh->appointment->deleted;
    facts.status = statusOf(fresh->appointment);
    facts.prescriptionBilled = calendar_.isPrescriptionBilled(*fresh);
  }
  const std::optional<QString> refusal = heldReloadRefusal(facts);
  if (!refusal) return fresh;
  const shell::SharedAppointment current = notifiers_->heldAppointment.state();
  if (current && current->appointment->id == held.appointment->id) notifiers_->heldAppointment.emit(nullptr);
  if (uiMounted()) toast().showPermissionDenied(page(), *refusal);
  return std::nullopt;
}

QCoro::Task<void> CalendarMoves::dropHeldAppointment(DateTime start, Therapist target) {
  const shell::SharedAppointment held = notifiers_->heldAppointment.state();
  if (!held) co_return;
  if (calendar_.refuseWithoutAppointmentRight()) co_return;
  const std::optional<AppointmentWithDetails> fresh = reloadHeldAppointment(*held);
  if (!fresh) co_return;
  QPointer<CalendarMoves> self(this);
  auto moving = moveAppointment(*fresh, start, target);
  const bool moved = co_await std::move(moving);
  if (moved && self && notifiers_->heldAppointment.state() == held) notifiers_->heldAppointment.emit(nullptr);
}

void CalendarMoves::watchHeldAppointment(HeldAppointmentWatcher::StartTimer startTimer) {
  QPointer<CalendarMoves> self(this);
  heldWatcher_ = std::make_unique<HeldAppointmentWatcher>(
      notifiers_->heldAppointment,
      [self] {
        if (self && self->uiMounted())
          self->toast().showInfo(self->page(), QStringLiteral("Termin zurückgelegt — nach 3 Minuten ohne Ablegen."));
      },
      std::move(startTimer));
}

// ---- cancel ----

void CalendarMoves::cancelAppointment(const AppointmentWithDetails& item) {
  // The calendar records every cancellation as the patient's; the status
  // dialog records the other kinds.
  const Appointment cancelled = withStatus(item.appointment, AppointmentStatus::canceledByPatient);
  CalendarWriteContext context = CalendarWriteContext::from(*locator_, notifiers_, page());
  if (context.appointments) context.appointments->insertOrReplace(cancelled);
  // A patient with an address hears of a cancellation that still lies
  // ahead: once the backend has the new status, the change mail is prepared
  // and held for release. A refused cancel is put back and prepares none.
  const bool mailFlag = item.patient && !item.patient->email.value_or(QString()).trimmed().isEmpty() &&
                        cancelled.end.isAfter(now());
  if (mailFlag) {
    shell::heldMailsAttention().emit(true);
    ServiceLocator* locator = locator_;
    context.afterStored = [locator] { triggerAppointmentChangeEmails(*locator); };
  }
  if (context.mounted()) {
    if (mailFlag)
      context.toasts->showInfoWithAction(
          context.ui, QStringLiteral("Termin abgesagt. E-Mail liegt in Kürze unter Nachrichten › Freigabe bereit."),
          QStringLiteral("Zur E-Mail"),
          openChangeMailsOf(locator_, context.ui, item.appointment->id, [self = QPointer<CalendarMoves>(this)] {
            if (self) self->calendar_.quickView().closeQuickView();
          }));
    else
      context.toasts->showInfo(context.ui, QStringLiteral("Termin abgesagt."));
  }
  ui::launch(writeBackOrRevertIn(std::move(context), item.appointment, cancelled,
                                 QStringLiteral("Termin konnte nicht abgesagt werden.")),
             this);
}

void CalendarMoves::cancelAppointmentChecked(const AppointmentWithDetails& item) {
  if (calendar_.refuseWithoutAppointmentRight() || calendar_.refuseIfPrescriptionBilled(item) || calendar_.refuseCancelByStatus(item)) return;
  cancelAppointment(item);
}

QCoro::Task<void> CalendarMoves::confirmAndCancelAppointment(AppointmentWithDetails item) {
  if (!uiMounted()) co_return;
  if (calendar_.refuseWithoutAppointmentRight() || calendar_.refuseIfPrescriptionBilled(item) || calendar_.refuseCancelByStatus(item)) co_return;
  const Appointment& a = item.appointment;
  const DateTime start = a.start.toLocal();
  ui::AppDialogParams params;
  params.title = QStringLiteral("Termin absagen?");
  params.message = QStringLiteral("Termin von ") + (item.patient ? patientFullName(*item.patient) : QString()) +
                   QStringLiteral(" am ") + QStringLiteral("%1.%2.%3").arg(start.day(), 2, 10, QLatin1Char('0'))
                                                 .arg(start.month(), 2, 10, QLatin1Char('0'))
                                                 .arg(start.year()) +
                   QStringLiteral(" um ") + formatTime(a.start) + QStringLiteral(" Uhr wirklich absagen?");
  params.kind = ui::DialogAlertKind::message;
  params.confirmLabel = QStringLiteral("Absagen");
  // The cancelled-event sign, as on the tile menu's entry that leads here.
  params.confirmIcon = ui::IconGlyph{0xE615, ui::IconStyle::rounded};
  params.cancelLabel = QStringLiteral("Abbrechen");
  auto confirmed = std::make_shared<bool>(false);
  params.onConfirm = [confirmed] { *confirmed = true; };
  QPointer<CalendarMoves> self(this);
  auto asked = ui::showAppDialog(page(), std::move(params));
  co_await std::move(asked);
  if (!self || !*confirmed) co_return;
  if (a.id) {
    QList<Appointment> rows;
    if (locator_->isRegistered<db::AppointmentDao>()) rows = locator_->get<db::AppointmentDao>()->findByIds({*a.id});
    if (rows.isEmpty() || rows.front().deleted || isCanceledStatus(rows.front())) co_return;
    item.appointment = rows.front();
  }
  if (calendar_.refuseCancelByStatus(item)) co_return;
  cancelAppointment(item);
}

// ---- resize ----

QCoro::Task<void> CalendarMoves::adjustAppointmentDuration(AppointmentWithDetails item, DateTime newStart,
                                                          DateTime newEnd) {
  const Appointment before = item.appointment;
  if (calendar_.refuseWithoutAppointmentRight() || calendar_.refuseIfPrescriptionBilled(item) || refuseMoveByStatus(item)) co_return;
  if (!newEnd.isAfter(newStart)) co_return;
  if (newStart.isAtSameMomentAs(before.start) && newEnd.isAtSameMomentAs(before.end)) co_return;
  QList<TherapistWithDetails> schedules;
  for (const auto& s : calendar_.state().schedules.items) schedules.append(*s);
  if (const std::optional<QString> reason = resizeBlockReason(schedules, before, newStart, newEnd, calendar_.schedulingMode())) {
    if (uiMounted()) toast().showPermissionDenied(page(), QStringLiteral("Termindauer: ") + *reason);
    co_return;
  }
  QPointer<CalendarMoves> self(this);
  Appointment resized = before;
  resized.start = newStart;
  resized.end = newEnd;
  if (!before.blocker) {
    std::optional<PrescriptionWithDetails> prescription;
    if (before.prescriptionId && locator_->isRegistered<PrescriptionRepository>()) {
      auto load = shell::firstValue(
          locator_->get<PrescriptionRepository>()->watchPrescriptionWithDetails(*before.prescriptionId),
          kPrescriptionLoadLimit);
      const auto loaded = co_await std::move(load);
      if (!self) co_return;
      if (loaded && *loaded) prescription = **loaded;
    }
    const int minutes = int((newEnd.microsecondsSinceEpoch() - newStart.microsecondsSinceEpoch()) / 60000000);
    const std::optional<Office>& office = calendar_.office();
    const Office* practice = office ? &*office : nullptr;
    const int units = unitsForResizedLength(before, minutes, practice, prescription ? &*prescription : nullptr,
                                            item.therapist.get());
    if (units != countedUnits(before)) resized.units = units;
  }
  CalendarWriteContext context = CalendarWriteContext::from(*locator_, notifiers_, page());
  std::exception_ptr error;
  try {
    if (!context.entities) throw std::logic_error("no entity repository registered");
    co_await context.entities->updateChangedOrThrow(before, resized);
  } catch (...) {
    error = std::current_exception();
  }
  if (!context.mounted()) co_return;
  if (error) {
    context.toasts->showError(context.ui, moveErrorText(error), error);
    co_return;
  }
  context.toasts->showInfoWithAction(context.ui, QStringLiteral("Termindauer angepasst."), kUndo,
                                     undoTo(calendarOf(self), context, before, resized));
}

}  // namespace tolvane
