/*
 * Reads object addresses out of URLs, moves them to the current backend, and signs or downloads
 * what they name. Parsing comes first: a URL is split into decoded segments, from which the access
 * kind, bucket and path are taken. Signing goes through a process-wide cache in which callers
 * asking for the same URL share one request and wait for its signal. Failures in signing and
 * downloading do not reach the caller as exceptions; they become the unchanged URL, none or empty
 * bytes.
 */
#include "data/client/StorageUrls.h"

#include "data/client/BackendClient.h"
#include "data/client/StorageClient.h"
#include "model/FileCipher.h"

#include <QDateTime>
#include <QHostAddress>
#include <QStringList>
#include <QUrl>
#include <QCoro/QCoroSignal>

namespace tolvane {
namespace {

// The fields hold decoded text, ready for StorageClient, which encodes them again. `path` may be
// empty.
struct ObjectAddress {
  QString kind;
  QString bucket;
  QString path;
};

// The decoded path segments of a URL.
std::optional<QStringList> segmentsOf(const QString& url) {
  const QUrl u(url, QUrl::StrictMode);
  if (!u.isValid()) return std::nullopt;
  // The path is split while still encoded and decoded per segment afterwards, so "a%2Fb" stays one
  // segment. The query, and with it a token, is not part of it.
  QString path = u.path(QUrl::FullyEncoded);
  if (path.startsWith(QLatin1Char('/'))) path.remove(0, 1);
  QStringList segments;
  for (const QString& s : path.split(QLatin1Char('/'))) segments << QUrl::fromPercentEncoding(s.toUtf8());
  return segments;
}

// "object", kind, bucket, path…; needs `minAfter` segments after "object".
std::optional<ObjectAddress> objectAddress(const QString& url, int minAfter) {
  const auto segments = segmentsOf(url);
  if (!segments) return std::nullopt;
  // The first "object" segment counts; a later one belongs to the object path. For
  // ".../object/sign/images/patients/7/12" the kind is "sign", the bucket "images" and the path
  // "patients/7/12".
  const int at = segments->indexOf(QStringLiteral("object"));
  // Empty segments count as well: ".../object/public/branding/" has three after "object" and
  // yields an empty path. `minAfter` must be at least 2 for the reads of kind and bucket below.
  if (at < 0 || segments->size() - at - 1 < minAfter) return std::nullopt;
  ObjectAddress a;
  a.kind = segments->at(at + 1);
  a.bucket = segments->at(at + 2);
  a.path = segments->mid(at + 3).join(QLatin1Char('/'));
  return a;
}

// None stands for every kind of failure: no storage address, no client, or an exception from the
// request.
QCoro::Task<std::optional<QString>> trySign(QPointer<BackendClient> client, QString url) {
  const auto address = objectAddress(url, 3);
  if (!address || !client) co_return std::nullopt;
  try {
    co_return co_await StorageClient(client).createSignedUrl(address->bucket, address->path, 3600);
  } catch (...) {
    co_return std::nullopt;
  }
}

// Runs one signing on its own, so that every waiter gets its outcome.
QCoro::Task<void> runSigning(QPointer<BackendClient> client, QString url,
                             std::shared_ptr<detail::PendingSignedUrl> pending) {
  const std::optional<QString> signedUrl = co_await trySign(client, url);
  // On failure the waiters get the original URL. Value and flag are set before the signal, since
  // resumed waiters read the value at once and later callers look at the flag instead of waiting
  // for a signal already sent.
  pending->value = signedUrl.value_or(url);
  pending->done = true;
  if (!signedUrl) {
    // A failed signing is not kept: the next request tries again.
    auto& entries = StorageUrlCache::instance().entries();
    // Looked up only now because the cache may have changed during the signing. After a clear or
    // an expiry the entry can belong to a newer signing, which the comparison of `pending` leaves
    // in place.
    auto it = entries.find(url);
    if (it != entries.end() && it->pending == pending) entries.erase(it);
  }
  // Emitted after the entry is gone, so a waiter that asks again at once starts a new signing.
  Q_EMIT pending->finished();
}

}  // namespace

StorageUrlCache::StorageUrlCache() : clock_([] { return QDateTime::currentMSecsSinceEpoch(); }) {}

StorageUrlCache& StorageUrlCache::instance() {
  static StorageUrlCache cache;
  return cache;
}

// An empty function restores the system clock, so now() always has something to call.
void StorageUrlCache::setClock(std::function<qint64()> nowMs) {
  clock_ = nowMs ? std::move(nowMs) : std::function<qint64()>([] { return QDateTime::currentMSecsSinceEpoch(); });
}

QString patientStoragePath(qint64 patientId, qint64 objectId) {
  return QStringLiteral("patients/%1/%2").arg(patientId).arg(objectId);
}

std::optional<StorageObjectRef> storageObjectOf(const QString& url) {
  const auto address = objectAddress(url, 3);
  if (!address) return std::nullopt;
  return StorageObjectRef{address->kind, address->bucket, address->path};
}

namespace {

const QString kObjectApi = QStringLiteral("/storage/v1/object/");

// Makes an implied port comparable with a written one: https without a port equals https with 443.
// Other schemes without a port give -1.
int defaultPort(const QUrl& u) {
  const QString scheme = u.scheme().toLower();
  return u.port(scheme == QLatin1String("https") ? 443 : scheme == QLatin1String("http") ? 80 : -1);
}

// Goes by the text alone, without a name lookup: "localhost" or a literal loopback address; any
// other host name gives a null address and so false.
bool isLoopbackHost(const QString& host) {
  if (host.compare(QLatin1String("localhost"), Qt::CaseInsensitive) == 0) return true;
  const QHostAddress address(host);
  return !address.isNull() && address.isLoopback();
}

}  // namespace

// Encoded segment by segment, so storageObjectOf reads back the same kind, bucket and path.
QString storedObjectAddress(const QString& kind, const QString& bucket, const QString& path) {
  return kObjectApi + QString::fromLatin1(QUrl::toPercentEncoding(kind)) + QLatin1Char('/') +
         StorageClient::encodedObjectPath(bucket, path);
}

std::optional<QString> storageAddressOnBackend(const QString& url, const QUrl& backendBase) {
  const QUrl address(url, QUrl::StrictMode);
  if (!address.isValid() || !backendBase.isValid() || backendBase.host().isEmpty() || !storageObjectOf(url))
    return std::nullopt;
  const QString path = address.path(QUrl::FullyEncoded);
  const qsizetype api = path.indexOf(kObjectApi);
  // An address without a host must start with the storage path itself; with a host, a prefix
  // before that path is allowed.
  if (address.scheme().isEmpty() && address.host().isEmpty()) {
    if (api != 0 || !address.userInfo().isEmpty()) return std::nullopt;
  } else {
    if (api < 0 || !address.userInfo().isEmpty()) return std::nullopt;
    if (address.scheme().compare(backendBase.scheme(), Qt::CaseInsensitive) != 0 ||
        address.host().compare(backendBase.host(), Qt::CaseInsensitive) != 0)
      return std::nullopt;
    if (defaultPort(address) == defaultPort(backendBase)) return url;
    // From here on the ports differ, which is accepted on a loopback host only. With the backend
    // now on port 5002, an address kept with port 5001 moves to 5002.
    if (!isLoopbackHost(backendBase.host())) return std::nullopt;
  }
  // Scheme, host and port come from the backend, the storage path and query from the address.
  // Trailing slashes of the base path go because the storage path brings its own: "/api/" gives
  // "/api/storage/v1/object/...".
  QUrl moved = backendBase;
  QString base = backendBase.path(QUrl::FullyEncoded);
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  moved.setPath(base + path.mid(api), QUrl::StrictMode);
  moved.setQuery(address.query(QUrl::FullyEncoded), QUrl::StrictMode);
  moved.setFragment(QString());
  return moved.toString(QUrl::FullyEncoded);
}

std::optional<QString> storageObjectPath(const QString& url) {
  const auto address = objectAddress(url, 3);
  if (!address) return std::nullopt;
  return address->bucket + QLatin1Char('/') + address->path;
}

// Without the check of `wanted`, two different links that name no stored object would compare
// equal, as none equals none.
bool isSameStorageObject(const QString& candidate, const QString& requested) {
  if (candidate == requested) return true;
  const auto wanted = storageObjectPath(requested);
  return wanted && storageObjectPath(candidate) == wanted;
}

QString storageFileCacheKey(const QString& url) { return QStringLiteral("v2|") + url; }

bool isPublicBrandingUrl(const QString& url) {
  const auto address = objectAddress(url, 3);
  return address && address->kind == QLatin1String("public") && address->bucket == QLatin1String("branding");
}

// Goes past the cache: every call for a storage address makes a new signing request.
QCoro::Task<QString> signStorageUrl(QPointer<BackendClient> client, QString url) {
  const std::optional<QString> signedUrl = co_await trySign(client, url);
  co_return signedUrl.value_or(url);
}

QCoro::Task<QString> resolveStorageUrl(QPointer<BackendClient> client, QString url) {
  if (url.isEmpty() || isPublicBrandingUrl(url)) co_return url;
  StorageUrlCache& cache = StorageUrlCache::instance();
  const qint64 now = cache.now();
  std::shared_ptr<detail::PendingSignedUrl> pending;
  auto it = cache.entries().find(url);
  // A hit may still be signing; the caller then joins it. With an entry made at 1,000,000 ms, a
  // request at 4,299,999 still uses it and one at 4,300,000 signs again.
  if (it != cache.entries().end() && it->expiresAtMs > now) {
    pending = it->pending;
  } else {
    pending = std::make_shared<detail::PendingSignedUrl>();
    // The entry must be in the cache before runSigning starts, because that runs at once up to its
    // first suspension and may already fail and remove it. The lifetime counts from the request
    // and ends about five minutes before the link does.
    cache.entries().insert(url, StorageUrlCache::Entry{pending, now + StorageUrlCache::kLifetimeMs});
    runSigning(client, url, pending);
  }
  // The signal comes once, so a finished signing must not be awaited. The local shared pointer
  // keeps the object alive even if the cache is cleared meanwhile.
  if (!pending->done) co_await qCoro(pending.get(), &detail::PendingSignedUrl::finished);
  // A copy: QCoro 0.8 moves from an lvalue given to co_return.
  co_return QString(pending->value);
}

QCoro::Task<std::optional<QByteArray>> downloadStorageObjectByUrl(QPointer<BackendClient> client, QString url) {
  const auto address = objectAddress(url, 3);
  // An address that ends after the bucket parses with an empty path and names no object to fetch.
  if (!address || address->path.isEmpty() || !client) co_return std::nullopt;
  try {
    const QByteArray bytes = co_await StorageClient(client).downloadRaw(address->bucket, address->path);
    if (!FileCipher::isEnveloped(bytes)) co_return bytes;
    // Inside the try block, so a decryption that throws also gives none.
    co_return FileCipher::instance().decryptIfEncrypted(bytes);
  } catch (...) {
    co_return std::nullopt;
  }
}

QCoro::Task<std::optional<QByteArray>> downloadPublicStorageObject(QPointer<BackendClient> client, QString url,
                                                                   EmbeddableImageConverter convert) {
  const QString trimmed = url.trimmed();
  if (trimmed.isEmpty() || !client) co_return std::nullopt;
  const auto segments = segmentsOf(trimmed);
  if (!segments) co_return std::nullopt;
  // Searches for "public" rather than "object", so the address needs no "object" segment:
  // ".../public/branding/3/logo.png" gives bucket "branding" and path "3/logo.png".
  const int at = segments->indexOf(QStringLiteral("public"));
  if (at < 0 || at + 2 >= segments->size()) co_return std::nullopt;
  const QString bucket = segments->at(at + 1);
  const QString path = segments->mid(at + 2).join(QLatin1Char('/'));
  if (bucket.isEmpty() || path.isEmpty()) co_return std::nullopt;
  try {
    // The bytes come as stored; unlike downloadStorageObjectByUrl, no envelope is removed here.
    const QByteArray bytes = co_await StorageClient(client).downloadRaw(bucket, path);
    if (!convert) co_return bytes;
    co_return convert(bytes);
  } catch (...) {
    co_return std::nullopt;
  }
}

// No converter is passed, so the logo keeps its stored format. An empty stored file looks the same
// to the caller as a failed download.
QCoro::Task<QByteArray> downloadOfficeLogo(QPointer<BackendClient> client, QString logoUrl) {
  QCoro::Task<std::optional<QByteArray>> download = downloadPublicStorageObject(std::move(client), logoUrl);
  const std::optional<QByteArray> bytes = co_await std::move(download);
  co_return bytes.value_or(QByteArray());
}

}  // namespace tolvane
