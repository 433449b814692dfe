#pragma once
// Test support for every area: a local backend in-process on port 0 with a
// temporary data folder, one practice with an administrator, and helpers
// for a second practice, plain synchronous HTTP calls and fault injection.

#include "mail/Mail.h"
#include "server/LocalBackend.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QTemporaryDir>

#include <functional>
#include <memory>

namespace tolvane::backend {

class SqlDb;

struct HttpResult {
  int status = 0;  // 0: no answer (connection dropped, refused)
  QByteArray body;
  QList<QPair<QByteArray, QByteArray>> headers;
  QByteArray header(const QByteArray& name) const;  // case-insensitive, empty when absent
  Json json() const;                                // null when the body is not JSON
};

// Synchronous HTTP against a server at `baseUrl`, as LocalBackendFixture::request.
HttpResult httpRequest(const QString& baseUrl, const QString& anonKey, const QByteArray& method,
                       const QString& pathAndQuery, const QByteArray& body = {}, const QString& token = {},
                       const QList<QPair<QByteArray, QByteArray>>& headers = {});

class LocalBackendFixture {
 public:
  // Starts the server on the calling thread (which must run Qt events while
  // a client waits, e.g. through QEventLoop or QCoro::waitFor) and creates
  // the first practice with "admin@praxis-a.test" / "passwort-a-123".
  LocalBackendFixture();
  // The same with other sign-in settings (registration, confirmation).
  explicit LocalBackendFixture(const AuthOptions& auth);
  // The same with the address lookup's data file (and the default
  // treatment catalogue's file, the payer catalogue's file).
  LocalBackendFixture(const AuthOptions& auth, const QString& addressDataFile,
                      const QString& defaultTreatmentsFile = QString(), const QString& payerDataFile = QString());
  // The default set-up with the server's options changed by `adjust` first.
  // Every new practice's key is TOLVANE_APP_KEY when that holds 64 hex
  // digits (the tests' fixed key, which the client tests encrypt their rows
  // under), else random; `adjust` may set
  // LocalBackendOptions::practiceKeyForNewPractices otherwise.
  explicit LocalBackendFixture(const std::function<void(LocalBackendOptions&)>& adjust);
  ~LocalBackendFixture();

  LocalBackend& backend() { return *backend_; }
  QString baseUrl() const { return backend_->baseUrl(); }
  QString anonKey() const { return backend_->anonKey(); }
  QString serviceKey() const { return backend_->serviceKey(); }
  const PracticeAccount& admin() const { return admin_; }
  qint64 officeId() const { return admin_.officeId; }
  QString dataDir() const { return dir_.path(); }
  // The PostgreSQL database the server runs on (TOLVANE_BACKEND_ENGINE=
  // postgresql); empty on the embedded file.
  QString database() const { return database_; }
  bool onPostgres() const { return !database_.isEmpty(); }
  // Opens the server's database as a tool would, the file or the server's.
  void openDatabase(SqlDb& db) const;

  // Another practice with its own administrator.
  PracticeAccount createPractice(const QString& email, const QString& password);
  // A practice's key (64 lower-case hex digits; empty when it has none),
  // and replacing it (an empty text removes it, as for a practice made
  // before practices had keys).
  QString practiceKey(qint64 officeId) { return backend_->practiceKey(officeId); }
  void setPracticeKey(qint64 officeId, const QString& hexKey) { backend_->setPracticeKey(officeId, hexKey); }

  // Signs in over HTTP (password grant); returns the access token, or
  // throws BackendError.
  QString signIn(const PracticeAccount& account);
  // Full token reply of the password grant.
  Json signInReply(const QString& email, const QString& password);

  // Synchronous HTTP against the server, with `apikey` = anon key unless
  // given in `headers`; a token adds "Authorization: Bearer <token>".
  HttpResult request(const QByteArray& method, const QString& pathAndQuery,
                     const QByteArray& body = {}, const QString& token = {},
                     const QList<QPair<QByteArray, QByteArray>>& headers = {});

  // The mails in the outbox, oldest first, and the link of the newest mail
  // to an address (empty when there is none).
  QList<OutboxMail> outbox() const;
  QString lastLink(const QString& address) const;
  // Opens a link as a browser would: GET without key, without following a
  // redirect (the answer's Location is the link's destination).
  HttpResult openLink(const QString& url);

  void addFault(const FaultRule& rule) { backend_->addFault(rule); }
  void clearFaults() { backend_->clearFaults(); }

 private:
  QTemporaryDir dir_;
  QString database_;
  std::unique_ptr<LocalBackend> backend_;
  PracticeAccount admin_;
};

}  // namespace tolvane::backend
