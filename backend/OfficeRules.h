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
// - the practice-setting columns of `office` are changed only by an
//   account whose role holds `officeSettings` (administrators always, other
//   roles by `role_permissions`, by default not). Throws 403 / 42501.
// - `office_invitation` rows are written only by `invite_user_to_office`;
//   a user may delete one when an administrator. Throws 403 / 42501.

#include "Engine.h"
#include "Sql.h"

#include <QStringList>

namespace tolvane::backend {

inline constexpr const char* kUserRoles[] = {"admin", "therapist", "receptionist"};
bool isUserRoleText(const Json& value);

void checkUserProfileRole(const Json* old, const Json* row);
void checkRolePermissionsDocument(const Json* old, const Json* row);
// The `office` columns that only holders of `officeSettings` change.
const QStringList& officeSettingColumns();
void checkOfficeSettingsRight(SqlDb& db, const Caller& caller, qint64 office, const Json* old, const Json* row);
void checkInvitationWrite(const Json* old, const Json* row, bool callerIsAdmin);

}  // namespace tolvane::backend
