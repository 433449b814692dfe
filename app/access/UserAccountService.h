#pragma once
// The account operations that go through the backend's server functions;
// for now the deletion of the signed-in account. UI thread only.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <stdexcept>

namespace tolvane {
class BackendClient;
}

namespace tolvane::access {

struct DeleteOwnAccountResult {
  bool officeDeletionRequested = false;
};

// A refused or failed deletion; the message is the function's `error`, or
// "Konto konnte nicht gelöscht werden." when it gave none.
class DeleteOwnAccountError : public std::runtime_error {
 public:
  explicit DeleteOwnAccountError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

class UserAccountService {
 public:
  explicit UserAccountService(QPointer<BackendClient> client) : client_(std::move(client)) {}
  // `delete_own_account` with an empty object; throws DeleteOwnAccountError
  // (or the transport's error) unless the answer's `ok` is true.
  QCoro::Task<DeleteOwnAccountResult> deleteOwnAccount() const;

 private:
  QPointer<BackendClient> client_;
};

}  // namespace tolvane::access
