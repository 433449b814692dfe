/*
 * Turns object operations on buckets into HTTP requests to the storage service and its replies
 * into values or exceptions. The requests all go through one coroutine, which builds the URL,
 * applies the client's timeout and throws on a status that is not ok, so the code after it handles
 * successes only. Encryption sits around that step: an upload is encrypted before sending, and an
 * envelope is removed after receiving. Public and authenticated addresses are only put together as
 * text, without a request.
 */
#include "data/client/StorageClient.h"

#include "data/client/BackendClient.h"
#include "model/FileCipher.h"

#include <QStringList>
#include <QUrl>

namespace tolvane {
namespace {

// A missing field, a null or a reply that is no JSON object gives an empty text, so callers need
// no check of their own. Other non-string values come as their JSON text: the number 404 gives
// "404".
QString textField(const Json& obj, const char* key) {
  if (!obj.is_object()) return {};
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return {};
  if (it->is_string()) return QString::fromStdString(it->get<std::string>());
  return QString::fromStdString(it->dump());
}

// Drops every leading "/", so "//7/a.txt" becomes "7/a.txt"; inner and trailing slashes stay.
QString trimmedPath(const QString& path) {
  QString p = path;
  while (p.startsWith(QLatin1Char('/'))) p.remove(0, 1);
  return p;
}

// Arguments are taken by value because the coroutine can outlive the caller's variables.
// `objectPath` must already be percent-encoded and follows "object/" directly.
QCoro::Task<HttpResponse> sendStorage(QPointer<BackendClient> client, QByteArray method, QString objectPath,
                                      HeaderList headers, std::optional<QByteArray> body) {
  if (!client) throw BackendException("backend client is not available");
  HttpRequest req;
  req.method = std::move(method);
  req.url = client->serviceUrl(QStringLiteral("/storage/v1/object/") + objectPath);
  req.headers = std::move(headers);
  req.body = std::move(body);
  req.timeout = client->settings().requestTimeout;
  HttpResponse resp = co_await BackendClient::send(client, std::move(req));
  if (!resp.ok()) throw StorageException::fromReply(resp.status, resp.body);
  co_return resp;
}

QCoro::Task<QByteArray> downloadImpl(QPointer<BackendClient> client, QString bucket, QString path, bool decrypt) {
  HttpResponse resp =
      co_await sendStorage(client, QByteArray("GET"), StorageClient::encodedObjectPath(bucket, path), {}, std::nullopt);
  // Both conditions matter: a raw download keeps its envelope, and an object stored without one is
  // returned as it is.
  if (decrypt && FileCipher::isEnveloped(resp.body)) co_return FileCipher::instance().decryptIfEncrypted(resp.body);
  co_return resp.body;
}

QCoro::Task<QString> uploadImpl(QPointer<BackendClient> client, QString bucket, QString path, QByteArray bytes,
                                StorageUploadOptions options) {
  // The cipher decides by bucket and path, so it must see the same path that the URL names,
  // without leading slashes.
  const QString clean = trimmedPath(path);
  // Files with patient data never leave the device in the clear: without a
  // file key the upload fails here.
  const QByteArray payload =
      FileCipher::shouldEncrypt(bucket, clean) ? FileCipher::instance().encryptForUpload(bucket, clean, bytes) : bytes;
  HeaderList headers;
  // The content type describes the original file, also when the payload sent is an encrypted
  // envelope.
  headers.append(HeaderPair("Content-Type", options.contentType.toUtf8()));
  headers.append(HeaderPair("cache-control", "max-age=" + QByteArray::number(options.cacheControlSeconds)));
  headers.append(HeaderPair("x-upsert", options.upsert ? "true" : "false"));
  HttpResponse resp =
      co_await sendStorage(client, QByteArray("POST"), StorageClient::encodedObjectPath(bucket, clean), headers, payload);
  const Json reply = parseJsonOrDiscarded(resp.body);
  const QString key = textField(reply, "Key");
  // Without a "Key" in the reply the key is formed here: bucket "documents" and path "/1/a.txt"
  // give "documents/1/a.txt".
  co_return key.isEmpty() ? bucket + QLatin1Char('/') + clean : key;
}

// The service answers the signed path with the object's name as it is
// ("/object/sign/documents/1/Befund Müller.txt?token=…"); the link encodes
// each segment. The token is the last query, so a "?" in a name stays part
// of the name.
QString encodedSignedPath(const QString& signedPath) {
  // For "/object/sign/d/a?.txt?token=x" the last match leaves "a?.txt" as the name, which becomes
  // "a%3F.txt"; the token part is appended unchanged.
  qsizetype query = signedPath.lastIndexOf(QLatin1String("?token="));
  // With no token the whole text counts as path, and nothing is appended after it.
  if (query < 0) query = signedPath.size();
  QStringList segments;
  for (const QString& s : signedPath.left(query).split(QLatin1Char('/')))
    segments << QString::fromLatin1(QUrl::toPercentEncoding(s));
  return segments.join(QLatin1Char('/')) + signedPath.mid(query);
}

QCoro::Task<QString> signImpl(QPointer<BackendClient> client, QString bucket, QString path, int expiresIn) {
  HeaderList headers;
  headers.append(HeaderPair("Content-Type", "application/json"));
  // Kept out of the co_await expression (GCC 12 trips over literals there).
  Json request = Json::object();
  request["expiresIn"] = expiresIn;
  const QByteArray body = QByteArray::fromStdString(request.dump());
  const QString target = QStringLiteral("sign/") + StorageClient::encodedObjectPath(bucket, path);
  HttpResponse resp = co_await sendStorage(client, QByteArray("POST"), target, headers, body);
  const Json reply = parseJsonOrDiscarded(resp.body);
  const QString signedUrl = textField(reply, "signedURL");
  // The link is appended to ".../storage/v1" as text, so it must begin with "/"; a successful
  // status with a different reply still counts as a failure.
  if (signedUrl.isEmpty() || !signedUrl.startsWith(QLatin1Char('/')))
    throw StorageException(resp.status, QStringLiteral("invalid_reply"), QStringLiteral("no signed link in the reply"));
  // The client may have been destroyed while the request was suspended, so the pointer is checked
  // again before use.
  if (!client) throw BackendException("backend client is not available");
  co_return client->serviceUrl(QStringLiteral("/storage/v1")).toString(QUrl::FullyEncoded) + encodedSignedPath(signedUrl);
}

}  // namespace

// The base class is initialised before the members, so the text is built from `error` and
// `message` before they are moved from.
StorageException::StorageException(int status, QString error, QString message)
    : BackendException(QStringLiteral("StorageException(message: %1, statusCode: %2, error: %3)")
                           .arg(message)
                           .arg(status)
                           .arg(error)
                           .toStdString()),
      status_(status),
      error_(std::move(error)),
      message_(std::move(message)) {}

// A body that is no JSON object, such as a proxy's HTML page, gives no error code and its first
// 300 bytes as the message.
StorageException StorageException::fromReply(int status, const QByteArray& body) {
  const Json j = parseJsonOrDiscarded(body);
  if (j.is_object()) return StorageException(status, textField(j, "error"), textField(j, "message"));
  return StorageException(status, QString(), QString::fromUtf8(body.left(300)));
}

// Expects a decoded path, since a "%" is itself encoded: "a%20b" would become "a%2520b". Bucket
// "images" with "/patients/7/a b.txt" gives "images/patients/7/a%20b.txt". A "/" within the bucket
// name is encoded too and makes no extra segment.
QString StorageClient::encodedObjectPath(const QString& bucket, const QString& path) {
  QStringList parts{QString::fromLatin1(QUrl::toPercentEncoding(bucket))};
  for (const QString& s : trimmedPath(path).split(QLatin1Char('/')))
    parts << QString::fromLatin1(QUrl::toPercentEncoding(s));
  return parts.join(QLatin1Char('/'));
}

// Not a coroutine itself: it hands copies to a free function, so the returned task does not depend
// on this object. Callers rely on that when they use a temporary StorageClient; the downloads and
// the signing work alike.
QCoro::Task<QString> StorageClient::upload(QString bucket, QString path, QByteArray bytes,
                                           StorageUploadOptions options) const {
  return uploadImpl(client_, std::move(bucket), std::move(path), std::move(bytes), std::move(options));
}

QCoro::Task<QByteArray> StorageClient::download(QString bucket, QString path) const {
  return downloadImpl(client_, std::move(bucket), std::move(path), true);
}

QCoro::Task<QByteArray> StorageClient::downloadRaw(QString bucket, QString path) const {
  return downloadImpl(client_, std::move(bucket), std::move(path), false);
}

QCoro::Task<QString> StorageClient::createSignedUrl(QString bucket, QString path, int expiresInSeconds) const {
  return signImpl(client_, std::move(bucket), std::move(path), expiresInSeconds);
}

// This one is a coroutine member, so the client is copied and the path encoded before the first
// suspension; afterwards `this` is not touched. A refusal arrives as the exception thrown by
// sendStorage.
QCoro::Task<void> StorageClient::remove(QString bucket, QString path) const {
  QPointer<BackendClient> client = client_;
  const QString target = encodedObjectPath(bucket, path);
  co_await sendStorage(client, QByteArray("DELETE"), target, {}, std::nullopt);
}

// Does not check that the bucket is public or that the object exists. Empty when the client is
// gone.
QString StorageClient::publicUrl(const QString& bucket, const QString& path) const {
  if (!client_) return {};
  return client_->serviceUrl(QStringLiteral("/storage/v1/object/public/") + encodedObjectPath(bucket, path))
      .toString(QUrl::FullyEncoded);
}

QString StorageClient::authenticatedUrl(const QString& bucket, const QString& path) const {
  if (!client_) return {};
  return client_->serviceUrl(QStringLiteral("/storage/v1/object/authenticated/") + encodedObjectPath(bucket, path))
      .toString(QUrl::FullyEncoded);
}

}  // namespace tolvane
