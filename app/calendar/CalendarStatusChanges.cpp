/*
 * Changes an appointment's status from the calendar, by a one-click cycle or by the status dialog;
 * both end in writeOptimistically. On either way, crossing into or out of the cancelled group
 * needs the appointment right, and a reactivation needs room on the prescription. Past planned
 * appointments that get a status are counted on the way, which can bring up the tip about changing
 * a whole day. Coroutines watch this object through a QPointer and stop after a wait if it is
 * gone.
 */
#include "calendar/CalendarStatusChanges.h"

#include "calendar/CalendarQuickView.h"
#include "calendar/CalendarViewModel.h"

#include "mails/AppointmentMails.h"
#include "appointmentviews/NoShowInvoiceOffer.h"
#include "calendar/CalendarWrites.h"
#include "core/ServiceLocator.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "db/TableDaos.h"
#include "model/DomainRules.h"
#include "shell/ProcessState.h"
#include "shell/scaffold/RecordNavigation.h"
#include "ui/feedback/AppointmentStatusDialog.h"
#include "ui/feedback/Dialog.h"
#include "ui/feedback/Toast.h"
#include "ui/guide/TolHint.h"
#include "ui/Launch.h"

#include <QPointer>

namespace tolvane {

namespace {

// Bounds the wait for a prescription. If none has come by then, the callers go on without one.
constexpr std::chrono::milliseconds kPrescriptionLoadLimit{5000};
const QString kStatusChanged = QStringLiteral("Status erfolgreich geändert.");
const QString kStatusNotChanged = QStringLiteral("Status konnte nicht geändert werden.");

AppointmentStatus statusOf(const AppointmentWithDetails& item) { return appointmentStatusFromName(item.appointment); }

}  // namespace

CalendarStatusChanges::CalendarStatusChanges(const CalendarPartContext& context)
    : CalendarPart(CalendarStatusState{}, context) {}

// ---- the one-click cycle ----

void CalendarStatusChanges::cycleAppointmentStatus(const AppointmentWithDetails& item) {
  // Stands before the count, so a click refused for billing does not bring the tip nearer.
  if (calendar_.refuseIfPrescriptionBilled(item)) return;
  countForBulkStatusTip(item);
  const AppointmentStatus next = nextCycleStatus(statusOf(item));
  // A no-show is not written straight away: the dialog opens with it preselected, and the invoice
  // offer follows the dialog, while applyNextStatus makes none.
  if (next == AppointmentStatus::didNotShowUp) {
    ui::launch(changeStatusWithDialog(item, std::nullopt, AppointmentStatus::didNotShowUp), this);
    return;
  }
  ui::launch(applyNextStatus(item), this);
}

QCoro::Task<void> CalendarStatusChanges::applyNextStatus(const AppointmentWithDetails& item) {
  const AppointmentStatus from = statusOf(item);
  const AppointmentStatus next = nextCycleStatus(from);
  // The parameter is a reference that may not outlive the first suspension; whatever runs after
  // the wait reads this copy.
  const AppointmentWithDetails before = item;
  QPointer<CalendarStatusChanges> self(this);
  // A late cancellation stays a tile and its circle takes it back to
  // planned: leaving the cancelled group needs the same right and the same
  // room on the prescription as the status dialog asks for.
  if (crossesCancelledBoundary(from, next)) {
    if (calendar_.refuseWithoutAppointmentRight()) co_return;
    // Without a prescription, or without a registered repository, there is no room to check and
    // the right alone decides.
    if (before.appointment->prescriptionId && locator_->isRegistered<PrescriptionRepository>()) {
      auto load = shell::firstValue(
          locator_->get<PrescriptionRepository>()->watchPrescriptionWithDetails(*before.appointment->prescriptionId),
          kPrescriptionLoadLimit);
      // The outer optional says whether a value arrived, the inner one whether it holds a
      // prescription. Either one empty gives the null pointer below.
      const std::optional<std::optional<PrescriptionWithDetails>> loaded = co_await std::move(load);
      if (!self) co_return;
      const PrescriptionWithDetails* prescription = loaded && *loaded ? &**loaded : nullptr;
      // The pointer looks into `loaded`, so it must not be used beyond this block.
      if (reactivationExceedsPrescription(from, next, before.appointment, prescription)) {
        if (uiMounted()) toast().showPermissionDenied(page(), kPrescriptionFullText);
        co_return;
      }
    }
  }
  writeOptimistically(CalendarWriteContext::from(*locator_, notifiers_, page()), before.appointment,
                      withStatus(before.appointment, next), kStatusChanged, kStatusNotChanged);
}

// Not a coroutine itself: it builds the context at once and hands on the task of
// writeBackOrRevertIn for the caller to await.
QCoro::Task<void> CalendarStatusChanges::writeBackOrRevert(const AppointmentWithDetails& item, Appointment changed,
                                                  QString failureText) {
  return writeBackOrRevertIn(CalendarWriteContext::from(*locator_, notifiers_, page()), item.appointment,
                             std::move(changed), std::move(failureText));
}

// ---- the status dialog ----

QCoro::Task<void> CalendarStatusChanges::changeStatusFromTile(AppointmentWithDetails item) {
  // Stays empty if the load brings nothing; the dialog opens all the same, and the room check then
  // runs without a prescription.
  std::optional<PrescriptionWithDetails> prescription;
  if (item.appointment->prescriptionId) {
    QPointer<CalendarStatusChanges> self(this);
    auto load = shell::firstValue(calendar_.quickView().prescriptionStream(*item.appointment->prescriptionId), kPrescriptionLoadLimit);
    const std::optional<std::optional<PrescriptionWithDetails>> loaded = co_await std::move(load);
    if (!self) co_return;
    if (loaded && *loaded) prescription = **loaded;
  }
  // `item` lives by value in this coroutine's frame, so the reference passed on holds until the
  // dialog is done.
  co_await changeStatusWithDialog(item, std::move(prescription));
}

QCoro::Task<void> CalendarStatusChanges::changeStatusWithDialog(const AppointmentWithDetails& item,
                                                       std::optional<PrescriptionWithDetails> prescription,
                                                       std::optional<AppointmentStatus> initialStatus) {
  if (!uiMounted()) co_return;
  // Needed here too, since a call from a tile has not passed the check in cycleAppointmentStatus.
  if (calendar_.refuseIfPrescriptionBilled(item)) co_return;
  const AppointmentWithDetails before = item;
  QPointer<CalendarStatusChanges> self(this);
  QPointer<QWidget> ui = page();
  // The state is true while the dialog is open; both the normal end and the catch below must set
  // it back.
  emit(CalendarStatusState{true});
  // Shared with the callback, so neither depends on the other's lifetime. It stays empty when
  // nothing was chosen or every choice was refused.
  auto chosen = std::make_shared<std::optional<AppointmentStatus>>();
  ui::AppointmentStatusDialogParams params;
  params.appointment = before.appointment;
  params.initialStatus = initialStatus;
  params.now = now();
  // Every choice the dialog delivers is saved, also a changed reason with
  // an unchanged status.
  params.onChanged = [self, before, prescription, chosen](AppointmentStatus status, std::optional<QString> reason) {
    if (!self) return;
    // A refused choice returns nothing and leaves an earlier saved one in place.
    if (const auto saved = self->saveStatusFromDialog(before, prescription, status, reason)) *chosen = saved;
  };
  try {
    auto shown = ui::showAppointmentStatusDialog(ui, std::move(params));
    co_await std::move(shown);
  } catch (...) {
    if (self) self->emit(CalendarStatusState{false});
    throw;
  }
  if (!self) co_return;
  emit(CalendarStatusState{false});
  // Measured against the status before the dialog: planned changed to didNotShowUp goes on to the
  // offer, while didNotShowUp with only a new reason does not.
  if (*chosen && **chosen != statusOf(before) && uiMounted()) {
    auto offer = offerNoShowInvoice(before.appointment, **chosen);
    co_await std::move(offer);
  }
}

// Returns the status handed to the write, or nothing if it was refused. The outcome of the write
// is not awaited here.
std::optional<AppointmentStatus> CalendarStatusChanges::saveStatusFromDialog(
    const AppointmentWithDetails& item, const std::optional<PrescriptionWithDetails>& prescription,
    AppointmentStatus status, const std::optional<QString>& reasonText) {
  const AppointmentStatus old = statusOf(item);
  if (crossesCancelledBoundary(old, status) && calendar_.refuseWithoutAppointmentRight()) return std::nullopt;
  if (reactivationExceedsPrescription(old, status, item.appointment, prescription ? &*prescription : nullptr)) {
    if (uiMounted()) toast().showPermissionDenied(page(), kPrescriptionFullText);
    return std::nullopt;
  }
  // A blank reason counts as none, and outer spaces are cut: "  " gives no reason, " krank " gives
  // "krank".
  std::optional<QString> reason;
  if (reasonText && !reasonText->trimmed().isEmpty()) reason = reasonText->trimmed();
  // Saving planned again, perhaps with another reason, completes nothing and so is not counted.
  if (status != AppointmentStatus::planned) countForBulkStatusTip(item);
  const Appointment changed = withStatus(item.appointment, status, reason);
  CalendarWriteContext context = CalendarWriteContext::from(*locator_, notifiers_, page());
  // Only the step into the cancelled group counts; going from one cancelled status to another
  // prepares no further mail.
  if (isCanceledStatus(status) && !isCanceledStatus(old)) {
    shell::heldMailsAttention().emit(true);
    // The cancellation prepares the patient's change mail, held for release,
    // as the appointment page's does.
    ServiceLocator* locator = locator_;
    // Captures the locator instead of this object, so the call still works if the calendar part
    // has gone by the time the write is stored.
    context.afterStored = [locator] { triggerAppointmentChangeEmails(*locator); };
  }
  writeOptimistically(std::move(context), item.appointment, changed, kStatusChanged, kStatusNotChanged);
  return status;
}

// ---- the no-show invoice ----

QCoro::Task<void> CalendarStatusChanges::offerNoShowInvoice(const Appointment& appointment, AppointmentStatus chosen) {
  // The route callback may run late, so it tests both this object and the page again before it
  // navigates.
  QPointer<CalendarStatusChanges> self(this);
  NoShowInvoiceOfferContext context;
  context.page = uiMounted() ? page() : nullptr;
  context.linkedTherapistUser = calendar_.isLinkedTherapistUser();
  context.fallbackOffice = calendar_.office();
  context.pushRoute = [self](const shell::RouteObject& route) {
    if (self && self->uiMounted()) self->calendar_.pushRoute(route);
  };
  // The qualification is needed: the bare name would find this member function, which takes other
  // arguments.
  co_await tolvane::offerNoShowInvoice(*locator_, appointment, chosen, std::move(context));
}

// ---- the bulk-status tip ----

void CalendarStatusChanges::countForBulkStatusTip(const AppointmentWithDetails& item) {
  // Must run before the status is written, because only an appointment that is still planned and
  // past counts. The first click shows nothing, a third shows the tip at once, and a second shows
  // it only if the selected therapists have no other past planned appointment that day. With two
  // such appointments the tip comes on the second click, with four on the third.
  const DateTime at = now();
  if (!isPastPlannedAppointment(item.appointment, at)) return;
  // The day is the local one: a start at 23:30 UTC belongs to the next day at UTC+1.
  const DateTime startDay = item.appointment->start.toLocal();
  const QDate day(startDay.year(), startDay.month(), startDay.day());
  const std::optional<int> count = completionBurst_.count(day, at, item.appointment->id);
  if (!count || *count == 1) return;
  if (*count >= 3) {
    showBulkStatusTip(day);
    return;
  }
  const QList<Therapist>& selected = calendar_.state().selectedTherapists;
  if (selected.isEmpty()) return;
  QSet<qint64> selectedIds;
  for (const Therapist& t : selected)
    if (t.id) selectedIds.insert(*t.id);
  for (const AppointmentPayload& other : calendar_.appointmentsOnDay(day)) {
    const Appointment& a = other->appointment;
    if (a.deleted || a.blocker || !selectedIds.contains(a.therapistId)) continue;
    // An appointment still running does not count as left over: one ending at 10:00 is passed over
    // at 09:50.
    if (appointmentStatusFromName(a) != AppointmentStatus::planned || !a.end.isBefore(at)) continue;
    // Appointments already clicked may still stand as planned in the list, so the burst's ids rule
    // them out.
    if (a.id && completionBurst_.ids().contains(*a.id)) continue;
    return;  // a past planned appointment is left to click
  }
  showBulkStatusTip(day);
}

void CalendarStatusChanges::showBulkStatusTip(const QDate& day) {
  // The guide's hint service comes with the help area; until then the day
  // header's pointer is the tip.
  ui::TolHintService* hints = ui::tolHintServiceOrNull();
  // Without the hint service the day is announced directly and no hint is built.
  if (hints == nullptr) {
    notifiers_->bulkCompletionOfferDay.emit(day);
    return;
  }
  ui::TolHint hint;
  hint.kind = TolHintKind::featureTip;
  hint.text = hints->addressed(QStringLiteral("Tipp: Den Status aller Termine eines Tages setzt du auf einmal."),
                               QStringLiteral("Tipp: Den Status aller Termine eines Tages setzen Sie auf einmal."));
  hint.id = QStringLiteral("tip_bulk_status");
  hint.actionLabel = QStringLiteral("Zeigen");
  hint.displayMs = 120000;
  // The stored one-time mark of the day header's pointer is the help
  // area's to remove; set again, the pointer shows even on the same day.
  hint.action = [notifiers = notifiers_, day] {
    // Works on the captured notifiers and day, not on this object, since the hint can stay up for
    // two minutes and outlast the calendar part.
    notifiers->bulkCompletionOfferDay.emit(std::nullopt);
    notifiers->bulkCompletionOfferDay.emit(day);
  };
  hints->show(hint);
}

}  // namespace tolvane
