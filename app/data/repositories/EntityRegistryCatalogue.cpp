#include "data/repositories/EntityRegistryParts.h"

namespace tolvane::registry_detail {

void registerCatalogueTables(EntityRepository& repo, ServiceLocator& locator) {
  using namespace db;
  plain<Treatment, TreatmentDao>(repo, locator);
  plain<HealthInsurer, HealthInsurerDao>(repo, locator);
  plain<GkvTariff, GkvTariffDao>(repo, locator);
  plain<GkvBillingRun, GkvBillingRunDao>(repo, locator);
  plain<Therapist, TherapistDao>(repo, locator);
  plain<Room, RoomDao>(repo, locator);
}

}  // namespace tolvane::registry_detail
