#pragma once
// The rules behind shown pictures, free of widgets and network: which
// addresses may be shown at all, data addresses (RFC 2397), whether a signed
// address still names the object it was signed for, and the normalisation of
// downloaded bytes before they are kept in memory.
//
// Only the practice's own storage is fetched: an address of any other host
// (a tracking pixel in an image_url column, a machine of the local network)
// is refused before a request is made.

#include <QByteArray>
#include <QString>
#include <QUrl>

#include <optional>

class QImage;

namespace tolvane::ui {

enum class ImageAddressKind {
  empty,    // nothing to show
  asset,    // "asset://<path>": delivered with the application
  data,     // "data:…"
  storage,  // an object of the configured backend's storage
  refused,  // anything else: never fetched
};

// `backendBase` is the backend's configured address (scheme, host, port).
ImageAddressKind classifyImageAddress(const QString& url, const QUrl& backendBase);
// Same scheme, host and port as the backend's address.
bool isBackendHost(const QUrl& address, const QUrl& backendBase);

// The bytes of a data address (Base64 or percent-encoded); none when it is
// not one or its content does not decode.
std::optional<QByteArray> decodeDataUrl(const QString& url);

// A signed address is accepted when it equals the original or names the
// same bucket and object path.
bool namesSameStoredObject(const QString& original, const QString& signedUrl);

// "v2|" + the address unchanged, so a renewed signature finds the file again.
QString imageFileCacheKey(const QString& url);

// Empty and plain image bytes (isPlainImage) unchanged; other bytes the codec
// decodes re-encoded as JPEG of quality 90; undecodable bytes unchanged.
// Safe on any thread.
QByteArray normaliseImageBytes(const QByteArray& bytes);

// Tries to decode; on failure `error` receives the reader's message.
bool decodeImage(const QByteArray& bytes, QImage* out, QString* error);

}  // namespace tolvane::ui
