/*
 * Registers its tables with the defaults of plain; the order of the calls is their order in the
 * table list.
 */
#include "data/repositories/EntityRegistryParts.h"

namespace tolvane::registry_detail {

void registerMessageTables(EntityRepository& repo, ServiceLocator& locator) {
  using namespace db;
  plain<PatientImage, PatientImageDao>(repo, locator);
  plain<SentEmail, SentEmailDao>(repo, locator);
  plain<Invoice, InvoiceDao>(repo, locator);
  plain<OfficeInvitation, OfficeInvitationDao>(repo, locator);
}

}  // namespace tolvane::registry_detail
