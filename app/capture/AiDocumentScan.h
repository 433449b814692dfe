#pragma once
// Reading a document picture with the AI behind the backend: the unified
// document scan, the patient's ID or business card, the prescription, and
// the mirror test that flips a picture scanned through the paper. The
// picture is prepared here (1600 px, JPEG 90, Base64; 800 px, JPEG 70 for
// the mirror test) and the replies are checked; failures come back as
// results, never shown here. Where no AI service runs (the local backend)
// every call ends in its failure result.

#include "core/Json.h"
#include "data/client/FunctionsClient.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <optional>

namespace tolvane::capture {

// Calls a server function with a JSON body (the backend's invokeEdgeFunction).
using FunctionCaller = std::function<QCoro::Task<FunctionResponse>(QString name, Json body)>;
FunctionCaller functionCallerOf(QPointer<BackendClient> client);

inline constexpr const char* kUndecodableImageText = "Could not decode image";

// The prepared picture as Base64 with padding; throws std::runtime_error
// "Could not decode image" for bytes that are no picture.
QString encodeScanImage(const QByteArray& bytes, int longestSide = 1600, int quality = 90);

struct DocumentScanResult {
  QString type;  // "prescription", "id_or_document", any other, "unknown" without one
  Json data;
  bool isPrescription() const { return type == u"prescription"; }
  bool isIdOrDocument() const { return type == u"id_or_document"; }
};

class DocumentScanService {
 public:
  explicit DocumentScanService(FunctionCaller call) : call_(std::move(call)) {}
  // None on any failure, with `lastError` telling it.
  QCoro::Task<std::optional<DocumentScanResult>> scanDocument(QByteArray image);
  // Only a boolean `mirrored` counts; a failed request is not caught here.
  QCoro::Task<bool> detectMirroring(QByteArray image);
  const std::optional<QString>& lastError() const { return lastError_; }
  // The last call failed because this backend offers no AI document reading.
  bool notServed() const { return notServed_; }

 private:
  FunctionCaller call_;
  std::optional<QString> lastError_;
  bool notServed_ = false;
};

// The patient fields read from an ID or business card, or none.
QCoro::Task<std::optional<Json>> scanPatientId(FunctionCaller call, QByteArray image);

enum class PrescriptionAiScanFailure { serviceError, notAPrescription };
struct PrescriptionAiScanOutcome {
  std::optional<Json> data;
  std::optional<PrescriptionAiScanFailure> failure;
  QString message;
};
// `is_prescription` false, or its text "false"/"no" in any case.
bool isNotAPrescription(const Json& data);
QCoro::Task<PrescriptionAiScanOutcome> scanPrescriptionWithAi(FunctionCaller call, QByteArray image,
                                                              QString publicOfficeId = {});

// The flipped picture when the mirror test says so, else the bytes as
// given; never fails (a failure is logged and the bytes stay).
QCoro::Task<QByteArray> correctMirroring(FunctionCaller call, QByteArray image);

}  // namespace tolvane::capture
