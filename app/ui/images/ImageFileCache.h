#pragma once
// The file cache of downloaded pictures: one file per cache key under the
// user's cache folder (mode 0700), named by the key's SHA-256, and every file
// written in FileCipher's envelope, so no picture lies on disk in the clear
// (a file that already is an envelope is stored as it came). A file older
// than the stale period is downloaded again; above the size limit the
// oldest files go first. The logout step "Bild-Cache auf der Platte" calls
// clear(). UI thread only.

#include <QByteArray>
#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace tolvane {
class BackendClient;
}

namespace tolvane::ui {

class ImageFileCache {
 public:
  static ImageFileCache& instance();

  static constexpr qint64 kStaleAfterSeconds = 7LL * 24 * 60 * 60;  // one week
  static constexpr qint64 kMaxTotalBytes = 200LL * 1024 * 1024;     // 200 MiB

  // <CacheLocation>/stored-images unless a test set its own.
  QString directory() const;
  void setDirectory(const QString& path);
  void setClock(std::function<QDateTime()> now);
  void setMaxTotalBytes(qint64 bytes) { maxTotalBytes_ = bytes; }

  static QString fileNameFor(const QString& key);
  // The stored file (still enveloped) when present and not stale.
  std::optional<QByteArray> cached(const QString& key) const;
  // Encrypts and writes the bytes, then keeps the folder under the limit.
  // Throws std::runtime_error when the file cannot be written.
  void store(const QString& key, const QByteArray& bytes);
  // The file of `key`, downloaded from `address` (the backend's own host
  // only) when absent or stale. Throws on a refused address, a failed
  // download or a failed write.
  QCoro::Task<QByteArray> fetch(QPointer<BackendClient> client, QString address, QString key);
  // Removes every file of the cache.
  void clear();

 private:
  ImageFileCache();
  bool ensureDirectory() const;
  void prune();

  QString directory_;
  std::function<QDateTime()> now_;
  qint64 maxTotalBytes_ = kMaxTotalBytes;
};

}  // namespace tolvane::ui
