#pragma once
// What the profile page shows for an access: who is signed in, which
// buttons it offers, the own PIN's length and title, the e-mail check of
// the account deletion and its result texts. Pure.

#include "access/ActiveAccess.h"

#include <QString>

namespace tolvane::access {

// A practice user's first and last name, else the e-mail, else "Benutzer".
QString userDisplayName(const UserProfile& user);
// The display name split at runs of [\s@._-]: "?" without parts, else the
// first characters of the first one or two parts, upper-cased.
QString userInitials(const UserProfile& profile);

// The signed-in account acts (not a therapist or local user by PIN).
bool isAccountAccess(const ActiveAccess& access);
// The profile's e-mail, else the backend session's, else "".
QString accountEmail(const ActiveAccess& access, const QString& sessionEmail);
bool mayDeleteAccount(const ActiveAccess& access, const QString& sessionEmail);
bool mayReloadData(const ActiveAccess& access);
// The explanation under "Angemeldet".
QString signedInText(const ActiveAccess& access, const QString& sessionEmail);

// The buttons of the card "Angemeldet", in their order.
QStringList profileButtonLabels(const ActiveAccess& access, bool demoPractice, const QString& sessionEmail);

// The own PIN: 4 digits for a therapist access, else 6 for administrators, else 4.
int ownPinLength(const ActiveAccess& access);
// "Therapeuten-PIN vergeben" or "PIN vergeben".
QString ownPinTitle(const ActiveAccess& access);

// The typed address (trimmed, any letter case) is the account's.
bool deletionEmailMatches(const QString& entered, const QString& accountEmail);
QString deletionResultText(bool officeDeletionRequested);

inline constexpr const char* kDeletionQuestion =
    "Dein Zugang zu Tolvane wird sofort und unwiderruflich gelöscht — du kannst dich danach nicht mehr anmelden."
    "\n\n"
    "Bist du der letzte Benutzer mit eigenem Zugang, wird zusätzlich die Löschung der kompletten Praxis mit allen "
    "Patienten-, Termin- und Rechnungsdaten beim Tolvane-Betrieb beantragt."
    "\n\n"
    "Gib zur Bestätigung deine E-Mail-Adresse ein.";

}  // namespace tolvane::access
