// The unlock operations of the access session.
#include "access/AccessSessionService.h"

namespace tolvane::access {

PinVerificationResult AccessSessionService::unlockAsAccount(const QString& pin) {
  if (!current_.profile) return PinVerificationResult::unavailable;
  const UserProfile profile = *current_.profile;
  const auto result = verifyPin(profile.unlockPinHash, pin, profile.unlockPinSalt, userRoleFromText(profile.role));
  if (result != PinVerificationResult::success) return result;
  // copyWith keeps absent fields, so therapistId needs setNull: left out, a therapist id chosen
  // earlier, say 5, would stay beside the new userId, and selectedProfile would still return that
  // therapist.
  publish(current_.copyWith({.locked = false,
                             .type = ActiveAccessType::authenticatedUser,
                             .userId = Nullable<qint64>(profile.id),
                             .therapistId = setNull<qint64>}));
  restartAutoLockTimer();
  return result;
}

// Same path as unlockAsAccount, but the row comes from the caller and is not looked up in
// localUsers; later answers such as roleOfAccess search that list by the id published here.
PinVerificationResult AccessSessionService::unlockAsLocalUser(const UserProfile& user, const QString& pin) {
  const auto result = verifyPin(user.unlockPinHash, pin, user.unlockPinSalt, userRoleFromText(user.role));
  if (result != PinVerificationResult::success) return result;
  publish(current_.copyWith({.locked = false,
                             .type = ActiveAccessType::localUser,
                             .userId = Nullable<qint64>(user.id),
                             .therapistId = setNull<qint64>}));
  restartAutoLockTimer();
  return result;
}

PinVerificationResult AccessSessionService::unlockAsTherapist(const Therapist& therapist, const QString& pin) {
  if (!therapist.id) return PinVerificationResult::unavailable;
  const auto result = verifyPin(therapist.unlockPinHash, pin, therapist.unlockPinSalt, std::nullopt);
  if (result != PinVerificationResult::success) return result;
  publish(current_.copyWith({.locked = false,
                             .type = ActiveAccessType::therapist,
                             .userId = setNull<qint64>,
                             .therapistId = Nullable<qint64>(*therapist.id)}));
  restartAutoLockTimer();
  // provenTherapist_ is set before the hook gets the id and the entered PIN, so the hook already
  // finds it in place; without the hook it keeps its old value.
  if (sources_.proveTherapistUnlock) {
    provenTherapist_ = *therapist.id;
    sources_.proveTherapistUnlock(*therapist.id, pin);
  }
  if (sources_.onTherapistUnlocked) sources_.onTherapistUnlocked(therapist);
  return result;
}

PinVerificationResult AccessSessionService::unlockWithQuestionnairePin(const QString& pin) {
  if (!current_.questionnaireLocked) return PinVerificationResult::unavailable;
  const auto result = verifyPin(current_.questionnairePinHash, pin, current_.questionnairePinSalt, std::nullopt);
  if (result != PinVerificationResult::success) return result;
  questionnaireScreens_ = 0;
  // A correct questionnaire PIN ends the questionnaire but leaves the device locked: a person
  // still has to unlock. The auto-lock timer is not restarted, and the PIN's hash and salt, absent
  // from the change, are kept.
  publish(current_.copyWith({.locked = true, .questionnaireActive = false, .questionnaireLocked = false}));
  return result;
}

}  // namespace tolvane::access
