/*
 * Takes a booking for a patient from loading to hand-over. Prescriptions, invoices and therapists
 * are read, the active prescription for the therapist's appointment type is picked, and two
 * dialogs may stop the run before AppointmentBookingGuard books. Without an active prescription
 * the slot is left with the guard and the patient wizard opens instead. The steps are coroutines
 * that share a BookingContext passed by value, whose widget pointer can turn null during a wait.
 */
#include "booking/CalendarBooking.h"

#include "appointments/AppointmentLength.h"
#include "appointments/BookingFollowUps.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/readmodels/PatientReadModels.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "shell/scaffold/RecordNavigation.h"
#include "ui/feedback/Dialog.h"

namespace tolvane {

namespace {

constexpr std::chrono::milliseconds kBookingLoadLimit{5000};

// Takes one value from a stream under the 5000 ms limit. Callers treat an empty result as no data:
// an empty list in startBookingForPatient, a skipped check in confirmOpenCoPayments.
template <class T>
QCoro::Task<std::optional<T>> firstOf(Stream<T> stream) {
  return shell::firstValue(std::move(stream), kBookingLoadLimit);
}

std::optional<Office> currentOfficeOf(ServiceLocator& locator) {
  if (!locator.isRegistered<OfficeService>()) return std::nullopt;
  return locator.get<OfficeService>()->currentOffice();
}

}  // namespace

// The prescription question comes first, then the co-payment warning; a no to either ends the run
// with nothing booked.
QCoro::Task<void> startBookingForPatient(BookingContext context, std::optional<int> explicitMinutes, Patient patient,
                                         DateTime start, qint64 therapistId, bool homeVisit) {
  if (!patient.id || !context.locator) co_return;
  ServiceLocator& l = *context.locator;
  // Plain lists: the booking rules build new lists of the same type.
  QList<Shared<PrescriptionWithDetails>> prescriptions;
  // A missing repository or a load without a value leaves the list empty and does not end the run.
  if (l.isRegistered<PrescriptionRepository>()) {
    auto load = firstOf(l.get<PrescriptionRepository>()->watchByPatient(*patient.id));
    for (const auto& p : (co_await std::move(load)).value_or(PrescriptionItems{}))
      if (p->prescription->patientId == patient.id) prescriptions.append(p);
  }
  QList<Invoice> invoices;
  std::optional<Therapist> therapist;
  if (l.isRegistered<EntityRepository>()) {
    auto loadInvoices = firstOf(l.get<EntityRepository>()->watchAll<Invoice>());
    invoices = (co_await std::move(loadInvoices)).value_or(QList<Invoice>{});
    auto loadTherapists = firstOf(l.get<EntityRepository>()->watchAll<Therapist>());
    for (const Therapist& t : (co_await std::move(loadTherapists)).value_or(QList<Therapist>{}))
      if (t.id == therapistId) therapist = t;
  }
  // One clock reading serves both selections below, so active and open prescriptions are judged at
  // the same moment.
  const DateTime now = context.now ? context.now() : DateTime::now();
  // When the therapist was not found, no type is passed on, rather than a guessed one.
  const std::optional<AppointmentType> type =
      therapist ? std::optional<AppointmentType>(appointmentTypeForRoles(therapistRolesOf(*therapist))) : std::nullopt;
  const auto active = activePrescriptionOfType(invoices, prescriptions, type, now);
  // Tested after the loads, because the widget may have been destroyed while they ran.
  if (!context.ui) co_return;
  std::shared_ptr<AppointmentBookingGuard> guard =
      l.isRegistered<AppointmentBookingGuard>() ? l.get<AppointmentBookingGuard>() : nullptr;
  if (!active) {
    if (guard) {
      // A slot is worth keeping for its length or its home-visit flag. With 0 minutes and no home
      // visit, none is passed, which clears an earlier slot; with 0 minutes and a home visit, the
      // slot is kept without a length.
      const bool keep = (explicitMinutes && *explicitMinutes >= 1) || homeVisit;
      guard->setPendingSlot(keep ? std::optional<PendingBookingSlot>(PendingBookingSlot{
                                       start, explicitMinutes && *explicitMinutes >= 1 ? explicitMinutes : std::nullopt,
                                       homeVisit})
                                 : std::nullopt);
    }
    shell::PatientWizardRouteArgs args;
    args.patient = std::make_shared<const Patient>(patient);
    // The wizard gets the open prescriptions, taken from the same loaded lists, along with the
    // start and the therapist.
    QList<Prescription> open;
    for (const auto& p : openPrescriptionsPerTherapyType(invoices, prescriptions, now)) open.append(p->prescription);
    args.activePrescriptions = open;
    args.preSelectedStart = start;
    args.preSelectedTherapistId = therapistId;
    if (context.pushRoute) context.pushRoute(shell::PatientWizardRoute(std::move(args)));
    co_return;
  }
  // The first star opens the optional, the second the shared item; the dialogs and the booking
  // work on this copy.
  const PrescriptionWithDetails chosen = **active;
  auto asked = askAddToActivePrescription(context, explicitMinutes, chosen, start);
  if (!(co_await std::move(asked))) co_return;
  QSet<qint64> ids;
  // A prescription without an id leaves the set empty.
  if (chosen.prescription->id) ids.insert(*chosen.prescription->id);
  auto checked = confirmOpenCoPayments(context, patient.id, ids);
  if (!(co_await std::move(checked)) || !guard) co_return;
  // The guard gets the context's widget and clock too, so its messages show in the same place and
  // it reads the same time source.
  auto booked = guard->bookAppointmentGuarded(GuardedBooking{chosen, patient, therapistId, start, explicitMinutes, homeVisit, context.ui, context.now});
  co_await std::move(booked);
}

QCoro::Task<bool> askAddToActivePrescription(BookingContext context, std::optional<int> explicitMinutes,
                                             PrescriptionWithDetails prescription, DateTime start) {
  if (!context.ui || !context.locator) co_return false;
  const std::optional<Office> office = currentOfficeOf(*context.locator);
  ui::AppDialogParams params;
  params.kind = ui::DialogAlertKind::message;
  params.title = QStringLiteral("Dem aktiven Rezept hinzufügen?");
  // The text is built before the dialog is awaited, so the pointer into the local office is used
  // only while that office exists.
  params.message = addToActivePrescriptionText(explicitMinutes, office ? &*office : nullptr, prescription, start);
  params.confirmLabel = QStringLiteral("Termin erstellen");
  params.cancelLabel = QStringLiteral("Abbrechen");
  auto asked = ui::showAppDialog(context.ui, std::move(params));
  // The answer is optional: a dialog that ends without one counts as no.
  co_return (co_await std::move(asked)) == true;
}

QCoro::Task<bool> confirmOpenCoPayments(BookingContext context, std::optional<qint64> patientId,
                                        QSet<qint64> prescriptionIds, QString confirmLabel) {
  if (!patientId || !context.locator) co_return true;
  ServiceLocator& l = *context.locator;
  const std::optional<Office> office = currentOfficeOf(l);
  // Only an explicit false skips the check. An unset flag goes on and reaches
  // openCoPaymentPrescriptions as unset.
  if (office && office->gkvEnabled == false) co_return true;
  if (!l.isRegistered<PatientRepository>() || !l.isRegistered<PrescriptionRepository>()) co_return true;
  QList<Shared<PrescriptionWithDetails>> open;
  try {
    auto loadPatient = firstOf(l.get<PatientRepository>()->watchPatientWithDetails(*patientId));
    const std::optional<std::optional<PatientWithDetails>> patient = co_await std::move(loadPatient);
    auto loadPrescriptions = firstOf(l.get<PrescriptionRepository>()->watchByPatient(*patientId));
    const std::optional<PrescriptionItems> prescriptions = co_await std::move(loadPrescriptions);
    // The outer optional is empty when the load brought no value, the inner one when there is no
    // such patient. Either way the booking goes on without a warning.
    if (!patient || !*patient || !prescriptions) co_return true;
    const DateTime now = context.now ? context.now() : DateTime::now();
    open = openCoPaymentPrescriptions(office ? office->gkvEnabled : std::nullopt, now, &(**patient).patient,
                                      prescriptions->toList(), prescriptionIds);
  } catch (...) {
    co_return true;
  }
  if (open.isEmpty() || !context.ui) co_return true;
  // Shared with the dialog's callback, so the flag stays valid whichever of the two is destroyed
  // last. It tells the extra button apart from a plain cancel.
  auto toPrescription = std::make_shared<bool>(false);
  ui::AppDialogParams params;
  params.kind = ui::DialogAlertKind::message;
  params.title = QStringLiteral("Zuzahlung noch offen");
  params.message = coPaymentWarningText(open);
  params.confirmLabel = confirmLabel;
  params.cancelLabel = QStringLiteral("Abbrechen");
  params.extraLabel = QStringLiteral("Zum Rezept");
  params.onExtra = [toPrescription] { *toPrescription = true; };
  auto asked = ui::showAppDialog(context.ui, std::move(params));
  const std::optional<bool> answer = co_await std::move(asked);
  // Without the extra button only a clear yes continues the booking; cancelling or closing the
  // dialog stops it.
  if (!*toPrescription) co_return answer == true;
  // The patient is read again, so the detail page opens with the data as it stands after the
  // dialog.
  auto reload = firstOf(l.get<PatientRepository>()->watchPatientWithDetails(*patientId));
  const std::optional<std::optional<PatientWithDetails>> patient = co_await std::move(reload);
  if (patient && *patient && context.ui && context.pushRoute) {
    shell::PrescriptionDetailRouteArgs args;
    args.patient = std::make_shared<const PatientWithDetails>(**patient);
    // With several open prescriptions the page opens on the first; the list is not empty here, as
    // that case returned earlier.
    args.prescriptionWithDetails = open.first();
    context.pushRoute(shell::PrescriptionDetailRoute(std::move(args)));
  }
  // Going to the prescription ends this booking, even when the reload brought no patient and no
  // page opened.
  co_return false;
}

}  // namespace tolvane
