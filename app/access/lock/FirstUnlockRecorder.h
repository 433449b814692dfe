#pragma once
// A therapist's first unlock of the day on this device, sent once per day
// key and program run to `record_therapist_first_unlock` (it feeds the
// working-time records). A failure is logged and the key dropped so that
// the next unlock retries, unless the procedure does not exist; it is
// reported unless it is that or a network failure. UI thread only.

#include "core/DateTime.h"
#include "model/Staff.h"

#include <QCoro/QCoroTask>
#include <QSet>
#include <QString>

#include <exception>
#include <functional>
#include <memory>

namespace tolvane {
class BackendClient;
}
namespace tolvane::ui {
class ErrorReporter;
}

namespace tolvane::access {

// The backend answered that the procedure does not exist ("PGRST202").
bool isMissingRpcError(const std::exception_ptr& error);

class FirstUnlockRecorder : public std::enable_shared_from_this<FirstUnlockRecorder> {
 public:
  struct Options {
    std::function<DateTime()> now;                               // unset: the clock
    std::function<QCoro::Task<void>(qint64 therapistId)> send;   // unset: the backend procedure
    std::function<void(std::exception_ptr)> report;              // unset: the error reporter, when registered
  };
  FirstUnlockRecorder(std::weak_ptr<BackendClient> client, Options options);

  void recordUnlock(const Therapist& therapist);
  bool hasRecorded(const QString& dayKey) const { return recorded_.contains(dayKey); }

 private:
  QCoro::Task<void> send(qint64 therapistId, QString dayKey);

  std::weak_ptr<BackendClient> client_;
  Options options_;
  QSet<QString> recorded_;
};

}  // namespace tolvane::access
