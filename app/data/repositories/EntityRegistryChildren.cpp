#include "data/repositories/ChildRepositories.h"
#include "data/repositories/EntityRegistryParts.h"

namespace tolvane {

using registry_detail::daoFrom;

void registerChildTables(ChildTableRepository& repo, ServiceLocator& locator) {
  using namespace db;
  const QString therapist = QStringLiteral("therapist_id");
  repo.registerEntity<TherapistWorkingHours>(
      makeOneToManyConfig<TherapistWorkingHours>(daoFrom<TherapistWorkingHoursDao>(locator), therapist, true));
  repo.registerEntity<TherapistShift>(
      makeOneToManyConfig<TherapistShift>(daoFrom<TherapistShiftDao>(locator), therapist, true));
  // The therapists' time off in a file of their own (builds in parallel).
  registry_detail::registerTimeOffChildTables(repo, locator);
  // The billing children in a file of their own (builds in parallel).
  registry_detail::registerBillingChildTables(repo, locator);
}

}  // namespace tolvane
