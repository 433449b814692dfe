#pragma once
// A patient's complaints (`pain_areas`): loading them from the backend into
// the local table and creating one through the repository (the row passes
// the field cipher). Neither raises: failures are logged and answered as an
// empty list or none. UI thread only.

#include "core/Json.h"
#include "core/Result.h"
#include "core/Stream.h"
#include "model/PatientRecords.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvane {

class BackendClient;
class EntityRepository;
namespace db {
class PainAreaDao;
}

struct NewComplaint {
  QString complaintDuration;
  QString description;
  qint64 officeId = 0;
  QStringList painCharacter;
  std::optional<qint64> painLevel;
  qint64 patientId = 0;
  Json data = Json::object();
  bool operated = false;
  std::optional<DateTime> createdAt;
};

class ComplaintService {
 public:
  ComplaintService(BackendClient& client, EntityRepository& entities, db::PainAreaDao& dao);

  // The patient's live complaints, newest first; stored locally when any.
  QCoro::Task<QList<PainArea>> loadComplaintsForPatient(qint64 patientId);
  // The stored complaint, or why it was not stored (logged as well).
  QCoro::Task<Result<PainArea>> createComplaint(NewComplaint complaint);
  // Closes (true) or reopens (false) a complaint; every other column kept.
  QCoro::Task<bool> setCompleted(qint64 complaintId, bool completed);
  // Marks the complaint deleted; it drops out of every complaint list.
  QCoro::Task<bool> softDelete(qint64 complaintId);
  // The patient's live complaints from the local table, newest first, again
  // after every change of the table.
  Stream<QList<PainArea>> watchPatientComplaints(qint64 patientId) const;

 private:
  QPointer<BackendClient> client_;
  EntityRepository* entities_;
  db::PainAreaDao* dao_;
};

}  // namespace tolvane
