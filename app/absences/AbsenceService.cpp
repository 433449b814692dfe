/*
 * Collects the appointments a therapist's absence strands, plans who takes them over and writes
 * the result with one backend call. handOverAppointmentsForAbsence drives it: the service builds a
 * plan, the prompts ask the user, then transferWrite or cancelWrite turns the answer into a Write
 * that AbsenceService::write sends. Data comes in through the functions in Sources, which
 * sourcesFrom wires to the locator's repositories. The service caches nothing, so each step that
 * needs therapists or appointments loads them again. After a stored write the changed rows are
 * read back into the local tables.
 */
#include "absences/AbsenceService.h"

#include "core/Log.h"
#include "core/OwnedCoroutine.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/readmodels/AppointmentReadModel.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/ChildRepositories.h"
#include "data/repositories/EntityRepository.h"
#include "model/Staff.h"
#include "shell/scaffold/RecordNavigation.h"

#include <QPointer>

namespace tolvane {

// The functions look their repositories up when they run, so a repository registered after this
// call is still found. They hold a plain pointer to the locator, which therefore has to outlive
// every service built from these sources.
AbsenceService::Sources AbsenceService::sourcesFrom(ServiceLocator& locator) {
  Sources s;
  ServiceLocator* l = &locator;
  s.appointments = [l] {
    return l->isRegistered<AppointmentRepository>() ? l->get<AppointmentRepository>()->watchAppointments()
                                                    : Stream<AppointmentItems>::empty();
  };
  s.therapists = [l] {
    return l->isRegistered<TherapistRepository>() ? l->get<TherapistRepository>()->watchTherapists()
                                                  : Stream<TherapistItems>::empty();
  };
  s.schedulingMode = [l] {
    if (!l->isRegistered<OfficeService>()) return SchedulingMode::fixed;
    const std::optional<Office> office = l->get<OfficeService>()->currentOffice();
    return office ? schedulingModeFromStored(office->schedulingMode) : SchedulingMode::fixed;
  };
  // Captures of a lambda coroutine live in the closure, not in the coroutine frame, so l is
  // readable after a suspension only as long as the closure exists.
  s.rpc = ownedCoroutine([l](QString name, Json params) -> QCoro::Task<Json> {
    // Held as a local so that the client lives until the answer has arrived, even if the locator
    // drops it meanwhile.
    std::shared_ptr<BackendClient> client = l->get<BackendClient>();
    auto call = client->rpc(std::move(name), std::move(params));
    co_return co_await std::move(call);
  });
  s.refreshLocal = ownedCoroutine([l](QList<qint64> appointmentIds, std::optional<qint64> absenceId) -> QCoro::Task<void> {
    if (!l->isRegistered<EntityRepository>()) co_return;
    std::shared_ptr<EntityRepository> entities = l->get<EntityRepository>();
    for (qint64 id : appointmentIds) {
      // Each appointment has its own try: the backend has already stored the hand-over when write
      // calls this, so one failed read is logged and the remaining ids, and then the absence, are
      // still brought up to date.
      try {
        auto read = entities->removeLocalRowsMissingRemotely<Appointment>(id);
        co_await std::move(read);
      } catch (const std::exception& e) {
        log(QStringLiteral("Übergabe: Termin %1 nicht neu gelesen: %2").arg(id).arg(QString::fromUtf8(e.what())));
      }
    }
    if (absenceId && l->isRegistered<ChildTableRepository>()) {
      try {
        auto read = l->get<ChildTableRepository>()->removeLocalRowsMissingRemotely<TherapistAbsence>(*absenceId);
        co_await std::move(read);
      } catch (const std::exception& e) {
        log(QStringLiteral("Übergabe: Abwesenheit %1 nicht neu gelesen: %2")
                    .arg(*absenceId)
                    .arg(QString::fromUtf8(e.what())));
      }
    }
  });
  return s;
}

AbsenceService::AbsenceService(Sources sources) : sources_(std::move(sources)) {}

DateTime AbsenceService::now() const { return sources_.now ? sources_.now() : DateTime::now(); }

SchedulingMode AbsenceService::schedulingMode() const {
  return sources_.schedulingMode ? sources_.schedulingMode() : SchedulingMode::fixed;
}

QCoro::Task<AppointmentItems> AbsenceService::loadWindow() {
  if (!sources_.appointments) co_return AppointmentItems{};
  auto first = shell::firstValue(sources_.appointments(), sources_.timeout);
  const std::optional<AppointmentItems> items = co_await std::move(first);
  co_return items.value_or(AppointmentItems{});
}

QCoro::Task<TherapistItems> AbsenceService::loadTherapists() {
  if (!sources_.therapists) co_return TherapistItems{};
  auto first = shell::firstValue(sources_.therapists(), sources_.timeout);
  const std::optional<TherapistItems> items = co_await std::move(first);
  co_return items.value_or(TherapistItems{});
}

QCoro::Task<QList<AppointmentWithDetails>> AbsenceService::affectedAppointments(qint64 therapistId, DateTime start,
                                                                               DateTime end) {
  auto loading = loadWindow();
  const AppointmentItems window = co_await std::move(loading);
  co_return appointmentsInPeriod(window, therapistId, start, end, now());
}

QCoro::Task<HandoverPlan> AbsenceService::planHandover(QList<AppointmentWithDetails> affected, qint64 absentId) {
  auto loadingTherapists = loadTherapists();
  const TherapistItems therapists = co_await std::move(loadingTherapists);
  auto loadingWindow = loadWindow();
  const AppointmentItems window = co_await std::move(loadingWindow);
  // The qualified name is needed: inside the class, planHandover alone would find this member and
  // not the free function.
  co_return tolvane::planHandover(affected, absentId, therapists, window, schedulingMode());
}

QCoro::Task<QList<AppointmentWithDetails>> AbsenceService::appointmentsNotFitting(
    QList<AppointmentWithDetails> appointments, qint64 chosenId, HandoverPlan plan) {
  if (appointments.isEmpty()) co_return QList<AppointmentWithDetails>{};
  auto loadingTherapists = loadTherapists();
  const TherapistItems therapists = co_await std::move(loadingTherapists);
  auto loadingWindow = loadWindow();
  const AppointmentItems window = co_await std::move(loadingWindow);
  co_return tolvane::appointmentsNotFitting(appointments, chosenId, plan, therapists, window, schedulingMode());
}

QCoro::Task<QList<Therapist>> AbsenceService::candidatesFor(qint64 absentId) {
  auto loading = loadTherapists();
  const TherapistItems therapists = co_await std::move(loading);
  co_return handoverCandidates(therapists, absentId);
}

// Example: the plan assigns appointment 11 to therapist 3 and leaves 12 and 13 unassigned. With
// chosenId 5 the transfers are (11, 3), (12, 5) and (13, 5), and nothing is cancelled. Without a
// chosenId the one transfer is (11, 3), and 12 and 13 land in cancelIds.
AbsenceService::Write AbsenceService::transferWrite(const HandoverPlan& plan, std::optional<qint64> chosenId) {
  Write w;
  for (const AppointmentWithDetails& item : plan.assigned) {
    // Targets are keyed by appointment id. An entry without a target, or whose target has no id,
    // adds no transfer.
    const auto target = plan.targets.constFind(*item.appointment->id);
    if (target != plan.targets.constEnd() && target->id) w.transfers.append({*item.appointment->id, *target->id});
  }
  for (const AppointmentWithDetails& item : plan.unassigned) {
    if (!item.appointment->id) continue;
    if (chosenId) w.transfers.append({*item.appointment->id, *chosenId});
    else w.cancelIds.append(*item.appointment->id);
  }
  return w;
}

AbsenceService::Write AbsenceService::cancelWrite(const QList<AppointmentWithDetails>& appointments) {
  Write w;
  for (const AppointmentWithDetails& item : appointments) {
    if (item.appointment->id) w.cancelIds.append(*item.appointment->id);
  }
  return w;
}

QCoro::Task<AbsenceService::Written> AbsenceService::write(Write write) {
  Written out;
  if (!sources_.rpc) co_return out;
  Json transfers = Json::array();
  QList<qint64> changed;
  for (const auto& [appointmentId, therapistId] : write.transfers) {
    transfers.push_back(Json{{"appointment_id", appointmentId}, {"therapist_id", therapistId}});
    changed.append(appointmentId);
  }
  Json cancelIds = Json::array();
  for (qint64 id : write.cancelIds) {
    cancelIds.push_back(id);
    changed.append(id);
  }
  Json params{{"p_transfers", transfers}, {"p_cancel_ids", cancelIds}, {"p_absence", nullptr}};
  if (write.absence) {
    Json row = write.absence->toJson();
    // The id is left out of the row; the id of the stored absence is taken from the answer further
    // down.
    row.erase("id");
    params["p_absence"] = row;
  }
  Json answer;
  // A refusal ends here with ok false and the local tables untouched, because the refresh comes
  // after this block.
  try {
    auto call = sources_.rpc(QStringLiteral("hand_over_appointments"), params);
    answer = co_await std::move(call);
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ Übergabe abgelehnt: ") + QString::fromUtf8(e.what()));
    co_return out;
  }
  // Set before the refresh: from here on the backend holds the change, whatever happens to the
  // local copy.
  out.ok = true;
  if (answer.is_object() && answer.contains("absence_id") && answer["absence_id"].is_number_integer())
    out.absenceId = answer["absence_id"].get<qint64>();
  if (sources_.refreshLocal) {
    auto refreshing = sources_.refreshLocal(changed, out.absenceId);
    co_await std::move(refreshing);
  }
  co_return out;
}

namespace {

// Writes one hand-over (cancellations or transfers) together with the
// absence row in one call; a failure is shown with `failure` and stops.
QCoro::Task<HandoverOutcome> writeHandover(AbsenceService& service, HandoverPrompts& prompts,
                                           AbsenceService::Write write, std::optional<TherapistAbsence> absence,
                                           QString failure) {
  const HandoverOutcome written = absence ? HandoverOutcome::absenceSaved : HandoverOutcome::proceed;
  write.absence = std::move(absence);
  auto writing = service.write(std::move(write));
  const AbsenceService::Written done = co_await std::move(writing);
  if (!done.ok) {
    // The page may have closed during the write; the failure then goes unshown but still stops the
    // caller.
    if (prompts.mounted()) prompts.showError(failure);
    co_return HandoverOutcome::stop;
  }
  co_return written;
}

}  // namespace

// service and prompts are held by reference across the waits, so both must outlive the returned
// task; the list, the therapist and the absence are the coroutine's own copies.
QCoro::Task<HandoverOutcome> handOverAppointmentsForAbsence(AbsenceService& service, HandoverPrompts& prompts,
                                                            QList<AppointmentWithDetails> affected, Therapist absent,
                                                            std::optional<TherapistAbsence> absence) {
  // The order matters: with no appointments the caller may go on even if the therapist has no id,
  // while with appointments a missing id stops the flow before anything is asked.
  if (affected.isEmpty()) co_return HandoverOutcome::proceed;
  if (!absent.id) co_return HandoverOutcome::stop;
  auto planning = service.planHandover(affected, *absent.id);
  const HandoverPlan plan = co_await std::move(planning);
  // Checked again after the waits that lead to another question, because the page can vanish while
  // the coroutine is suspended. Nothing has been written up to then, so stopping leaves the data
  // unchanged.
  if (!prompts.mounted()) co_return HandoverOutcome::stop;
  auto asking = prompts.chooseAction(absent, plan);
  const std::optional<AppointmentConflictAction> action = co_await std::move(asking);
  if (!action || !prompts.mounted()) co_return HandoverOutcome::stop;

  switch (*action) {
    case AppointmentConflictAction::abort: co_return HandoverOutcome::stop;
    // Nothing is written on this path, not even the absence, so storing it is left to the caller.
    case AppointmentConflictAction::ignore: co_return HandoverOutcome::proceed;
    case AppointmentConflictAction::cancelAll: {
      auto writing = writeHandover(service, prompts, AbsenceService::cancelWrite(affected), std::move(absence),
                                   QStringLiteral("Termine konnten nicht abgesagt werden."));
      co_return co_await std::move(writing);
    }
    case AppointmentConflictAction::transfer: break;
  }

  // Stays empty when the plan placed every appointment. Otherwise a colleague must be picked
  // below, so transferWrite never cancels the unassigned ones on this path.
  std::optional<qint64> chosenId;
  if (!plan.unassigned.isEmpty()) {
    auto loading = service.candidatesFor(*absent.id);
    const QList<Therapist> candidates = co_await std::move(loading);
    if (!prompts.mounted()) co_return HandoverOutcome::stop;
    if (candidates.isEmpty()) {
      prompts.showError(QStringLiteral("Kein anderer Therapeut für die Übergabe vorhanden."));
      co_return HandoverOutcome::stop;
    }
    auto choosing = prompts.chooseColleague(absent, int(plan.unassigned.size()), candidates);
    const std::optional<Therapist> chosen = co_await std::move(choosing);
    if (!chosen || !chosen->id || !prompts.mounted()) co_return HandoverOutcome::stop;
    chosenId = chosen->id;
    auto checking = service.appointmentsNotFitting(plan.unassigned, *chosenId, plan);
    const QList<AppointmentWithDetails> misfits = co_await std::move(checking);
    if (!prompts.mounted()) co_return HandoverOutcome::stop;
    if (!misfits.isEmpty()) {
      // With 5 unassigned appointments of which 2 do not fit, the question gets the numbers 2 and
      // 5; agreeing transfers all 5, the misfits included.
      auto confirming = prompts.confirmMisfits(*chosen, int(misfits.size()), int(plan.unassigned.size()));
      const bool go = co_await std::move(confirming);
      if (!go || !prompts.mounted()) co_return HandoverOutcome::stop;
    }
  }
  auto writing = writeHandover(service, prompts, AbsenceService::transferWrite(plan, chosenId), std::move(absence),
                               QStringLiteral("Termine konnten nicht übertragen werden."));
  co_return co_await std::move(writing);
}

}  // namespace tolvane
