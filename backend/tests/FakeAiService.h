#pragma once
// Test support: an AI service on loopback that speaks the two endpoints the
// AI functions use (`/v1/chat/completions`, `/v1/audio/transcriptions`) and
// answers from a script, on a thread of its own (the backend's calls block
// theirs). Only the model is replaced: the functions, the provider client and
// the HTTP between them are the real ones.

#include "core/Json.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <functional>
#include <memory>
#include <mutex>

namespace tolvane::backend {

class FakeAiService {
 public:
  struct Request {
    QString path;
    QByteArray authorization;  // the Authorization header, empty when none
    QByteArray contentType;
    QByteArray body;
    Json json() const;  // the body as JSON (null for a multipart body)
  };
  struct Answer {
    int status = 200;
    QByteArray body;
    int delayMs = 0;  // before the answer is written
  };
  // Answers a request; called on the service's thread.
  using Script = std::function<Answer(const Request&)>;

  FakeAiService();
  ~FakeAiService();
  FakeAiService(const FakeAiService&) = delete;
  FakeAiService& operator=(const FakeAiService&) = delete;

  QString url() const;  // "http://127.0.0.1:<port>"
  void setScript(Script script);
  QList<Request> requests() const;

  // A chat answer whose message content is `content`, with token counts.
  static Answer chat(const QString& content, int promptTokens = 12, int completionTokens = 7);
  static Answer chatJson(const Json& content, int promptTokens = 12, int completionTokens = 7);
  static Answer transcription(const QString& text);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace tolvane::backend
