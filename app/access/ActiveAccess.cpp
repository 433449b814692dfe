/*
 * Builds changed copies of an ActiveAccess and derives who acts, in which role and whether a PIN
 * is set. Nothing here alters an access in place: copyWith copies it, then overwrites the fields a
 * change names. The derived answers read the type together with its id and look the person up in
 * the lists of the same value, so an id that its list lacks yields no person.
 */
#include "access/ActiveAccess.h"

namespace tolvane::access {

QString activeAccessTypeName(ActiveAccessType type) {
  switch (type) {
    case ActiveAccessType::none: return QStringLiteral("none");
    case ActiveAccessType::authenticatedUser: return QStringLiteral("authenticatedUser");
    case ActiveAccessType::localUser: return QStringLiteral("localUser");
    case ActiveAccessType::therapist: return QStringLiteral("therapist");
  }
  return {};
}

namespace {

// For a Nullable change T is itself an optional, and only the outer one is tested. With userId 7,
// an absent change leaves 7, while setNull has a filled outer layer and assigns the empty inner
// one, so 7 is cleared.
template <class T>
void take(T& field, const std::optional<T>& change) {
  if (change) field = *change;
}

bool filled(const std::optional<QString>& text) { return text && !text->isEmpty(); }

}  // namespace

ActiveAccess ActiveAccess::copyWith(const ActiveAccessChanges& c) const {
  ActiveAccess next = *this;
  take(next.locked, c.locked);
  take(next.profile, c.profile);
  take(next.therapists, c.therapists);
  take(next.localUsers, c.localUsers);
  take(next.type, c.type);
  take(next.userId, c.userId);
  take(next.therapistId, c.therapistId);
  take(next.isDemoPractice, c.isDemoPractice);
  take(next.questionnaireActive, c.questionnaireActive);
  take(next.questionnaireLocked, c.questionnaireLocked);
  take(next.questionnairePinHash, c.questionnairePinHash);
  take(next.questionnairePinSalt, c.questionnairePinSalt);
  take(next.profilePending, c.profilePending);
  return next;
}

std::optional<Therapist> ActiveAccess::selectedProfile() const {
  if (!therapistId) return std::nullopt;
  for (const Therapist& t : therapists)
    if (t.id == therapistId) return t;
  return std::nullopt;
}

bool profileHasUnlockPin(const UserProfile& profile) {
  return filled(profile.unlockPinHash) && filled(profile.unlockPinSalt);
}

// The qualified name is needed: inside the class the member of the same name hides the free
// function.
bool ActiveAccess::profileHasUnlockPin() const { return profile && access::profileHasUnlockPin(*profile); }

bool ActiveAccess::localUserHasUnlockPin() const {
  const auto user = localUserOfAccess(*this);
  return user && access::profileHasUnlockPin(*user);
}

bool ActiveAccess::therapistHasUnlockPin() const {
  const auto t = selectedProfile();
  return t && filled(t->unlockPinHash) && filled(t->unlockPinSalt);
}

// A local user whose id is not in localUsers gives false here, not the account's answer; the
// account's profile decides only when the type is neither of these two or its id is absent.
bool ActiveAccess::hasUnlockPin() const {
  if (type == ActiveAccessType::therapist && therapistId) return therapistHasUnlockPin();
  if (type == ActiveAccessType::localUser && userId) return localUserHasUnlockPin();
  return profileHasUnlockPin();
}

bool ActiveAccess::needsPinSetup() const { return !isDemoPractice && profile && !hasUnlockPin(); }

bool ActiveAccess::hasPinAccess() const { return filled(questionnairePinHash) && filled(questionnairePinSalt); }

UserRole userRoleFromText(const std::optional<QString>& text) { return userRoleFromStored(text); }

QString roleLabel(UserRole role) { return label(role); }

std::optional<UserProfile> localUserOfAccess(const ActiveAccess& access) {
  if (!access.userId) return std::nullopt;
  for (const UserProfile& u : access.localUsers)
    if (u.id == *access.userId) return u;
  return std::nullopt;
}

UserRole roleOfAccess(const ActiveAccess& access) {
  if (access.type == ActiveAccessType::therapist) return UserRole::therapist;
  // An id outside localUsers, for example while the list is still empty, gives receptionist even
  // when the account is an admin; without an id the account's role counts.
  if (access.type == ActiveAccessType::localUser && access.userId) {
    const auto user = localUserOfAccess(access);
    return user ? userRoleFromText(user->role) : UserRole::receptionist;
  }
  return userRoleFromText(access.profile ? std::optional<QString>(access.profile->role) : std::nullopt);
}

std::optional<UserProfile> currentActor(const ActiveAccess& access) {
  if (access.type == ActiveAccessType::localUser && access.userId) return localUserOfAccess(access);
  return access.profile;
}

}  // namespace tolvane::access
