#include "shell/PreferenceStore.h"

#include <QDir>
#include <QStandardPaths>

namespace tolvane::shell {
namespace {

// Keys are stored percent-encoded so that a key with '/' or '\' cannot reach
// into a settings group of another key.
QString storedKey(const QString& key) {
  return QString::fromLatin1(key.toUtf8().toPercentEncoding());
}

QString keyOf(const QString& stored) {
  return QString::fromUtf8(QByteArray::fromPercentEncoding(stored.toLatin1()));
}

}  // namespace

PreferenceStore::PreferenceStore(const QString& filePath)
    : settings_(std::make_unique<QSettings>(filePath, QSettings::IniFormat)) {}

QString PreferenceStore::defaultFile() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
      .filePath(QStringLiteral("preferences.ini"));
}

std::optional<QString> PreferenceStore::text(const QString& key) const {
  const QVariant v = settings_->value(storedKey(key));
  if (!v.isValid() || v.typeId() == QMetaType::QStringList) return std::nullopt;
  return v.toString();
}

void PreferenceStore::setText(const QString& key, const QString& value) {
  settings_->setValue(storedKey(key), value);
  settings_->sync();
}

std::optional<QStringList> PreferenceStore::textList(const QString& key) const {
  const QVariant v = settings_->value(storedKey(key));
  if (!v.isValid()) return std::nullopt;
  if (v.typeId() == QMetaType::QStringList) return v.toStringList();
  // An INI file stores a one-element list like a text; a list was written
  // through setTextList, which always wraps it.
  return std::nullopt;
}

void PreferenceStore::setTextList(const QString& key, const QStringList& values) {
  settings_->setValue(storedKey(key), QVariant::fromValue(values));
  settings_->sync();
}

bool PreferenceStore::contains(const QString& key) const { return settings_->contains(storedKey(key)); }

void PreferenceStore::remove(const QString& key) {
  settings_->remove(storedKey(key));
  settings_->sync();
}

void PreferenceStore::removeWithPrefix(const QString& prefix) {
  const QStringList keys = settings_->childKeys();
  for (const QString& stored : keys) {
    if (keyOf(stored).startsWith(prefix)) settings_->remove(stored);
  }
  settings_->sync();
}

QString PreferenceStore::filePath() const { return settings_->fileName(); }

}  // namespace tolvane::shell
