#pragma once
// Who acts on this shared practice device, and whether it is locked: the
// immutable ActiveAccess value and its derived answers. Pure; no stream,
// no service.

#include "model/Accounts.h"
#include "model/Staff.h"
#include "model/StoredEnums.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvane::access {

enum class ActiveAccessType { none, authenticatedUser, localUser, therapist };
QString activeAccessTypeName(ActiveAccessType type);

// A change of a field that may be null: absent keeps the old value, a given
// null clears it, a given value replaces it.
template <class T>
using Nullable = std::optional<std::optional<T>>;
template <class T>
inline const Nullable<T> setNull = Nullable<T>(std::in_place, std::nullopt);

struct ActiveAccess;

// The fields of a copyWith; each absent one is kept.
struct ActiveAccessChanges {
  std::optional<bool> locked;
  Nullable<UserProfile> profile;
  std::optional<QList<Therapist>> therapists;
  std::optional<QList<UserProfile>> localUsers;
  std::optional<ActiveAccessType> type;
  Nullable<qint64> userId;
  Nullable<qint64> therapistId;
  std::optional<bool> isDemoPractice;
  std::optional<bool> questionnaireActive;
  std::optional<bool> questionnaireLocked;
  Nullable<QString> questionnairePinHash;
  Nullable<QString> questionnairePinSalt;
  std::optional<bool> profilePending;
};

struct ActiveAccess {
  bool locked = false;
  std::optional<UserProfile> profile;  // the signed-in account's row
  QList<Therapist> therapists;
  QList<UserProfile> localUsers;  // profiles without an e-mail of their own
  ActiveAccessType type = ActiveAccessType::none;
  std::optional<qint64> userId;
  std::optional<qint64> therapistId;
  bool isDemoPractice = false;
  bool questionnaireActive = false;
  bool questionnaireLocked = false;
  std::optional<QString> questionnairePinHash;
  std::optional<QString> questionnairePinSalt;
  // A stored session's start: locked until the account's profile row is
  // read, and that read has not answered yet (not even "no row"). Nobody is
  // known then who could be offered a choice of people.
  bool profilePending = false;

  ActiveAccess copyWith(const ActiveAccessChanges& changes) const;

  // The entry of `therapists` with `therapistId`; none without one.
  std::optional<Therapist> selectedProfile() const;
  bool profileHasUnlockPin() const;
  bool localUserHasUnlockPin() const;
  bool therapistHasUnlockPin() const;
  // The acting person's PIN: the therapist's, the local user's, else the account's.
  bool hasUnlockPin() const;
  bool needsPinSetup() const;
  // The practice has a questionnaire PIN (hash and salt present and non-empty).
  bool hasPinAccess() const;
};

// The role text of a profile row: trimmed and lower-cased "admin",
// "therapist" or "receptionist"; any other text, and none, read as the
// least-privileged role: a missing or mistyped role never grants rights.
UserRole userRoleFromText(const std::optional<QString>& text);
// "Admin", "Therapeut", "Empfang".
QString roleLabel(UserRole role);

// Hash and salt both present and non-empty.
bool profileHasUnlockPin(const UserProfile& profile);
// The local user the access names; none without `userId` or when not listed.
std::optional<UserProfile> localUserOfAccess(const ActiveAccess& access);
// The role the acting person works in: therapist for a therapist access; for
// a local user the user's role (receptionist while the user is not listed);
// else the account's role text.
UserRole roleOfAccess(const ActiveAccess& access);
// The profile that acts: the local user for a local-user access, else the account's row.
std::optional<UserProfile> currentActor(const ActiveAccess& access);

}  // namespace tolvane::access
