// The unlock-PIN operations of the access session: checks, the row writes
// and the published access that carries the new hash at once.
#include "access/AccessSessionService.h"

#include "core/Log.h"

namespace tolvane::access {

namespace {

Error demoPinRefusal() { return Error::refused(QStringLiteral("In der Demo-Praxis werden keine PINs gesetzt.")); }

// The answer of the set operations when the store step did not hand the PIN back.
Error pinNotStored() { return Error::internal(QStringLiteral("PIN konnte nicht gespeichert werden.")); }

// Why a PIN of `length` digits is refused, or none.
std::optional<Error> pinRefusal(const QString& pin, int length) {
  // A PIN of the wrong length skips the weakness check and gets the digit-count text: "123" with
  // length 4 answers that 4 digits are needed. With the right length the weakness text comes
  // first, and the digit-count text remains for what that check does not explain.
  if (isValidUnlockPin(pin, length)) return std::nullopt;
  if (pin.size() == length)
    if (std::optional<QString> weak = weakPinValidatorText(pin)) return Error::refused(*weak);
  return Error::refused(QStringLiteral("Die PIN braucht %1 Ziffern.").arg(length));
}

}  // namespace

// The time is written in UTC, so the stored value does not depend on the device's time zone.
Json AccessSessionService::PinColumns::fields() const {
  return Json{{"unlock_pin_hash", toStd(hash)},
              {"unlock_pin_salt", toStd(salt)},
              {"unlock_pin_updated_at", toStd(updatedAt.toUtc().toIso8601String())}};
}

// The salt has to exist first because the hash is computed with it. Both are stored together,
// since verifyPin needs the pair.
AccessSessionService::PinColumns AccessSessionService::newPinColumns(const QString& pin) const {
  PinColumns c;
  c.salt = newUnlockPinSalt();
  c.hash = hashUnlockPin(pin, c.salt);
  c.updatedAt = sources_.now ? sources_.now() : DateTime::now();
  return c;
}

PinVerificationResult AccessSessionService::verifyPin(const std::optional<QString>& hash, const QString& pin,
                                                      const std::optional<QString>& salt,
                                                      std::optional<UserRole> role) const {
  // Stays empty outside the demo practice, so verifyUnlockPin gets no demo PINs to compare with
  // there.
  std::optional<DemoUnlockPins> demo;
  if (isDemoPractice()) demo = sources_.demoPins ? sources_.demoPins() : demoUnlockPinsFromSettings();
  return verifyUnlockPin(hash, pin, salt, role, demo);
}

// The demo check comes first, so it refuses administrators too. A therapist passes only while
// acting as a therapist, and only for the own id.
bool AccessSessionService::canSetTherapistPin(qint64 therapistId) const {
  if (isDemoPractice()) return false;
  if (roleOfAccess(current_) == UserRole::admin) return true;
  return current_.type == ActiveAccessType::therapist && current_.therapistId == therapistId;
}

// The checks run before anything is written: demo practice, right, then the PIN itself. User and
// PIN are taken by value because a coroutine's parameters must survive its suspension.
QCoro::Task<Result<void>> AccessSessionService::setUserUnlockPin(UserProfile user, QString pin) {
  if (isDemoPractice()) co_return demoPinRefusal();
  if (roleOfAccess(current_) != UserRole::admin)
    co_return Error::refused(QStringLiteral("Nur ein Administrator setzt die PIN eines Benutzers."));
  // The length follows the role of the user who gets the PIN, not that of the acting
  // administrator.
  if (std::optional<Error> refused = pinRefusal(pin, unlockPinLength(user))) co_return *refused;
  QCoro::Task<std::optional<QString>> storing = storeUserPin(user.id, pin);
  // The store step returns the PIN on success and nothing on failure; an empty optional never
  // equals a PIN, so one comparison covers both.
  if ((co_await std::move(storing)) != pin) co_return pinNotStored();
  co_return Result<void>::ok();
}

// `update` is held by reference across the await, so the caller must keep it alive until the task
// ends. Both callers pass a member of sources_.
QCoro::Task<std::optional<AccessSessionService::PinColumns>> AccessSessionService::writePinColumns(
    const std::function<QCoro::Task<bool>(qint64, Json)>& update, qint64 id, QString pin, QString failureText) {
  if (!update) co_return std::nullopt;
  const PinColumns columns = newPinColumns(pin);
  bool stored = false;
  std::exception_ptr failure;
  // A throwing write ends like one that updated no row: `stored` stays false and the result is
  // empty. Only the exception is logged as well.
  try {
    QCoro::Task<bool> updating = update(id, columns.fields());
    stored = co_await std::move(updating);
  } catch (...) {
    failure = std::current_exception();
  }
  if (failure) log(failureText + exceptionText(failure));
  if (!stored) co_return std::nullopt;
  co_return columns;
}

// Checks neither the right nor the PIN; setUserUnlockPin and setOwnUnlockPin do that before they
// call it. The order is row, readable copy, published access, so a failed write changes neither of
// the other two.
QCoro::Task<std::optional<QString>> AccessSessionService::storeUserPin(qint64 userId, QString pin) {
  QCoro::Task<std::optional<PinColumns>> writing =
      writePinColumns(sources_.updateUserPinFields, userId, pin, QStringLiteral("❌ PIN des Benutzers nicht gespeichert: "));
  const std::optional<PinColumns> columns = co_await std::move(writing);
  if (!columns) co_return std::nullopt;
  if (sources_.storePinCopy) sources_.storePinCopy(UnlockPinOwner::user, userId, pin);
  // Copied after the await, so that whatever was published while the write ran is kept and not
  // overwritten by an older value.
  ActiveAccess next = current_;
  const auto withPin = [&](const UserProfile& p) { return p.copyWith(columns->hash, columns->salt, columns->updatedAt); };
  for (UserProfile& u : next.localUsers)
    if (u.id == userId) u = withPin(u);
  // The account's profile is held apart from the local users, so both places are updated;
  // otherwise the next unlock could be checked against the old hash.
  if (next.profile && next.profile->id == userId) next.profile = withPin(*next.profile);
  publish(next);
  co_return pin;
}

QCoro::Task<Result<void>> AccessSessionService::setTherapistUnlockPin(qint64 therapistId, QString pin) {
  if (isDemoPractice()) co_return demoPinRefusal();
  if (!canSetTherapistPin(therapistId))
    co_return Error::refused(QStringLiteral("Nur ein Administrator oder der Therapeut selbst setzt diese PIN."));
  // The length is fixed for therapists, unlike for users, where it depends on the role.
  if (std::optional<Error> refused = pinRefusal(pin, kTherapistPinLength)) co_return *refused;
  QCoro::Task<std::optional<QString>> storing = storeTherapistPin(therapistId, pin);
  if ((co_await std::move(storing)) != pin) co_return pinNotStored();
  co_return Result<void>::ok();
}

// Works like storeUserPin, but on the therapist row and the therapist list of the access.
QCoro::Task<std::optional<QString>> AccessSessionService::storeTherapistPin(qint64 therapistId, QString pin) {
  QCoro::Task<std::optional<PinColumns>> writing = writePinColumns(
      sources_.updateTherapistPinFields, therapistId, pin, QStringLiteral("❌ PIN des Therapeuten nicht gespeichert: "));
  const std::optional<PinColumns> columns = co_await std::move(writing);
  if (!columns) co_return std::nullopt;
  if (sources_.storePinCopy) sources_.storePinCopy(UnlockPinOwner::therapist, therapistId, pin);
  ActiveAccess next = current_;
  Therapist::Changes pinChanges;
  pinChanges.unlockPinHash = std::optional<QString>(columns->hash);
  pinChanges.unlockPinSalt = std::optional<QString>(columns->salt);
  pinChanges.unlockPinUpdatedAt = std::optional<DateTime>(columns->updatedAt);
  // An id that is not in the list changes nothing here; the PIN is stored and counts as a success
  // all the same.
  for (Therapist& t : next.therapists)
    if (t.id == therapistId) t = t.copyWith(pinChanges);
  publish(next);
  co_return pin;
}

QCoro::Task<Result<void>> AccessSessionService::setOwnUnlockPin(QString pin) {
  if (isDemoPractice()) co_return demoPinRefusal();
  // A copy, so the choice of person below does not shift when current_ is replaced.
  const ActiveAccess access = current_;
  const int length = roleOfAccess(access) == UserRole::admin ? 6 : 4;
  if (access.type == ActiveAccessType::therapist && access.therapistId) {
    // A therapist's PIN has four digits, whoever the account is.
    QCoro::Task<Result<void>> setting = setTherapistUnlockPin(*access.therapistId, pin);
    co_return co_await std::move(setting);
  }
  if (std::optional<Error> refused = pinRefusal(pin, length)) co_return *refused;
  // A local user is named by the access, a signed-in account by its profile row. Any other type
  // leaves this empty and is refused below, after the PIN's own check: a wrong length is reported
  // first.
  std::optional<qint64> userId;
  if (access.type == ActiveAccessType::localUser && access.userId) {
    userId = access.userId;
  } else if (access.type == ActiveAccessType::authenticatedUser && access.userId && access.profile) {
    userId = access.profile->id;
  }
  if (!userId) co_return Error::refused(QStringLiteral("Diese Anmeldung hat keine eigene PIN."));
  QCoro::Task<std::optional<QString>> storing = storeUserPin(*userId, pin);
  if ((co_await std::move(storing)) != pin) co_return pinNotStored();
  co_return Result<void>::ok();
}

}  // namespace tolvane::access
