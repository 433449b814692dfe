/*
 * Takes an absence from a calendar slot to a stored row. Asking for times and reason and storing
 * them are two coroutines, the first ending in the second; both check the rights, so storing can
 * also be started alone. With manageAbsences, affected appointments may be handed over before the
 * row is written; other permitted entries get the status "requested". The page can go away during
 * a co_await, so what follows one tests self, uiMounted() or the write context before it touches
 * the page.
 */
#include "calendar/CalendarAbsences.h"

#include "access/PermissionService.h"
#include "absences/AbsenceService.h"
#include "calendar/CalendarViewModel.h"
#include "calendar/CalendarWrites.h"
#include "calendar/dialogs/AbsenceDialog.h"
#include "absences/HandoverDialogs.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/repositories/ChildRepositories.h"
#include "ui/feedback/Toast.h"

namespace tolvane {

namespace {

// The therapist the device is unlocked as is the page's linked therapist.
AbsenceRights absenceRightsOf(ServiceLocator& locator, std::optional<qint64> linkedTherapistId) {
  AbsenceRights rights;
  // The registration test comes first: without a permission service the right is false and get is
  // not called.
  rights.manageAbsences = locator.isRegistered<access::PermissionService>() &&
                          locator.get<access::PermissionService>()->can(OfficePermission::manageAbsences);
  rights.actingTherapistId = linkedTherapistId;
  return rights;
}

}  // namespace

CalendarAbsences::CalendarAbsences(const CalendarPartContext& context)
    : CalendarPart(CalendarAbsencesState{}, context) {}

QCoro::Task<void> CalendarAbsences::enterAbsenceAtSlot(DateTime start, DateTime end, Therapist therapist) {
  if (!uiMounted() || !therapist.id) co_return;
  const AbsenceRights rights = absenceRightsOf(*locator_, calendar_.linkedTherapistId());
  if (!mayEnterAbsenceFor(rights, therapist)) {
    toast().showPermissionDenied(page(), absenceRefusalText());
    co_return;
  }
  QPointer<CalendarAbsences> self(this);
  const QString title = absenceDialogTitle(rights, therapist);
  std::optional<std::tuple<DateTime, DateTime, QString>> entry;
  if (hooks_.askAbsence) {
    auto asking = hooks_.askAbsence(start, end, therapist, title);
    entry = co_await std::move(asking);
  } else {
    auto asking = showAbsenceDialog(page(), start, end, therapist, title);
    const std::optional<AbsenceEntry> answer = co_await std::move(asking);
    if (answer) entry = std::make_tuple(answer->start, answer->end, answer->reason);
  }
  // self is tested first, because uiMounted() would otherwise be called on an object that may be
  // gone. An empty entry means the form gave no answer.
  if (!self || !entry || !uiMounted()) co_return;
  auto submitting = submitAbsence(therapist, std::get<0>(*entry), std::get<1>(*entry), std::get<2>(*entry));
  co_await std::move(submitting);
}

QCoro::Task<void> CalendarAbsences::submitAbsence(Therapist therapist, DateTime start, DateTime end, QString reason) {
  if (!uiMounted() || !therapist.id) co_return;
  const AbsenceRights rights = absenceRightsOf(*locator_, calendar_.linkedTherapistId());
  // Refuses without a toast; enterAbsenceAtSlot applies the same rule before it asks and shows the
  // refusal there.
  if (!mayEnterAbsenceFor(rights, therapist)) co_return;
  const bool requestOnly = !rights.manageAbsences;
  const std::optional<qint64> office = currentPracticeId(*locator_);
  QPointer<CalendarAbsences> self(this);
  // Built before the first co_await, so that the toasts and the mounted test further down need no
  // member of this object.
  CalendarWriteContext context = CalendarWriteContext::from(*locator_, notifiers_, page());
  // The absence is stored also when the calendar goes while the handover asks.
  ServiceLocator& locator = *locator_;

  TherapistAbsence absence;
  absence.therapistId = *therapist.id;
  absence.officeId = office.value_or(0);
  absence.createdAt = now();
  absence.startDate = start;
  absence.endDate = end;
  // A reason of blanks only becomes "Sonstiges"; any other is stored as typed, outer blanks
  // included.
  absence.reason = reason.trimmed().isEmpty() ? QStringLiteral("Sonstiges") : reason;
  if (requestOnly) absence.status = QStringLiteral("requested");
  const QString failure = QStringLiteral("Abwesenheit konnte nicht erstellt werden.");
  // The 0 put into officeId above is never stored: without an office the method ends here with the
  // error toast.
  if (!office) {
    context.toasts->showError(context.ui, failure);
    co_return;
  }

  if (!requestOnly && locator_->isRegistered<AbsenceService>()) {
    // A request leaves the appointments until a manager takes it over.
    std::shared_ptr<AbsenceService> service = locator_->get<AbsenceService>();
    auto finding = service->affectedAppointments(*therapist.id, start, end);
    const QList<AppointmentWithDetails> affected = co_await std::move(finding);
    // If the page goes during the lookup, nothing has been asked or stored yet and the attempt
    // ends.
    if (!self || !uiMounted()) co_return;
    std::shared_ptr<HandoverPrompts> prompts = hooks_.handoverPrompts
                                                   ? hooks_.handoverPrompts()
                                                   : std::make_shared<DialogHandoverPrompts>(page(), context.toasts);
    auto handing = handOverAppointmentsForAbsence(*service, *prompts, affected, therapist, absence);
    const HandoverOutcome outcome = co_await std::move(handing);
    // stop ends without a row or a toast. After absenceSaved the row already exists, so going on
    // would add a second one; any other outcome falls through to the add below.
    if (outcome == HandoverOutcome::stop) co_return;
    if (outcome == HandoverOutcome::absenceSaved) {
      if (context.mounted()) context.toasts->showInfo(context.ui, QStringLiteral("Abwesenheit erstellt."));
      co_return;
    }
  }

  std::optional<TherapistAbsence> stored;
  try {
    // Absences are child rows of their therapist.
    auto adding = locator.get<ChildTableRepository>()->add(absence);
    stored = co_await std::move(adding);
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ Abwesenheit nicht gespeichert: ") + QString::fromUtf8(e.what()));
    // An exception and an empty result thus share one path, the error toast.
    stored.reset();
  }
  // Only the toasts depend on the page; the attempt to store is over by now.
  if (!context.mounted()) co_return;
  if (!stored) {
    context.toasts->showError(context.ui, failure);
  } else if (requestOnly) {
    context.toasts->showInfo(context.ui,
                             QStringLiteral("Abwesenheit beantragt — Admin oder Empfang übernimmt den Antrag."));
  } else {
    context.toasts->showInfo(context.ui, QStringLiteral("Abwesenheit erstellt."));
  }
}

}  // namespace tolvane
