#pragma once
// The statutory payer catalogue for every area that routes statutory
// billing: one shared load of the active `gkv_payer` rows built into the
// index valid today, and the directory addresses of one IK. The
// prescriptions area implements it (GkvPayerCatalogService) and registers
// it in the service locator at start-up, so that the billing area reads
// the one catalogue without including the prescriptions area.

#include "core/Json.h"
#include "model/GkvPayer.h"

#include <QCoro/QCoroTask>
#include <QString>

namespace tolvane {

class GkvPayerCatalog {
 public:
  virtual ~GkvPayerCatalog() = default;
  // The shared index; the empty index after a failed load (logged
  // "⚠️ Kostenträger-Katalog nicht geladen: …"), which the next call
  // loads again.
  virtual QCoro::Task<GkvPayerIndex> index() = 0;
  // The active rows of the IK with `ik`, `short_name`, `name` and
  // `addresses`; a failure is thrown.
  virtual QCoro::Task<Json> loadPayerAddresses(QString ik) = 0;
};

}  // namespace tolvane
