#pragma once
// Accounts: Argon2id password hashes, HS256 access tokens and rotating
// refresh tokens, stored in the backend's database.

#include "core/Json.h"
#include "engines/Sql.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

namespace tolvane::backend {

// Who a request acts as.
struct Caller {
  enum class Role { Anon, User, Service };
  Role role = Role::Anon;
  QString userId;
  QString email;
  QString sessionId;
  std::optional<qint64> officeId;
  // The therapist unlocked on the caller's device, as the server's own
  // proof in the request names it (Auth::therapistUnlockProof); a claim of
  // the device alone never sets it.
  std::optional<qint64> unlockedTherapistId;
};

struct Secrets {
  QByteArray jwtSecret;  // raw bytes
  QString anonKey;
  QString serviceKey;
  QByteArray databaseKey;  // 64 hexadecimal digits ("database_key")
  QByteArray pinCopyKey;   // 32 raw bytes ("unlock_pin_key"): the readable PIN copies' AES-256-GCM key
  // Reads the secrets of `dir`, creating them (mode 0600) at first start.
  // The key the practices' keys are sealed under is not among them: it is
  // read with the database (loadPracticeKeyWrap, PracticeKeys.h).
  static Secrets loadOrCreate(const QString& dir);
};

// A failed account operation, in GoTrue's error form.
struct AuthError {
  int status;
  QString errorCode;
  QString message;
  Json extra = Json::object();  // further fields of the body (e.g. "weak_password")
  Json body() const;
};

class Auth {
 public:
  Auth(SqlDb& db, Secrets secrets, bool fastHashing, qint64 tokenSeconds);
  void createSchema();

  const Secrets& secrets() const { return secrets_; }

  // Creates an account; throws AuthError (weak password, taken e-mail).
  // An empty password makes an account that signs in by mailed link only;
  // an unconfirmed account signs in once its address was confirmed.
  Json createUser(const QString& email, const QString& password, const Json& userMetadata,
                  const Json& appMetadata, bool confirmed = true);
  void setAppMetadata(const QString& userId, const Json& appMetadata);
  void setUserMetadata(const QString& userId, const Json& userMetadata);
  void setPassword(const QString& userId, const QString& password);
  // A password as hashed by passwordHash() (a registration waiting for its
  // link keeps the hash until the link is used).
  void setPasswordHash(const QString& userId, const QString& hash);
  QString passwordHash(const QString& password) const { return hashPassword(password); }
  bool passwordMatches(const QString& hash, const QString& password) { return verifyPassword(hash.toLatin1(), password); }
  // The address was proven by a mailed link's exchange (or, for accounts
  // made in-process as confirmed, at their creation); invitations older
  // than the proof may be accepted. Microseconds since the epoch.
  void markAddressProven(const QString& userId);
  std::optional<qint64> addressProvenAt(const QString& userId);
  // Marks the address confirmed; false when it already was.
  bool confirmEmail(const QString& userId);
  std::optional<QString> userIdByEmail(const QString& email);
  bool isConfirmed(const QString& userId);
  Json appMetadata(const QString& userId);
  Json userMetadata(const QString& userId);
  // GoTrue's user object.
  std::optional<Json> userObject(const QString& userId);

  // Token grants; each returns GoTrue's session reply. The password grant
  // of an unconfirmed account is refused with "email_not_confirmed".
  Json passwordGrant(const QString& email, const QString& password);
  Json refreshGrant(const QString& refreshToken);
  Json newSession(const QString& userId);
  // Revokes the session's refresh tokens ("local"), or every session of the
  // user ("global"), or the user's other sessions ("others").
  void logout(const Caller& caller, const QString& scope);
  // Ends every session of the account and removes it.
  void deleteUser(const QString& userId);
  // A remote sign-out of a device: its sessions end at once (their access
  // tokens are refused from now on), and their refresh tokens are kept
  // marked, so that the device presenting one learns that it was signed
  // out (AuthError 400 "session_revoked") and clears its data, instead of
  // a token that was never known.
  void revokeSessions(const QStringList& sessionIds);
  // The ids of the account's sessions.
  QStringList sessionsOf(const QString& userId);

