#pragma once
// The server functions of accounts and devices:
// - `unlock_pin` {"action": "store"|"reveal", "kind": "user"|"therapist", "id", "pin"}:
//   keeps a readable copy of a person's unlock PIN, encrypted at rest
//   (AES-256-GCM under the data folder's `unlock_pin_key`, the owner kind
//   and id as associated data), and only when the PIN hashes to the row's
//   current hash and salt. Storing is for an admin of the row's practice
//   and, for a user, the account whose own profile it is; revealing only
//   for that practice's admins (others: 403 {"error": "admin_required"}).
//   A copy that no longer matches the row's hash is not revealed.
// - `revoke_device_session` {"device_id"}: an admin of the device's
//   practice signs it out: `sign_out_requested_at` = now and `sign_out_at`
//   = null in one write, and the sessions that wrote the device's row (its
//   heartbeats, noteDeviceSession) end at once (Auth::revokeSessions): their
//   access tokens are refused, and their refresh tokens answer
//   "session_revoked", on which the device clears its data (its row's
//   `sign_out_at` is set by the server once the device is seen again,
//   markRevokedDeviceSignedOut). Answers
//   {"ok": true, "sessions_revoked"}: true when the server knew the
//   device's sessions and ended them; false for a device that has not
//   written its row since the server noted sessions (it learns of the
//   request at its next heartbeat, as before).
// - `prove_therapist_unlock` {"therapist_id", "pin"}: a device of the
//   caller's practice that unlocked as a therapist gets the server's proof
//   of it when the PIN hashes to the row's hash and salt ({"proof",
//   "expires_at"}; else 409 "pin_mismatch"). Sent back in the header
//   `x-therapist-unlock`, it makes that therapist's own row the caller's
//   (Tables.h `ownRowRights`) for the session it was given to. Wrong PINs
//   are limited as wrong passwords are (AuthOptions::failedUnlocks…): per
//   therapist with growing waits, per practice with a cap per window; a try
//   while either holds is answered 429 "over_request_rate_limit" without
//   the PIN being looked at.
// - `delete_own_account` {}: deletes the caller's account and profile and
//   ends all its sessions; without another own login in the practice it
//   records the practice's deletion request. The last admin of a practice
//   that keeps other own logins is refused ("last_admin").

#include <QString>

namespace tolvane::backend {

class Auth;
struct AuthOptions;
class Engine;
class FunctionRegistry;
class SqlDb;

// A device whose revoked session came back (Auth::onRevokedSessionSeen):
// its row's pending sign-out request is marked done (`sign_out_at` = now),
// which the device itself can no longer write, and the session is
// forgotten.
void markRevokedDeviceSignedOut(Engine& engine, const QString& sessionId);

void installAccessFunctions(FunctionRegistry& functions, SqlDb& db, Engine& engine, Auth& auth,
                            const AuthOptions& options);

}  // namespace tolvane::backend
