/*
 * Passes four entity types with their DAO types to plain(), which gets the same repository and
 * locator for each.
 */
#include "data/repositories/EntityRegistryParts.h"

namespace tolvane::registry_detail {

void registerResourceTables(EntityRepository& repo, ServiceLocator& locator) {
  using namespace db;
  plain<GkvBillingRun, GkvBillingRunDao>(repo, locator);
  plain<Therapist, TherapistDao>(repo, locator);
  plain<Room, RoomDao>(repo, locator);
  plain<InvoiceDunningStep, InvoiceDunningStepDao>(repo, locator);
}

}  // namespace tolvane::registry_detail
