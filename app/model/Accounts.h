#pragma once
// Who may work in a practice: the user profiles (one per account of the
// practice, tied to the backend's authentication by `uuid`) and the open
// invitations of e-mail addresses. Neither table is encrypted or soft-deleted.

#include "core/DateTime.h"
#include "core/Json.h"
#include "model/StoredEnums.h"

#include <QString>
#include <optional>

namespace tolvane {

struct UserProfile {
  static constexpr const char* kTable = "user_profile";

  qint64 id = 0;
  QString uuid;
  qint64 officeId = 0;
  QString email;
  std::optional<QString> firstName;
  std::optional<QString> lastName;
  std::optional<QString> imageUrl;
  // The role's stored text as delivered. A row without a role holds the
  // least-privileged role's name: a missing role never grants admin rights.
  QString role = storedName(kLeastPrivilegedRole);
  std::optional<QString> unlockPinHash;
  std::optional<QString> unlockPinSalt;
  std::optional<DateTime> unlockPinUpdatedAt;
  DateTime createdAt = DateTime::now();
  std::optional<bool> confirmActivePrescription;

  // `id` (JSON integer) and `uuid` (JSON string) are required.
  static UserProfile fromJson(const Json& row);
  Json toJson() const;

  // The role the profile acts in: the trimmed, lower-cased text when it is
  // one of the three stored names, else the least-privileged role.
  UserRole userRole() const { return userRoleFromStored(role); }

  // After a PIN change: hash and salt replaced when given, the PIN time
  // always set (null included); every other field copied.
  UserProfile copyWith(std::optional<QString> unlockPinHash, std::optional<QString> unlockPinSalt,
                       std::optional<DateTime> unlockPinUpdatedAt) const;
};

struct OfficeInvitation {
  static constexpr const char* kTable = "office_invitation";

  std::optional<qint64> id;
  qint64 officeId = 0;
  QString email;
  DateTime createdAt;
  std::optional<DateTime> acceptedAt;  // null while the invitation is open

  // `office_id`, `email` and `created_at` are required.
  static OfficeInvitation fromJson(const Json& row);
  Json toJson() const;
  bool isOpen() const { return !acceptedAt.has_value(); }
};

}  // namespace tolvane
