#pragma once
// The backend's rules for a new password (registration, password change):
// at least 8 characters with a lower-case and an upper-case ASCII letter
// and a digit, and not one of the common passwords of
// backend/reference/common-passwords.txt (compiled in).

#include <QString>
#include <QStringList>

namespace tolvane::backend {

struct PasswordCheck {
  // GoTrue's reason names: "length", "characters", "pwned".
  QStringList reasons;
  QString message;  // English sentences, one per reason; never the password
  bool ok() const { return reasons.isEmpty(); }
};

PasswordCheck checkNewPassword(const QString& password);
// The list's text as compiled in (generated from the data file).
const char* commonPasswordListText();

}  // namespace tolvane::backend
