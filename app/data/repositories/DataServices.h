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

// The bank transactions and the staff's matching writes: assigning a
// booking to an invoice, undoing that, declaring it other income, settling
// a chargeback, and recording new rows (a refund). Each write is one
// request with exactly its columns; the row the backend answers (with any
// column it recomputed, such as `matching_status` after an assignment) is
// mirrored locally, so every watching screen follows. A write answers false
// when the row or invoice has no id (no request), when no row changed, or
// when the request failed (the repository logs both).
class BankTransactionService {
 public:
  explicit BankTransactionService(EntityRepository& repository, std::function<DateTime()> now = {});

  // The live bank transactions (not soft-deleted), shared per type.
  static Stream<QList<BankTransaction>> watchAll(ServiceLocator& locator);
  Stream<QList<BankTransaction>> watchAll();
  Stream<std::optional<BankTransaction>> watchById(qint64 id) const;

  // {matched_invoice_id, matched_public_invoice_number}; the status is the
  // backend's.
  QCoro::Task<bool> assignInvoice(BankTransaction transaction, Invoice invoice);
  // The three links cleared and `matching_status` "unmatched".
  QCoro::Task<bool> unassignInvoice(BankTransaction transaction);
  // The three links cleared and `matching_status` "other_output".
  QCoro::Task<bool> markOtherIncome(BankTransaction transaction);
  // `settled_at` = now, as ISO text in UTC.
  QCoro::Task<bool> markSettled(BankTransaction transaction);
  // Inserts new rows (without ids); the stored rows, the backend's error raised.
  QCoro::Task<QList<BankTransaction>> addAll(QList<BankTransaction> transactions);

 private:
  EntityRepository* repository_;
  std::function<DateTime()> now_;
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
