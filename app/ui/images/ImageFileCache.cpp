/*
 * Keeps downloaded pictures on disk and fetches those that are absent or stale. A fetch first asks
 * cached(), then downloads, stores and reads the file back, so callers receive the bytes as they
 * lie on disk either way. The file's modification time is the only record of age: store() sets it,
 * cached() judges staleness by it and prune() orders by it. Both setting and judging use the
 * replaceable clock now_, so they agree with each other.
 */
#include "ui/images/ImageFileCache.h"

#include "data/client/BackendClient.h"
#include "model/FileCipher.h"
#include "ui/images/StoredImageRules.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>

#include <algorithm>
#include <stdexcept>

namespace tolvane::ui {

namespace {
constexpr QFile::Permissions kFolderMode = QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner;
constexpr QFile::Permissions kFileMode = QFile::ReadOwner | QFile::WriteOwner;
}  // namespace

ImageFileCache::ImageFileCache() : now_([] { return QDateTime::currentDateTimeUtc(); }) {}

ImageFileCache& ImageFileCache::instance() {
  static ImageFileCache cache;
  return cache;
}

QString ImageFileCache::directory() const {
  if (!directory_.isEmpty()) return directory_;
  return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/stored-images");
}

void ImageFileCache::setDirectory(const QString& path) { directory_ = path; }

void ImageFileCache::setClock(std::function<QDateTime()> now) {
  // An empty function restores the system clock; now_ must stay callable.
  now_ = now ? std::move(now) : std::function<QDateTime()>([] { return QDateTime::currentDateTimeUtc(); });
}

QString ImageFileCache::fileNameFor(const QString& key) {
  // A key may hold slashes or be very long; the hash always gives 64 hex characters that are valid
  // as a file name.
  return QString::fromLatin1(QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha256).toHex());
}

bool ImageFileCache::ensureDirectory() const {
  const QString dir = directory();
  if (!QDir().mkpath(dir)) return false;
  // Tightened on every use: a folder made by someone else's umask is not trusted.
  return QFile::setPermissions(dir, kFolderMode);
}

std::optional<QByteArray> ImageFileCache::cached(const QString& key) const {
  const QString path = directory() + QLatin1Char('/') + fileNameFor(key);
  const QFileInfo info(path);
  if (!info.isFile()) return std::nullopt;
  // A file exactly one week old is still a hit. A stale one is left in place and replaced by the
  // next store().
  if (info.lastModified().secsTo(now_()) > kStaleAfterSeconds) return std::nullopt;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return file.readAll();
}

void ImageFileCache::store(const QString& key, const QByteArray& bytes) {
  if (!ensureDirectory()) throw std::runtime_error("image cache folder not writable");
  // Encrypted before any file is opened, so even the temporary file holds only the sealed form.
  const QByteArray sealed = FileCipher::instance().encrypt(bytes);
  const QString path = directory() + QLatin1Char('/') + fileNameFor(key);
  // QSaveFile writes to a temporary file and renames it on commit, so an interrupted write leaves
  // the earlier file intact. A failed write also makes commit() return false, which is why write()
  // itself is not checked.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) throw std::runtime_error("image cache file not writable");
  file.setPermissions(kFileMode);
  file.write(sealed);
  if (!file.commit()) throw std::runtime_error("image cache file not written");
  QFile::setPermissions(path, kFileMode);
  // The file's time is the download's, so staleness counts from it.
  QFile touched(path);
  // setFileTime needs an open file, and ReadWrite opens it without truncating.
  if (touched.open(QIODevice::ReadWrite)) touched.setFileTime(now_(), QFileDevice::FileModificationTime);
  prune();
}

void ImageFileCache::prune() {
  QDir dir(directory());
  QFileInfoList files = dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot, QDir::Time | QDir::Reversed);
  qint64 total = 0;
  for (const QFileInfo& f : files) total += f.size();
  // Oldest first (QDir::Time sorts newest first; Reversed turns it).
  for (const QFileInfo& f : files) {
    // With a limit of 200 MiB and files of 90, 80 and 50 from oldest to newest, the total is 220;
    // removing the 90 leaves 130 and the loop stops.
    if (total <= maxTotalBytes_) break;
    total -= f.size();
    QFile::remove(f.absoluteFilePath());
  }
}

QCoro::Task<QByteArray> ImageFileCache::fetch(QPointer<BackendClient> client, QString address, QString key) {
  // Comes before the client check, so a fresh file is served even without a backend.
  if (auto hit = cached(key)) co_return *hit;
  if (!client) throw std::runtime_error("no backend");
  const QUrl url(address, QUrl::StrictMode);
  // Must precede the request: an address on a foreign host is never contacted.
  if (!isBackendHost(url, client->settings().baseUrl)) throw std::runtime_error("refused address");
  HttpRequest request;
  request.url = url;
  const HttpResponse response = co_await BackendClient::send(client, std::move(request));
  if (!response.ok()) throw std::runtime_error("download failed (HTTP " + std::to_string(response.status) + ")");
  store(key, response.body);
  if (auto stored = cached(key)) co_return *stored;
  throw std::runtime_error("image cache file not readable");
}

void ImageFileCache::clear() {
  QDir dir(directory());
  if (!dir.exists()) return;
  // Includes hidden files, which prune() does not list.
  for (const QFileInfo& f : dir.entryInfoList(QDir::Files | QDir::NoDotAndDotDot | QDir::Hidden)) QFile::remove(f.absoluteFilePath());
}

}  // namespace tolvane::ui
