#pragma once
// The hand-over writes: one update of `gkv_bundle_handed_over_at` per
// prescription, all sent at once and each awaited, so the card can say how
// many went through and name the ones that did not. Taking back clears the
// column again.

#include "data/repositories/EntityRepository.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>

#include <functional>

namespace tolvane {

struct GkvHandoverResult {
  QList<qint64> stored;
  QList<qint64> failed;  // answered false or failed
  bool operator==(const GkvHandoverResult&) const = default;
};

class GkvBundleHandover {
 public:
  explicit GkvBundleHandover(EntityRepository& entities, std::function<DateTime()> now = {});

  // The time is read once, for every prescription of the hand-over.
  QCoro::Task<GkvHandoverResult> markHandedOver(QList<qint64> prescriptionIds);
  QCoro::Task<bool> undoHandover(qint64 prescriptionId);

 private:
  QPointer<EntityRepository> entities_;
  std::function<DateTime()> now_;
};

}  // namespace tolvane
