#include "communication/preview/PracticeLogo.h"

#include "data/client/BackendClient.h"
#include "data/client/StorageUrls.h"
#include "ui/images/StorageImageCache.h"
#include "ui/images/StoredImageRules.h"

#include <memory>

namespace tolvane::communication {

namespace {

void deliver(const QByteArray& bytes, const std::function<void(const QImage&)>& done) {
  QImage image;
  QString error;
  if (!bytes.isEmpty() && ui::decodeImage(bytes, &image, &error) && !image.isNull()) done(image);
}

// Keeps the shared load alive until it ends or the owner goes.
class LogoLoad : public QObject {
 public:
  LogoLoad(QObject* owner, std::shared_ptr<ui::PendingImageLoad> load, std::function<void(const QImage&)> done)
      : QObject(owner), load_(std::move(load)), done_(std::move(done)) {
    if (load_->done) {
      finish();
      return;
    }
    connect(load_.get(), &ui::PendingImageLoad::finished, this, &LogoLoad::finish);
  }

 private:
  void finish() {
    if (load_->bytes) deliver(*load_->bytes, done_);
    disconnect(load_.get(), nullptr, this, nullptr);
    deleteLater();
  }

  std::shared_ptr<ui::PendingImageLoad> load_;
  std::function<void(const QImage&)> done_;
};

}  // namespace

void loadPracticeLogo(QObject* owner, const QString& url, std::function<void(const QImage&)> done) {
  const QString address = url.trimmed();
  if (!owner || address.isEmpty() || !done) return;
  ui::StorageImageCache& cache = ui::StorageImageCache::instance();
  if (const auto bytes = cache.lookup(address)) {
    deliver(*bytes, done);
    return;
  }
  const QPointer<BackendClient> client = cache.client();
  if (!client) return;
  // The logo on the current backend: kept without host, or under an earlier
  // port of the embedded backend, only its storage path is taken over.
  const QUrl base = client->settings().baseUrl;
  const QString onBackend = storageAddressOnBackend(address, base).value_or(address);
  if (ui::classifyImageAddress(onBackend, base) != ui::ImageAddressKind::storage) return;
  if (onBackend != address) {
    if (const auto bytes = cache.lookup(onBackend)) {
      deliver(*bytes, done);
      return;
    }
  }
  new LogoLoad(owner, cache.load(onBackend), std::move(done));
}

}  // namespace tolvane::communication
