#include "data/repositories/EntityRegistryParts.h"

namespace tolvane::registry_detail {

void registerCatalogueTables(EntityRepository& repo, ServiceLocator& locator) {
  using namespace db;
  plain<Treatment, TreatmentDao>(repo, locator);
  plain<HealthInsurer, HealthInsurerDao>(repo, locator);
  plain<GkvTariff, GkvTariffDao>(repo, locator);
  // The rest of the catalogue in a file of its own (builds in parallel).
  registerResourceTables(repo, locator);
}

}  // namespace tolvane::registry_detail
