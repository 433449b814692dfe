#pragma once
// The sign-in flows of the auth service beyond the plain grants: mailed
// login links, registration with its confirmation, password mails, the
// PKCE code exchange and the change of the signed-in user. Every mail goes
// to the outbox (Mail.h). One-time tokens and auth codes are random,
// stored only as hashes and used once.

#include "auth/Auth.h"
#include "auth/RateLimits.h"
#include "base/ServerOptions.h"
#include "engines/Sql.h"
#include "mail/Mail.h"
#include "rest/Engine.h"

#include <QHash>
#include <QUrlQuery>

#include <deque>
#include <functional>

namespace tolvane::backend {

class AuthFlows {
 public:
  AuthFlows(SqlDb& db, Auth& auth, Engine& engine, AuthOptions options, QString outboxDir,
            std::function<QString()> baseUrl);
  void createSchema();
  void setClock(std::function<qint64()> msecsNow);
  const MailOutbox& outbox() const { return outbox_; }

  // POST /otp, /signup, /resend, /recover. `client` names the caller for
  // the per-client limit (its network address where that tells clients
  // apart; empty: no such limit). Throw AuthError.
  Json otp(const Json& body, const QUrlQuery& query, const QString& client);
  Json signup(const Json& body, const QUrlQuery& query, const QString& client);
  Json resend(const Json& body, const QUrlQuery& query, const QString& client);
  Json recover(const Json& body, const QUrlQuery& query, const QString& client);
  // GET /verify: the redirect back to the application.
  HttpReply verify(const QUrlQuery& query);
  // POST /token with grant_type pkce or password.
  Json pkceGrant(const Json& body, const QString& client);
  Json passwordGrant(const Json& body, const QString& client);
  // PUT /user for the signed-in account.
  Json updateUser(const Caller& caller, const Json& body);
  // The remote procedure accept_office_invitation_by_email.
  Json acceptInvitation(const Caller& caller);

 private:
  struct MailRequest {
    QString email;
    QString challenge;
    QString method;
    QString redirectTo;
  };
  MailRequest mailRequest(const Json& body, const QUrlQuery& query, const QString& client);
  QString checkedEmail(const Json& body);
  void countRequest(const QString& email, const QString& client);
  void checkMailInterval(const QString& email);
  // Mails a one-time link; `passwordHash` is a registration's password,
  // set on the account only when this link's code is exchanged.
  void sendLink(const QString& userId, const QString& type, const MailRequest& request,
                const QString& passwordHash = QString());
  QString redirectUrl(const QString& redirectTo, const QList<QPair<QString, QString>>& items) const;
  qint64 now() const;

  SqlDb& db_;
  // PostgreSQL: the shared counters' own connection, outside the requests'
  // transactions (a refused sign-in rolls back, its count stays).
  std::unique_ptr<SqlDb> limitsDb_;
  Auth& auth_;
  Engine& engine_;
  AuthOptions options_;
  MailOutbox outbox_;
  std::function<QString()> baseUrl_;
  std::function<qint64()> clock_;
  RateCounter requests_;   // "address:…" / "client:…" → times
  FailureDelays failures_;  // address and source → failed password grants
  RateCounter mails_;      // address → its last mail request
};

}  // namespace tolvane::backend
