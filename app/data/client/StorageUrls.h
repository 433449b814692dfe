#pragma once
// Storage object addresses as rows store them, e.g.
//   <base>/storage/v1/object/public/branding/<office>/logo.png
//   <base>/storage/v1/object/sign/images/patients/7/12?token=…
// After the segment "object" come the access kind ("public", "sign", …),
// the bucket and the object path.
//
// Private objects are shown through signed links valid one hour; the link
// of each stored address is kept for 55 minutes (a link whose signing failed
// is not kept, so the next request signs again).

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>

namespace tolvane {

class BackendClient;

// "patients/<patient id>/<object id>".
QString patientStoragePath(qint64 patientId, qint64 objectId);

bool isPublicBrandingUrl(const QString& url);

// The stored object an address names: the segments after "object" are the
// access kind, the bucket and the object path. None without at least three
// segments after "object".
struct StorageObjectRef {
  QString kind;
  QString bucket;
  QString path;
  bool operator==(const StorageObjectRef&) const = default;
};
std::optional<StorageObjectRef> storageObjectOf(const QString& url);

// The address a row keeps for a stored object: the storage path alone,
// "/storage/v1/object/<kind>/<bucket>/<object path>", without the
// backend's scheme, host and port, which change (the embedded backend
// listens on another port at every start).
QString storedObjectAddress(const QString& kind, const QString& bucket, const QString& path);

// The same object's address on the backend at `backendBase`, query kept:
// for a stored address without host (storedObjectAddress), and for one on
// the backend's loopback host under another port (kept by an earlier start
// of the embedded backend); an address on the backend itself unchanged;
// none for any other address. Only the storage path is taken over, so the
// object is always fetched from the current backend.
std::optional<QString> storageAddressOnBackend(const QString& url, const QUrl& backendBase);

// The identity of the stored object behind a link: bucket and object path
// joined with "/" (the access segment and any token left out), or none for
// a link that names no stored object.
std::optional<QString> storageObjectPath(const QString& url);
// Whether `candidate` (a signed link) names the object of `requested` (the
// link that was asked for): the same text, or the same identity.
bool isSameStorageObject(const QString& candidate, const QString& requested);
// The file cache key of a link: "v2|" + the link unchanged. Formed from the
// requested link, so all signings of one link share one cached file.
QString storageFileCacheKey(const QString& url);

// A signed link valid 3600 s for the object the URL names, or the URL
// unchanged (not a storage URL, or the signing failed). Never fails.
QCoro::Task<QString> signStorageUrl(QPointer<BackendClient> client, QString url);

// The address to show or fetch a stored object with: empty and public
// branding URLs unchanged, others signed (cached 55 minutes).
QCoro::Task<QString> resolveStorageUrl(QPointer<BackendClient> client, QString url);

// The object's bytes with the encrypted-file envelope removed; none when
// the URL names no object or anything fails.
QCoro::Task<std::optional<QByteArray>> downloadStorageObjectByUrl(QPointer<BackendClient> client, QString url);

// Makes downloaded logo bytes ready for embedding in documents and e-mails
// (none: not usable). The e-mail composition supplies it.
using EmbeddableImageConverter = std::function<std::optional<QByteArray>(const QByteArray&)>;

// A public object (the practice logo): bucket and path after the segment
// "public", downloaded through storage and handed to `convert` (bytes as
// they are when none is given). Any failure gives none.
QCoro::Task<std::optional<QByteArray>> downloadPublicStorageObject(QPointer<BackendClient> client, QString url,
                                                                   EmbeddableImageConverter convert = {});

// The practice's logo (its stored `invoice_logo_url`) for a printed paper:
// empty bytes when there is none or it cannot be loaded.
QCoro::Task<QByteArray> downloadOfficeLogo(QPointer<BackendClient> client, QString logoUrl);

namespace detail {
// One signing request shared by every caller of the same URL.
class PendingSignedUrl : public QObject {
  Q_OBJECT
 public:
  bool done = false;
  QString value;
 Q_SIGNALS:
  void finished();
};
}  // namespace detail

// The process-wide cache behind resolveStorageUrl.
class StorageUrlCache {
 public:
  static StorageUrlCache& instance();
  static constexpr qint64 kLifetimeMs = 55LL * 60 * 1000;

  // Milliseconds since the epoch; tests set their own clock.
  void setClock(std::function<qint64()> nowMs);
  qint64 now() const { return clock_(); }
  void clear() { entries_.clear(); }
  int size() const { return int(entries_.size()); }

  struct Entry {
    std::shared_ptr<detail::PendingSignedUrl> pending;
    qint64 expiresAtMs = 0;
  };
  QHash<QString, Entry>& entries() { return entries_; }

 private:
  StorageUrlCache();
  QHash<QString, Entry> entries_;
  std::function<qint64()> clock_;
};

}  // namespace tolvane
