/*
 * Calls server functions by POST and decodes what they answer. The public entry points all end in
 * invokeImpl, which builds the request, awaits BackendClient::send and passes the reply through
 * FunctionData::decode. A 2xx status returns the decoded data, another status throws it inside a
 * FunctionException, and isNotServedHere later inspects such a failure for the "not_available"
 * answer.
 */
#include "data/client/FunctionsClient.h"

#include "data/client/BackendClient.h"

#include <QUrl>

namespace tolvane {
namespace {

// Parameters are taken by value because the coroutine suspends while sending and must own them
// until it resumes. A timeout of 0 sets no limit; the client's requestTimeout setting is not
// consulted here.
QCoro::Task<FunctionResponse> invokeImpl(QPointer<BackendClient> client, QString name, std::optional<Json> body,
                                         std::chrono::milliseconds timeout = std::chrono::milliseconds(0)) {
  if (!client) throw BackendException("backend client is not available");
  HttpRequest req;
  req.method = "POST";
  // The name is one path segment, whatever it contains.
  req.url = client->serviceUrl(QStringLiteral("/functions/v1/") + QString::fromLatin1(QUrl::toPercentEncoding(name)));
  if (body) {
    req.headers.append(HeaderPair("Content-Type", "application/json"));
    req.body = QByteArray::fromStdString(body->dump());
  } else {
    // An empty body that is present, unlike nullopt, still makes sendHttp hand a body to the POST.
    req.body = QByteArray();
  }
  req.timeout = timeout;
  HttpResponse resp = co_await BackendClient::send(client, std::move(req));
  // Decoding comes before the status check so that the exception can carry the refusal's content
  // too.
  FunctionData data = FunctionData::decode(resp.header("content-type"), resp.body);
  if (!resp.ok()) throw FunctionException(resp.status, std::move(data));
  co_return FunctionResponse{resp.status, std::move(data)};
}

}  // namespace

FunctionData FunctionData::decode(const QByteArray& contentType, const QByteArray& body) {
  // "Application/JSON; charset=utf-8" becomes "application/json" before the comparisons.
  const QByteArray type = contentType.split(';').value(0).trimmed().toLower();
  FunctionData d;
  if (type == "application/json") {
    // A blank reply counts as JSON null; the parser would reject it and it would end up as text.
    if (body.trimmed().isEmpty()) {
      d.json = nullptr;
      return d;
    }
    Json j = parseJsonOrDiscarded(body);
    if (!j.is_discarded()) {
      d.json = std::move(j);
      return d;
    }
    // Not JSON after all: keep it as text.
  } else if (type == "application/octet-stream") {
    d.kind = Kind::Bytes;
    d.bytes = body;
    return d;
  }
  d.kind = Kind::Text;
  d.text = QString::fromUtf8(body);
  return d;
}

FunctionException::FunctionException(int status, FunctionData data)
    : BackendException(QStringLiteral("FunctionException(status: %1)").arg(status).toStdString()),
      status_(status),
      data_(std::move(data)) {}

bool isNotServedHere(int status, const FunctionData& data) {
  if (status != 503 || data.kind != FunctionData::Kind::Json || !data.json.is_object()) return false;
  const auto code = data.json.find("error");
  return code != data.json.end() && code->is_string() && code->get<std::string>() == "not_available";
}

bool isNotServedHere(std::exception_ptr failure) {
  // std::rethrow_exception must not be given a null pointer.
  if (!failure) return false;
  try {
    std::rethrow_exception(failure);
  } catch (const FunctionException& e) {
    return isNotServedHere(e.status(), e.data());
  } catch (...) {
    return false;
  }
}

QCoro::Task<FunctionResponse> FunctionsClient::invoke(QString name, std::optional<Json> body) const {
  return invokeImpl(client_, std::move(name), std::move(body));
}

QCoro::Task<FunctionResponse> invokeEdgeFunction(QPointer<BackendClient> client, QString name,
                                                 std::optional<Json> body) {
  return invokeImpl(std::move(client), std::move(name), std::move(body));
}

}  // namespace tolvane

namespace tolvane {

QCoro::Task<FunctionResponse> invokeEdgeFunctionWithin(QPointer<BackendClient> client, QString name, Json body,
                                                       std::chrono::milliseconds limit) {
  return invokeImpl(std::move(client), std::move(name), std::move(body), limit);
}

}  // namespace tolvane
