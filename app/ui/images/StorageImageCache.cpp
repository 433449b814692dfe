/*
 * Keeps recently shown pictures in memory and lets views of one address wait on one shared load
 * object. A view asks for remembered bytes first and starts a load on a miss; the load coroutine
 * then signs, fetches, decrypts and normalises, and hands over to a single finishing step. That
 * step updates the maps before it signals the waiting views. The maps have no lock and rely on
 * staying on one thread.
 */
#include "ui/images/StorageImageCache.h"

#include "core/Stream.h"
#include "data/client/BackendClient.h"
#include "data/client/StorageUrls.h"
#include "model/FileCipher.h"
#include "ui/KitServices.h"
#include "ui/images/ImageFileCache.h"
#include "ui/images/StoredImageRules.h"

#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>

#include <exception>

namespace tolvane::ui {

namespace {

// The QPointer does not keep the client alive; it turns null when the client is destroyed.
QPointer<BackendClient> registeredClient() { return installedKitServices().backend.lock().get(); }

}  // namespace

struct StorageImageCacheAccess {
  // The arguments are taken by value because the coroutine outlives the call that started it.
  static QCoro::Task<void> run(QString url, std::shared_ptr<PendingImageLoad> pending, quint64 generation) {
    StorageImageCache& cache = StorageImageCache::instance();
    std::optional<QByteArray> result;
    QString error;
    try {
      const QPointer<BackendClient> client = cache.client();
      if (!client) throw std::runtime_error("no backend");
      const QString signedUrl = co_await resolveStorageUrl(client, url);
      // Checked before the download, so a signature for another object ends as a load error and
      // its file is not fetched.
      if (!namesSameStoredObject(url, signedUrl)) throw std::runtime_error("sign failed");
      // The key comes from the unsigned address, because the signed one can differ from load to
      // load.
      const QByteArray file = co_await ImageFileCache::instance().fetch(client, signedUrl, imageFileCacheKey(url));
      const QByteArray plain = FileCipher::instance().decryptIfEncrypted(file);
      result = co_await QtConcurrent::run(&normaliseImageBytes, plain);
    } catch (...) {
      error = exceptionText(std::current_exception());
    }
    // Reached after success and failure alike; otherwise the entry would stay pending and later
    // views would wait on it for good.
    cache.finishLoad(url, pending, generation, std::move(result), error);
  }
};

StorageImageCache::StorageImageCache() : provider_(&registeredClient) {}

StorageImageCache& StorageImageCache::instance() {
  static StorageImageCache cache;
  return cache;
}

void StorageImageCache::setClientProvider(std::function<QPointer<BackendClient>()> provider) {
  // An empty function restores the default, since calling an empty std::function throws.
  provider_ = provider ? std::move(provider) : std::function<QPointer<BackendClient>()>(&registeredClient);
}

QPointer<BackendClient> StorageImageCache::client() const { return provider_(); }

std::optional<QByteArray> StorageImageCache::lookup(const QString& url) {
  auto it = bytes_.constFind(url);
  if (it != bytes_.constEnd()) {
    order_.removeOne(url);
    order_.append(url);
    return *it;
  }
  if (url.startsWith(QLatin1String("data:"))) {
    if (auto decoded = decodeDataUrl(url)) return remember(url, *decoded);
  }
  return std::nullopt;
}

QByteArray StorageImageCache::remember(const QString& url, QByteArray bytes) {
  // Removing first keeps an address from standing twice in the order, which must hold the same
  // addresses as `bytes_`. A 65th address pushes out the oldest one.
  order_.removeOne(url);
  order_.append(url);
  bytes_.insert(url, bytes);
  while (order_.size() > kCapacity) bytes_.remove(order_.takeFirst());
  return bytes;
}

std::shared_ptr<PendingImageLoad> StorageImageCache::load(const QString& url) {
  if (auto it = pending_.constFind(url); it != pending_.constEnd()) return *it;
  auto pending = std::make_shared<PendingImageLoad>();
  // Registered before the coroutine starts, because it runs at once and may finish within this
  // call, for instance without a client. The returned object can therefore already be done, its
  // signal already sent.
  pending_.insert(url, pending);
  ++remoteLoads_;
  StorageImageCacheAccess::run(url, pending, generation_);
  return pending;
}

void StorageImageCache::finishLoad(const QString& url, const std::shared_ptr<PendingImageLoad>& pending,
                                   quint64 generation, std::optional<QByteArray> bytes, const QString& error) {
  auto it = pending_.find(url);
  // After clear() the same address may have a newer load in flight; comparing the pointers keeps
  // an old load from removing it.
  if (it != pending_.end() && *it == pending) pending_.erase(it);
  if (bytes && generation == generation_) remember(url, *bytes);
  pending->bytes = std::move(bytes);
  pending->error = pending->bytes ? QString() : error;
  // All results are set before the signal, so that listeners can read them directly.
  pending->done = true;
  Q_EMIT pending->finished();
}

void StorageImageCache::clear() {
  ++generation_;
  order_.clear();
  bytes_.clear();
  // Running loads are not cancelled: their coroutines hold the objects, and views already waiting
  // still get their result.
  pending_.clear();
}

}  // namespace tolvane::ui
