#pragma once
// The process's memory of stored pictures: the recent pictures by address
// (least recently used out beyond 64) and the loads in flight by address, so
// that any number of views of one address share one download. A failed load
// leaves nothing behind; the next view of the address loads again. The
// logout step "Bild-Zwischenspeicher" calls clear(). UI thread only.
//
// A remote load: sign the address, check that the signature names the same
// object, take the file from the encrypted file cache (downloading it from
// the backend's own host when needed), remove the envelope, normalise the
// bytes on a worker thread, remember them.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

namespace tolvane {
class BackendClient;
}

namespace tolvane::ui {

// One load of an address, shared by every view that waits for it.
class PendingImageLoad : public QObject {
  Q_OBJECT
 public:
  bool done = false;
  std::optional<QByteArray> bytes;  // set on success
  QString error;                    // set on failure
 Q_SIGNALS:
  void finished();
};

class StorageImageCache {
 public:
  static StorageImageCache& instance();
  static constexpr int kCapacity = 64;

  // Recent bytes of the address (moved to the newest end), or the decoded
  // bytes of a valid data address (remembered); none otherwise. Never waits.
  std::optional<QByteArray> lookup(const QString& url);
  // The running load of the address, or a new remote load. The caller has
  // checked that the address is one of the backend's storage.
  std::shared_ptr<PendingImageLoad> load(const QString& url);
  QByteArray remember(const QString& url, QByteArray bytes);
  void clear();

  // The backend the loads sign and download with; by default the one
  // installed in the kit's services.
  void setClientProvider(std::function<QPointer<BackendClient>()> provider);
  QPointer<BackendClient> client() const;

  int size() const { return int(order_.size()); }
  bool contains(const QString& url) const { return bytes_.contains(url); }
  bool isPending(const QString& url) const { return pending_.contains(url); }
  // Oldest first.
  QStringList recentOrder() const { return order_; }
  // Remote loads started so far (for diagnostics and tests).
  int remoteLoadsStarted() const { return remoteLoads_; }

 private:
  StorageImageCache();
  friend struct StorageImageCacheAccess;
  void finishLoad(const QString& url, const std::shared_ptr<PendingImageLoad>& pending, quint64 generation,
                  std::optional<QByteArray> bytes, const QString& error);

  QStringList order_;
  QHash<QString, QByteArray> bytes_;
  QHash<QString, std::shared_ptr<PendingImageLoad>> pending_;
  std::function<QPointer<BackendClient>()> provider_;
  // Bumped by clear(): a load that began before a logout remembers nothing.
  quint64 generation_ = 0;
  int remoteLoads_ = 0;
};

}  // namespace tolvane::ui
