#pragma once
// The paper acceptance office's address of each payer: from the insurers'
// directory (the office's catalogue rows), else from the address the
// practice stored itself for that cost bearer (`gkv_paper_address`), and
// the paper destinations of the payers a billing screen shows. Created by
// the screens on demand over the shared payer catalogue; holds no state.
// UI thread only.

#include "billing/gkv/GkvDeductions.h"
#include "billing/gkv/GkvRouting.h"
#include "core/Json.h"
#include "core/DateTime.h"
#include "model/Office.h"

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>

namespace tolvane {

class BackendClient;
class GkvPayerCatalog;

class GkvPaperAddressService {
 public:
  // The practice's stored address of a cost bearer (no practice filter is
  // sent: the backend gives only the practice's rows), and the upsert of one.
  struct Rows {
    std::function<QCoro::Task<std::optional<Json>>(QString costBearerIk)> loadStoredAddress;
    std::function<QCoro::Task<void>(Json row)> saveAddress;
  };
  static Rows rowsOver(BackendClient& client);

  GkvPaperAddressService(std::shared_ptr<GkvPayerCatalog> catalog, Rows rows);

  QCoro::Task<std::optional<Json>> loadStoredAddress(QString costBearerIk);
  // Upsert on (office_id, cost_bearer_ik), duplicates merged.
  QCoro::Task<void> saveAddress(Json row);

  // The paper office of the payer's route and its address: the directory's
  // (kinds 2, 3, 1) before the practice's own. A failed directory read is
  // logged and the stored address is used; a failed stored read is thrown.
  QCoro::Task<GkvPaperRoute> resolvePaperRoute(GkvPayerIndex index, QString payerIk, QString practiceCode,
                                               std::optional<QString> stateCode);
  // The destinations of the records, the first record of each key; each
  // payer IK is routed once. A failed lookup marks the key failed (logged)
  // and gives the payer's own destination.
  QCoro::Task<GkvPaperRoutingResult> resolvePaperDestinations(QList<BillingPayerKey> records, Office office);

 private:
  std::shared_ptr<GkvPayerCatalog> catalog_;
  Rows rows_;
};

// Stores the address for the payer's IK in the practice (updated_at now).
QCoro::Task<void> savePaperAddress(GkvPaperAddressService& service, GkvPaperAddress address, QString payerIk,
                                   qint64 officeId, DateTime now = DateTime::now());

}  // namespace tolvane