  // Checks an access token; nothing when it is not valid (bad signature,
  // expired, revoked session). `expired` tells the expired case apart.
  // `db` is the connection the session is looked up on: a thread's own
  // connection of the same database, or the server's when none is given.
  std::optional<Caller> verifyAccessToken(const QByteArray& token, bool* expired = nullptr, SqlDb* db = nullptr);

  QByteArray signJwt(const Json& claims) const;

  // A therapist's unlock by PIN on one session's device, as the server
  // confirms it: "<therapist id>.<expiry, seconds since the epoch>.<MAC>",
  // the MAC over both and the session. The verification answers the
  // therapist for that session until the expiry, else nothing.
  QByteArray therapistUnlockProof(const QString& sessionId, qint64 therapistId, qint64 expiresAt) const;
  std::optional<qint64> verifyTherapistUnlockProof(const QByteArray& proof, const QString& sessionId) const;

  // Whether a session still exists. Cheap to ask again while sessionEpoch()
  // stayed the same: it changes whenever a session ends.
  bool sessionAlive(const QString& sessionId);
  quint64 sessionEpoch() const { return sessionEpoch_; }
  // Sessions ended elsewhere (another process on the same database).
  void noteSessionsEnded() { ++sessionEpoch_; }
  // How long (ms) a refresh token may come again after its rotation and get
  // the session's current tokens instead of ending the session: a device
  // that ended before it stored the answer of its refresh presents the old
  // token at its next start. 0: never.
  void setRefreshTokenReuseInterval(qint64 ms) { reuseIntervalMs_ = ms; }
  // The clock of the rotations (ms since the epoch); unset: the system's.
  void setClock(std::function<qint64()> msecsNow) { clock_ = std::move(msecsNow); }

  // Told the ids of sessions that just ended (sign-out, a refresh token
  // presented again after it was rotated), so that what they opened closes
  // at once.
  std::function<void(const QStringList&)> onSessionsEnded;
  // Told the id of a session a remote sign-out ended (revokeSessions) when
  // its device presents one of its tokens again: the device is online and
  // clears its data, so that its row can say it is signed out. Called on
  // the thread of the request; may come more than once.
  std::function<void(const QString& sessionId)> onRevokedSessionSeen;
  // Whether the practice holds the account's profile (Engine's tables);
  // a token's practice counts only then.
  // Asked on the connection the token is checked on.
  std::function<bool(SqlDb& db, const QString& userId, qint64 officeId)> isMember;

  // Hashes the password and forgets it: a refusal that must take as long
  // as the work it stands in for.
  void spendHashWork(const QString& password) { (void)hashPassword(password); }

  // Test hook: how many Argon2 hashes and checks ran.
  quint64 passwordHashWork() const { return hashWork_; }

 private:
  QString hashPassword(const QString& password) const;
  bool verifyPassword(const QByteArray& hash, const QString& password);
  // A new access token with `refreshToken`, or with a new refresh token
  // when none is given.
  Json sessionReply(const QString& userId, const QString& sessionId,
                    const std::optional<QString>& refreshToken = std::nullopt);
  void storeRefreshToken(const QString& token, const QString& userId, const QString& sessionId,
                         const QString& parentHash);
  // The session's current refresh token, when `presented` was rotated into
  // it within the reuse interval (and it was not rotated again since).
  std::optional<QString> currentTokenAfter(const QString& presented, const QString& sessionId,
                                           std::optional<qint64> rotatedMs, const QString& sealedChild);
  qint64 nowMs() const;

  SqlDb& db_;
  Secrets secrets_;
  bool fastHashing_;
  qint64 tokenSeconds_;
  quint64 sessionEpoch_ = 0;
  qint64 reuseIntervalMs_ = 10000;
  std::function<qint64()> clock_;
  QByteArray unknownUserHash_;    // checked against for addresses without an account
  mutable quint64 hashWork_ = 0;  // Argon2 computations so far
};

// Time as PostgREST writes timestamptz: "2024-03-01T09:15:00.123456+00:00".
QString timestampText(qint64 microsecondsSinceEpoch);
qint64 nowMicros();
QString newUuid();
// `n` random bytes from the system's secure source.
QByteArray secureRandomBytes(int n);
QByteArray base64Url(const QByteArray& bytes);  // without padding
bool constantTimeEquals(const QByteArray& a, const QByteArray& b);

}  // namespace tolvane::backend
