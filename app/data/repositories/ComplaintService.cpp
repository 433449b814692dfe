/*
 * Loads, creates, updates and watches a patient's complaints. Loading reads the backend directly
 * and fills the local table through the DAO, while creating and updating go through the entity
 * repository. Standard exceptions from these calls are caught, logged and turned into an empty
 * list, an error result or false. Watching reads only the local table, so a caller who wants
 * backend rows in the stream also has to run a load.
 */
#include "data/repositories/ComplaintService.h"

#include "core/Log.h"
#include "data/client/BackendClient.h"
#include "data/repositories/EntityRepository.h"
#include "db/TableDaos.h"

namespace tolvane {

// `entities` and `dao` are kept as plain pointers and must outlive the service. The client sits in
// a QPointer, which turns null when the client is destroyed.
ComplaintService::ComplaintService(BackendClient& client, EntityRepository& entities, db::PainAreaDao& dao)
    : client_(&client), entities_(&entities), dao_(&dao) {}

QCoro::Task<QList<PainArea>> ComplaintService::loadComplaintsForPatient(qint64 patientId) {
  log(QStringLiteral("⬇️ Loading complaints for patient %1...").arg(patientId));
  QList<PainArea> found;
  try {
    // A destroyed client ends in the handler below, so the caller gets an empty list.
    if (!client_) throw std::runtime_error("no backend client");
    QCoro::Task<Json> reading = client_->from(QStringLiteral("pain_areas"))
                                    .select(QStringLiteral("*"))
                                    .eq(QStringLiteral("patient_id"), patientId)
                                    .eq(QStringLiteral("deleted"), false)
                                    .order(QStringLiteral("created_at"), SortOrder::Desc)
                                    .execute();
    const Json rows = co_await std::move(reading);
    if (rows.is_array())
      for (const Json& row : rows) found << PainArea::fromJson(row);
    // An empty answer leaves the local table untouched.
    if (!found.isEmpty()) dao_->insertAllOrReplace(found);
    log(QStringLiteral("✅ Loaded %1 complaints for patient %2.").arg(found.size()).arg(patientId));
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ Failed to load complaints for patient %1: %2").arg(patientId).arg(QString::fromUtf8(e.what())));
    // Drops rows converted before the failure: if the third row fails to parse, the first two are
    // not returned either.
    found.clear();
  }
  co_return found;
}

QCoro::Task<Result<PainArea>> ComplaintService::createComplaint(NewComplaint complaint) {
  log(QStringLiteral("➕ Creating complaint for patient %1").arg(complaint.patientId));
  PainArea row;
  row.patientId = complaint.patientId;
  row.officeId = complaint.officeId;
  row.description = complaint.description;
  row.complaintDuration = complaint.complaintDuration;
  row.painLevel = complaint.painLevel;
  row.painCharacter = complaint.painCharacter;
  row.data = complaint.data;
  row.operated = complaint.operated;
  row.createdAt = complaint.createdAt.value_or(DateTime::now());
  // Starts as an error, since a Result needs a value before the try; either branch below replaces
  // it.
  Result<PainArea> stored = Error::internal(QStringLiteral("Beschwerde nicht gespeichert."));
  try {
    stored = co_await entities_->addOrError<PainArea>(row);
  } catch (const std::exception& e) {
    stored = Error::internal(QStringLiteral("Beschwerde nicht gespeichert: ") + QString::fromUtf8(e.what()));
  }
  if (!stored) {
    log(QStringLiteral("❌ Failed to create complaint for patient %1: %2")
            .arg(complaint.patientId)
            .arg(stored.error().text));
    co_return stored;
  }
  // The id is optional in the model, so the log falls back to "?" instead of dereferencing an
  // empty one.
  log(QStringLiteral("✅ Created complaint %1 for patient %2.")
          .arg(stored->id ? QString::number(*stored->id) : QStringLiteral("?"))
          .arg(complaint.patientId));
  co_return stored;
}

// Sends only the one changed column. False stands both for an exception and for a false answer of
// the repository.
QCoro::Task<bool> ComplaintService::setCompleted(qint64 complaintId, bool completed) {
  log(QStringLiteral("✏️ Marking complaint %1 as completed=%2...")
          .arg(complaintId)
          .arg(completed ? QStringLiteral("true") : QStringLiteral("false")));
  try {
    QCoro::Task<bool> writing = entities_->updateFields<PainArea>(complaintId, Json{{"is_completed", completed}});
    co_return co_await std::move(writing);
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ Failed to update complaint %1: %2").arg(complaintId).arg(QString::fromUtf8(e.what())));
  }
  co_return false;
}

// Only sets a flag, so the row itself remains; loadComplaintsForPatient filters on `deleted` and
// no longer returns it.
QCoro::Task<bool> ComplaintService::softDelete(qint64 complaintId) {
  log(QStringLiteral("🗑️ Soft-deleting complaint %1...").arg(complaintId));
  try {
    QCoro::Task<bool> writing = entities_->updateFields<PainArea>(complaintId, Json{{"deleted", true}});
    co_return co_await std::move(writing);
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ Failed to delete complaint %1: %2").arg(complaintId).arg(QString::fromUtf8(e.what())));
  }
  co_return false;
}

// Hands out the DAO's stream as it is, without a backend request.
Stream<QList<PainArea>> ComplaintService::watchPatientComplaints(qint64 patientId) const {
  return dao_->watchByPatientId(patientId);
}

}  // namespace tolvane
