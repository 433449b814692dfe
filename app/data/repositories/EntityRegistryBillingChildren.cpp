/*
 * Registers child tables of the billing side, each with the column that holds its parent's id. The
 * final true switches on reconciliation by id sets; makeOneToManyConfig has no default for it, so
 * a new table has to state its choice.
 */
#include "data/repositories/ChildRepositories.h"
#include "data/repositories/EntityRegistryParts.h"

namespace tolvane::registry_detail {

void registerBillingChildTables(ChildTableRepository& repo, ServiceLocator& locator) {
  using namespace db;
  repo.registerEntity<InvoiceItem>(
      makeOneToManyConfig<InvoiceItem>(daoFrom<InvoiceItemDao>(locator), QStringLiteral("invoice_id"), true));
  repo.registerEntity<HeilpraktikerServiceBlockItem>(makeOneToManyConfig<HeilpraktikerServiceBlockItem>(
      daoFrom<HeilpraktikerServiceBlockItemDao>(locator), QStringLiteral("block_id"), true));
  repo.registerEntity<AppointmentHeilpraktikerItem>(makeOneToManyConfig<AppointmentHeilpraktikerItem>(
      daoFrom<AppointmentHeilpraktikerItemDao>(locator), QStringLiteral("appointment_id"), true));
}

}  // namespace tolvane::registry_detail
