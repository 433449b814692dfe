/*
 * Runs a throwaway backend for tests and talks to it over HTTP. The constructor puts the data in a
 * temporary folder, or in a PostgreSQL database of its own, starts the backend and creates a first
 * practice, whose account is kept in `admin_`. Requests go through `httpRequest` or `openLink`,
 * and both block in `resultOf` until the reply has finished. Mails are read back from the
 * backend's outbox. The destructor destroys the backend before it drops the database.
 */
#include "LocalBackendFixture.h"

#include "PrivatePostgres.h"
#include "Sql.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace tolvane::backend {

// The first match wins when a header is repeated; an absent header reads as empty, the same as one
// sent empty.
QByteArray HttpResult::header(const QByteArray& name) const {
  for (const auto& [k, v] : headers)
    if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
  return {};
}

// A body that does not parse gives JSON null instead of an exception.
Json HttpResult::json() const { return parseJsonText(QString::fromUtf8(body)).value_or(Json(nullptr)); }

namespace {

// Waits for the reply (running the event loop) and collects it.
HttpResult resultOf(QNetworkReply* reply) {
  QEventLoop loop;
  // Connected before the loop starts, so `finished` has a receiver when it comes; it is emitted
  // for failed requests too, which ends the wait there as well.
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  loop.exec();
  HttpResult r;
  // Without an HTTP answer, for instance on a refused connection, the attribute is unset and the
  // status becomes 0.
  r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  r.body = reply->readAll();
  for (const auto& p : reply->rawHeaderPairs()) r.headers.append(p);
  reply->deleteLater();
  return r;
}

}  // namespace

LocalBackendFixture::LocalBackendFixture() : LocalBackendFixture(AuthOptions{}) {}

LocalBackendFixture::LocalBackendFixture(const AuthOptions& auth) : LocalBackendFixture(auth, QString()) {}

LocalBackendFixture::LocalBackendFixture(const AuthOptions& auth, const QString& addressDataFile,
                                         const QString& defaultTreatmentsFile) {
  if (!dir_.isValid()) throw BackendError("no temporary folder");
  LocalBackendOptions options;
  options.dataDir = dir_.path();
  options.fastPasswordHashing = true;
  options.auth = auth;
  options.addressDataFile = addressDataFile;
  // TOLVANE_BACKEND_ENGINE=postgresql: a database of its own on the
  // process's private server, with the server's tables already in it.
  if (testsUsePostgres()) options.database = database_ = PrivatePostgres::shared().createSchemaDatabase();
  options.defaultTreatmentsFile = defaultTreatmentsFile;
  backend_ = std::make_unique<LocalBackend>(options);
  backend_->start();
  admin_ = backend_->createPractice(QStringLiteral("admin@praxis-a.test"), QStringLiteral("passwort-a-123"));
}

LocalBackendFixture::~LocalBackendFixture() {
  // The backend goes first, since PostgreSQL by default refuses to drop a database that still has
  // sessions.
  backend_.reset();
  // The case's database goes with it: kept, a run's two hundred databases
  // filled the server's folder with gigabytes.
  if (onPostgres()) {
    // An exception leaving a destructor ends the process, so a failed drop becomes a warning.
    try {
      PrivatePostgres::shared().dropDatabase(database_);
    } catch (const std::exception& e) {
      qWarning("the test database was not dropped: %s", e.what());
    }
  }
}

void LocalBackendFixture::openDatabase(SqlDb& db) const {
  if (onPostgres()) db.openPostgres(database_);
  else db.open(dir_.path() + QStringLiteral("/backend.sqlite"));
}

PracticeAccount LocalBackendFixture::createPractice(const QString& email, const QString& password) {
  return backend_->createPractice(email, password);
}

QList<OutboxMail> LocalBackendFixture::outbox() const { return MailOutbox::read(backend_->outboxDir()); }

QString LocalBackendFixture::lastLink(const QString& address) const {
  const QString wanted = address.trimmed().toLower();
  const QList<OutboxMail> mails = outbox();
  // Walks from the back of the outbox list, so the last listed mail to the address wins, even if
  // its link is empty.
  for (auto it = mails.crbegin(); it != mails.crend(); ++it)
    if (it->to.toLower() == wanted) return it->link;
  return {};
}

HttpResult LocalBackendFixture::openLink(const QString& url) {
  QNetworkAccessManager nam;
  QNetworkRequest req{QUrl(url, QUrl::StrictMode)};
  // A redirect is returned as it is, so the caller can check its status and its Location header.
  req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
  QNetworkReply* reply = nam.get(req);
  return resultOf(reply);
}

HttpResult LocalBackendFixture::request(const QByteArray& method, const QString& pathAndQuery, const QByteArray& body,
                                        const QString& token, const QList<QPair<QByteArray, QByteArray>>& headers) {
  return httpRequest(baseUrl(), anonKey(), method, pathAndQuery, body, token, headers);
}

HttpResult httpRequest(const QString& baseUrl, const QString& anonKey, const QByteArray& method,
                       const QString& pathAndQuery, const QByteArray& body, const QString& token,
                       const QList<QPair<QByteArray, QByteArray>>& headers) {
  QNetworkAccessManager nam;
  QNetworkRequest req(QUrl(baseUrl + pathAndQuery, QUrl::StrictMode));
  bool hasKey = false, hasType = false;
  for (const auto& [k, v] : headers) {
    req.setRawHeader(k, v);
    // The name alone counts here: an `apikey` given by the caller replaces the default even when
    // it is a wrong key.
    hasKey |= k.compare("apikey", Qt::CaseInsensitive) == 0;
    hasType |= k.compare("content-type", Qt::CaseInsensitive) == 0;
  }
  if (!hasKey) req.setRawHeader("apikey", anonKey.toUtf8());
  if (!hasType && !body.isEmpty()) req.setRawHeader("Content-Type", "application/json");
  // Set last, so a token overrides an Authorization header from `headers`; without a token, that
  // header stays.
  if (!token.isEmpty()) req.setRawHeader("Authorization", "Bearer " + token.toUtf8());
  // HEAD goes through head() so that the reply is known to have no body.
  QNetworkReply* reply = method == "HEAD" ? nam.head(req) : nam.sendCustomRequest(req, method, body);
  return resultOf(reply);
}

// The HTTP status is dropped: a refused sign-in returns its error body, which `signIn` recognises
// by the missing `access_token`.
Json LocalBackendFixture::signInReply(const QString& email, const QString& password) {
  const Json body{{"email", toStd(email)}, {"password", toStd(password)}};
  const HttpResult r = request("POST", QStringLiteral("/auth/v1/token?grant_type=password"), jsonText(body).toUtf8());
  return r.json();
}

QString LocalBackendFixture::signIn(const PracticeAccount& account) {
  const Json reply = signInReply(account.email, account.password);
  if (!reply.is_object() || !reply.contains("access_token")) throw BackendError("sign-in failed: " + reply.dump());
  return fromStd(reply["access_token"].get<std::string>());
}

}  // namespace tolvane::backend
