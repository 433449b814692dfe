/*
 * Registers tables that need no window query of their own, so plain is enough; a table needing one
 * must set it on its config before registerEntity.
 */
#include "data/repositories/EntityRegistryParts.h"

namespace tolvane::registry_detail {

void registerOfficeTables(EntityRepository& repo, ServiceLocator& locator) {
  using namespace db;
  plain<WaitlistEntry, WaitlistEntryDao>(repo, locator);
  plain<LetterDispatch, LetterDispatchDao>(repo, locator);
  plain<PatientReferral, PatientReferralDao>(repo, locator);
  plain<HeilpraktikerServiceBlock, HeilpraktikerServiceBlockDao>(repo, locator);
  plain<Office, OfficeDao>(repo, locator);
  plain<UserProfile, UserProfileDao>(repo, locator);
}

}  // namespace tolvane::registry_detail
