#pragma once
// Accounts: Argon2id password hashes, HS256 access tokens and rotating
// refresh tokens, stored in the backend's database.

#include "Sql.h"
#include "core/Json.h"

#include <QByteArray>
#include <QString>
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
};

struct Secrets {
  QByteArray jwtSecret;  // raw bytes
  QString anonKey;
  QString serviceKey;
  // Reads the secrets of `dir`, creating them (mode 0600) at first start.
  static Secrets loadOrCreate(const QString& dir);
};

// A failed account operation, in GoTrue's error form.
struct AuthError {
  int status;
  QString errorCode;
  QString message;
  Json body() const;
};

class Auth {
 public:
  Auth(SqlDb& db, Secrets secrets, bool fastHashing, qint64 tokenSeconds);
  void createSchema();

  const Secrets& secrets() const { return secrets_; }

  // Creates an account; throws AuthError (weak password, taken e-mail).
  Json createUser(const QString& email, const QString& password, const Json& userMetadata,
                  const Json& appMetadata);
  void setAppMetadata(const QString& userId, const Json& appMetadata);
  // GoTrue's user object.
  std::optional<Json> userObject(const QString& userId);

  // Token grants; each returns GoTrue's session reply.
  Json passwordGrant(const QString& email, const QString& password);
  Json refreshGrant(const QString& refreshToken);
  Json newSession(const QString& userId);
  // Revokes the session's refresh tokens ("local"), or every session of the
  // user ("global"), or the user's other sessions ("others").
  void logout(const Caller& caller, const QString& scope);

  // Checks an access token; nothing when it is not valid (bad signature,
  // expired, revoked session). `expired` tells the expired case apart.
  std::optional<Caller> verifyAccessToken(const QByteArray& token, bool* expired = nullptr);

  QByteArray signJwt(const Json& claims) const;

 private:
  QString hashPassword(const QString& password) const;
  Json sessionReply(const QString& userId, const QString& sessionId);
  QString issueRefreshToken(const QString& userId, const QString& sessionId, const QString& parent);

  SqlDb& db_;
  Secrets secrets_;
  bool fastHashing_;
  qint64 tokenSeconds_;
};

// Time as PostgREST writes timestamptz: "2024-03-01T09:15:00.123456+00:00".
QString timestampText(qint64 microsecondsSinceEpoch);
qint64 nowMicros();
QString newUuid();
bool constantTimeEquals(const QByteArray& a, const QByteArray& b);

}  // namespace tolvane::backend
