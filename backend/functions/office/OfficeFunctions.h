#pragma once
// Who works in a practice, managed by its administrators:
// - rpc `create_local_office_user` {"p_first_name", "p_last_name"}: a
//   `user_profile` of the caller's practice without e-mail (a local user who
//   acts by PIN only), role "receptionist", the trimmed names and a fresh
//   random `uuid` that belongs to no account; answers the row.
// - `delete_office_user` {"user_id"}: removes a profile of the caller's
//   practice and, when it is an account of that practice, the account with
//   its sessions. Not the caller's own profile ("self_delete_forbidden"),
//   only for the practice's administrators ("admin_required").
// - `invite_user_to_office` {"email", "office_id", "first_name", "last_name",
//   "role"}: one open invitation per practice and address (a repeated one is
//   updated) and a mail telling the person to sign in with that address (and,
//   from a server other devices sign in to, at which server); the joining
//   itself happens when the address is confirmed (Provisioning.h).
//   Refused for an address of this practice ("already_member"); an account
//   of another practice is invited like any address, so that the answer
//   tells nothing of other practices' members.
// The table rules beside them (role values, the rights document, the
// invitation rows only through the function) are in OfficeRules.h.

#include "rest/Engine.h"

#include <functional>

namespace tolvane::backend {

class Auth;
class FunctionRegistry;

// Throws ApiError in PostgREST's form.
HttpReply createLocalOfficeUser(Engine& engine, const Caller& caller, const Actor& actor, const Json& params);

// `signInServer`: the address the invitation names to sign in to; none
// (or an empty answer): the mail names none, as for the server the
// application starts for itself.
void installOfficeFunctions(FunctionRegistry& functions, Engine& engine, Auth& auth, const QString& outboxDir,
                            const QString& mailFrom, std::function<QString()> signInServer = {});

}  // namespace tolvane::backend
