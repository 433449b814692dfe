#include "server/LocalBackendFixture.h"

#include "engines/Sql.h"
#include "rest/PracticeKeys.h"
#include "server/PrivatePostgres.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QUrl>

namespace tolvane::backend {

QByteArray HttpResult::header(const QByteArray& name) const {
  for (const auto& [k, v] : headers)
    if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
  return {};
}

Json HttpResult::json() const { return parseJsonText(QString::fromUtf8(body)).value_or(Json(nullptr)); }

namespace {

// Waits for the reply (running the event loop) and collects it.
HttpResult resultOf(QNetworkReply* reply) {
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  loop.exec();
  HttpResult r;
  r.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  r.body = reply->readAll();
  for (const auto& p : reply->rawHeaderPairs()) r.headers.append(p);
  reply->deleteLater();
  return r;
}

// The database file of a data folder as the server's first start leaves it
// (every table and index, no rows) with its key, made once per process by a
// real first start in a folder of its own. Each fixture's folder starts
// from a copy of the two files, so that its server starts as on a folder it
// ran on before: creating the few hundred tables and indexes was about two
// thirds of a fixture's CPU in the sanitizer build (35 of 52 ms). The token
// secret and the keys are made anew by each start; the database key is the
// template's, one per process, as the local database's test key is.
class FirstStartFiles {
 public:
  FirstStartFiles() {
    if (!dir_.isValid()) throw BackendError("no temporary folder");
    LocalBackendOptions options;
    options.dataDir = dir_.path();
    options.fastPasswordHashing = true;
    LocalBackend(options).start();
    // The server has closed its file: its journal is in it, and a journal
    // still beside it goes along.
    for (const char* name : {"backend.sqlite", "backend.sqlite-wal", "database_key"})
      if (QFileInfo::exists(dir_.filePath(QLatin1String(name)))) files_ << QLatin1String(name);
    if (!files_.contains(QStringLiteral("backend.sqlite")) || !files_.contains(QStringLiteral("database_key")))
      throw BackendError("the first start left no database");
  }
  // Copies the files into `dataDir` (an empty folder), with their modes.
  void copyInto(const QString& dataDir) const {
    for (const QString& name : files_)
      if (!QFile::copy(dir_.filePath(name), dataDir + QLatin1Char('/') + name))
        throw BackendError("cannot copy " + name.toStdString() + " into the test's data folder");
  }

 private:
  QTemporaryDir dir_;
  QStringList files_;
};

const FirstStartFiles& firstStartFiles() {
  static const FirstStartFiles files;
  return files;
}

}  // namespace

LocalBackendFixture::LocalBackendFixture() : LocalBackendFixture(AuthOptions{}) {}

LocalBackendFixture::LocalBackendFixture(const AuthOptions& auth) : LocalBackendFixture(auth, QString()) {}

LocalBackendFixture::LocalBackendFixture(const AuthOptions& auth, const QString& addressDataFile,
                                         const QString& defaultTreatmentsFile, const QString& payerDataFile)
    : LocalBackendFixture([&](LocalBackendOptions& options) {
        options.auth = auth;
        options.addressDataFile = addressDataFile;
        options.defaultTreatmentsFile = defaultTreatmentsFile;
        options.payerDataFile = payerDataFile;
      }) {}

LocalBackendFixture::LocalBackendFixture(const std::function<void(LocalBackendOptions&)>& adjust) {
  if (!dir_.isValid()) throw BackendError("no temporary folder");
  LocalBackendOptions options;
  options.dataDir = dir_.path();
  options.fastPasswordHashing = true;
  // TOLVANE_BACKEND_ENGINE=postgresql: a database of its own on the
  // process's private server, with the server's tables already in it.
  if (testsUsePostgres()) options.database = database_ = PrivatePostgres::shared().createSchemaDatabase();
  else firstStartFiles().copyInto(dir_.path());
  // The key the client tests encrypt their seeded rows under is the key of
  // the practices they sign in to.
  const QString testKey = qEnvironmentVariable("TOLVANE_APP_KEY").trimmed();
  if (isPracticeKeyText(testKey)) options.practiceKeyForNewPractices = testKey;
  // TOLVANE_BACKEND_CONNECTION_THREADS=N: the plain connections served on
  // N threads beside the server's (LocalBackendOptions::connectionThreads).
  if (const int n = qEnvironmentVariableIntValue("TOLVANE_BACKEND_CONNECTION_THREADS"); n > 0)
    options.connectionThreads = n;
  if (adjust) adjust(options);
  backend_ = std::make_unique<LocalBackend>(options);
  backend_->start();
  admin_ = backend_->createPractice(QStringLiteral("admin@praxis-a.test"), QStringLiteral("passwort-a-123"));
}

LocalBackendFixture::~LocalBackendFixture() {
  backend_.reset();
  // The case's database goes with it: kept, a run's two hundred databases
  // filled the server's folder with gigabytes.
  if (onPostgres()) {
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
  for (auto it = mails.crbegin(); it != mails.crend(); ++it)
    if (it->to.toLower() == wanted) return it->link;
  return {};
}

HttpResult LocalBackendFixture::openLink(const QString& url) {
  QNetworkAccessManager nam;
  QNetworkRequest req{QUrl(url, QUrl::StrictMode)};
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
    hasKey |= k.compare("apikey", Qt::CaseInsensitive) == 0;
    hasType |= k.compare("content-type", Qt::CaseInsensitive) == 0;
  }
  if (!hasKey) req.setRawHeader("apikey", anonKey.toUtf8());
  if (!hasType && !body.isEmpty()) req.setRawHeader("Content-Type", "application/json");
  if (!token.isEmpty()) req.setRawHeader("Authorization", "Bearer " + token.toUtf8());
  // HEAD goes through head() so that the reply is known to have no body.
  QNetworkReply* reply = method == "HEAD" ? nam.head(req) : nam.sendCustomRequest(req, method, body);
  return resultOf(reply);
}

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
