/*
 * Turns users and therapists into the rows of one table and decides the texts and actions that go
 * with each row. A row wraps either a user or a therapist, and the accessors branch on which one
 * is set. usersTableRows builds and sorts the rows, and userRowActions then reads one row to say
 * what may be done with it. The remaining functions turn error replies and typed addresses into
 * German messages. Nothing here keeps state between calls.
 */
#include "practice/UsersRules.h"

#include "access/ActiveAccess.h"
#include "access/profile/ProfileRules.h"
#include "appointments/TherapistSchedule.h"
#include "ui/fields/InputSyntax.h"


#include <algorithm>

namespace tolvane::practice {

namespace {

bool present(const std::optional<QString>& text) { return text && !text->isEmpty(); }

// Anything but an object with a string under "error" gives an empty code, which matches no known
// code and so ends in the callers' fallback.
QString errorCode(const Json& details) {
  if (!details.is_object() || !details.contains("error") || !details["error"].is_string()) return {};
  return fromStd(details["error"].get<std::string>());
}

}  // namespace

// Without a user the therapist is dereferenced unchecked, so an entry must hold one of the two.
QString UserListEntry::name() const { return user ? access::userDisplayName(*user) : fullName(*therapist); }

UserRole UserListEntry::role() const { return user ? access::userRoleFromText(user->role) : UserRole::therapist; }

QString UserListEntry::accessText() const {
  if (!user) return QStringLiteral("Anmeldung am Sperrbildschirm");
  const QString email = user->email.trimmed();
  return email.isEmpty() ? QStringLiteral("Kein Zugang — Anmeldung nur per PIN") : email;
}

QString UserListEntry::initials() const {
  if (user) return userInitials(*user);
  const QString n = fullName(*therapist);
  return n.isEmpty() ? QStringLiteral("?") : n.left(1);
}

std::optional<QString> UserListEntry::picture() const { return user ? user->imageUrl : therapist->imageUrl; }

// A missing hash and an empty one both count as no PIN.
bool UserListEntry::hasPin() const { return present(user ? user->unlockPinHash : therapist->unlockPinHash); }

QList<UserListEntry> usersTableRows(const QList<UserProfile>& users, const QList<Therapist>& therapists,
                                    UsersSortColumn column, bool ascending) {
  QList<UserListEntry> rows;
  for (const UserProfile& u : users) rows.append(UserListEntry{u, std::nullopt});
  for (const Therapist& t : therapists)
    if (!t.deleted) rows.append(UserListEntry{std::nullopt, t});
  if (column == UsersSortColumn::none) return rows;
  // Roles sort by their label, not by enum order. Names ignore case, but umlauts follow z:
  // "Zimmer" comes before "Ärmel".
  const auto key = [column](const UserListEntry& e) {
    return column == UsersSortColumn::role ? access::roleLabel(e.role()) : e.name().toLower();
  };
  // QString's operator< is the plain UTF-16 code-unit order.
  std::stable_sort(rows.begin(), rows.end(), [&](const UserListEntry& a, const UserListEntry& b) {
    // Descending swaps the operands instead of negating the result, which keeps the ordering
    // strict; rows with equal keys stay users first in both directions.
    return ascending ? key(a) < key(b) : key(b) < key(a);
  });
  return rows;
}

// Devices with a sign-out time are not counted.
int countUserDevices(const QList<access::OfficeDevice>& devices, const std::optional<QString>& authUserId) {
  if (!authUserId) return 0;
  return int(std::count_if(devices.begin(), devices.end(), [&](const access::OfficeDevice& d) {
    return d.userUuid == *authUserId && !d.signOutAt;
  }));
}

// 0 gives an empty text, 1 gives " · 1 Gerät", 3 gives " · 3 Geräte".
QString deviceCountSuffix(int count) {
  if (count < 1) return {};
  return QStringLiteral(" · %1 %2").arg(count).arg(count == 1 ? QStringLiteral("Gerät") : QStringLiteral("Geräte"));
}

UserRowActions userRowActions(const UserListEntry& entry, bool isAdmin, bool isDemoPractice,
                              const std::optional<QString>& ownAccountId) {
  UserRowActions a;
  a.canManage = isAdmin && entry.isUser() && (!ownAccountId || entry.user->uuid != *ownAccountId);
  // Unlike canManage, the PIN actions also cover therapists and the admin's own row.
  if (isAdmin && !isDemoPractice) {
    a.pinButton = entry.hasPin() ? QStringLiteral("PIN ändern") : QStringLiteral("PIN vergeben");
    a.revealPin = entry.hasPin();
  }
  return a;
}

QString deleteUserQuestion(const UserProfile& profile) {
  return QStringLiteral("Möchtest du den Benutzer ") + access::userDisplayName(profile) + QStringLiteral(" wirklich löschen?");
}

QString deleteUserErrorText(const Json& details) {
  const QString code = errorCode(details);
  if (code == QLatin1String("self_delete_forbidden")) return QStringLiteral("Du kannst deinen eigenen Benutzer nicht löschen.");
  if (code == QLatin1String("admin_required")) return QStringLiteral("Nur Admins können Benutzer löschen.");
  return QStringLiteral("Benutzer konnte nicht gelöscht werden.");
}

// nullopt means the code is neither of these two, so the caller has to supply the wording.
std::optional<QString> inviteErrorText(const Json& details) {
  const QString code = errorCode(details);
  if (code == QLatin1String("already_member")) return QStringLiteral("Diese E-Mail gehört bereits zu einem Benutzer dieser Praxis.");
  if (code == QLatin1String("email_in_use")) return QStringLiteral("Diese E-Mail wird bereits in einer anderen Praxis verwendet.");
  return std::nullopt;
}

// nullopt means the address is accepted. Input of blanks only counts as empty.
std::optional<QString> invitationAddressRefusal(const QString& typed) {
  const QString email = typed.trimmed();
  if (email.isEmpty()) return QStringLiteral("Bitte eine E-Mail eingeben.");
  if (!ui::isValidEmailSyntax(email)) return QStringLiteral("Bitte eine gültige E-Mail-Adresse eingeben.");
  return std::nullopt;
}

}  // namespace tolvane::practice
