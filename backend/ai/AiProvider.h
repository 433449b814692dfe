#pragma once
// The outside AI service a practice chooses, spoken to over the common
// OpenAI-style HTTP interface: `POST <url>/v1/chat/completions` (texts,
// pictures as image parts, JSON-schema answers) and
// `POST <url>/v1/audio/transcriptions` (speech). Hosted services and servers
// a practice runs on its own network (llama.cpp's or whisper.cpp's server,
// vLLM) answer it alike, so patient data need not leave the practice.
//
// Off unless an administrator names a service (tolvane-backend --ai-url);
// each function also needs the model it uses (--ai-text-model,
// --ai-vision-model, --ai-speech-model), else it answers "not available".
// Calls block the calling thread: the server runs them on threads of their
// own (Functions.h, FunctionEntry::outside).

#include "core/Json.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <optional>
#include <stdexcept>

namespace tolvane::backend {

struct AiOptions {
  // The service's base address, e.g. "http://127.0.0.1:8080" or
  // "https://ai.example.org" ("/v1/…" is appended; a trailing "/v1" is
  // taken as given). Empty: no AI service.
  QString url;
  // The bearer key, read from --ai-key-file (never given on the command
  // line, never logged). Empty: no Authorization header (a local server).
  QByteArray key;
  QString textModel;    // texts and structured answers
  QString visionModel;  // pictures of documents
  QString speechModel;  // transcription of dictations
  // One call to the service, answer included (--ai-timeout-seconds); the
  // application waits at most 160 s for the slowest function.
  int timeoutSeconds = 150;
  // What one call may carry (--ai-max-image-kb, --ai-max-audio-minutes).
  qint64 maxImageBytes = qint64(8) << 20;
  int maxAudioMinutes = 30;
  // Texts sent to the service are cut at this many characters.
  int maxInputChars = 60000;
  // Calls under way at once, each on a thread of its own (--ai-concurrent-calls).
  int concurrentCalls = 4;

  bool enabled() const { return !url.isEmpty(); }
  // The service's host (and port), as the practice settings show it.
  QString host() const;
};

// The provider's settings read from named values, as the standalone server
// takes them from its --ai-… options and the program from its ai_…
// settings: "url", "key_file", "text_model", "vision_model",
// "speech_model", "timeout_seconds", "max_image_kb", "max_audio_minutes"
// and "concurrent_calls" (an empty value is unset: no service without
// "url", the default for a number). The key is read from its file; with
// `privateKeyFile` a file that its group or others may read or write is
// refused (the program's settings keep it private). Only the name of a
// setting ever goes into a message, never the key.
struct AiSettingsRead {
  enum class Problem { None, BadUrl, UnreadableKeyFile, KeyFileNotPrivate, KeyOverPlainHttp, NotPositive };
  AiOptions options;  // no service (url empty) when there is a problem
  Problem problem = Problem::None;
  QString setting;  // the name at fault
  // Plain http to another machine (without a key): allowed, worth a warning.
  bool withoutTls = false;
};
AiSettingsRead readAiSettings(const std::function<QString(const QString& name)>& value, bool privateKeyFile);

// What is wrong with a service's address (a non-empty one): BadUrl for no
// http or https address with a host, KeyOverPlainHttp for a key sent over
// plain http to another machine; else None, `withoutTls` telling plain http
// to another machine (without a key).
AiSettingsRead::Problem aiAddressProblem(const QString& url, bool withKey, bool& withoutTls);

// Token counts as the service reports them (`usage`); all zero when it
// reports none.
struct AiUsage {
  qint64 inputTokens = 0;
  qint64 outputTokens = 0;
  qint64 totalTokens = 0;
  bool reported() const { return totalTokens > 0 || inputTokens > 0 || outputTokens > 0; }
  Json toJson() const;  // {"input_tokens", "output_tokens", "total_tokens"}
};

struct AiImage {
  QByteArray bytes;
  QString mimeType;  // "image/jpeg", "image/png"
};

struct AiChatRequest {
  QString model;
  QString system;  // the instructions
  QString user;    // the input text
  QList<AiImage> images;
  // The JSON schema the answer must follow (then asked for as
  // `response_format` json_schema and checked against it); none: free text.
  std::optional<Json> schema;
  QString schemaName = QStringLiteral("answer");
  int maxTokens = 2048;
  double temperature = 0.2;
};

struct AiChatReply {
  QString text;              // the answer's text
  std::optional<Json> json;  // the parsed answer when a schema was asked for
  AiUsage usage;
};

struct AiTranscription {
  QString text;
  AiUsage usage;
};

// A call that did not give a usable answer. `kind` decides what the
// function answers its caller (AiFunctions.cpp).
class AiError : public std::runtime_error {
 public:
  enum class Kind {
    Timeout,      // no answer in time
    RateLimited,  // the service answered 429
    Unavailable,  // not reachable, or a 5xx answer
    Refused,      // another 4xx answer (a wrong key, a model it does not have)
    BadAnswer,    // an answer of the wrong form (not JSON, outside the schema)
  };
  AiError(Kind kind, const QString& message, int providerStatus = 0)
      : std::runtime_error(message.toStdString()), kind_(kind), providerStatus_(providerStatus) {}
  Kind kind() const { return kind_; }
  int providerStatus() const { return providerStatus_; }

 private:
  Kind kind_;
  int providerStatus_;
};

class AiProvider {
 public:
  explicit AiProvider(AiOptions options);

  const AiOptions& options() const { return options_; }

  // Both block the calling thread (which runs a local event loop) until
  // the answer or the time-out; throw AiError. Safe on any thread.
  AiChatReply chat(const AiChatRequest& request) const;
  AiTranscription transcribe(const QByteArray& audio, const QString& mimeType) const;

  // The request body chat() sends (for tests and the log's size figure).
  static Json chatBody(const AiChatRequest& request);

 private:
  AiOptions options_;
};

// The first violation of `schema` by `value`, or none. The subset of JSON
// schema the functions use: type (one or a list), properties, required,
// additionalProperties false, items, enum, minimum/maximum.
std::optional<QString> schemaViolation(const Json& value, const Json& schema, const QString& path = QStringLiteral("$"));

// The answer's text without a code fence around it (models add one even
// when asked for bare JSON).
QString withoutCodeFence(const QString& text);

}  // namespace tolvane::backend
