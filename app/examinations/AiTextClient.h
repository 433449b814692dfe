#pragma once
// The client of the backend's AI text function "gemini_text": the short
// summary of an examination, the improvement of an appointment's report and
// the three free sections of a therapy report. Every input reaches it
// already without the patient's names (redactPatientNames). A status other
// than 200, or a call that fails, throws AiTextFailure; the log then names
// the status only, never the reply, which may echo health data.

#include "core/Json.h"
#include "data/client/FunctionsClient.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <optional>
#include <stdexcept>

namespace tolvane {
class BackendClient;
}

namespace tolvane::examinations {

class AiTextFailure : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
  AiTextFailure(const std::string& what, int status, bool notSetUp = false)
      : std::runtime_error(what), status_(status), notSetUp_(notSetUp) {}
  // The server's answer status, when it answered.
  std::optional<int> status() const { return status_; }
  // The backend has no AI provider set up (it does not offer the function).
  bool notSetUp() const { return notSetUp_; }

 private:
  std::optional<int> status_;
  bool notSetUp_ = false;
};

// Whether the failure is the backend's having no AI provider set up.
bool isAiNotSetUp(std::exception_ptr failure);
// Said where a text cannot be made for that reason.
inline const QString kNoAiProviderText = QStringLiteral("Für diese Praxis ist kein KI-Anbieter eingerichtet.");

// Why an AI text could not be made, in a few words for the user ("Der
// KI-Dienst ist hier nicht verfügbar."), from the failure the client threw.
QString aiTextFailureReason(std::exception_ptr failure);

class AiTextClient {
 public:
  using Invoke = std::function<QCoro::Task<FunctionResponse>(QString name, Json body)>;

  explicit AiTextClient(QPointer<BackendClient> client);
  explicit AiTextClient(Invoke invoke);

  // {"operation": "examination_summary", "input": …}; the reply's text,
  // cleaned; none without one. A 200 whose body is neither empty nor an
  // object fails.
  QCoro::Task<std::optional<QString>> examinationSummary(QString input) const;
  // {"operation": "improve_report", "input": …, "finding": …} (the finding
  // only when it holds more than blanks); the reply's text, cleaned.
  QCoro::Task<std::optional<QString>> improveReport(QString text, QString finding) const;
  // {"operation": "therapy_report", "input": …}; the reply's text as given.
  QCoro::Task<std::optional<QString>> therapyReport(QString input) const;

  static Json improveReportBody(const QString& text, const QString& finding);

 private:
  Invoke invoke_;
};

}  // namespace tolvane::examinations
