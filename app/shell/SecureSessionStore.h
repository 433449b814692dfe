#pragma once
// The auth client's session kept across restarts in the device's secure
// storage (keyring, or the 0600 file where none runs) — never in the plain
// settings file. Entries are keyed by the backend's identity, so a session
// issued by one backend is never offered to another: a configured backend is
// known by its address, the embedded one by its data folder (its port
// changes at every start).

#include "data/client/SessionStore.h"

#include <QString>

namespace tolvane {
class SecureKeyStore;
}

namespace tolvane::shell {

// "url:https://praxis.example" or "embedded:/home/…/backend".
QString configuredBackendIdentity(const QString& url);
QString embeddedBackendIdentity(const QString& dataFolder);

class SecureSessionStore final : public SessionStore {
 public:
  // `store` must outlive this object.
  SecureSessionStore(SecureKeyStore& store, QString backendIdentity);

  // A storage failure reads as no session and is logged (without values).
  std::optional<QString> read(const QString& key) override;
  void write(const QString& key, const QString& value) override;
  void remove(const QString& key) override;

  // The secure-storage entry of one key.
  QString entryName(const QString& key) const;

 private:
  SecureKeyStore* store_;
  QString prefix_;
};

}  // namespace tolvane::shell
