/*
 * Turns the bytes of a picked picture into a small JPEG, stores it under a fresh path in the
 * patient's folder, and brings the local media table in line with the backend. The three steps
 * share no state: the caller shrinks first and passes the result on to the store, which takes the
 * bytes as they are. The refresh stands on its own and writes only to the local table.
 */
#include "appointmentdetail/PictureUpload.h"

#include "core/Log.h"
#include "core/Stream.h"
#include "data/client/BackendClient.h"
#include "data/repositories/EntityRepository.h"
#include "db/TableDaos.h"
#include "model/FieldCipher.h"

#include <QBuffer>
#include <QSet>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QUuid>

#include <cmath>

namespace tolvane::appointmentdetail {

std::optional<QByteArray> shrinkPictureForUpload(const QByteArray& bytes) {
  QBuffer in;
  in.setData(bytes);
  in.open(QIODevice::ReadOnly);
  QImageReader reader(&in);
  // Must be set before the read: it applies the orientation noted in the file, so the sides
  // measured below are those the viewer sees and the pixels are upright in the new JPEG.
  reader.setAutoTransform(true);
  QImage image = reader.read();
  if (image.isNull()) return std::nullopt;
  // Both sides shrink by one factor: 4000 x 3000 gives 0.4 and so 1600 x 1200. A picture of 1600
  // or less keeps its size, but is still written anew as JPEG.
  const int longer = std::max(image.width(), image.height());
  if (longer > kPictureMaxSide) {
    const double factor = double(kPictureMaxSide) / double(longer);
    const int w = int(std::lround(image.width() * factor));
    const int h = int(std::lround(image.height() * factor));
    // A very narrow picture could round to a side of 0: 5000 x 1 gives 1600 x 0.32, and the lower
    // bound keeps 1 pixel.
    image = image.scaled(std::max(1, w), std::max(1, h), Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
  }
  // JPEG has no alpha channel, so it is dropped before writing.
  if (image.hasAlphaChannel()) image = image.convertToFormat(QImage::Format_RGB32);
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpeg");
  writer.setQuality(kPictureJpegQuality);
  if (!writer.write(image)) return std::nullopt;
  return out;
}

QString pictureStoragePath(qint64 officeId, qint64 patientId, const QString& uuid) {
  return QStringLiteral("patients/%1/%2/%3.jpg").arg(officeId).arg(patientId).arg(uuid);
}

// The bytes are taken by value and live in the coroutine; client and entities are references and
// must outlive the task.
QCoro::Task<std::optional<PatientImage>> storePatientPicture(BackendClient& client, EntityRepository& entities,
                                                             qint64 officeId, qint64 patientId, QByteArray jpeg) {
  PatientImage row;
  row.officeId = officeId;
  row.patientId = patientId;
  row.imagePath = pictureStoragePath(officeId, patientId, QUuid::createUuid().toString(QUuid::WithoutBraces));
  row.mediaType = QStringLiteral("image");
  StorageUploadOptions options;
  options.contentType = QStringLiteral("image/jpeg");
  options.cacheControlSeconds = 3600;
  options.upsert = false;
  co_return co_await storePatientFile(client, entities, std::move(row), std::move(jpeg), options,
                                      QStringLiteral("picture"));
}

QCoro::Task<void> refreshPatientMedia(BackendClient& client, db::PatientImageDao& dao, qint64 patientId) {
  const Json rows = co_await client.from(QString::fromLatin1(PatientImage::kTable))
                        .select(QStringLiteral("*"))
                        .eq(QStringLiteral("patient_id"), patientId)
                        .order(QStringLiteral("created_at"), SortOrder::Desc)
                        .limit(kMediaRefreshLimit)
                        .execute();
  // An answer that is no list ends the refresh before the local table is touched.
  if (!rows.is_array()) co_return;
  QSet<qint64> kept;
  for (const Json& row : rows) {
    const PatientImage image =
        PatientImage::fromJson(FieldCipher::instance().decryptRow(QString::fromLatin1(PatientImage::kTable), row));
    // A row without id is neither stored nor counted as kept.
    if (!image.id) continue;
    dao.insertOrReplace(image);
    kept.insert(*image.id);
  }
  // With all of the patient's rows at hand, the local ones the backend no
  // longer holds go.
  if (rows.size() >= std::size_t(kMediaRefreshLimit)) co_return;
  // Reached only with fewer than 200 rows, when the answer is surely complete; at exactly 200
  // older rows may have been cut off, and removing them here would lose valid ones. An empty list
  // removes all of the patient's local rows that have an id.
  for (const PatientImage& local : dao.findAll())
    if (local.patientId == patientId && local.id && !kept.contains(*local.id)) dao.deleteById(*local.id);
}

}  // namespace tolvane::appointmentdetail
