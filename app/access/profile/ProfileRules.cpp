/*
 * Derives texts, buttons and permissions of the profile page from an ActiveAccess, without state
 * or side effects. Most rules first ask who is acting: a therapist with an id, a local user with
 * an id, or otherwise the signed-in account. The type alone does not decide this, as an access of
 * type therapist or localUser without its id is treated like the account. ProfileViewModel passes
 * in the session's e-mail, which counts only when the profile has none.
 */
#include "access/profile/ProfileRules.h"

#include "access/pin/UnlockPin.h"
#include "appointments/TherapistSchedule.h"

#include <QRegularExpression>

namespace tolvane::access {

QString userDisplayName(const UserProfile& user) {
  // The outer trim removes the joining space when one part is missing: no first name and "Berg"
  // give "Berg", and two empty parts give an empty name.
  const QString name = (user.firstName.value_or(QString()).trimmed() + QLatin1Char(' ') +
                        user.lastName.value_or(QString()).trimmed())
                           .trimmed();
  if (!name.isEmpty()) return name;
  if (!user.email.trimmed().isEmpty()) return user.email.trimmed();
  return QStringLiteral("Benutzer");
}

QString userInitials(const UserProfile& profile) {
  static const QRegularExpression separators(QStringLiteral("[\\s@._-]+"));
  const QStringList parts = userDisplayName(profile).split(separators, Qt::SkipEmptyParts);
  if (parts.isEmpty()) return QStringLiteral("?");
  if (parts.size() == 1) return parts[0].left(1).toUpper();
  return (parts[0].left(1) + parts[1].left(1)).toUpper();
}

bool isAccountAccess(const ActiveAccess& access) {
  if (!access.profile) return false;
  if (access.type == ActiveAccessType::therapist && access.therapistId) return false;
  if (access.type == ActiveAccessType::localUser && access.userId) return false;
  return true;
}

QString accountEmail(const ActiveAccess& access, const QString& sessionEmail) {
  if (access.profile && !access.profile->email.isEmpty()) return access.profile->email;
  return sessionEmail;
}

bool mayDeleteAccount(const ActiveAccess& access, const QString& sessionEmail) {
  return isAccountAccess(access) && !accountEmail(access, sessionEmail).isEmpty();
}

bool mayReloadData(const ActiveAccess& access) { return roleOfAccess(access) != UserRole::therapist; }

QString signedInText(const ActiveAccess& access, const QString& sessionEmail) {
  const auto withRole = [](const QString& who, UserRole role) {
    return who + QStringLiteral(" (") + roleLabel(role) + QLatin1Char(')');
  };
  if (access.type == ActiveAccessType::therapist && access.therapistId) {
    const auto therapist = access.selectedProfile();
    return withRole(therapist ? fullName(*therapist) : QStringLiteral("Therapeut"), UserRole::therapist);
  }
  if (access.type == ActiveAccessType::localUser && access.userId) {
    // If the local user is not found, the generic name appears with the role userRoleFromText()
    // gives for no text.
    const auto user = localUserOfAccess(access);
    return withRole(user ? userDisplayName(*user) : QStringLiteral("Benutzer"),
                    userRoleFromText(user ? std::optional<QString>(user->role) : std::nullopt));
  }
  const UserRole role = userRoleFromText(access.profile ? std::optional<QString>(access.profile->role) : std::nullopt);
  const QString email = accountEmail(access, sessionEmail);
  return email.isEmpty() ? roleLabel(role) : withRole(email, role);
}

// ProfilePage::signedInCard() matches these texts literally. An account with an e-mail, a role
// other than therapist and no PIN yet gets "PIN vergeben", "Passwort ändern", "Daten neu laden",
// "Ausloggen" and "Konto löschen"; in a demo practice the first one is missing.
QStringList profileButtonLabels(const ActiveAccess& access, bool demoPractice, const QString& sessionEmail) {
  QStringList labels;
  if (!demoPractice) labels << (access.needsPinSetup() ? QStringLiteral("PIN vergeben") : QStringLiteral("PIN ändern"));
  const bool account = isAccountAccess(access);
  if (account) labels << QStringLiteral("Passwort ändern");
  if (mayReloadData(access)) labels << QStringLiteral("Daten neu laden");
  if (account) labels << QStringLiteral("Ausloggen");
  if (mayDeleteAccount(access, sessionEmail)) labels << QStringLiteral("Konto löschen");
  return labels;
}

int ownPinLength(const ActiveAccess& access) {
  // Checked before the role, so a therapist access keeps its own length whatever roleOfAccess()
  // returns.
  if (access.type == ActiveAccessType::therapist && access.therapistId) return kTherapistPinLength;
  return roleOfAccess(access) == UserRole::admin ? 6 : 4;
}

QString ownPinTitle(const ActiveAccess& access) {
  return access.type == ActiveAccessType::therapist && access.therapistId ? QStringLiteral("Therapeuten-PIN vergeben")
                                                                          : QStringLiteral("PIN vergeben");
}

bool deletionEmailMatches(const QString& entered, const QString& accountEmail) {
  const QString typed = entered.trimmed().toLower();
  return !typed.isEmpty() && typed == accountEmail.trimmed().toLower();
}

QString deletionResultText(bool officeDeletionRequested) {
  return officeDeletionRequested
             ? QStringLiteral("Dein Zugang wurde gelöscht. Da kein weiterer Benutzer mit eigenem Zugang übrig ist, wurde "
                              "die Löschung der Praxisdaten beim Tolvane-Betrieb beantragt und wird dort bestätigt.")
             : QStringLiteral("Dein Zugang wurde gelöscht. Die Praxis bleibt für die übrigen Benutzer bestehen.");
}

}  // namespace tolvane::access
