#pragma once
// The readable copies of unlock PINs behind the backend function
// `unlock_pin`: stored after a PIN was set, revealed to administrators on
// the users page. Nothing here fails to its caller. UI thread only.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <optional>

namespace tolvane {
class BackendClient;
class ServiceLocator;
}  // namespace tolvane

namespace tolvane::access {

enum class UnlockPinOwner { therapist, user };
// "therapist", "user"
QString unlockPinOwnerText(UnlockPinOwner owner);

class UnlockPinService {
 public:
  explicit UnlockPinService(QPointer<BackendClient> client) : client_(std::move(client)) {}

  // {"action": "store", "kind", "id", "pin"}; a failure is logged and ignored.
  QCoro::Task<void> store(qint64 id, UnlockPinOwner owner, QString pin) const;
  // The stored copy, or none (no copy, no longer the PIN, refused, failed).
  QCoro::Task<std::optional<QString>> reveal(qint64 id, UnlockPinOwner owner) const;

 private:
  QPointer<BackendClient> client_;
};

// Stores the copy in the background when the service is registered; nothing otherwise.
void storeUnlockPinCopyIfAvailable(ServiceLocator* locator, UnlockPinOwner owner, qint64 id, const QString& pin);

}  // namespace tolvane::access
