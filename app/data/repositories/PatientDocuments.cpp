#include "data/repositories/PatientDocuments.h"

#include "core/Log.h"
#include "data/client/BackendClient.h"
#include "data/repositories/EntityRepository.h"

#include <QUuid>

namespace tolvane {

// The object in the bucket "images" at `path`, then its `patient_images`
// row read back and mirrored; none on any failure (logged by `what`).
QCoro::Task<std::optional<PatientImage>> storePatientFile(BackendClient& client, EntityRepository& entities,
                                                          PatientImage row, QByteArray bytes,
                                                          StorageUploadOptions options, QString what) {
  const QString bucket = QStringLiteral("images");
  try {
    co_await client.storage().upload(bucket, row.imagePath, bytes, options);
    row.createdAt = DateTime::now();
    // The stored address keeps the public form; the file is always
    // reached through a signed link, as the bucket is not public.
    row.imageUrl = client.storage().publicUrl(bucket, row.imagePath);
    co_return co_await entities.add<PatientImage>(row);
  } catch (...) {
    logf(QStringLiteral("❌ Storing a patient %1 failed: %2"), what, exceptionText(std::current_exception()));
    co_return std::nullopt;
  }
}

QString documentStoragePath(qint64 officeId, qint64 patientId, const QString& uuid) {
  return QStringLiteral("patients/%1/%2/%3.pdf").arg(officeId).arg(patientId).arg(uuid);
}

QCoro::Task<std::optional<PatientImage>> storePatientDocument(BackendClient& client, EntityRepository& entities,
                                                              qint64 officeId, qint64 patientId, QByteArray pdf,
                                                              QString title, std::optional<QString> note) {
  PatientImage row;
  row.officeId = officeId;
  row.patientId = patientId;
  row.imagePath = documentStoragePath(officeId, patientId, QUuid::createUuid().toString(QUuid::WithoutBraces));
  row.mediaType = QStringLiteral("document");
  row.title = std::move(title);
  row.note = std::move(note);
  StorageUploadOptions options;
  options.contentType = QStringLiteral("application/pdf");
  options.upsert = false;
  co_return co_await storePatientFile(client, entities, std::move(row), std::move(pdf), options,
                                      QStringLiteral("document"));
}

}  // namespace tolvane
