/*
 * Builds the backend's requests and sends them. rpc() takes its address from serviceUrl() and
 * hands the request to send(), which fetches a bearer token from the auth client, puts
 * standardHeaders() in front of the request's own headers and passes the result to sendHttp(). The
 * client can be destroyed while send() waits for the token, so send() works through a QPointer
 * instead of `this`.
 */
#include "data/client/BackendClient.h"

#include "data/client/BackendErrors.h"
#include "data/client/RealtimeClient.h"

#include <QNetworkAccessManager>

namespace tolvane {

// The auth client receives `this` during construction; settings_ and nam_ are declared before
// auth_ and are therefore already set by then.
BackendClient::BackendClient(BackendSettings settings, std::shared_ptr<SessionStore> store, QObject* parent)
    : QObject(parent),
      settings_(std::move(settings)),
      nam_(new QNetworkAccessManager(this)),
      auth_(new AuthClient(this, std::move(store))) {
  // No cookies, no cache: every request stands on its own headers.
  nam_->setCookieJar(nullptr);
}

BackendClient::~BackendClient() = default;

RealtimeClient& BackendClient::realtime() {
  if (!realtime_) realtime_ = new RealtimeClient(this);
  return *realtime_;
}

void BackendClient::setGlobalHeaders(HeaderMap headers) {
  globalHeaders_ = std::move(headers);
  Q_EMIT globalHeadersChanged();
}

QUrl BackendClient::serviceUrl(const QString& path, const QString& encodedQuery) const {
  QUrl url = settings_.baseUrl;
  QString base = url.path(QUrl::FullyEncoded);
  while (base.endsWith(QLatin1Char('/'))) base.chop(1);
  // Base and path are already percent-encoded, and strict mode keeps their escapes as they are. A
  // base path "/api/" loses its slash first, so "/rest/v1/rpc/x" becomes "/api/rest/v1/rpc/x".
  url.setPath(base + path, QUrl::StrictMode);
  if (encodedQuery.isEmpty()) {
    // A null string removes the query altogether, including one that came with the base URL.
    url.setQuery(QString());
  } else {
    url.setQuery(encodedQuery, QUrl::StrictMode);
  }
  return url;
}

HeaderList BackendClient::standardHeaders(const QString& bearer) const {
  HeaderList h;
  for (auto it = globalHeaders_.constBegin(); it != globalHeaders_.constEnd(); ++it) {
    // The key headers are ours to set.
    if (it.key().compare(QLatin1String("apikey"), Qt::CaseInsensitive) == 0 ||
        it.key().compare(QLatin1String("authorization"), Qt::CaseInsensitive) == 0) {
      continue;
    }
    h.append({it.key().toUtf8(), it.value().toUtf8()});
  }
  h.append(HeaderPair("apikey", settings_.publicKey.toUtf8()));
  h.append(HeaderPair("Authorization", "Bearer " + (bearer.isEmpty() ? settings_.publicKey : bearer).toUtf8()));
  return h;
}

QCoro::Task<HttpResponse> BackendClient::send(QPointer<BackendClient> client, HttpRequest request,
                                              bool withSession) {
  if (!client) throw BackendException("backend client is not available");
  QString bearer;
  if (withSession) {
    bearer = co_await client->auth().accessTokenForRequest();
    // The token may have needed a refresh over the network, and the client can have gone
    // meanwhile; it must be checked again before it is used.
    if (!client) throw BackendException("backend client is not available");
  }
  HeaderList headers = client->standardHeaders(bearer);
  // Request-specific headers (Accept, Prefer, Content-Type) come last.
  headers.append(request.headers);
  request.headers = std::move(headers);
  co_return co_await sendHttp(client->network(), std::move(request));
}

QCoro::Task<Json> BackendClient::rpc(QString name, Json params, std::optional<std::chrono::milliseconds> timeout) {
  QPointer<BackendClient> self(this);
  HttpRequest req;
  req.method = "POST";
  req.url = serviceUrl(QStringLiteral("/rest/v1/rpc/") + pg::percentEncode(name));
  req.headers.append(HeaderPair("Content-Type", "application/json"));
  req.headers.append(HeaderPair("Accept", "application/json"));
  req.body = QByteArray::fromStdString((params.is_null() ? Json::object() : params).dump());
  req.timeout = timeout.value_or(settings_.requestTimeout);
  HttpResponse resp = co_await send(self, std::move(req));
  if (!resp.ok()) throw PostgrestException::fromReply(resp.status, resp.body);
  // A procedure without a result answers with an empty body, which is a success and not a parse
  // error.
  if (resp.body.trimmed().isEmpty()) co_return Json(nullptr);
  Json j = parseJsonOrDiscarded(resp.body);
  if (j.is_discarded()) throw PostgrestException(resp.status, QString(), QStringLiteral("reply is not valid JSON"));
  co_return j;
}

}  // namespace tolvane
