#pragma once
// PKCE (RFC 7636) for the mailed sign-in links: the client keeps a random
// verifier and sends only its S256 challenge; the code a link brings back
// is exchanged together with the verifier, so a code seen by anyone else
// is worth nothing.

#include <QString>

namespace tolvane::pkce {

// A verifier of `length` (clamped to 43–128) unreserved characters
// [A-Za-z0-9-._~] from the system's secure random source.
QString generateVerifier(int length = 64);
// base64url(SHA-256(verifier)) without padding.
QString challengeS256(const QString& verifier);

}  // namespace tolvane::pkce
