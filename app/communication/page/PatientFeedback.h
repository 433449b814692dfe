#pragma once
// Patients' answers to the satisfaction question, as the practice reads
// them (its own rows only: the table is the practice's), and hiding one.
// A row is hidden by one request at a time: a second press while the first
// runs sends nothing.

#include "core/DateTime.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>

namespace tolvane {
class BackendClient;
}

namespace tolvane::communication {

struct PatientReviewFeedback {
  qint64 id = 0;
  DateTime createdAt = DateTime::now();
  QString message;
  bool operator==(const PatientReviewFeedback&) const = default;
};

class PatientFeedbackList {
 public:
  explicit PatientFeedbackList(QPointer<BackendClient> client) : client_(std::move(client)) {}

  // The newest rows not hidden, newest first, at most kMostShown; throws on
  // a read error.
  static constexpr qint64 kMostShown = 200;
  QCoro::Task<QList<PatientReviewFeedback>> load();
  // Hides the row; false when it did not (a request for it still running,
  // or the write failed).
  QCoro::Task<bool> hide(qint64 id);
  bool isHiding(qint64 id) const { return running_->contains(id); }

 private:
  QPointer<BackendClient> client_;
  std::shared_ptr<QSet<qint64>> running_ = std::make_shared<QSet<qint64>>();
};

}  // namespace tolvane::communication
