#include "shell/PreferenceStore.h"

#include <QCoreApplication>
#include <QDir>
#include <QHash>
#include <QStandardPaths>
#include <QThreadPool>
#include <QTimer>

#include <utility>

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

// Several clicks in a row end in one write.
constexpr int kWriteDelayMs = 300;

}  // namespace

// The lists set but maybe not yet in the file. `lists` answers the reads of
// every list set since (the file may still be written); `waiting` is what
// no write has taken yet. One thread writes, so writes reach the file in
// the order they were taken.
struct PreferenceStore::LaterWrites {
  QHash<QString, QStringList> lists;  // by stored key
  QHash<QString, QStringList> waiting;
  QTimer timer;
  QThreadPool writer;
};

PreferenceStore::PreferenceStore(const QString& filePath)
    : settings_(std::make_unique<QSettings>(filePath, QSettings::IniFormat)),
      later_(std::make_unique<LaterWrites>()) {
  later_->writer.setMaxThreadCount(1);
  later_->timer.setSingleShot(true);
  later_->timer.setInterval(kWriteDelayMs);
  later_->timer.callOnTimeout([this] {
    if (later_->waiting.isEmpty()) return;
    // A QSettings of its own on the writing thread: distinct QSettings on
    // one file may be used from different threads at once.
    later_->writer.start([file = settings_->fileName(), lists = std::exchange(later_->waiting, {})] {
      QSettings settings(file, QSettings::IniFormat);
      for (auto it = lists.cbegin(); it != lists.cend(); ++it) settings.setValue(it.key(), QVariant::fromValue(it.value()));
      settings.sync();
    });
  });
  if (QCoreApplication* app = QCoreApplication::instance())
    QObject::connect(app, &QCoreApplication::aboutToQuit, &later_->timer, [this] { flush(); });
}

PreferenceStore::~PreferenceStore() { flush(); }

void PreferenceStore::settle() {
  later_->timer.stop();
  later_->writer.waitForDone();
  for (auto it = later_->waiting.cbegin(); it != later_->waiting.cend(); ++it)
    settings_->setValue(it.key(), QVariant::fromValue(it.value()));
  later_->waiting.clear();
}

void PreferenceStore::flush() {
  settle();
  settings_->sync();
}

QString PreferenceStore::defaultFile() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
      .filePath(QStringLiteral("preferences.ini"));
}

std::optional<QString> PreferenceStore::text(const QString& key) const {
  if (later_->lists.contains(storedKey(key))) return std::nullopt;
  const QVariant v = settings_->value(storedKey(key));
  if (!v.isValid() || v.typeId() == QMetaType::QStringList) return std::nullopt;
  return v.toString();
}

void PreferenceStore::setText(const QString& key, const QString& value) {
  settle();
  later_->lists.remove(storedKey(key));
  settings_->setValue(storedKey(key), value);
  settings_->sync();
}

std::optional<QStringList> PreferenceStore::textList(const QString& key) const {
  const auto later = later_->lists.constFind(storedKey(key));
  if (later != later_->lists.cend()) return *later;
  const QVariant v = settings_->value(storedKey(key));
  if (v.typeId() == QMetaType::QStringList) return v.toStringList();
  // The INI file writes a list of one like a text and an empty list as an
  // invalid value: read back from the file, they are a text and a key
  // without a valid value.
  if (v.typeId() == QMetaType::QString) return QStringList{v.toString()};
  if (!v.isValid() && settings_->contains(storedKey(key))) return QStringList();
  return std::nullopt;
}

void PreferenceStore::setTextList(const QString& key, const QStringList& values) {
  const QString stored = storedKey(key);
  later_->lists.insert(stored, values);
  if (!QCoreApplication::instance()) {
    // No event loop to write it later.
    settle();
    settings_->setValue(stored, QVariant::fromValue(values));
    settings_->sync();
    return;
  }
  later_->waiting.insert(stored, values);
  later_->timer.start();
}

bool PreferenceStore::contains(const QString& key) const {
  return later_->lists.contains(storedKey(key)) || settings_->contains(storedKey(key));
}

void PreferenceStore::remove(const QString& key) {
  settle();
  later_->lists.remove(storedKey(key));
  settings_->remove(storedKey(key));
  settings_->sync();
}

QStringList PreferenceStore::keysWithPrefix(const QString& prefix) const {
  QStringList out;
  for (auto it = later_->lists.cbegin(); it != later_->lists.cend(); ++it) {
    if (keyOf(it.key()).startsWith(prefix)) out << keyOf(it.key());
  }
  const QStringList keys = settings_->childKeys();
  for (const QString& stored : keys) {
    const QString key = keyOf(stored);
    if (key.startsWith(prefix) && !out.contains(key)) out << key;
  }
  return out;
}

void PreferenceStore::removeWithPrefix(const QString& prefix) {
  settle();
  for (auto it = later_->lists.begin(); it != later_->lists.end();) {
    if (keyOf(it.key()).startsWith(prefix)) {
      settings_->remove(it.key());
      it = later_->lists.erase(it);
    } else {
      ++it;
    }
  }
  const QStringList keys = settings_->childKeys();
  for (const QString& stored : keys) {
    if (keyOf(stored).startsWith(prefix)) settings_->remove(stored);
  }
  settings_->sync();
}

QString PreferenceStore::filePath() const { return settings_->fileName(); }

}  // namespace tolvane::shell
