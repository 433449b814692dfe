/*
 * Builds the repositories and the office service, registers them in the locator, and turns actions
 * on bank transactions into column updates. Each repository is filled before it is registered, so
 * a lookup does not return one without its tables. The bank service keeps no rows of its own:
 * reads and writes both go through EntityRepository, and its writes differ mainly in the columns
 * they name.
 */
#include "data/repositories/DataServices.h"

#include "core/OwnedCoroutine.h"
#include "core/ServiceLocator.h"
#include "data/repositories/DataWindowState.h"

namespace tolvane {

namespace {

// The instance is not registered yet, which gives the caller time to configure it before others
// can look it up.
template <class Repo>
std::shared_ptr<Repo> makeRepository(ServiceLocator& locator) {
  auto repo = std::make_shared<Repo>(*locator.get<BackendClient>());
  return repo;
}

}  // namespace

ServiceLocator& defaultLocator() { return ServiceLocator::instance(); }

void registerRepositories(ServiceLocator& locator) {
  auto entities = makeRepository<EntityRepository>(locator);
  // A function is passed instead of a date, so a window applied later can still be seen by the
  // repository.
  entities->setDataWindowStart([] { return dataWindowStart(); });
  registerTopLevelEntities(*entities, locator);
  locator.registerSingleton<EntityRepository>(entities, [](EntityRepository& r) { r.resetStreams(); });

  auto joins = makeRepository<JoinTableRepository>(locator);
  registerJoinTables(*joins, locator);
  locator.registerSingleton<JoinTableRepository>(joins, [](JoinTableRepository& r) { r.resetStreams(); });

  auto children = makeRepository<ChildTableRepository>(locator);
  registerChildTables(*children, locator);
  locator.registerSingleton<ChildTableRepository>(children, [](ChildTableRepository& r) { r.resetStreams(); });
}

void registerOfficeService(ServiceLocator& locator) {
  auto office = std::make_shared<OfficeService>(*locator.get<BackendClient>(), *locator.get<db::OfficeDao>(), &locator);
  locator.registerSingleton<OfficeService>(office);
  // The link is made only if the repository is already there, so registerRepositories has to run
  // first; otherwise the service is registered without it.
  if (locator.isRegistered<JoinTableRepository>()) {
    // A shared pointer in the stored callback would let the repository keep the office service
    // alive.
    std::weak_ptr<OfficeService> weak = office;
    // Captures of a coroutine lambda live in the closure, not in the coroutine frame, so the
    // closure must outlive each call it starts.
    locator.get<JoinTableRepository>()->setCurrentOfficeId(ownedCoroutine([weak]() -> QCoro::Task<qint64> {
      auto service = weak.lock();
      // A service that is gone raises the same error as a missing office, so callers have one case
      // to handle.
      if (!service) throw NoCurrentOfficeError();
      co_return service->currentOfficeId();
    }));
  }
}

void registerDataLayerServices(ServiceLocator& locator) {
  registerRepositories(locator);
  registerOfficeService(locator);
}

BackendClient& backendClient(ServiceLocator& locator) { return *locator.get<BackendClient>(); }
BackendClient& backendClient() { return backendClient(defaultLocator()); }

Stream<QList<BankTransaction>> BankTransactionService::watchAll(ServiceLocator& locator) {
  return locator.get<EntityRepository>()->watchAll<BankTransaction>();
}

// An empty clock is replaced here, so markSettled can call now_ without a test.
BankTransactionService::BankTransactionService(EntityRepository& repository, std::function<DateTime()> now)
    : repository_(&repository), now_(now ? std::move(now) : std::function<DateTime()>([] { return DateTime::now(); })) {}

Stream<QList<BankTransaction>> BankTransactionService::watchAll() { return repository_->watchAll<BankTransaction>(); }

Stream<std::optional<BankTransaction>> BankTransactionService::watchById(qint64 id) const {
  return repository_->watchEntityById<BankTransaction>(id);
}

// Both objects are taken by value, so they live in the coroutine frame and do not depend on the
// caller's copies during the await.
QCoro::Task<bool> BankTransactionService::assignInvoice(BankTransaction transaction, Invoice invoice) {
  if (!transaction.id || !invoice.id) co_return false;
  // An invoice without a public number sends an explicit null. Moving a booking from a numbered
  // invoice to such a one thus clears the old number instead of leaving it beside the new id.
  const Json number = invoice.publicInvoiceNumber ? Json(toStd(*invoice.publicInvoiceNumber)) : Json(nullptr);
  Json fields{{"matched_invoice_id", *invoice.id}, {"matched_public_invoice_number", number}};
  QCoro::Task<bool> writing = repository_->updateFields<BankTransaction>(*transaction.id, std::move(fields));
  co_return co_await std::move(writing);
}

QCoro::Task<bool> BankTransactionService::unassignInvoice(BankTransaction transaction) {
  if (!transaction.id) co_return false;
  // The links are named with null because a column left out of the update would keep its value.
  Json fields{{"invoice_id", nullptr},
              {"matched_invoice_id", nullptr},
              {"matched_public_invoice_number", nullptr},
              {"matching_status", "unmatched"}};
  QCoro::Task<bool> writing = repository_->updateFields<BankTransaction>(*transaction.id, std::move(fields));
  co_return co_await std::move(writing);
}

// Clears the same links as unassignInvoice; the status alone tells a booking declared as other
// income from one still open.
QCoro::Task<bool> BankTransactionService::markOtherIncome(BankTransaction transaction) {
  if (!transaction.id) co_return false;
  Json fields{{"invoice_id", nullptr},
              {"matched_invoice_id", nullptr},
              {"matched_public_invoice_number", nullptr},
              {"matching_status", "other_output"}};
  QCoro::Task<bool> writing = repository_->updateFields<BankTransaction>(*transaction.id, std::move(fields));
  co_return co_await std::move(writing);
}

QCoro::Task<bool> BankTransactionService::markSettled(BankTransaction transaction) {
  if (!transaction.id) co_return false;
  // Converting to UTC first keeps the stored text independent of the device's zone: 01:30 at UTC+2
  // is written as 23:30 of the previous day. Links and status are not part of this update.
  Json fields{{"settled_at", toStd(now_().toUtc().toIso8601String())}};
  QCoro::Task<bool> writing = repository_->updateFields<BankTransaction>(*transaction.id, std::move(fields));
  co_return co_await std::move(writing);
}

// No id is checked here, since the rows are new, and an exception from the repository passes
// through to the caller.
QCoro::Task<QList<BankTransaction>> BankTransactionService::addAll(QList<BankTransaction> transactions) {
  QCoro::Task<QList<BankTransaction>> adding = repository_->addAll<BankTransaction>(std::move(transactions));
  co_return co_await std::move(adding);
}

}  // namespace tolvane
