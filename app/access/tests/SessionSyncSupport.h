#pragma once
// The sync a session's tests run over the fixture's database: the invoices'
// seen state and a sync manager that tries again after 20 ms.

#include "core/ServiceLocator.h"
#include "data/sync/SyncManager.h"
#include "db/AppDatabase.h"
#include "db/InvoiceSeenStateStore.h"

#include <chrono>
#include <memory>

namespace tolvane::access::testing {

inline std::shared_ptr<SyncManager> registerSessionSync(ServiceLocator& locator, db::AppDatabase& database) {
  locator.registerSingleton<db::InvoiceSeenStateStore>(std::make_shared<db::InvoiceSeenStateStore>(database));
  SyncManager::Options options;
  options.retryDelay = std::chrono::milliseconds(20);
  auto manager = std::make_shared<SyncManager>(locator, options);
  locator.registerSingleton<SyncManager>(manager);
  return manager;
}

}  // namespace tolvane::access::testing
