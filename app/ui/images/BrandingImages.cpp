/*
 * Uploads pictures to the branding bucket and deletes them again by their stored address. An
 * upload prepares the bytes on a worker thread, stores them under a fresh name in the practice's
 * folder and returns the address to keep. Deletion goes the other way: brandingObjectPath turns an
 * address back into an object path and refuses whatever lies outside that folder, so no request is
 * sent for it. Failures of the storage calls are caught, logged and turned into an empty or false
 * result.
 */
#include "ui/images/BrandingImages.h"

#include "core/Log.h"
#include "core/Stream.h"
#include "data/client/BackendClient.h"
#include "data/client/StorageUrls.h"
#include "ui/images/PictureProcessing.h"

#include <QCoro/QCoroFuture>
#include <QUrl>
#include <QUuid>
#include <QtConcurrent/QtConcurrentRun>

namespace tolvane::ui {

QCoro::Task<std::optional<QString>> uploadBrandingImage(BrandingStore store, QByteArray bytes, QString extension,
                                                        QString namePrefix) {
  std::exception_ptr failure;
  std::optional<QString> url;
  try {
    if (!store.officeId) throw std::runtime_error("no current practice");
    // Runs off the UI thread, as decoding and scaling a large picture would freeze it. The
    // arguments are copied into the call.
    const std::optional<PreparedPicture> picture =
        co_await QtConcurrent::run(&preparePictureForUpload, bytes, extension);
    if (!picture) {
      log(QStringLiteral("❌ Bildformat wird nicht unterstuetzt — kein Upload."));
      co_return std::nullopt;
    }
    // Checked only after the await: the client is held by a QPointer and may have been destroyed
    // while the picture was prepared.
    if (!store.client) throw std::runtime_error("no backend client");
    // Office 7 with the prefix "office/" gives "7/office/<uuid>.<extension>". The extension is
    // that of the prepared picture, which may differ from the one passed in.
    const QString path = QStringLiteral("%1/%2%3.%4")
                             .arg(*store.officeId)
                             .arg(namePrefix, QUuid::createUuid().toString(QUuid::WithoutBraces), picture->extension);
    StorageUploadOptions options;
    options.contentType = contentTypeForExtension(picture->extension);
    // One week in seconds: 7 * 24 * 3600.
    options.cacheControlSeconds = 604800;
    options.upsert = true;
    // The storage client lives in this frame while its upload runs.
    const StorageClient storage = store.client->storage();
    QCoro::Task<QString> storing = storage.upload(kBrandingBucket, path, picture->bytes, options);
    co_await std::move(storing);
    url = storedObjectAddress(QStringLiteral("public"), kBrandingBucket, path);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    log(QStringLiteral("Bild konnte nicht hochgeladen werden: ") + exceptionText(failure));
    co_return std::nullopt;
  }
  co_return url;
}

std::optional<QString> brandingObjectPath(const QString& url, const QUrl& backendBase, qint64 officeId) {
  const std::optional<QString> onBackend = storageAddressOnBackend(url, backendBase);
  const std::optional<StorageObjectRef> object = onBackend ? storageObjectOf(*onBackend) : std::nullopt;
  if (!object || object->kind != QLatin1String("public") || object->bucket != kBrandingBucket) return std::nullopt;
  // The path's segments come decoded: an encoded "/" makes a deeper path.
  const QStringList segments = object->path.split(QLatin1Char('/'));
  // Exactly "<office>/<name>" passes. For office 7 that is "7/a.jpg", but neither "8/a.jpg" nor
  // "7/office/a.jpg".
  if (segments.size() != 2 || segments[0] != QString::number(officeId)) return std::nullopt;
  const QString& name = segments[1];
  // "7/" splits into "7" and an empty name; like the dot names it denotes a folder, not an object.
  if (name.isEmpty() || name == QLatin1String("..") || name == QLatin1String(".")) return std::nullopt;
  return object->path;
}

QCoro::Task<bool> deleteBrandingImage(BrandingStore store, QString url) {
  if (!store.client || !store.officeId) co_return false;
  // Kept in a local so that it outlives the removal awaited below.
  const StorageClient storage = store.client->storage();
  const std::optional<QString> path = brandingObjectPath(url, store.client->settings().baseUrl, *store.officeId);
  if (!path) co_return false;
  std::exception_ptr failure;
  try {
    QCoro::Task<void> removing = storage.remove(kBrandingBucket, *path);
    co_await std::move(removing);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) {
    log(QStringLiteral("Altes Bild konnte nicht gelöscht werden: ") + exceptionText(failure));
    co_return false;
  }
  co_return true;
}

}  // namespace tolvane::ui
