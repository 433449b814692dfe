#pragma once
// A file the practice keeps for a patient in its file storage: the
// storage path under the patient's folder and the store itself (object in
// the bucket "images", then the `patient_images` row read back and
// mirrored locally). Every area that files a made PDF among the patient's
// documents goes through storePatientDocument.

#include "data/client/StorageClient.h"
#include "model/PatientRecords.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace tolvane {

class BackendClient;
class EntityRepository;

// The object in the bucket "images" at the row's `image_path`, then its
// `patient_images` row read back and mirrored; none on any failure
// (logged by `what`, without personal values).
QCoro::Task<std::optional<PatientImage>> storePatientFile(BackendClient& client, EntityRepository& entities,
                                                          PatientImage row, QByteArray bytes,
                                                          StorageUploadOptions options, QString what);

// The PDF with its form fields flattened by the backend's `flatten_pdf`;
// the bytes as given when the backend cannot flatten (it may answer that
// the function is not available) or answers no PDF. Never throws.
QCoro::Task<QByteArray> flattenedPdf(BackendClient& client, QByteArray pdf);

// "patients/<office>/<patient>/<uuid>.pdf".
QString documentStoragePath(qint64 officeId, qint64 patientId, const QString& uuid);
// The media row of a new PDF document of the patient, under a fresh path.
PatientImage newPatientDocumentRow(qint64 officeId, qint64 patientId, QString title, std::optional<QString> note);
// Stores a PDF the practice made for the patient, flattened where the
// backend can, in the bucket "images"
// and its `patient_images` row of media type "document" titled `title`,
// with `note` saying why it was filed; none on any failure (logged without
// personal values).
QCoro::Task<std::optional<PatientImage>> storePatientDocument(BackendClient& client, EntityRepository& entities,
                                                              qint64 officeId, qint64 patientId, QByteArray pdf,
                                                              QString title,
                                                              std::optional<QString> note = std::nullopt);

}  // namespace tolvane
