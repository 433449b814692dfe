#pragma once
// The people of the lock tests: the signed-in administrator (6-digit PIN
// 582946), a local receptionist (5930) and a therapist (4821), each with a
// real salted hash, the account acting and the device open.

#include "access/ActiveAccess.h"
#include "access/pin/UnlockPin.h"

#include "AccessTestSupport.h"

namespace tolvane::access::testing {

inline const QString kLockTestAccountPin = QStringLiteral("582946");

inline ActiveAccess lockTestAccess() {
  const QString salt = QStringLiteral("q3Vx-9_AbCdEfGhIjKlMnA==");
  ActiveAccess a;
  UserProfile profile = profileRow(1, QStringLiteral("u"), false, QStringLiteral("chef@praxis.de"), QStringLiteral("admin"));
  profile.unlockPinSalt = salt;
  profile.unlockPinHash = hashUnlockPin(kLockTestAccountPin, salt);
  a.profile = profile;
  a.type = ActiveAccessType::authenticatedUser;
  a.userId = 1;
  UserProfile local = profileRow(2, QString(), false, QString(), QStringLiteral("receptionist"));
  local.unlockPinSalt = salt;
  local.unlockPinHash = hashUnlockPin(QStringLiteral("5930"), salt);
  a.localUsers = {local};
  Therapist t = therapistRow(5, false);
  t.unlockPinSalt = salt;
  t.unlockPinHash = hashUnlockPin(QStringLiteral("4821"), salt);
  a.therapists = {t};
  return a;
}

}  // namespace tolvane::access::testing
