#pragma once
// Practice invitations: an account joins the practice that invited its
// e-mail address. Only a confirmed address counts — otherwise anyone who
// registers with an invited address would join the practice.

#include "core/Json.h"

#include <QString>

#include <optional>

namespace tolvane::backend {

class Auth;
class Engine;

// Joins the account to the open invitation of its address (`accepted_at`
// empty, addresses compared trimmed and case-insensitively, the oldest
// first) when its address is confirmed and it belongs to no practice yet:
// the `user_profile` in the invitation's practice with the invited role and
// names, `app_metadata.office_id`, `accepted_at`. Answers the practice
// joined, or none when nothing changed. Acts with service rights.
std::optional<qint64> joinOpenInvitation(Engine& engine, Auth& auth, const QString& userId);

}  // namespace tolvane::backend
