/*
 * Keeps a patient's media consistent across three places: the backend's rows, the files in the
 * storage bucket and the local table. New files are uploaded before the row that names them is
 * written, and old files are removed only after the row has let go of them, so a failure between
 * the steps does not leave a row pointing at a file removed here. Removals that fail are
 * remembered in pendingRemovals_ and tried again at the next fetch. Most methods log their errors
 * and answer with false, none or a failed result; download passes its errors on.
 */
#include "records/PatientMediaService.h"

#include "core/Log.h"
#include "data/client/BackendClient.h"
#include "data/client/FunctionsClient.h"
#include "data/client/StorageClient.h"
#include "data/client/StorageUrls.h"
#include "data/repositories/EntityRepository.h"
#include "data/repositories/PatientDocuments.h"
#include "db/TableDaos.h"
#include "model/FieldCipher.h"
#include "model/FileCipher.h"
#include "ui/images/PictureProcessing.h"

#include <QDateTime>

#include <QUuid>

namespace tolvane::records {

namespace {

QString bucket() { return QString::fromLatin1(kMediaBucket); }
QString newUuid() { return QUuid::createUuid().toString(QUuid::WithoutBraces); }

}  // namespace

// Only the addresses are kept. entities_ and dao_ are used without a check, so both objects have
// to outlive the service and its running coroutines.
PatientMediaService::PatientMediaService(BackendClient& client, EntityRepository& entities, db::PatientImageDao& dao)
    : client_(&client), entities_(&entities), dao_(&dao) {}

QCoro::Task<MediaFetch> PatientMediaService::fetchMediaOfPatient(qint64 patientId) {
  // Files left over from earlier failed removals are tried first. removeFile catches storage
  // errors, so a removal that fails again does not stop the fetch.
  co_await retryRemovals();
  MediaFetch out;
  try {
    if (!client_) throw std::runtime_error("no backend client");
    const Json rows = co_await client_->from(QString::fromLatin1(PatientImage::kTable))
                          .select(QStringLiteral("*"))
                          .eq(QStringLiteral("patient_id"), patientId)
                          .eq(QStringLiteral("deleted"), false)
                          .order(QStringLiteral("created_at"), SortOrder::Desc)
                          .limit(kMediaFetchLimit)
                          .execute();
    if (!rows.is_array()) throw std::runtime_error("the media answer is not a list");
    for (const Json& row : rows) {
      PatientImage image =
          PatientImage::fromJson(FieldCipher::instance().decryptRow(QString::fromLatin1(PatientImage::kTable), row));
      // The address is built from the path only when the answer lacks the image_url key
      // altogether; a key holding null counts as present.
      if (!row.contains("image_url") && !image.imagePath.isEmpty())
        image.imageUrl = client_->storage().authenticatedUrl(bucket(), image.imagePath);
      out.rows << image;
    }
    // The local table is written only after every row was decoded, so one unreadable row leaves it
    // as it was. Rows without an id are returned but not stored.
    for (const PatientImage& image : out.rows)
      if (image.id) dao_->insertOrReplace(image);
    QList<PatientImage> local;
    // findAll covers all patients, so the rows are narrowed to this one before the comparison;
    // otherwise other patients' media would be compared with an answer that cannot contain them.
    for (const PatientImage& row : dao_->findAll())
      if (row.patientId == patientId && !row.deleted) local << row;
    for (qint64 id : prunedMediaIds(out.rows, local)) dao_->deleteById(id);
  } catch (...) {
    logf(QStringLiteral("❌ Loading the patient's media failed: %1"), exceptionText(std::current_exception()));
    // Rows decoded before the failure are dropped, so a failed fetch never looks like a short
    // list. The flag tells it apart from a patient without media.
    out.rows.clear();
    out.failed = true;
  }
  co_return out;
}

// Shared end of the create methods, which set imagePath and mediaType beforehand. The file goes up
// first and the row follows; none means that no stored row came back, and an uploaded file is then
// taken out again.
QCoro::Task<std::optional<PatientImage>> PatientMediaService::store(PatientImage row, QByteArray bytes,
                                                                     QString contentType, QString what) {
  bool uploaded = false;
  try {
    if (!client_) throw std::runtime_error("no backend client");
    StorageUploadOptions options;
    options.contentType = contentType;
    options.cacheControlSeconds = 3600;
    options.upsert = false;
    // The storage client puts the file into the envelope unless it is a
    // video (FileCipher::shouldEncrypt reads the same extension list).
    co_await client_->storage().upload(bucket(), row.imagePath, bytes, options);
    uploaded = true;
    row.createdAt = DateTime::now();
    // Rows keep the storage address of the private bucket without host (the
    // embedded backend's port changes); screens reach the file through a
    // signed link.
    row.imageUrl = storedObjectAddress(QStringLiteral("authenticated"), bucket(), row.imagePath);
    // The row is passed as a copy source, not moved, because its imagePath is still needed for the
    // cleanup below.
    std::optional<PatientImage> stored = co_await entities_->add<PatientImage>(row);
    if (stored) co_return stored;
  } catch (...) {
    logf(QStringLiteral("❌ create%1 error: %2"), what, exceptionText(std::current_exception()));
  }
  // A file without its row would stay in storage unseen.
  if (uploaded) co_await removeFile(row.imagePath);
  co_return std::nullopt;
}

QCoro::Task<std::optional<PatientImage>> PatientMediaService::createDocument(qint64 officeId, qint64 patientId,
                                                                             QByteArray pdf, QString title,
                                                                             std::optional<QString> note) {
  PatientImage row;
  row.officeId = officeId;
  row.patientId = patientId;
  // A fresh UUID for each call keeps two documents of one patient apart; store uploads with upsert
  // off and relies on an unused path.
  row.imagePath = documentPath(officeId, patientId, newUuid());
  row.mediaType = QStringLiteral("document");
  row.title = std::move(title);
  row.note = std::move(note);
  // Filled form fields become plain ink where the backend can flatten; a
  // backend that cannot (the local one answers "not available") or answers
  // no PDF leaves the document as it was made.
  QByteArray filed = pdf;
  // The PDF is moved into the flattening, so filed already holds its own copy. Without a client
  // the step is skipped, and store then logs the error and answers none.
  if (client_) {
    QCoro::Task<QByteArray> flattening = flattenedPdf(*client_, std::move(pdf));
    filed = co_await std::move(flattening);
  }
  co_return co_await store(std::move(row), std::move(filed), QStringLiteral("application/pdf"),
                           QStringLiteral("Document"));
}

QCoro::Task<std::optional<PatientImage>> PatientMediaService::createVideo(qint64 officeId, qint64 patientId,
                                                                          QByteArray video, QString extension) {
  PatientImage row;
  row.officeId = officeId;
  row.patientId = patientId;
  row.imagePath = videoPath(officeId, patientId, newUuid(), extension);
  row.mediaType = QStringLiteral("video");
  // The extension decides both the path and the content type, so the two have to come from the
  // same value.
  co_return co_await store(std::move(row), std::move(video), videoContentType(extension), QStringLiteral("Video"));
}

// The bytes are filed as .jpg with the type image/jpeg without conversion, so the caller has to
// hand in a finished JPEG.
QCoro::Task<std::optional<PatientImage>> PatientMediaService::createImage(qint64 officeId, qint64 patientId,
                                                                          QByteArray jpeg) {
  PatientImage row;
  row.officeId = officeId;
  row.patientId = patientId;
  row.imagePath = patientMediaFolder(officeId, patientId) + QLatin1Char('/') + newUuid() + QStringLiteral(".jpg");
  row.mediaType = QStringLiteral("image");
  co_return co_await store(std::move(row), std::move(jpeg), QStringLiteral("image/jpeg"), QStringLiteral("Image"));
}

QCoro::Task<std::optional<QString>> PatientMediaService::uploadAvatar(qint64 officeId, qint64 patientId,
                                                                     QByteArray picture, QString previousUrl) {
  // The time in milliseconds gives each new picture its own path, so the previous file stays
  // reachable until the row has changed. Two uploads within one millisecond share a path, which
  // upsert allows.
  const QString path = avatarPath(officeId, patientId, QDateTime::currentMSecsSinceEpoch());
  bool uploaded = false;
  try {
    if (!client_) throw std::runtime_error("no backend client");
    const QByteArray jpeg = ui::resizeImageToJpeg(picture, 800);
    StorageUploadOptions options;
    options.contentType = QStringLiteral("image/jpeg");
    options.cacheControlSeconds = 3600;
    options.upsert = true;
    co_await client_->storage().upload(bucket(), path, jpeg, options);
    uploaded = true;
    // The bucket is private: the row keeps the object's address (without
    // host, which changes), which the screens sign before they show it.
    const QString url = storedObjectAddress(QStringLiteral("authenticated"), bucket(), path);
    Json fields = Json::object();
    fields["image_url"] = url.toStdString();
    const bool written = co_await entities_->updateFields<Patient>(patientId, std::move(fields));
    if (written) {
      // The old picture goes only after the row names the new one. The comparison with path keeps
      // the file just uploaded from being removed when both addresses are the same.
      if (const auto old = avatarPathOf(previousUrl, officeId, patientId); old && *old != path)
        co_await removeFile(*old);
      co_return url;
    }
  } catch (...) {
    logf(QStringLiteral("❌ uploadAvatar error: %1"), exceptionText(std::current_exception()));
  }
  // Reached when the write was refused or something threw: the row was not confirmed to name the
  // new file, so it is taken out again.
  if (uploaded) co_await removeFile(path);
  co_return std::nullopt;
}

QCoro::Task<bool> PatientMediaService::removeAvatar(qint64 officeId, qint64 patientId, QString currentUrl) {
  bool written = false;
  try {
    Json fields = Json::object();
    fields["image_url"] = nullptr;
    written = co_await entities_->updateFields<Patient>(patientId, std::move(fields));
  } catch (...) {
    logf(QStringLiteral("❌ removeAvatar error: %1"), exceptionText(std::current_exception()));
  }
  // Without a confirmed write the file stays, as the row may still name it. After a confirmed one
  // the answer is true even if the file's removal has to wait.
  if (!written) co_return false;
  // A removed profile picture does not stay in storage.
  if (const auto old = avatarPathOf(currentUrl, officeId, patientId)) co_await removeFile(*old);
  co_return true;
}

QCoro::Task<bool> PatientMediaService::acceptPatientUpload(PatientImage medium) {
  if (!medium.id) co_return false;
  try {
    Json fields = Json::object();
    fields["office_seen_at"] = DateTime::now().toUtc().toIso8601String().toStdString();
    // Named before the await: GCC 12 rejects a braced list inside it.
    QList<qint64> ids{*medium.id};
    QCoro::Task<int> writing = entities_->updateFieldsForIds<PatientImage>(std::move(ids), std::move(fields));
    const int written = co_await std::move(writing);
    // One id was sent, so exactly one changed row means success; 0 means that no row was updated.
    co_return written == 1;
  } catch (...) {
    logf(QStringLiteral("❌ acceptPatientUpload error: %1"), exceptionText(std::current_exception()));
  }
  co_return false;
}

QCoro::Task<bool> PatientMediaService::removeFile(QString path) {
  try {
    if (!client_) throw std::runtime_error("no backend client");
    co_await client_->storage().remove(bucket(), path);
    pendingRemovals_.remove(path);
    co_return true;
  } catch (const StorageException& e) {
    // A missing file is the wanted end state. Counting it as success also ends the retries for a
    // removal that worked but whose answer was lost.
    if (e.status() == 404) {  // already gone
      pendingRemovals_.remove(path);
      co_return true;
    }
    logf(QStringLiteral("⚠️ Removing a media file failed, tried again later: %1"), e.message());
  } catch (...) {
    logf(QStringLiteral("⚠️ Removing a media file failed, tried again later: %1"),
         exceptionText(std::current_exception()));
  }
  pendingRemovals_.insert(path);
  co_return false;
}

QCoro::Task<void> PatientMediaService::retryRemovals() {
  // Copied first, because removeFile inserts into and removes from pendingRemovals_, which must
  // not change while it is being iterated.
  const QList<QString> paths(pendingRemovals_.begin(), pendingRemovals_.end());
  for (const QString& path : paths) co_await removeFile(path);
}

QCoro::Task<bool> PatientMediaService::deleteMedia(PatientImage medium) {
  if (!medium.id) co_return false;
  try {
    // Built outside the co_await: GCC 12 miscompiles a braced Json there.
    Json fields = Json::object();
    fields["deleted"] = true;
    const bool updated = co_await entities_->updateFields<PatientImage>(*medium.id, std::move(fields));
    // The local row and the file are touched only after the backend confirmed the change. The row
    // itself stays, marked as deleted, in both places.
    if (!updated) co_return false;
    PatientImage copy = medium;
    copy.deleted = true;
    dao_->insertOrReplace(copy);
  } catch (...) {
    logf(QStringLiteral("❌ deleteMedia error: %1"), exceptionText(std::current_exception()));
    co_return false;
  }
  // The result is not checked: the medium already counts as deleted, and a file that could not be
  // removed waits in pendingRemovals_.
  if (!medium.imagePath.isEmpty()) co_await removeFile(medium.imagePath);
  co_return true;
}

QCoro::Task<bool> PatientMediaService::renameMedia(PatientImage medium, std::optional<QString> title) {
  if (!medium.id) co_return false;
  try {
    // No title is written as JSON null, which clears the field; an empty string would be stored as
    // an empty title.
    const Json value = title ? Json(title->toStdString()) : Json(nullptr);
    Json fields = Json::object();
    fields["title"] = value;
    const bool updated = co_await entities_->updateFields<PatientImage>(*medium.id, std::move(fields));
    if (!updated) co_return false;
    PatientImage copy = medium;
    copy.title = title;
    dao_->insertOrReplace(copy);
    logf(QStringLiteral("✏️ Medium %1 renamed"), *medium.id);
    co_return true;
  } catch (...) {
    logf(QStringLiteral("❌ renameMedia error: %1"), exceptionText(std::current_exception()));
    co_return false;
  }
}

QCoro::Task<MediaEmailResult> PatientMediaService::sendMediaByEmail(PatientImage medium) {
  MediaEmailResult result;
  if (!medium.id) co_return result;
  try {
    Json body = Json::object();
    body["patient_image_id"] = *medium.id;
    body["hold"] = true;  // the practice releases it under "Nachrichten › Freigabe"
    // The stored file is in this device's envelope, which the server cannot
    // open: it gets the readable bytes for this mail (it keeps them until
    // the mail left). Videos are stored as they are and need no copy.
    if (!medium.imagePath.isEmpty() && FileCipher::shouldEncrypt(bucket(), medium.imagePath)) {
      // If this download throws, the handler below ends the action before the function is called,
      // so no mail is requested. Empty bytes only leave file_base64 out.
      const QByteArray bytes = co_await download(medium);
      if (!bytes.isEmpty()) body["file_base64"] = bytes.toBase64().toStdString();
    }
    const FunctionResponse response =
        co_await invokeEdgeFunction(client_, QStringLiteral("send_patient_media_email"), std::move(body));
    const Json& data = response.data.json;
    result.outcome = parseMediaEmailOutcome(data);
    if (result.outcome != MediaEmailOutcome::failed) result.sentEmailId = parseSentEmailId(data);
  } catch (const FunctionException& e) {
    // A refusal still carries the function's answer ("skipped" reasons).
    result.outcome = parseMediaEmailOutcome(e.data().json);
    if (result.outcome == MediaEmailOutcome::failed)
      logf(QStringLiteral("send_patient_media_email failed: status %1"), e.status());
  } catch (...) {
    logf(QStringLiteral("send_patient_media_email failed: %1"), exceptionText(std::current_exception()));
    // The outcome may already be set when reading the mail's id throws; the reset keeps a
    // half-read answer from passing as success.
    result = MediaEmailResult{};
  }
  co_return result;
}

QCoro::Task<QString> PatientMediaService::signedLink(PatientImage medium) {
  // An empty string stands for no link, both here and after a failed signing, so callers test for
  // emptiness instead of catching.
  if (medium.imagePath.isEmpty() || !client_) co_return QString();
  try {
    co_return co_await client_->storage().createSignedUrl(bucket(), medium.imagePath, kMediaLinkSeconds);
  } catch (...) {
    logf(QStringLiteral("⚠️ Signing a media link failed: %1"), exceptionText(std::current_exception()));
    co_return QString();
  }
}

// Errors reach the caller here: sendMediaByEmail turns them into a failed result, the viewer's
// videoBytes into none, and withCurrentFile passes them on after clearing its busy flag.
QCoro::Task<QByteArray> PatientMediaService::download(PatientImage medium) {
  if (!client_) throw std::runtime_error("no backend client");
  co_return co_await client_->storage().download(bucket(), medium.imagePath);
}

}  // namespace tolvane::records
