/*
 * Decides which picture addresses may be loaded and brings picture bytes into a form that can be
 * shown. An address is first sorted by prefix, then by host and storage path; data addresses are
 * decoded on the spot, and signed addresses are compared with their originals. The byte functions
 * hand back their input or an error message on failure and do not throw on their own account.
 * Nothing here keeps state.
 */
#include "ui/images/StoredImageRules.h"

#include "data/client/StorageUrls.h"
#include "model/FileCipher.h"

#include <QBuffer>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>

namespace tolvane::ui {

namespace {

int effectivePort(const QUrl& u) {
  const QString scheme = u.scheme().toLower();
  return u.port(scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1);
}

}  // namespace

bool isBackendHost(const QUrl& address, const QUrl& backendBase) {
  if (!address.isValid() || !backendBase.isValid() || address.host().isEmpty()) return false;
  // An address with a user name or password is turned down even when its host matches.
  if (!address.userInfo().isEmpty()) return false;
  return address.scheme().compare(backendBase.scheme(), Qt::CaseInsensitive) == 0 &&
         address.host().compare(backendBase.host(), Qt::CaseInsensitive) == 0 &&
         effectivePort(address) == effectivePort(backendBase);
}

ImageAddressKind classifyImageAddress(const QString& url, const QUrl& backendBase) {
  if (url.isEmpty()) return ImageAddressKind::empty;
  if (url.startsWith(QLatin1String("asset://"))) return ImageAddressKind::asset;
  if (url.startsWith(QLatin1String("data:"))) return ImageAddressKind::data;
  // Strict parsing makes a malformed address invalid, and the host check then refuses it instead
  // of working on a repaired form.
  const QUrl address(url, QUrl::StrictMode);
  if (!isBackendHost(address, backendBase)) return ImageAddressKind::refused;
  if (!storageObjectOf(url)) return ImageAddressKind::refused;
  return ImageAddressKind::storage;
}

std::optional<QByteArray> decodeDataUrl(const QString& url) {
  if (!url.startsWith(QLatin1String("data:"))) return std::nullopt;
  const qsizetype comma = url.indexOf(QLatin1Char(','));
  if (comma < 0) return std::nullopt;
  // In "data:image/png;base64,AAAA" the comma is at 21, so the header is the 16 characters
  // "image/png;base64".
  const QString header = url.mid(5, comma - 5);
  // Percent signs are resolved before Base64, as "+" and "=" may arrive as "%2B" and "%3D".
  const QByteArray payload = QByteArray::fromPercentEncoding(url.mid(comma + 1).toUtf8());
  if (!header.endsWith(QLatin1String(";base64"), Qt::CaseInsensitive)) return payload;
  // One invalid character rejects the whole payload rather than being skipped, which would yield
  // damaged bytes.
  const auto decoded = QByteArray::fromBase64Encoding(payload, QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return std::nullopt;
  return *decoded;
}

bool namesSameStoredObject(const QString& original, const QString& signedUrl) {
  if (signedUrl == original) return true;
  const auto a = storageObjectOf(original);
  const auto b = storageObjectOf(signedUrl);
  // Both addresses must name a storage object; two that name none do not count as equal.
  return a && b && a->bucket == b->bucket && a->path == b->path;
}

QString imageFileCacheKey(const QString& url) { return QStringLiteral("v2|") + url; }

QByteArray normaliseImageBytes(const QByteArray& bytes) {
  if (bytes.isEmpty() || isPlainImage(bytes)) return bytes;
  QImage image;
  if (!image.loadFromData(bytes)) return bytes;
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  QImageWriter writer(&buffer, "jpg");
  writer.setQuality(90);
  // JPEG has no alpha, so the channel is dropped before writing. If writing fails, the caller gets
  // the input back.
  if (!writer.write(image.hasAlphaChannel() ? image.convertToFormat(QImage::Format_RGB32) : image)) return bytes;
  return out;
}

bool decodeImage(const QByteArray& bytes, QImage* out, QString* error) {
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QImageReader reader(&buffer);
  // On failure `out` is left as it was. Either pointer may be null when the caller has no use for
  // it.
  QImage image = reader.read();
  if (image.isNull()) {
    if (error) *error = reader.errorString();
    return false;
  }
  if (out) *out = std::move(image);
  return true;
}

}  // namespace tolvane::ui
