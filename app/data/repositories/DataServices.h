#pragma once
// Wiring of the data layer's repositories and the current-practice service
// into the service locator, and the small accessors other areas call: the
// backend client, the bank-transaction stream and the child rows of a
// parent.
//
// Order: EntityRepository, JoinTableRepository, ChildTableRepository (each
// filled from the table access objects already in the locator), then
// OfficeService. The locator must hold the BackendClient and the table
// access objects (db::registerTableAccessObjects) beforehand.

#include "data/repositories/ChildRepositories.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "core/ServiceLocator.h"

#include <memory>

namespace tolvane {

// Creates, fills and registers the three repository instances.
void registerRepositories(ServiceLocator& locator);
// Creates and registers OfficeService and gives the link repository its
// source of the current practice's id.
void registerOfficeService(ServiceLocator& locator);
// Both, in that order.
void registerDataLayerServices(ServiceLocator& locator);

// The process-wide backend client (registered in the locator).
BackendClient& backendClient(ServiceLocator& locator);
BackendClient& backendClient();

class BankTransactionService {
 public:
  // The live bank transactions (not soft-deleted), shared per type.
  static Stream<QList<BankTransaction>> watchAll(ServiceLocator& locator);
  static Stream<QList<BankTransaction>> watchAll();
};

// The child rows of a parent from the local table; a type not registered as
// a child table fails with the child-config state error.
template <class T>
QList<T> fetchChildRows(ServiceLocator& locator, qint64 parentId);
template <class T>
QList<T> fetchChildRows(qint64 parentId);

ServiceLocator& defaultLocator();

template <class T>
QList<T> fetchChildRows(ServiceLocator& locator, qint64 parentId) {
  // A child table's config always holds its child-table access object.
  const TableConfig<T>& config = locator.get<ChildTableRepository>()->oneToManyConfigFor<T>();
  return static_cast<const db::ChildTableDao<T>&>(*config.dao).findByParentId(parentId);
}

template <class T>
QList<T> fetchChildRows(qint64 parentId) {
  return fetchChildRows<T>(defaultLocator(), parentId);
}

}  // namespace tolvane
