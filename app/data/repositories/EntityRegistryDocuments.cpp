/*
 * Registers five tables through plain, which leaves reconciliation by id sets off and sets neither
 * a data window query nor a soft-delete filter.
 */
#include "data/repositories/EntityRegistryParts.h"

namespace tolvane::registry_detail {

void registerDocumentTables(EntityRepository& repo, ServiceLocator& locator) {
  using namespace db;
  plain<EmailTemplate, EmailTemplateDao>(repo, locator);
  plain<BankTransaction, BankTransactionDao>(repo, locator);
  plain<CalendarDayNote, CalendarDayNoteDao>(repo, locator);
  plain<OfficeDocument, OfficeDocumentDao>(repo, locator);
  plain<PatientSignature, PatientSignatureDao>(repo, locator);
}

}  // namespace tolvane::registry_detail
