#pragma once
// The one wrapper of the device's secure storage, and the source of the app
// key: the 32-byte key (64 hex digits) that opens the local database and keys
// the field and file ciphers.
//
// The app key is a setting, never part of the program: the environment
// variable TOLVANE_APP_KEY, else `app_key` in the settings file, else a key
// generated on first start and kept in the secure storage (entry "app_key").
// It is the device's own: the practice's data on the backend are encrypted
// under the practice key the backend hands to its members (data/services/
// PracticeKeyService.h), kept here under its own entry.
// The key is never logged and never written anywhere but the secure storage.
//
// Two back ends: the desktop keyring (QtKeychain) and, where no keyring runs
// (headless machines, CI) or TOLVANE_SECURE_STORE=file, a JSON file of mode
// 0600 in the application data folder.

#include <QString>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>

class QObject;

namespace tolvane {

class SecureStoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One back end of the secure storage. Calls are synchronous and throw
// SecureStoreError on failure; an absent entry reads as nothing.
class SecretBackend {
 public:
  virtual ~SecretBackend() = default;
  virtual std::optional<QString> read(const QString& entry) = 0;
  virtual void write(const QString& entry, const QString& value) = 0;
  virtual void remove(const QString& entry) = 0;
};

// The JSON file <folder>/secure_store.json, written atomically with mode 0600
// (the folder is created with mode 0700).
std::unique_ptr<SecretBackend> makeFileSecretBackend(const QString& folder);
// The desktop keyring under the given service name. Each call waits for the
// keyring's answer for at most `limit` (a keyring daemon that hangs, or a
// D-Bus name that is never taken, answers never) and then throws
// SecureStoreError ("the keyring did not answer within … s").
std::unique_ptr<SecretBackend> makeKeychainSecretBackend(const QString& service, std::chrono::milliseconds limit);

class SecureKeyStore {
 public:
  static constexpr const char* kAppKeyEntry = "app_key";
  static constexpr const char* kLegacyDatabaseKeyEntry = "local_database_key";

  enum class Backend { Automatic, File, Keychain };
  static constexpr std::chrono::milliseconds kKeyringLimit{30000};
  struct Options {
    // Folder of the file back end; empty: the application data folder.
    QString folder;
    // Settings file that may hold `app_key`; empty: defaultConfigFile().
    QString configFile;
    // Automatic: the file when TOLVANE_SECURE_STORE=file, else the keyring,
    // falling back to the file when the first keyring call fails.
    Backend backend = Backend::Automatic;
    // How long one keyring call may wait for the keyring's answer. Long
    // enough for a desktop's unlock prompt; a call that outlasts it counts
    // as a failed one (and the first such call falls back to the file).
    std::chrono::milliseconds keyringLimit = kKeyringLimit;
  };

  // Every call may come from any thread: one runs at a time (the keyring is
  // asked once, and a second thread waits for that answer rather than
  // starting a keyring job of its own beside it).
  SecureKeyStore();
  explicit SecureKeyStore(Options options);
  ~SecureKeyStore();
  SecureKeyStore(const SecureKeyStore&) = delete;
  SecureKeyStore& operator=(const SecureKeyStore&) = delete;

  // The process-wide store with the default options.
  static SecureKeyStore& instance();
  // <app config folder>/tolvane.conf
  static QString defaultConfigFile();
  // Exactly 64 characters, each 0-9, a-f or A-F; nothing is trimmed.
  static bool isHexKey(const QString& text);

  // The app key, resolved at the first call and kept for the run. Throws
  // SecureStoreError when a setting is not 64 hex digits or the storage
  // cannot be read; it never replaces a stored key it cannot read.
  QString appKey();

  // Named entries. Throw SecureStoreError on a storage failure.
  std::optional<QString> read(const QString& entry);
  void write(const QString& entry, const QString& value);
  void remove(const QString& entry);

  // The older per-device database key: the entry when it is 64 hex digits,
  // else nothing. A read failure is logged and gives nothing.
  std::optional<QString> readLegacyDatabaseKey();
  // Deletes that entry; a failure is logged and swallowed.
  void deleteLegacyDatabaseKey();

  // Listeners of one entry: informed from the event loop after a write with
  // the new value and after a delete with nothing.
  using Listener = std::function<void(const std::optional<QString>& value)>;
  using ListenerId = quint64;
  ListenerId addListener(const QString& entry, Listener listener);
  void removeListener(ListenerId id);

 private:
  SecretBackend& backend();
  // Runs a call on the chosen back end; the first failing keyring call
  // switches to the file back end and repeats the call there.
  template <typename F>
  auto withBackend(F&& call) -> decltype(call(std::declval<SecretBackend&>()));
  void notify(const QString& entry, const std::optional<QString>& value);

  Options options_;
  // Recursive: a keyring call waits in an event loop, in which an event
  // handler of the same thread may ask the store again.
  std::recursive_mutex mutex_;
  std::unique_ptr<SecretBackend> backend_;
  bool backendSettled_ = false;
  std::optional<QString> appKey_;
  struct Registered {
    QString entry;
    Listener listener;
  };
  std::map<ListenerId, Registered> listeners_;
  ListenerId nextListenerId_ = 1;
  std::unique_ptr<QObject> context_;  // receiver of queued deliveries
};

}  // namespace tolvane
