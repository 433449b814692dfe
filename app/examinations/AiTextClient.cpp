/*
 * Sends texts to the gemini_text function and returns the text of the reply. Each request is a
 * JSON body with an operation and an input that goes through call(), which turns every failed call
 * into an AiTextFailure. An answer without a usable text is no failure there: it comes back as an
 * empty optional. isAiNotSetUp and aiTextFailureReason later read a caught failure, the latter as
 * a sentence for the user.
 */
#include "examinations/AiTextClient.h"

#include "core/Log.h"
#include "examinations/AiTexts.h"

namespace tolvane::examinations {

namespace {

const QString kFunction = QStringLiteral("gemini_text");

// `data` serves only to decide whether the service is not served here; that answer and the status
// travel in the failure, the reply itself does not.
[[noreturn]] void failWithStatus(int status, const FunctionData& data) {
  // The status alone: the reply may repeat what was sent.
  log(QStringLiteral("gemini_text failed: ") + QString::number(status));
  throw AiTextFailure("gemini_text failed: " + std::to_string(status), status, isNotServedHere(status, data));
}

}  // namespace

// An exception_ptr can only be examined by throwing it again. No failure at all and failures of
// another type both count as false.
bool isAiNotSetUp(std::exception_ptr failure) {
  try {
    // The check is required: rethrowing a null pointer is undefined.
    if (failure) std::rethrow_exception(failure);
  } catch (const AiTextFailure& e) {
    return e.notSetUp();
  } catch (...) {
    return false;
  }
  return false;
}

QString aiTextFailureReason(std::exception_ptr failure) {
  try {
    if (failure) std::rethrow_exception(failure);
  } catch (const AiTextFailure& e) {
    // Asked before the status, so a failure marked as not set up gets its own text even if it
    // carries a 404, which would otherwise read "nicht verfügbar".
    if (e.notSetUp()) return kNoAiProviderText;
    const std::optional<int> status = e.status();
    // call() leaves the status out when something other than a FunctionException ended the
    // request.
    if (!status) return QStringLiteral("Der KI-Dienst ist nicht erreichbar.");
    if (*status == 503 || *status == 501 || *status == 404) return QStringLiteral("Der KI-Dienst ist hier nicht verfügbar.");
    if (*status == 401 || *status == 403) return QStringLiteral("Keine Berechtigung für den KI-Dienst.");
    if (*status == 429) return QStringLiteral("Zu viele Anfragen an den KI-Dienst, bitte später erneut versuchen.");
    // Whatever has no text of its own shows its number, for example "(500)".
    return QStringLiteral("Der KI-Dienst hat mit einem Fehler geantwortet (%1).").arg(*status);
  } catch (...) {
    // Any other failure: the general text below.
  }
  return QStringLiteral("Unerwarteter Fehler.");
}

namespace {

// The reply of one call: a 200 answer, or AiTextFailure.
QCoro::Task<FunctionResponse> call(AiTextClient::Invoke invoke, Json body) {
  FunctionResponse response;
  try {
    QCoro::Task<FunctionResponse> running = invoke(kFunction, std::move(body));
    response = co_await std::move(running);
  } catch (const FunctionException& e) {
    // This handler has to come before the general one, which would lose the status.
    failWithStatus(e.status(), e.data());
  } catch (const std::exception& e) {
    log(QStringLiteral("Error invoking gemini_text: ") + QString::fromUtf8(e.what()));
    throw AiTextFailure(std::string("gemini_text failed: ") + e.what());
  }
  // Stands after the handlers, so that they cannot catch the failure thrown here. Other success
  // codes, such as 204, fail too.
  if (response.status != 200) failWithStatus(response.status, response.data);
  co_return response;
}

// Empty unless the reply is a JSON object whose "text" is a string. An empty string there is still
// a text and is returned as one.
std::optional<QString> textMember(const FunctionResponse& response) {
  if (response.data.kind != FunctionData::Kind::Json || !response.data.json.is_object()) return std::nullopt;
  const auto it = response.data.json.find("text");
  if (it == response.data.json.end() || !it->is_string()) return std::nullopt;
  return QString::fromStdString(it->get<std::string>());
}

Json operationBody(const char* operation, const QString& input) {
  Json body = Json::object();
  body["operation"] = operation;
  body["input"] = input.toStdString();
  return body;
}

}  // namespace

// A QPointer becomes null when the client is destroyed, so the stored function never keeps a
// dangling pointer.
AiTextClient::AiTextClient(QPointer<BackendClient> client)
    : invoke_([client](QString name, Json body) { return invokeEdgeFunction(client, std::move(name), std::move(body)); }) {}

// Takes any function of the same shape, so the replies can come from somewhere other than the
// backend.
AiTextClient::AiTextClient(Invoke invoke) : invoke_(std::move(invoke)) {}

Json AiTextClient::improveReportBody(const QString& text, const QString& finding) {
  Json body = operationBody("improve_report", text);
  // A blank finding is left out of the body altogether; the report text is sent as it is,
  // untrimmed.
  if (!finding.trimmed().isEmpty()) body["finding"] = finding.trimmed().toStdString();
  return body;
}

QCoro::Task<std::optional<QString>> AiTextClient::examinationSummary(QString input) const {
  // call() gets its own copy of invoke_, and no member is used after this line.
  QCoro::Task<FunctionResponse> running = call(invoke_, operationBody("examination_summary", input));
  const FunctionResponse response = co_await std::move(running);
  const bool empty = response.data.kind == FunctionData::Kind::Json && response.data.json.is_null();
  const bool object = response.data.kind == FunctionData::Kind::Json && response.data.json.is_object();
  const bool emptyText = response.data.kind == FunctionData::Kind::Text && response.data.text.isEmpty();
  // Stricter than the two methods below: null, an object or an empty text may mean "no summary",
  // but an array, a number or other text throws. The others return an empty optional for those.
  if (!empty && !object && !emptyText) throw AiTextFailure("gemini_text: unexpected reply");
  const std::optional<QString> text = textMember(response);
  if (!text) co_return std::nullopt;
  co_return cleanReportText(*text);
}

QCoro::Task<std::optional<QString>> AiTextClient::improveReport(QString text, QString finding) const {
  QCoro::Task<FunctionResponse> running = call(invoke_, improveReportBody(text, finding));
  const FunctionResponse response = co_await std::move(running);
  const std::optional<QString> reply = textMember(response);
  if (!reply) co_return std::nullopt;
  co_return cleanReportText(*reply);
}

QCoro::Task<std::optional<QString>> AiTextClient::therapyReport(QString input) const {
  QCoro::Task<FunctionResponse> running = call(invoke_, operationBody("therapy_report", input));
  const FunctionResponse response = co_await std::move(running);
  // Returned as received, without the cleanReportText that the other two apply.
  co_return textMember(response);
}

}  // namespace tolvane::examinations
