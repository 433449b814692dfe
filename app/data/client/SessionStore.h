#pragma once
// Where the auth client keeps its session (and later the PKCE verifier).
// Values are opaque texts under fixed keys. The session holds the refresh
// token: a persistent store must keep it in the device's secure storage.

#include <QHash>
#include <QString>

#include <optional>

namespace tolvane {

class SessionStore {
 public:
  virtual ~SessionStore() = default;
  virtual std::optional<QString> read(const QString& key) = 0;
  virtual void write(const QString& key, const QString& value) = 0;
  virtual void remove(const QString& key) = 0;
};

// Keeps the values for the process's lifetime only.
class MemorySessionStore final : public SessionStore {
 public:
  std::optional<QString> read(const QString& key) override {
    auto it = values_.constFind(key);
    if (it == values_.constEnd()) return std::nullopt;
    return *it;
  }
  void write(const QString& key, const QString& value) override { values_.insert(key, value); }
  void remove(const QString& key) override { values_.remove(key); }

 private:
  QHash<QString, QString> values_;
};

}  // namespace tolvane
