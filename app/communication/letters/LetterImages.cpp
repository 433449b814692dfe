/*
 * Turns a storage address into bucket and path, downloads that object and converts it into bytes a
 * PDF page can embed. Both public loaders share one routine and differ only in the address markers
 * they accept. Failures are logged and end in an empty result, so a letter can go on without its
 * picture.
 */
#include "communication/letters/LetterImages.h"

#include "core/Log.h"
#include "data/client/BackendClient.h"
#include "data/client/StorageClient.h"
#include "documents/ImagePdf.h"

#include <QUrl>

namespace tolvane::communication {

namespace {

QCoro::Task<std::optional<QByteArray>> loadStoredImage(QPointer<BackendClient> client, QString url, QStringList markers) {
  const std::optional<StorageObject> object = storageObjectOfUrl(url, markers);
  // The client is a guarded pointer and may have become null before this runs.
  if (!object || !client) co_return std::nullopt;
  try {
    // The storage client opens an envelope on the way down.
    QCoro::Task<QByteArray> reading = StorageClient(client).download(object->bucket, object->path);
    const QByteArray bytes = co_await std::move(reading);
    co_return toEmbeddableImage(bytes);
  } catch (const std::exception& e) {
    log(QStringLiteral("ℹ️ Bild für den Brief nicht geladen: ") + QString::fromUtf8(e.what()));
  } catch (...) {
    log(QStringLiteral("ℹ️ Bild für den Brief nicht geladen."));
  }
  co_return std::nullopt;
}

}  // namespace

std::optional<StorageObject> storageObjectOfUrl(const QString& url, const QStringList& markers) {
  const QString trimmed = url.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  const QUrl parsed(trimmed);
  if (!parsed.isValid()) return std::nullopt;
  const QStringList segments = parsed.path(QUrl::FullyDecoded).split(QLatin1Char('/'), Qt::SkipEmptyParts);
  for (const QString& marker : markers) {
    const qsizetype at = segments.indexOf(marker);
    // For "/object/public/logos/a/b.png" and the marker "public" the index is 1 of 5 segments,
    // which leaves 3: the bucket "logos" and the path "a/b.png". With fewer than two left, the
    // next marker gets its turn.
    if (at < 0 || segments.size() - at - 1 < 2) continue;
    StorageObject object{segments[at + 1], segments.mid(at + 2).join(QLatin1Char('/'))};
    if (object.bucket.isEmpty() || object.path.isEmpty()) return std::nullopt;
    return object;
  }
  return std::nullopt;
}

QCoro::Task<std::optional<QByteArray>> loadLetterLogo(QPointer<BackendClient> client, QString url) {
  return loadStoredImage(std::move(client), std::move(url), {QStringLiteral("public")});
}

QCoro::Task<std::optional<QByteArray>> loadDocumentImage(QPointer<BackendClient> client, QString url) {
  return loadStoredImage(std::move(client), std::move(url),
                         {QStringLiteral("public"), QStringLiteral("sign"), QStringLiteral("authenticated")});
}

}  // namespace tolvane::communication
