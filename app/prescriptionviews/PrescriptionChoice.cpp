/*
 * Picks the prescription for a booking: the therapist's roles give a kind of therapy, and the
 * first saved prescription of that kind wins. A kind that cannot be found is no error: it comes
 * back as nullopt and leads to the first saved prescription.
 */
#include "prescriptionviews/PrescriptionChoice.h"

#include "appointments/AppointmentLength.h"
#include "appointments/TherapistRoles.h"
#include "core/Log.h"
#include "core/ServiceLocator.h"
#include "data/repositories/EntityRepository.h"
#include "shell/scaffold/RecordNavigation.h"

namespace tolvane {

namespace {
// Upper limit of five seconds for the wait for the first list of therapists; without a list the
// kind counts as unknown.
constexpr std::chrono::milliseconds kChoiceLoadLimit{5000};
}

bool matchesAppointmentType(const PrescriptionWithDetails& prescription, AppointmentType type) {
  return therapyKindFromText(prescription.prescription->therapyType) == type;
}

QCoro::Task<std::optional<AppointmentType>> therapyTypeOfTherapist(ServiceLocator& locator,
                                                                   std::optional<qint64> therapistId) {
  if (!therapistId || !locator.isRegistered<EntityRepository>()) co_return std::nullopt;
  std::optional<QList<Therapist>> therapists;
  try {
    auto loading = shell::firstValue(locator.get<EntityRepository>()->watchAll<Therapist>(), kChoiceLoadLimit);
    therapists = co_await std::move(loading);
  } catch (const std::exception& e) {
    logf(QStringLiteral("⚠️ Therapeuten nicht lesbar: %1"), QString::fromUtf8(e.what()));
    co_return std::nullopt;
  }
  if (!therapists) co_return std::nullopt;
  for (const Therapist& t : *therapists)
    if (t.id == therapistId) co_return appointmentTypeForRoles(therapistRolesOf(t));
  co_return std::nullopt;
}

// `saved` is taken by value so that the coroutine's own copy lasts across the co_await; `locator`
// is a reference and must outlive the task.
QCoro::Task<std::optional<PrescriptionWithDetails>> prescriptionForPreselectedTherapist(
    ServiceLocator& locator, std::optional<qint64> preselectedTherapistId, QList<PrescriptionWithDetails> saved) {
  if (saved.isEmpty()) co_return std::nullopt;
  const std::optional<AppointmentType> type = co_await therapyTypeOfTherapist(locator, preselectedTherapistId);
  if (type)
    for (const PrescriptionWithDetails& p : saved)
      if (matchesAppointmentType(p, *type)) co_return p;
  co_return saved.first();
}

}  // namespace tolvane
