#pragma once
// A picture of the patient on its way to the practice's file storage: the
// shrink to at most 1600 pixels on the longer side as JPEG 80, the storage
// path under the patient's folder, the store itself (object, then the
// row read back and mirrored locally), and the refresh of the patient's
// media rows from the backend.

#include "data/repositories/PatientDocuments.h"
#include "model/PatientRecords.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace tolvane {
class BackendClient;
class EntityRepository;
namespace db {
class PatientImageDao;
}
}  // namespace tolvane

namespace tolvane::appointmentdetail {

inline constexpr int kPictureMaxSide = 1600;
inline constexpr int kPictureJpegQuality = 80;

// The picture as JPEG 80, scaled down (bilinear) when a side is above 1600
// pixels; none when the bytes do not decode as a picture.
std::optional<QByteArray> shrinkPictureForUpload(const QByteArray& bytes);

// "patients/<office>/<patient>/<uuid>.jpg".
QString pictureStoragePath(qint64 officeId, qint64 patientId, const QString& uuid);

// Stores already shrunk JPEG bytes in the bucket "images" and the row of
// `patient_images`; none on any failure (logged without personal values).
QCoro::Task<std::optional<PatientImage>> storePatientPicture(BackendClient& client, EntityRepository& entities,
                                                             qint64 officeId, qint64 patientId, QByteArray jpeg);

// Reloads the patient's media rows from the backend into the local table:
// the newest 200; when fewer came, the patient's local rows the backend no
// longer holds are removed. Raises when the backend cannot be read.
inline constexpr int kMediaRefreshLimit = 200;
QCoro::Task<void> refreshPatientMedia(BackendClient& client, db::PatientImageDao& dao, qint64 patientId);

}  // namespace tolvane::appointmentdetail
