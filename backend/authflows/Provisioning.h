#pragma once
// What a confirmed account without practice gets: the practice that
// invited its address, or (while registration is open) a new practice of
// its own. Rights come from the account's app metadata and its
// `user_profile` row, never from the user metadata the user can change.

#include "auth/Auth.h"
#include "rest/Engine.h"

#include <optional>

namespace tolvane::backend {

// Whether an invitation for the address is still open.
bool hasOpenInvitation(Engine& engine, const QString& email);

// Joins the account to the newest open invitation of its address: a
// `user_profile` with the invitation's role and names, `accepted_at` set,
// `app_metadata.office_id` on the account. Only for an address proven by a
// mailed link exchanged after the invitation was made (Auth::addressProvenAt);
// an account that already belongs to a practice (its profile is there) is
// left as it is. An account whose profile was removed belongs to none: the
// practice named on it is dropped, and it may join by a new invitation.
// Returns the account's practice afterwards (none without one).
std::optional<qint64> joinOpenInvitation(Engine& engine, Auth& auth, const QString& userId);

// Run when an account is first confirmed: the invitation, else a new
// practice "Meine Praxis" with the account as its admin while
// `registrationOpen`; else the account stays without practice.
std::optional<qint64> provisionAccount(Engine& engine, Auth& auth, const QString& userId, bool registrationOpen);

// A new practice's public id (its patients' web app and booking link name
// it): 32 random hex digits, unguessable, so that one practice's id tells
// nothing of another's.
QString newPracticePublicId();

}  // namespace tolvane::backend
