#include "core/SecureKeyStore.h"

#include "core/Log.h"

#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMetaObject>
#include <QObject>
#include <QPointer>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>

#include <qt6keychain/keychain.h>

#include <openssl/rand.h>

#include <type_traits>
#include <vector>

#ifdef Q_OS_UNIX
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace tolvane {

namespace {

QString defaultDataFolder() { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); }

// ----------------------------------------------------------- file back end

class FileSecretBackend final : public SecretBackend {
 public:
  explicit FileSecretBackend(QString folder) : folder_(std::move(folder)) {}

  std::optional<QString> read(const QString& entry) override {
    const QJsonObject all = load();
    const auto it = all.find(entry);
    if (it == all.end() || !it->isString()) return std::nullopt;
    return it->toString();
  }

  void write(const QString& entry, const QString& value) override {
    QJsonObject all = load();
    all.insert(entry, value);
    save(all);
  }

  void remove(const QString& entry) override {
    QJsonObject all = load();
    if (!all.contains(entry)) return;
    all.remove(entry);
    save(all);
  }

 private:
  QString path() const { return QDir(folder_).filePath(QStringLiteral("secure_store.json")); }

  // A missing file is an empty store; an unreadable or damaged one is an
  // error, so that no caller takes it as empty and overwrites what it held.
  QJsonObject load() const {
    QFile file(path());
    if (!file.exists()) return {};
    if (!file.open(QIODevice::ReadOnly)) {
      throw SecureStoreError("secure store file not readable: " + file.errorString().toStdString());
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(file.readAll(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject()) {
      throw SecureStoreError("secure store file damaged");
    }
    return doc.object();
  }

  void save(const QJsonObject& all) const {
    if (!QDir().mkpath(folder_)) throw SecureStoreError("secure store folder cannot be created");
    const QByteArray bytes = QJsonDocument(all).toJson(QJsonDocument::Indented);
#ifdef Q_OS_UNIX
    ::chmod(QFile::encodeName(folder_).constData(), 0700);
    // Written to a private temporary file, then renamed over the store, so
    // that the secrets are never readable by others, not even for a moment.
    const QByteArray target = QFile::encodeName(path());
    const QByteArray temp = target + ".tmp";
    const int fd = ::open(temp.constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0) throw SecureStoreError(std::string("secure store file not writable: ") + std::strerror(errno));
    bool ok = ::fchmod(fd, 0600) == 0;
    qsizetype done = 0;
    while (ok && done < bytes.size()) {
      const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) ok = false;
      else done += n;
    }
    ok = ok && ::fsync(fd) == 0;
    ok = (::close(fd) == 0) && ok;
    if (!ok || ::rename(temp.constData(), target.constData()) != 0) {
      const std::string why = std::strerror(errno);
      ::unlink(temp.constData());
      throw SecureStoreError("secure store file not writable: " + why);
    }
#else
    QSaveFile file(path());
    if (!file.open(QIODevice::WriteOnly)) throw SecureStoreError("secure store file not writable");
    file.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    file.write(bytes);
    if (!file.commit()) throw SecureStoreError("secure store file not writable");
#endif
  }

  QString folder_;
};

// -------------------------------------------------------- keyring back end

class KeychainSecretBackend final : public SecretBackend {
 public:
  explicit KeychainSecretBackend(QString service) : service_(std::move(service)) {}

  std::optional<QString> read(const QString& entry) override {
    QKeychain::ReadPasswordJob job(service_);
    job.setKey(entry);
    run(job);
    if (job.error() == QKeychain::EntryNotFound) return std::nullopt;
    check(job);
    return job.textData();
  }

  void write(const QString& entry, const QString& value) override {
    QKeychain::WritePasswordJob job(service_);
    job.setKey(entry);
    job.setTextData(value);
    run(job);
    check(job);
  }

  void remove(const QString& entry) override {
    QKeychain::DeletePasswordJob job(service_);
    job.setKey(entry);
    run(job);
    if (job.error() == QKeychain::EntryNotFound) return;
    check(job);
  }

 private:
  // The keyring's jobs report asynchronously; the calls of this store are
  // short, so they wait for the job in a local event loop.
  static void run(QKeychain::Job& job) {
    job.setAutoDelete(false);
    QEventLoop loop;
    QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
    job.start();
    loop.exec();
  }

  static void check(const QKeychain::Job& job) {
    if (job.error() != QKeychain::NoError) throw SecureStoreError(job.errorString().toStdString());
  }

  QString service_;
};

QString generateKeyHex() {
  unsigned char bytes[32];
  if (RAND_bytes(bytes, sizeof bytes) != 1) throw SecureStoreError("no random bytes for the app key");
  const QString hex = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(bytes), sizeof bytes).toHex());
  OPENSSL_cleanse(bytes, sizeof bytes);
  return hex;
}

}  // namespace

std::unique_ptr<SecretBackend> makeFileSecretBackend(const QString& folder) {
  return std::make_unique<FileSecretBackend>(folder);
}

std::unique_ptr<SecretBackend> makeKeychainSecretBackend(const QString& service) {
  return std::make_unique<KeychainSecretBackend>(service);
}

// ------------------------------------------------------------------ store

SecureKeyStore::SecureKeyStore() : SecureKeyStore(Options{}) {}

SecureKeyStore::SecureKeyStore(Options options)
    : options_(std::move(options)), context_(std::make_unique<QObject>()) {
  if (options_.folder.isEmpty()) options_.folder = defaultDataFolder();
  if (options_.configFile.isEmpty()) options_.configFile = defaultConfigFile();
  if (options_.backend == Backend::Automatic &&
      qEnvironmentVariable("TOLVANE_SECURE_STORE").trimmed().compare(QLatin1String("file"), Qt::CaseInsensitive) == 0) {
    options_.backend = Backend::File;
  }
}

