/*
 * Hands six entity types, each with its DAO type, to plain() for the given repository and locator;
 * a further table of this group needs one more such line.
 */
#include "data/repositories/EntityRegistryParts.h"

namespace tolvane::registry_detail {

void registerRecordTables(EntityRepository& repo, ServiceLocator& locator) {
  using namespace db;
  plain<AccidentInsurer, AccidentInsurerDao>(repo, locator);
  plain<AnamnesisForm, AnamnesisFormDao>(repo, locator);
  plain<Examination, ExaminationDao>(repo, locator);
  plain<WorkingTimeEntry, WorkingTimeEntryDao>(repo, locator);
  plain<WorkingTimeMonthClose, WorkingTimeMonthCloseDao>(repo, locator);
  plain<TherapistFirstUnlock, TherapistFirstUnlockDao>(repo, locator);
}

}  // namespace tolvane::registry_detail
