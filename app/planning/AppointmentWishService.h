#pragma once
// Turns an availability wish into concrete time ranges: the rule-based
// parser for every text it can read, the backend's AI function
// "gemini_text" for texts with negations, pauses, exceptions, weeks or
// month names.

#include "appointments/SpacingRules.h"
#include "appointments/availability/AvailabilityTextParser.h"
#include "core/Json.h"
#include "data/client/FunctionsClient.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <chrono>
#include <functional>
#include <optional>

namespace tolvane {

class BackendClient;

// Asks the backend's AI function; at most two requests per call.
class AiAvailabilityClient {
 public:
  using Invoke = std::function<QCoro::Task<FunctionResponse>(QString name, Json body)>;
  using Pause = std::function<QCoro::Task<void>(std::chrono::milliseconds)>;
  using Clock = std::function<DateTime()>;

  // Calls through the backend client; the pause before the repeat defaults
  // to a timer.
  AiAvailabilityClient(QPointer<BackendClient> client, Clock clock, Pause pause = {});
  AiAvailabilityClient(Invoke invoke, Clock clock, Pause pause = {});

  // The reply text without code fences, or none.
  QCoro::Task<std::optional<QString>> fetchAvailability(QString text) const;
  QCoro::Task<std::optional<QString>> retryFetchAvailability(QString text) const;

  // {"operation": "fetch_availability", "input": …, "now": "yyyy-MM-dd HH:mm:ss.mmm"}.
  static Json requestBody(const QString& text, const DateTime& now);
  // The text of a status-200 reply's "text" field without fences; none otherwise.
  static std::optional<QString> answerOf(const FunctionResponse& response);

 private:
  Invoke invoke_;
  Clock clock_;
  Pause pause_;
};

// Reads the AI's JSON answer: a list of {start, end}, or {"slots": [...]}.
// Times with a zone are taken to local time, ranges whose end is not after
// their start are dropped, the rest clipped to `now` (ended ones dropped)
// and sorted by start. None when the answer is not of that shape.
std::optional<QList<TimeRange>> readAiRanges(const QString& answer, const DateTime& now);

class AppointmentWishService {
 public:
  AppointmentWishService(const AvailabilityTextParser& parser, const AiAvailabilityClient& ai,
                         std::function<DateTime()> clock);

  // Whether the text is left to the AI.
  static bool needsAi(const QString& text);
  // None for an empty text and for a failed or unusable AI answer.
  QCoro::Task<std::optional<QList<TimeRange>>> resolve(QString text, int weeks = 20) const;

 private:
  const AvailabilityTextParser& parser_;
  const AiAvailabilityClient& ai_;
  std::function<DateTime()> clock_;
};

}  // namespace tolvane
