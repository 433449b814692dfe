#include "data/repositories/DataServices.h"

#include "core/OwnedCoroutine.h"
#include "core/ServiceLocator.h"
#include "data/repositories/DataWindowState.h"

namespace tolvane {

namespace {

template <class Repo>
std::shared_ptr<Repo> makeRepository(ServiceLocator& locator) {
  auto repo = std::make_shared<Repo>(*locator.get<BackendClient>());
  return repo;
}

}  // namespace

ServiceLocator& defaultLocator() { return ServiceLocator::instance(); }

void registerRepositories(ServiceLocator& locator) {
  auto entities = makeRepository<EntityRepository>(locator);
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
  if (locator.isRegistered<JoinTableRepository>()) {
    std::weak_ptr<OfficeService> weak = office;
    locator.get<JoinTableRepository>()->setCurrentOfficeId(ownedCoroutine([weak]() -> QCoro::Task<qint64> {
      auto service = weak.lock();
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
Stream<QList<BankTransaction>> BankTransactionService::watchAll() { return watchAll(defaultLocator()); }

}  // namespace tolvane
