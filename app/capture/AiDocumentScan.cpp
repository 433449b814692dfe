/*
 * Sends pictures as Base64 JPEG to edge functions and turns the replies into scan results. Each
 * scan encodes first, then awaits the call, then checks in turn for a thrown error, a status other
 * than 200 and a missing `data` object. Failed calls become empty results or failure outcomes,
 * whereas a picture that cannot be encoded throws to whoever awaits the scan. Mirroring is a
 * separate request whose failure leaves the picture as it was.
 */
#include "capture/AiDocumentScan.h"

#include "core/ErrorText.h"
#include "capture/ScanImages.h"
#include "capture/OcrService.h"
#include "core/Log.h"
#include "core/OwnedCoroutine.h"

#include <stdexcept>

namespace tolvane::capture {

namespace {

QString replyText(const FunctionResponse& r) {
  return r.data.kind == FunctionData::Kind::Json ? fromStd(r.data.json.dump()) : r.data.text;
}

// The reply's `data` when it is an object.
std::optional<Json> dataObject(const FunctionResponse& r) {
  // Hands out a copy, so the result does not depend on the response staying alive. A reply that is
  // text, has no `data`, or holds an array or null there gives nothing.
  if (r.data.kind != FunctionData::Kind::Json || !r.data.json.is_object()) return std::nullopt;
  const auto it = r.data.json.find("data");
  if (it == r.data.json.end() || !it->is_object()) return std::nullopt;
  return *it;
}

// The call's response, or the error it ended with.
struct Called {
  // Exactly one of the two is set once `callSafely` returns, which is why its callers may
  // dereference `response` after finding no error.
  std::optional<FunctionResponse> response;
  std::exception_ptr error;
};

// Takes its parameters by value: callers keep the task and await it in a later statement, when
// temporaries passed by reference would be gone.
QCoro::Task<Called> callSafely(FunctionCaller call, QString name, Json body) {
  Called out;
  try {
    QCoro::Task<FunctionResponse> calling = call(std::move(name), std::move(body));  // named: GCC 12
    out.response = co_await std::move(calling);
  } catch (...) {
    out.error = std::current_exception();
  }
  co_return out;
}

}  // namespace

FunctionCaller functionCallerOf(QPointer<BackendClient> client) {
  // A lambda coroutine keeps its captures in the lambda object, not in the coroutine frame, so
  // that object has to live until the call has finished.
  return ownedCoroutine([client](QString name, Json body) -> QCoro::Task<FunctionResponse> {
    QCoro::Task<FunctionResponse> calling = invokeEdgeFunction(client, std::move(name), std::move(body));
    co_return co_await std::move(calling);
  });
}

// Throws instead of returning an empty string, so no request goes out without a picture. Callers
// encode outside `callSafely`, so the exception passes through them.
QString encodeScanImage(const QByteArray& bytes, int longestSide, int quality) {
  const std::optional<QByteArray> jpeg = prepareJpeg(bytes, longestSide, quality);
  if (!jpeg) throw std::runtime_error(kUndecodableImageText);
  return QString::fromLatin1(jpeg->toBase64());
}

QCoro::Task<std::optional<DocumentScanResult>> DocumentScanService::scanDocument(QByteArray image) {
  log(QStringLiteral("Start unified scan: %1 bytes").arg(image.size()));
  // Cleared before encoding, so a picture that throws there does not leave the previous scan's
  // error standing.
  lastError_.reset();
  notServed_ = false;
  const QString base64 = encodeScanImage(image);  // an undecodable picture fails here, before any request
  QCoro::Task<Called> calling =
      callSafely(call_, QStringLiteral("gemini_scan"), Json{{"type", "document"}, {"image_base64", toStd(base64)}});
  const Called called = co_await std::move(calling);
  if (called.error) {
    log(QStringLiteral("Error invoking gemini_scan: ") + errorText(called.error));
    lastError_ = errorText(called.error);
    notServed_ = isNotServedHere(called.error);
    co_return std::nullopt;
  }
  const FunctionResponse& r = *called.response;
  if (r.status != 200) {
    log(QStringLiteral("gemini_scan failed: %1 %2").arg(r.status).arg(replyText(r)));
    lastError_ = QStringLiteral("gemini_scan status %1").arg(r.status);
    // A refused status can also mean that the function is not served here; the status and reply
    // are judged together. A 200 reply without `data` leaves the flag false.
    notServed_ = isNotServedHere(r.status, r.data);
    co_return std::nullopt;
  }
  const std::optional<Json> data = dataObject(r);
  if (!data) {
    lastError_ = QStringLiteral("gemini_scan: Antwort ohne data");
    co_return std::nullopt;
  }
  // A missing or non-string type does not fail the scan: the result is "unknown" and still carries
  // the whole data object.
  const auto type = data->find("type");
  co_return DocumentScanResult{type != data->end() && type->is_string() ? fromStd(type->get<std::string>())
                                                                        : QStringLiteral("unknown"),
                               *data};
}

// Uses a smaller picture than the scans' default call asks for by name: longest side 800, quality
// 70. The call is made without `callSafely`, so its errors reach the awaiting code, and
// `lastError_` stays untouched. Just a JSON boolean true counts as mirrored; the string "true"
// does not.
QCoro::Task<bool> DocumentScanService::detectMirroring(QByteArray image) {
  const QString base64 = encodeScanImage(image, 800, 70);
  QCoro::Task<FunctionResponse> calling = call_(QStringLiteral("gemini_detect_mirror"), Json{{"image_base64", toStd(base64)}});
  const FunctionResponse r = co_await std::move(calling);
  if (r.status != 200) {
    log(QStringLiteral("gemini_detect_mirror failed: %1 %2").arg(r.status).arg(replyText(r)));
    co_return false;
  }
  if (r.data.kind != FunctionData::Kind::Json || !r.data.json.is_object()) co_return false;
  const auto mirrored = r.data.json.find("mirrored");
  co_return mirrored != r.data.json.end() && mirrored->is_boolean() && mirrored->get<bool>();
}

QCoro::Task<std::optional<Json>> scanPatientId(FunctionCaller call, QByteArray image) {
  log(QStringLiteral("Start scanning patient ID/business card: %1").arg(image.size()));
  const QString base64 = encodeScanImage(image);
  QCoro::Task<Called> calling =
      callSafely(call, QStringLiteral("gemini_scan"), Json{{"type", "patient_id"}, {"image_base64", toStd(base64)}});
  const Called called = co_await std::move(calling);
  if (called.error) {
    log(QStringLiteral("Error invoking gemini_scan: ") + errorText(called.error));
    co_return std::nullopt;
  }
  if (called.response->status != 200) {
    log(QStringLiteral("gemini_scan failed: %1 %2").arg(called.response->status).arg(replyText(*called.response)));
    co_return std::nullopt;
  }
  co_return dataObject(*called.response);
}

// Needs an explicit denial: a missing or null field lets the scan continue.
bool isNotAPrescription(const Json& data) {
  if (!data.is_object()) return false;
  const auto it = data.find("is_prescription");
  if (it == data.end() || it->is_null()) return false;
  if (it->is_boolean()) return !it->get<bool>();
  // Text answers are accepted as well: " No " is trimmed and lowered to "no" and counts as a
  // denial. Other types are compared by their JSON text, so the number 0 becomes "0" and is no
  // denial.
  const QString text = (it->is_string() ? fromStd(it->get<std::string>()) : fromStd(it->dump())).trimmed().toLower();
  return text == u"false" || text == u"no";
}

QCoro::Task<PrescriptionAiScanOutcome> scanPrescriptionWithAi(FunctionCaller call, QByteArray image,
                                                              QString publicOfficeId) {
  // Runs before the picture is encoded, so an attempt with an undecodable picture is marked too.
  markPrescriptionScanUsed();
  log(QStringLiteral("Start scanning prescription: %1").arg(image.size()));
  const QString base64 = encodeScanImage(image);
  // Counts Base64 characters, about a third more than the JPEG's bytes: 3000 bytes give 4000
  // characters.
  log(QStringLiteral("Compressed size %1").arg(base64.size()));
  Json body{{"type", "prescription"}, {"image_base64", toStd(base64)}};
  // The key is left out for an empty id instead of being sent as an empty string.
  if (!publicOfficeId.isEmpty()) body["public_office_id"] = toStd(publicOfficeId);
  QCoro::Task<Called> calling = callSafely(call, QStringLiteral("gemini_scan"), std::move(body));
  const Called called = co_await std::move(calling);
  if (called.error) {
    log(QStringLiteral("Error invoking gemini_scan: ") + errorText(called.error));
    co_return PrescriptionAiScanOutcome{std::nullopt, PrescriptionAiScanFailure::serviceError, errorText(called.error)};
  }
  const FunctionResponse& r = *called.response;
  if (r.status != 200) {
    log(QStringLiteral("gemini_scan failed: %1 %2").arg(r.status).arg(replyText(r)));
    co_return PrescriptionAiScanOutcome{std::nullopt, PrescriptionAiScanFailure::serviceError,
                                        QStringLiteral("gemini_scan status %1").arg(r.status)};
  }
  const std::optional<Json> data = dataObject(r);
  if (!data)
    co_return PrescriptionAiScanOutcome{std::nullopt, PrescriptionAiScanFailure::serviceError,
                                        QStringLiteral("gemini_scan: Antwort ohne Daten")};
  // Asked after the checks above, so this failure means the service answered and denied it. It
  // carries no error text, unlike the service errors.
  if (isNotAPrescription(*data))
    co_return PrescriptionAiScanOutcome{std::nullopt, PrescriptionAiScanFailure::notAPrescription, QString()};
  co_return PrescriptionAiScanOutcome{data, std::nullopt, QString()};
}

// Gives back the original bytes when the picture is not mirrored, when mirroring it yields
// nothing, or when detection throws a standard exception, which covers an undecodable picture.
QCoro::Task<QByteArray> correctMirroring(FunctionCaller call, QByteArray image) {
  try {
    // The service lives in this coroutine's frame and so outlasts the await; the member coroutine
    // works on it while suspended.
    DocumentScanService service(std::move(call));
    QCoro::Task<bool> detecting = service.detectMirroring(image);
    const bool mirrored = co_await std::move(detecting);
    if (mirrored) co_return mirrorImage(image).value_or(image);
  } catch (const std::exception& e) {
    log(QStringLiteral("correctMirroring failed; using original bytes: ") + QString::fromUtf8(e.what()));
  }
  co_return image;
}

}  // namespace tolvane::capture
