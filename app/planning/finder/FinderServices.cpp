// The appointment finder's services in the running application: the
// repositories' streams, the local appointment table, the wish service, the
// input log, the preferences and the guide's feature marks.

#include "planning/finder/AddAppointmentViewModel.h"

#include "core/Launch.h"
#include "core/OwnedCoroutine.h"
#include "core/ServiceLocator.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "data/services/AiInputLogService.h"
#include "planning/AppointmentWishService.h"
#include "shell/PreferenceStore.h"

#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace tolvane {

FinderServices finderServicesFrom(ServiceLocator& locator) {
  FinderServices f;
  if (locator.isRegistered<AppointmentFinderService>()) f.engine = locator.get<AppointmentFinderService>().get();
  const auto entities = locator.get<EntityRepository>();
  f.therapists = locator.get<TherapistRepository>()->watchTherapists();
  f.office = locator.get<OfficeService>()->watchOffice();
  f.treatments = entities->watchAll<Treatment>();
  f.invoices = entities->watchAll<Invoice>();
  const auto prescriptions = locator.get<PrescriptionRepository>();
  f.prescriptionsOfPatient = [prescriptions](qint64 id) { return prescriptions->watchByPatient(id); };
  // The local table: one indexed query per therapist and run.
  const auto appointments = locator.get<db::AppointmentDao>();
  f.patientAppointments = ownedCoroutine([appointments](qint64 id, DateTime from, DateTime to) -> QCoro::Task<QList<Appointment>> {
    co_return appointments->activeOfPatientBetween(id, from, to);
  });
  f.therapistAppointments = ownedCoroutine([appointments](qint64 id, DateTime from, DateTime to) -> QCoro::Task<QList<Appointment>> {
    co_return appointments->activeOfTherapistBetween(id, from, to);
  });
  const auto patients = locator.get<db::PatientDao>();
  f.storeAvailability = ownedCoroutine([entities, patients](qint64 id, QString text) -> QCoro::Task<std::optional<Patient>> {
    const std::shared_ptr<EntityRepository> repository = entities;
    const std::shared_ptr<db::PatientDao> dao = patients;
    Json fields = Json::object();
    fields["availability"] = text.toStdString();
    const bool written = co_await repository->updateFields<Patient>(id, std::move(fields));
    if (!written) co_return std::nullopt;
    // The local row again, so that every watcher sees the new text at once.
    for (Patient row : dao->findByIdsIncludingDeleted({id})) {
      if (row.deleted) continue;
      row.availability = text;
      dao->insertOrReplace(row);
      co_return row;
    }
    co_return std::nullopt;
  });
  if (locator.isRegistered<AppointmentWishService>()) {
    const auto wishes = locator.get<AppointmentWishService>();
    f.resolveWish = [wishes](QString text, int weeks) { return wishes->resolve(std::move(text), weeks); };
  }
  if (locator.isRegistered<AiInputLogService>()) {
    const auto log = locator.get<AiInputLogService>();
    f.logInput = [log](QString source, QString input) {
      // Nobody waits for the log; what escapes it is reported.
      launch(log->log(std::move(source), std::move(input)), nullptr);
    };
  }
  if (locator.isRegistered<shell::PreferenceStore>()) f.preferences = locator.get<shell::PreferenceStore>().get();
  f.now = [] { return DateTime::now(); };
  f.timers = qtFinderTimers();
  return f;
}

}  // namespace tolvane
