#pragma once
// The program's InvoiceOverviewBackend: the practice row through the office
// service, the counter through its procedure, "mark_invoices_paid" through
// the server functions and the prescription through the entity repository.

#include "billing/overview/InvoiceViewModel.h"

namespace tolvane::billing {

class LocatorOverviewBackend : public InvoiceOverviewBackend {
 public:
  explicit LocatorOverviewBackend(ServiceLocator& locator) : locator_(&locator) {}
  QCoro::Task<bool> updateOfficeColumns(Json columns) override;
  QCoro::Task<Result<void>> setNextInvoiceNumber(qint64 next) override;
  QCoro::Task<Json> markInvoicesPaid(Json body) override;
  QCoro::Task<bool> updatePrescription(Prescription before, Prescription after) override;
  QCoro::Task<std::optional<BankSyncStatus>> readBankSyncState(qint64 officeId) override;
  QCoro::Task<std::optional<QList<DunningStep>>> readDunningSteps(qint64 officeId) override;

 private:
  ServiceLocator* locator_;
};

}  // namespace tolvane::billing