SecureKeyStore::~SecureKeyStore() = default;

SecureKeyStore& SecureKeyStore::instance() {
  static SecureKeyStore store;
  return store;
}

QString SecureKeyStore::defaultConfigFile() {
  return QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation)).filePath(QStringLiteral("tolvane.conf"));
}

bool SecureKeyStore::isHexKey(const QString& text) {
  if (text.size() != 64) return false;
  for (const QChar c : text) {
    const char16_t u = c.unicode();
    const bool hex = (u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F');
    if (!hex) return false;
  }
  return true;
}

SecretBackend& SecureKeyStore::backend() {
  if (!backend_) {
    if (options_.backend == Backend::File) {
      backend_ = makeFileSecretBackend(options_.folder);
    } else {
      backend_ = makeKeychainSecretBackend(QStringLiteral("tolvane"));
    }
    backendSettled_ = options_.backend != Backend::Automatic;
  }
  return *backend_;
}

template <typename F>
auto SecureKeyStore::withBackend(F&& call) -> decltype(call(std::declval<SecretBackend&>())) {
  SecretBackend& chosen = backend();
  if (backendSettled_) return call(chosen);
  try {
    auto settle = [this] { backendSettled_ = true; };
    if constexpr (std::is_void_v<decltype(call(chosen))>) {
      call(chosen);
      settle();
    } else {
      auto result = call(chosen);
      settle();
      return result;
    }
  } catch (const SecureStoreError& e) {
    log(QStringLiteral("⚠️ Kein Schluesselbund verfuegbar — geschuetzte Eintraege liegen in einer Datei (")
            + QString::fromUtf8(e.what()) + QStringLiteral(")."));
    backend_ = makeFileSecretBackend(options_.folder);
    backendSettled_ = true;
    return call(*backend_);
  }
}

std::optional<QString> SecureKeyStore::read(const QString& entry) {
  return withBackend([&](SecretBackend& b) { return b.read(entry); });
}

void SecureKeyStore::write(const QString& entry, const QString& value) {
  withBackend([&](SecretBackend& b) { b.write(entry, value); });
  notify(entry, value);
}

void SecureKeyStore::remove(const QString& entry) {
  withBackend([&](SecretBackend& b) { b.remove(entry); });
  notify(entry, std::nullopt);
}

QString SecureKeyStore::appKey() {
  if (appKey_) return *appKey_;
  const QString fromEnv = qEnvironmentVariable("TOLVANE_APP_KEY").trimmed();
  if (!fromEnv.isEmpty()) {
    if (!isHexKey(fromEnv)) throw SecureStoreError("TOLVANE_APP_KEY is not 64 hexadecimal digits");
    appKey_ = fromEnv;
    return *appKey_;
  }
  if (QFileInfo::exists(options_.configFile)) {
    QSettings settings(options_.configFile, QSettings::IniFormat);
    const QString fromConfig = settings.value(QStringLiteral("app_key")).toString().trimmed();
    if (!fromConfig.isEmpty()) {
      if (!isHexKey(fromConfig)) throw SecureStoreError("app_key of the settings file is not 64 hexadecimal digits");
      appKey_ = fromConfig;
      return *appKey_;
    }
  }
  const QString entry = QString::fromLatin1(kAppKeyEntry);
  if (const auto stored = read(entry)) {
    // A damaged key is reported, never replaced: a new key would make the
    // local database and the practice's encrypted data unreadable.
    if (!isHexKey(*stored)) throw SecureStoreError("app key of the secure storage is not 64 hexadecimal digits");
    appKey_ = *stored;
    return *appKey_;
  }
  const QString generated = generateKeyHex();
  write(entry, generated);
  appKey_ = generated;
  return *appKey_;
}

std::optional<QString> SecureKeyStore::readLegacyDatabaseKey() {
  try {
    const auto value = read(QString::fromLatin1(kLegacyDatabaseKeyEntry));
    if (value && isHexKey(*value)) return value;
    return std::nullopt;
  } catch (const std::exception& e) {
    log(QStringLiteral("⚠️ Alter Schluessel nicht lesbar: ") + QString::fromUtf8(e.what()));
    return std::nullopt;
  }
}

void SecureKeyStore::deleteLegacyDatabaseKey() {
  try {
    remove(QString::fromLatin1(kLegacyDatabaseKeyEntry));
  } catch (const std::exception& e) {
    log(QStringLiteral("⚠️ Alter Schluessel konnte nicht geloescht werden: ") + QString::fromUtf8(e.what()));
  }
}

SecureKeyStore::ListenerId SecureKeyStore::addListener(const QString& entry, Listener listener) {
  const ListenerId id = nextListenerId_++;
  listeners_.emplace(id, Registered{entry, std::move(listener)});
  return id;
}

void SecureKeyStore::removeListener(ListenerId id) { listeners_.erase(id); }

void SecureKeyStore::notify(const QString& entry, const std::optional<QString>& value) {
  std::vector<ListenerId> ids;
  for (const auto& [id, registered] : listeners_) {
    if (registered.entry == entry) ids.push_back(id);
  }
  if (ids.empty()) return;
  // Delivered from the event loop, never inside the writing call; a listener
  // removed in the meantime is skipped, and a destroyed store drops the
  // pending deliveries together with its context object.
  QMetaObject::invokeMethod(
      context_.get(),
      [this, ids = std::move(ids), value] {
        for (const ListenerId id : ids) {
          const auto it = listeners_.find(id);
          if (it == listeners_.end()) continue;
          const Listener listener = it->second.listener;  // may remove itself
          listener(value);
        }
      },
      Qt::QueuedConnection);
}

}  // namespace tolvane
