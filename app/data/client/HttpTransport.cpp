/*
 * Performs one HTTP exchange over QNetworkAccessManager as a coroutine. sendHttp copies the
 * request into Qt's form, awaits the reply and then decides by the HTTP status attribute: with a
 * status the answer is returned, even for 4xx and 5xx, while a missing status or a broken transfer
 * goes through networkError and is thrown as NetworkException.
 */
#include "data/client/HttpTransport.h"

#include "data/client/BackendErrors.h"

#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QCoro/QCoroNetworkReply>

#include <memory>

namespace tolvane {
namespace {

// Deletion is left to the event loop, since the coroutine may resume, and end, while the reply is
// still emitting its finished signal.
struct ReplyDeleter {
  void operator()(QNetworkReply* r) const {
    if (r) r->deleteLater();
  }
};

NetworkException networkError(QNetworkReply::NetworkError error, std::chrono::milliseconds timeout) {
  using K = NetworkException::Kind;
  switch (error) {
    case QNetworkReply::ConnectionRefusedError:
      return {K::ConnectionRefused, QStringLiteral("SocketException: Connection refused")};
    case QNetworkReply::OperationCanceledError:  // transfer timeout aborts the reply
    case QNetworkReply::TimeoutError:
      // The limit is shown in seconds, so 1500 ms reads "after 1.5 s"; without a limit the number
      // is left out.
      return {K::Timeout, timeout.count() > 0
                              ? QStringLiteral("TimeoutException after %1 s: no answer from the backend")
                                    .arg(double(timeout.count()) / 1000.0)
                              : QStringLiteral("TimeoutException: no answer from the backend")};
    case QNetworkReply::RemoteHostClosedError:
      return {K::ConnectionClosed, QStringLiteral("SocketException: Connection closed before full answer")};
    case QNetworkReply::HostNotFoundError:
      return {K::HostLookup, QStringLiteral("SocketException: Failed host lookup")};
    case QNetworkReply::TemporaryNetworkFailureError:
    case QNetworkReply::NetworkSessionFailedError:
    case QNetworkReply::BackgroundRequestNotAllowedError:
      return {K::Unreachable, QStringLiteral("SocketException: Network is unreachable")};
    case QNetworkReply::SslHandshakeFailedError:
      return {K::Tls, QStringLiteral("HandshakeException: TLS handshake failed")};
    case QNetworkReply::ProxyConnectionRefusedError:
      return {K::ConnectionRefused, QStringLiteral("SocketException: Connection refused (proxy)")};
    default:
      return {K::Other, QStringLiteral("ClientException: network error %1").arg(int(error))};
  }
}

}  // namespace

QByteArray HttpResponse::header(const QByteArray& name) const {
  for (const auto& [k, v] : headers) {
    if (k.compare(name, Qt::CaseInsensitive) == 0) return v;
  }
  return {};
}

QCoro::Task<HttpResponse> sendHttp(QNetworkAccessManager* nam, HttpRequest request) {
  QNetworkRequest req(request.url);
  for (const auto& [k, v] : request.headers) req.setRawHeader(k, v);
  // Plain HTTP stays HTTP/1.1 (no upgrade attempts against local servers).
  req.setAttribute(QNetworkRequest::Http2AllowedAttribute, request.url.scheme() == QLatin1String("https"));
  // Redirects are followed except from https to http, which would expose the headers and body.
  req.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::NoLessSafeRedirectPolicy);
  if (request.timeout.count() > 0) req.setTransferTimeout(int(request.timeout.count()));

  std::unique_ptr<QNetworkReply, ReplyDeleter> reply;
  if (request.method == "HEAD") {
    reply.reset(nam->head(req));
  } else if (request.body) {
    // A present body is passed on even if it is empty; only nullopt takes the branch without one.
    reply.reset(nam->sendCustomRequest(req, request.method, *request.body));
  } else {
    reply.reset(nam->sendCustomRequest(req, request.method));
  }
  co_await qCoro(reply.get()).waitForFinished();

  const QVariant statusAttr = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
  // The status decides, not reply->error(), because Qt also reports an error for HTTP refusals: a
  // 404 sets ContentNotFoundError yet must reach the caller as a response.
  if (!statusAttr.isValid()) throw networkError(reply->error(), request.timeout);
  // An answer that broke off midway is a network failure too.
  if (reply->error() == QNetworkReply::RemoteHostClosedError ||
      reply->error() == QNetworkReply::OperationCanceledError ||
      reply->error() == QNetworkReply::TimeoutError) {
    // A status may have arrived before the connection dropped or the timeout struck; returning
    // then would pass off a partial body as complete.
    throw networkError(reply->error(), request.timeout);
  }
  HttpResponse response;
  response.status = statusAttr.toInt();
  response.body = reply->readAll();
  for (const auto& pair : reply->rawHeaderPairs()) response.headers.append(pair);
  co_return response;
}

}  // namespace tolvane
