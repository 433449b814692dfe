/*
 * Writes or clears the hand-over time of prescriptions through the entity repository and sorts the
 * ids of a batch by whether their write succeeded.
 */
#include "billing/gkv/screens/GkvBundleHandover.h"

#include "core/Log.h"
#include "model/Prescription.h"

#include <vector>

namespace tolvane {

// The repository is held weakly and tested at the start of both writes. Without a clock function
// the current time is used; passing one fixes the time.
GkvBundleHandover::GkvBundleHandover(EntityRepository& entities, std::function<DateTime()> now)
    : entities_(&entities), now_(now ? std::move(now) : [] { return DateTime::now(); }) {}

QCoro::Task<GkvHandoverResult> GkvBundleHandover::markHandedOver(QList<qint64> prescriptionIds) {
  if (!entities_) throw std::runtime_error("keine Datenhaltung");
  const std::string at = now_().toUtc().toIso8601String().toStdString();
  // Started together (tasks run at once), then awaited one by one.
  std::vector<QCoro::Task<bool>> writes;
  writes.reserve(size_t(prescriptionIds.size()));
  for (const qint64 id : prescriptionIds) {
    Json fields = Json::object();
    fields["gkv_bundle_handed_over_at"] = at;
    writes.push_back(entities_->updateFields<Prescription>(id, std::move(fields)));
  }
  GkvHandoverResult result;
  for (size_t i = 0; i < writes.size(); ++i) {
    bool ok = false;
    // Caught per write, so one failed prescription does not keep the rest from being awaited and
    // reported. With ids 4, 5 and 6 where 5 throws, stored is 4 and 6, failed is 5.
    try {
      ok = co_await std::move(writes[i]);
    } catch (const std::exception& e) {
      log(QStringLiteral("⚠️ Übergabe von Rezept ") + QString::number(prescriptionIds[qsizetype(i)]) +
          QStringLiteral(" nicht gespeichert: ") + QString::fromUtf8(e.what()));
    }
    (ok ? result.stored : result.failed).append(prescriptionIds[qsizetype(i)]);
  }
  co_return result;
}

QCoro::Task<bool> GkvBundleHandover::undoHandover(qint64 prescriptionId) {
  if (!entities_) throw std::runtime_error("keine Datenhaltung");
  Json fields = Json::object();
  fields["gkv_bundle_handed_over_at"] = nullptr;
  QCoro::Task<bool> write = entities_->updateFields<Prescription>(prescriptionId, std::move(fields));
  co_return co_await std::move(write);
}

}  // namespace tolvane
