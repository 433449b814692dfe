/*
 * Keeps session values in the secure key store under names derived from the backend they belong
 * to. One of the two identity functions turns an address or a data folder into text, the
 * constructor hashes that into a prefix, and read, write and remove all go through entryName, so
 * they agree on the entry.
 */
#include "shell/SecureSessionStore.h"

#include "core/Log.h"
#include "core/SecureKeyStore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QUrl>

namespace tolvane::shell {

QString configuredBackendIdentity(const QString& url) {
  // Trailing slashes and the case of scheme and host do not make another backend.
  QString text = QUrl(url.trimmed()).adjusted(QUrl::NormalizePathSegments).toString();
  while (text.endsWith(QLatin1Char('/'))) text.chop(1);
  return QStringLiteral("url:") + text;
}

QString embeddedBackendIdentity(const QString& dataFolder) {
  const QFileInfo info(dataFolder);
  const QString canonical = info.canonicalFilePath();
  // canonicalFilePath resolves symbolic links but is empty for a folder that does not exist, hence
  // the absolute path instead.
  return QStringLiteral("embedded:") + QDir::cleanPath(canonical.isEmpty() ? info.absoluteFilePath() : canonical);
}

SecureSessionStore::SecureSessionStore(SecureKeyStore& store, QString backendIdentity) : store_(&store) {
  // The identity may be long or hold a path; the entry name carries a digest.
  const QByteArray digest = QCryptographicHash::hash(backendIdentity.toUtf8(), QCryptographicHash::Sha256).toHex();
  // 24 hex digits are 96 bits of the hash; changing this format makes entries already stored
  // unreachable.
  prefix_ = QStringLiteral("session.") + QString::fromLatin1(digest.left(24)) + QLatin1Char('.');
}

QString SecureSessionStore::entryName(const QString& key) const { return prefix_ + key; }

std::optional<QString> SecureSessionStore::read(const QString& key) {
  try {
    return store_->read(entryName(key));
  } catch (const std::exception& e) {
    logf(QStringLiteral("⚠️ Gespeicherte Sitzung nicht lesbar: %1"), e.what());
    return std::nullopt;
  }
}

void SecureSessionStore::write(const QString& key, const QString& value) {
  try {
    store_->write(entryName(key), value);
  } catch (const std::exception& e) {
    logf(QStringLiteral("⚠️ Sitzung konnte nicht gespeichert werden: %1"), e.what());
  }
}

void SecureSessionStore::remove(const QString& key) {
  try {
    store_->remove(entryName(key));
  } catch (const std::exception& e) {
    // The caller gets no signal, so the entry may still be there for a later read.
    logf(QStringLiteral("⚠️ Gespeicherte Sitzung konnte nicht entfernt werden: %1"), e.what());
  }
}

}  // namespace tolvane::shell
