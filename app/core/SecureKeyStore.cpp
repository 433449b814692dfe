#include "core/SecureKeyStore.h"

#include "core/Log.h"

#include <QDir>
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
#include <QThread>

#include <qt6keychain/keychain.h>

#include <openssl/rand.h>

#include <condition_variable>
#include <functional>
#include <mutex>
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
    // The same value again (the practice's key kept at every start) leaves
    // the file as it is: no rewrite of the secrets for nothing.
    if (const auto it = all.constFind(entry); it != all.constEnd() && it->isString() && it->toString() == value) return;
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

// The keyring's jobs run on a thread of their own, with its own event loop:
// the keyring library connects to the session bus synchronously (a bus that
// does not answer holds that thread for D-Bus's own 25 s) and reports its
// jobs through that loop, and it keeps one queue of jobs per process, bound
// to the thread of its first job. A caller only waits for the answer, for
// at most the limit, and runs no event loop of its own (in which other
// events of its thread would run in the middle of its call). The thread is
// never ended: at exit a job may still be waiting on the bus.
class KeyringThread {
 public:
  static KeyringThread& instance() {
    static KeyringThread* keyring = new KeyringThread;  // never deleted (above)
    return *keyring;
  }

  struct Answer {
    QKeychain::Error error = QKeychain::NoError;
    QString errorString;
    QString text;
  };

  // Makes the job on the keyring thread, starts it and waits for its
  // answer for at most `limit`; nothing when it has not answered by then
  // (the job then ends, and deletes itself, whenever it does).
  std::optional<Answer> run(std::function<QKeychain::Job*()> make, std::chrono::milliseconds limit) {
    struct Pending {
      std::mutex mutex;
      std::condition_variable answered;
      std::optional<Answer> answer;
    };
    auto pending = std::make_shared<Pending>();
    QMetaObject::invokeMethod(
        &context_,
        [make = std::move(make), pending] {
          QKeychain::Job* job = make();
          job->setAutoDelete(true);
          QObject::connect(job, &QKeychain::Job::finished, job, [pending](QKeychain::Job* done) {
            Answer answer{done->error(), done->errorString(), {}};
            if (auto* read = qobject_cast<QKeychain::ReadPasswordJob*>(done)) answer.text = read->textData();
            const std::lock_guard lock(pending->mutex);
            pending->answer = std::move(answer);
            pending->answered.notify_all();
          });
          job->start();
        },
        Qt::QueuedConnection);
    std::unique_lock lock(pending->mutex);
    pending->answered.wait_for(lock, limit, [&] { return pending->answer.has_value(); });
    return pending->answer;
  }

 private:
  KeyringThread() {
    thread_.setObjectName(QStringLiteral("keyring"));
    context_.moveToThread(&thread_);
    thread_.start();
  }

  QThread thread_;
  QObject context_;
};

class KeychainSecretBackend final : public SecretBackend {
 public:
  KeychainSecretBackend(QString service, std::chrono::milliseconds limit)
      : service_(std::move(service)), limit_(limit) {}

  std::optional<QString> read(const QString& entry) override {
    const auto answer = run([service = service_, entry]() -> QKeychain::Job* {
      auto* job = new QKeychain::ReadPasswordJob(service);
      job->setKey(entry);
      return job;
    });
    if (answer.error == QKeychain::EntryNotFound) return std::nullopt;
    check(answer);
    return answer.text;
  }

  void write(const QString& entry, const QString& value) override {
    check(run([service = service_, entry, value]() -> QKeychain::Job* {
      auto* job = new QKeychain::WritePasswordJob(service);
      job->setKey(entry);
      job->setTextData(value);
      return job;
    }));
  }

  void remove(const QString& entry) override {
    const auto answer = run([service = service_, entry]() -> QKeychain::Job* {
      auto* job = new QKeychain::DeletePasswordJob(service);
      job->setKey(entry);
      return job;
    });
    if (answer.error == QKeychain::EntryNotFound) return;
    check(answer);
  }

 private:
  KeyringThread::Answer run(std::function<QKeychain::Job*()> make) const {
    auto answer = KeyringThread::instance().run(std::move(make), limit_);
    if (!answer) {
      throw SecureStoreError("the keyring did not answer within " +
                             QString::number(double(limit_.count()) / 1000.0).toStdString() + " s");
    }
    return *std::move(answer);
  }

  static void check(const KeyringThread::Answer& answer) {
    if (answer.error != QKeychain::NoError) throw SecureStoreError(answer.errorString.toStdString());
  }

  QString service_;
  std::chrono::milliseconds limit_;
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

std::unique_ptr<SecretBackend> makeKeychainSecretBackend(const QString& service, std::chrono::milliseconds limit) {
  return std::make_unique<KeychainSecretBackend>(service, limit);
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
      backend_ = makeKeychainSecretBackend(QStringLiteral("tolvane"), options_.keyringLimit);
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
  const std::lock_guard lock(mutex_);
  return withBackend([&](SecretBackend& b) { return b.read(entry); });
}

void SecureKeyStore::write(const QString& entry, const QString& value) {
  const std::lock_guard lock(mutex_);
  withBackend([&](SecretBackend& b) { b.write(entry, value); });
  notify(entry, value);
}

void SecureKeyStore::remove(const QString& entry) {
  const std::lock_guard lock(mutex_);
  withBackend([&](SecretBackend& b) { b.remove(entry); });
  notify(entry, std::nullopt);
}

QString SecureKeyStore::appKey() {
  const std::lock_guard lock(mutex_);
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
  const std::lock_guard lock(mutex_);
  const ListenerId id = nextListenerId_++;
  listeners_.emplace(id, Registered{entry, std::move(listener)});
  return id;
}

void SecureKeyStore::removeListener(ListenerId id) {
  const std::lock_guard lock(mutex_);
  listeners_.erase(id);
}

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
          Listener listener;
          {
            const std::lock_guard lock(mutex_);
            const auto it = listeners_.find(id);
            if (it == listeners_.end()) continue;
            listener = it->second.listener;  // may remove itself
          }
          listener(value);
        }
      },
      Qt::QueuedConnection);
}

}  // namespace tolvane
