#pragma once
// The pictures a generated letter embeds: the practice logo and stored
// images (a prescription scan), read from the backend's file storage by
// their storage address and handed on as bytes a PDF page can embed.
// Enveloped files are opened first: the logo may sit in an encrypted path
// as well as any other stored image, and an envelope is never a picture.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <optional>

namespace tolvane {
class BackendClient;
}

namespace tolvane::communication {

struct StorageObject {
  QString bucket;
  QString path;
  bool operator==(const StorageObject&) const = default;
};

// The bucket and object path of a storage address: the first of `markers`
// ("public", "sign", "authenticated") that stands in the address's path
// with at least two segments after it decides; the bucket is the segment
// after it, the path the rest joined by "/". The query is ignored. None
// for an empty or malformed address or one without a marker.
std::optional<StorageObject> storageObjectOfUrl(const QString& url, const QStringList& markers);

// The logo under a public storage address ("public" only), as embeddable
// image bytes; none when the address is empty or unusable, the download
// fails or the bytes are no picture.
QCoro::Task<std::optional<QByteArray>> loadLetterLogo(QPointer<BackendClient> client, QString url);
// A stored image under a public, signed or authenticated address.
QCoro::Task<std::optional<QByteArray>> loadDocumentImage(QPointer<BackendClient> client, QString url);

}  // namespace tolvane::communication
