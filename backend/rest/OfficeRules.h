#pragma once
// Table rules of the practice's people and rights (Tables.h names where
// they run), on a user's write with the stored row (none for an insert) and
// the row as it would be stored (none for a delete):
// - `user_profile.role` is one of "admin", "therapist", "receptionist"; a
//   missing role would read as an administrator on the devices. Throws 400 /
//   23514.
// - `office.role_permissions` is null or an object of role objects
//   ("receptionist", "therapist", "admin") whose values are booleans.
//   Throws 400 / 23514.
// - the last administrator's profile of a practice is neither demoted nor
//   removed: a practice without one could never invite or change rights
//   again. Throws 409 / 23514.
// - `office_invitation` rows are written only by `invite_user_to_office`;
//   a user may delete one when an administrator. Throws 403 / 42501.
//
// The role rights of `role_permissions` are read here for every check of
// the server (Tables.h `rightRules`, the appointment time right): the
// caller's role from its stored profile, the practice's document, the
// built-in defaults.

#include "auth/Auth.h"
#include "engines/Sql.h"
#include "rest/Request.h"
#include "rest/Tables.h"

namespace tolvane::backend {

inline constexpr const char* kUserRoles[] = {"admin", "therapist", "receptionist"};
bool isUserRoleText(const Json& value);

void checkUserProfileRole(const Json* old, const Json* row);
void checkRolePermissionsDocument(const Json* old, const Json* row);
// `start_mode` and `onboarding_completed_at` of a user's office update.
void checkOnboardingColumns(const Json* old, const Json* row, bool callerIsAdmin);
void checkInvitationWrite(const Json* old, const Json* row, bool callerIsAdmin);
void checkLastAdministrator(SqlDb& db, qint64 office, const Json* old, const Json* row);

// Whether a role ("admin", "therapist", "receptionist"; any other text reads
// as "therapist", the least privileged) holds a right under a practice's
// document (null: the defaults). Admin: always. Otherwise a boolean under
// the right's key decides, for "delete_prescriptions" else one under
// "delete_records", else the role's default. A value that is no boolean,
// and a role entry that is neither an object nor null, deny (fail closed,
// as the devices read them). The document may be stored as a text holding
// the object.
bool roleHoldsRight(const QString& role, const Json& document, const QString& right);
// The same for a caller in a practice: the service always; a user only in
// its own practice with a stored profile there.
bool holdsRoleRight(SqlDb& db, const Caller& caller, qint64 office, const QString& right);
// Whether a user's write that `rule` would refuse (the caller's role lacks
// its right) touches only what Tables.h `ownRowRights` leaves to the
// therapist unlocked on the caller's device (Caller::unlockedTherapistId,
// proven by the server): `changed` are the columns an update changes. The
// therapist is read from the stored rows and the new one alike.
bool ownRowFreesRight(SqlDb& db, const Caller& caller, const QString& table, qint64 office, const Json* old,
                      const Json* row, const QStringList& changed, const RightRule& rule);

}  // namespace tolvane::backend
