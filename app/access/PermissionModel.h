#pragma once
// The permission model: the fourteen rights with their keys, labels and
// explanations, the built-in defaults per role, and the practice's
// `role_permissions` document of deviations (role text -> right key ->
// boolean). Pure functions; the rights matrix edits documents with them and
// PermissionService derives the acting person's rights from them.
//
// One reading rule everywhere, the fail-closed one of RolePermissions::forRole:
// a boolean under a right's key decides; JSON null or no key means "not
// set"; any other value denies the right.

#include "core/Json.h"
#include "model/StoredEnums.h"

#include <QString>

#include <optional>

namespace tolvane::access {

// "backoffice_tabs", …, "change_appointment_times_mobile", …
QString permissionKey(OfficePermission permission);
QString permissionLabel(OfficePermission permission);
QString permissionExplanation(OfficePermission permission);

bool defaultPermission(OfficePermission permission, UserRole role);

// A copy of the document's object under the role's stored text; an empty
// object when there is none (or null); every right set to false when the
// entry is something else, as the service reads such an entry.
Json rolePermissionOverrides(const std::optional<Json>& document, UserRole role);

// Admin: always. Otherwise the right's own setting; else, for
// deletePrescriptions, the setting of "delete_records"; else the default.
bool effectivePermission(OfficePermission permission, UserRole role, const Json& overrides);
// The same without the right's own key.
bool inheritedPermission(OfficePermission permission, UserRole role, const Json& overrides);

// The rights of a role under a document (RolePermissions::forRole).
RolePermissions rolePermissionsFromDocument(UserRole role, const std::optional<Json>& document);

// A new document with the right of the role set to `value`: a value equal to
// what the role would inherit removes the key (a role left without keys
// loses its entry); once "delete_records" is set for the role, a
// deletePrescriptions value is always stored. Other keys, unknown ones
// included, are kept.
Json setRolePermission(const std::optional<Json>& document, UserRole role, OfficePermission permission, bool value);

// The document holds at least one non-empty object.
bool hasRolePermissionOverrides(const std::optional<Json>& document);

}  // namespace tolvane::access
