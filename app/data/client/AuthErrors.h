#pragma once
// The auth service's refusal of a new password (registration, password
// change) as too weak, with the service's reasons ("length", "characters",
// "pwned"). A plain refusal is an AuthException; a request without answer
// a NetworkException (no status), which the sign-in pages treat as a
// network failure.

#include "data/client/BackendErrors.h"

#include <QStringList>

namespace tolvane {

class AuthWeakPasswordException : public AuthException {
 public:
  AuthWeakPasswordException(QString message, std::optional<int> status, QStringList reasons)
      : AuthException(std::move(message), status, QStringLiteral("weak_password")), reasons_(std::move(reasons)) {}
  const QStringList& reasons() const { return reasons_; }

 private:
  QStringList reasons_;
};

}  // namespace tolvane
