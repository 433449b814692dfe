#pragma once
// The insurers' deductions of the practice's billing runs in the backend
// table `gkv_billing_deduction`: loaded newest first (no practice filter is
// sent; the backend gives the practice's rows only), added after
// `validateDeduction`, taken back by marking them deleted. UI thread only.

#include "billing/gkv/GkvDeductions.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>

#include <functional>

namespace tolvane {

class BackendClient;

class GkvDeductionService {
 public:
  // `currentOfficeId` throws when there is no practice.
  GkvDeductionService(QPointer<BackendClient> client, std::function<qint64()> currentOfficeId,
                      std::function<DateTime()> now = {});

  // Non-deleted rows, `created_at` descending (nulls last). Errors are thrown.
  QCoro::Task<QList<GkvDeduction>> loadAll();
  // Run id → its deductions, in the order of loadAll.
  QCoro::Task<QHash<qint64, QList<GkvDeduction>>> loadByRun();
  // Stores a valid entry and answers the stored row; GkvDeductionException
  // with the validation's text, or when the run has no id.
  QCoro::Task<GkvDeduction> add(GkvBillingRun run, std::optional<GkvDeductionCandidate> candidate,
                                std::optional<qint64> amountCents, QString reason,
                                QList<GkvDeduction> existing = {});
  // Marks the stored deduction deleted; one never stored is ignored.
  QCoro::Task<void> remove(GkvDeduction deduction);

 private:
  QPointer<BackendClient> client_;
  std::function<qint64()> currentOfficeId_;
  std::function<DateTime()> now_;
};

}  // namespace tolvane
