#pragma once
// The fill of a dictated examination: the recording and the fields still
// empty go to the backend function "fill_examination_form", which
// transcribes the audio and proposes a value per field. Every failure
// becomes an ExaminationFillFailure with a kind and a German text for the
// user; the recording is kept unless the backend said it held no audio.

#include "core/Json.h"
#include "data/client/FunctionsClient.h"
#include "model/AnamnesisField.h"
#include "model/FeatureEnums.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

namespace tolvane {
class BackendClient;
}

namespace tolvane::examinations {

// That the backend counted tokens for the run; the figures are not kept.
struct ExaminationFillUsage {
  bool operator==(const ExaminationFillUsage&) const = default;
};

struct ExaminationFillResult {
  Json values = Json::object();  // field id → raw value
  QString unassigned;
  QString transcript;
  std::optional<ExaminationFillUsage> usage;
};

class ExaminationFillFailure : public std::runtime_error {
 public:
  ExaminationFillFailure(ExaminationFillErrorKind kind, QString message, std::optional<QString> code = std::nullopt);
  ExaminationFillErrorKind kind() const { return kind_; }
  const QString& message() const { return message_; }
  const std::optional<QString>& code() const { return code_; }
  // The backend found no audio: the recording is of no further use.
  bool isAudioEmpty() const { return code_ == QStringLiteral("audio_empty"); }

 private:
  ExaminationFillErrorKind kind_;
  QString message_;
  std::optional<QString> code_;
};

// Keys in this order: audio_base64 (standard alphabet, padded), mime_type,
// fields (without info and drawing fields), form_name, custom_choices,
// duration_ms (left out when 0).
Json buildFillRequest(const QByteArray& audio, qint64 durationMs, const QList<AnamnesisField>& fields,
                      const QString& formName, const QString& mimeType);
// A map as it is; a text beginning with "{" decoded when it is an object.
std::optional<Json> decodeJsonObject(const FunctionData& body);
// The result of a 2xx answer; throws ExaminationFillFailure.
ExaminationFillResult parseFillResponse(const FunctionData& body);
ExaminationFillFailure classifyFillError(int status, const FunctionData& body);
std::optional<ExaminationFillUsage> parseFillUsage(const Json& usage);

class ExaminationFillService {
 public:
  using Invoke = std::function<QCoro::Task<FunctionResponse>(QString name, Json body)>;
  explicit ExaminationFillService(QPointer<BackendClient> client);
  explicit ExaminationFillService(Invoke invoke);

  // Throws ExaminationFillFailure.
  QCoro::Task<ExaminationFillResult> fillExaminationForm(QByteArray audio, qint64 durationMs,
                                                         QList<AnamnesisField> fields, QString formName,
                                                         QString mimeType) const;

 private:
  Invoke invoke_;
};

}  // namespace tolvane::examinations
