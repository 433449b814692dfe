#pragma once
// Server functions: POST /functions/v1/<name> with a JSON body and the
// client's global headers. The reply is decoded by its content type; a
// status outside 200-299 becomes a FunctionException carrying the status
// and the decoded reply. No retry, no time limit of its own, no fallback to
// another function name.

#include "core/Json.h"
#include "data/client/BackendErrors.h"

#include <QByteArray>
#include <QPointer>
#include <QString>
#include <QCoro/QCoroTask>

#include <chrono>
#include <exception>
#include <optional>

namespace tolvane {

class BackendClient;

// A function's reply: a JSON value (application/json), bytes
// (application/octet-stream) or text (anything else).
struct FunctionData {
  enum class Kind { Json, Bytes, Text };
  Kind kind = Kind::Json;
  Json json;         // Kind::Json (null for an empty reply)
  QByteArray bytes;  // Kind::Bytes
  QString text;      // Kind::Text

  static FunctionData decode(const QByteArray& contentType, const QByteArray& body);
};

struct FunctionResponse {
  int status = 0;
  FunctionData data;
};

class FunctionException : public BackendException {
 public:
  FunctionException(int status, FunctionData data);
  int status() const { return status_; }
  const FunctionData& data() const { return data_; }

 private:
  int status_;
  FunctionData data_;
};

// The backend answers a function it does not offer here (no AI provider
// set up, no mail service connected) with 503 and the error
// "not_available".
bool isNotServedHere(int status, const FunctionData& data);
// The same for a failure a function call ended with.
bool isNotServedHere(std::exception_ptr failure);

class FunctionsClient {
 public:
  explicit FunctionsClient(QPointer<BackendClient> client) : client_(std::move(client)) {}
  QCoro::Task<FunctionResponse> invoke(QString name, std::optional<Json> body = std::nullopt) const;

 private:
  QPointer<BackendClient> client_;
};

// The one entry every feature calls server functions through; errors reach
// the caller unchanged (FunctionException, or the transport's exception).
QCoro::Task<FunctionResponse> invokeEdgeFunction(QPointer<BackendClient> client, QString name,
                                                 std::optional<Json> body = std::nullopt);
// The same with a time limit: a reply that takes longer fails with a
// NetworkException of kind Timeout.
QCoro::Task<FunctionResponse> invokeEdgeFunctionWithin(QPointer<BackendClient> client, QString name, Json body,
                                                       std::chrono::milliseconds limit);

}  // namespace tolvane
