#pragma once
// Records what receptionists type into the fields whose text an AI may
// read (the finder's wish, the waitlist's availability, working hours) as
// rows of the backend table `ai_field_input`: office_id, source, input.
// The input goes through the field cipher like every personal column, and
// the backend lets members add rows only, never read them back.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

namespace tolvane {

class BackendClient;

class AiInputLogService {
 public:
  static constexpr const char* kTable = "ai_field_input";

  // `officeId` gives the current practice's id (none: nobody signed in).
  AiInputLogService(QPointer<BackendClient> client, std::function<std::optional<qint64>()> officeId);

  // Stores the trimmed input unless it is empty or the same source and
  // input as the last stored entry. Never fails: errors are logged.
  QCoro::Task<void> log(QString source, QString input);

 private:
  QPointer<BackendClient> client_;
  std::function<std::optional<qint64>()> officeId_;
  std::optional<QString> lastKey_;
};

}  // namespace tolvane
