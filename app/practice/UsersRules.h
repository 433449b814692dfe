#pragma once
// The decisions of the users page as pure functions: the rows of the users
// table (accounts and local users, then therapists), their sort, initials,
// access texts, device counts and which actions a row offers; the
// refusal texts of deleting a user and of an invitation.

#include "access/device/DeviceSessionService.h"
#include "access/profile/ProfileRules.h"
#include "core/Json.h"
#include "model/Accounts.h"
#include "model/Staff.h"
#include "model/StoredEnums.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvane::practice {

// Exactly one of the two is set.
struct UserListEntry {
  std::optional<UserProfile> user;
  std::optional<Therapist> therapist;

  bool isUser() const { return user.has_value(); }
  QString name() const;
  UserRole role() const;
  // The e-mail, "Kein Zugang — Anmeldung nur per PIN" without one, or
  // "Anmeldung am Sperrbildschirm" for a therapist.
  QString accessText() const;
  QString initials() const;
  std::optional<QString> picture() const;
  bool hasPin() const;
};

enum class UsersSortColumn { none, name, role };

// Users in the given order, then the therapists that are not deleted; sorted
// by the lower-cased names or the role labels in plain code-unit order,
// descending unless `ascending`.
QList<UserListEntry> usersTableRows(const QList<UserProfile>& users, const QList<Therapist>& therapists,
                                    UsersSortColumn column, bool ascending);

using access::userInitials;
// The devices of the account that have not signed out (0 for none).
int countUserDevices(const QList<access::OfficeDevice>& devices, const std::optional<QString>& authUserId);
// "", or " · 1 Gerät", " · 3 Geräte".
QString deviceCountSuffix(int count);

// What a row of the users table offers.
struct UserRowActions {
  bool canManage = false;  // role picker and delete enabled
  std::optional<QString> pinButton;  // "PIN ändern" / "PIN vergeben"
  bool revealPin = false;            // "PIN anzeigen"
};
UserRowActions userRowActions(const UserListEntry& entry, bool isAdmin, bool isDemoPractice,
                              const std::optional<QString>& ownAccountId);

// "Möchtest du den Benutzer <name> wirklich löschen?"
QString deleteUserQuestion(const UserProfile& profile);
// The text for a failed deletion from the answer's details.
QString deleteUserErrorText(const Json& details);
// The text of a refused invitation ("already_member", "email_in_use"); none otherwise.
std::optional<QString> inviteErrorText(const Json& details);
// Why an address cannot be invited: empty after trimming, or no address; none when it can.
std::optional<QString> invitationAddressRefusal(const QString& typed);
inline const QString kInviteFailedText =
    QStringLiteral("Benutzer konnte nicht eingeladen werden. Bitte versuche es erneut.");

}  // namespace tolvane::practice
