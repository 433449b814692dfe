/*
 * Resolves a right for a role from three layers: the role's own entry in the document, a setting
 * it may inherit from another right, and the built-in default. Reading goes down these layers
 * until one answers, while writing compares the new value with the lower layers and stores only
 * what deviates. The functions keep no state: setRolePermission works on a copy and hands it back,
 * so storing the result is the caller's part.
 */
#include "access/PermissionModel.h"

namespace tolvane::access {

QString permissionKey(OfficePermission permission) { return storedName(permission); }
QString permissionLabel(OfficePermission permission) { return label(permission); }
QString permissionExplanation(OfficePermission permission) { return description(permission); }

bool defaultPermission(OfficePermission permission, UserRole role) {
  return defaultPermissions(role).contains(permission);
}

Json rolePermissionOverrides(const std::optional<Json>& document, UserRole role) {
  if (!document || !document->is_object()) return Json::object();
  const auto it = document->find(storedName(role).toStdString());
  if (it == document->end() || it->is_null()) return Json::object();
  if (it->is_object()) return *it;
  // A role entry that is not an object grants that role nothing (as the
  // service reads it), so the matrix shows every right denied.
  Json denied = Json::object();
  // Each right needs an explicit false, because a missing key would fall back to the default and
  // could grant it.
  for (const OfficePermission p : enumValues<OfficePermission>()) denied[permissionKey(p).toStdString()] = false;
  return denied;
}

namespace {

// The setting under a key: its boolean; a value that is neither boolean nor
// null denies; no key or null: not set.
std::optional<bool> settingOf(const Json& overrides, const QString& key) {
  if (!overrides.is_object()) return std::nullopt;
  const auto it = overrides.find(key.toStdString());
  if (it == overrides.end() || it->is_null()) return std::nullopt;
  if (it->is_boolean()) return it->get<bool>();
  return false;
}

}  // namespace

bool inheritedPermission(OfficePermission permission, UserRole role, const Json& overrides) {
  if (role == UserRole::admin) return true;
  // Only an explicit setting of deleteRecords carries over; when it is unset, deletePrescriptions
  // takes its own default, not that of deleteRecords.
  if (permission == OfficePermission::deletePrescriptions) {
    if (const auto records = settingOf(overrides, permissionKey(OfficePermission::deleteRecords))) return *records;
  }
  return defaultPermission(permission, role);
}

bool effectivePermission(OfficePermission permission, UserRole role, const Json& overrides) {
  // Comes before the lookup, so an entry in the document cannot take a right from an admin.
  if (role == UserRole::admin) return true;
  if (const auto own = settingOf(overrides, permissionKey(permission))) return *own;
  return inheritedPermission(permission, role, overrides);
}

RolePermissions rolePermissionsFromDocument(UserRole role, const std::optional<Json>& document) {
  return RolePermissions::forRole(role, document);
}

Json setRolePermission(const std::optional<Json>& document, UserRole role, OfficePermission permission, bool value) {
  Json next = document && document->is_object() ? *document : Json::object();
  const std::string roleKey = storedName(role).toStdString();
  Json roleMap = Json::object();
  if (const auto it = next.find(roleKey); it != next.end() && it->is_object()) roleMap = *it;
  const std::string key = permissionKey(permission).toStdString();
  const bool recordsSet = settingOf(roleMap, permissionKey(OfficePermission::deleteRecords)).has_value();
  // Stored even when equal to the inherited value. With deleteRecords false and
  // deletePrescriptions set to false, the key is written, so a later switch of deleteRecords to
  // true leaves deletePrescriptions denied.
  if (permission == OfficePermission::deletePrescriptions && recordsSet) {
    roleMap[key] = value;
  } else if (value == inheritedPermission(permission, role, roleMap)) {
    roleMap.erase(key);
  } else {
    roleMap[key] = value;
  }
  if (roleMap.empty()) {
    next.erase(roleKey);
  } else {
    next[roleKey] = roleMap;
  }
  return next;
}

bool hasRolePermissionOverrides(const std::optional<Json>& document) {
  if (!document || !document->is_object()) return false;
  for (const auto& [key, value] : document->items())
    if (value.is_object() && !value.empty()) return true;
  return false;
}

}  // namespace tolvane::access
