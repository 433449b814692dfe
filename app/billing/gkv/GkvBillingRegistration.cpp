#include "billing/gkv/GkvBillingRegistration.h"

#include "appointmentviews/CoPaymentTaskActions.h"
#include "billing/crypto/GkvBillingFileCrypto.h"
#include "billing/crypto/GkvKeyList.h"
#include "billing/gkv/GkvBillingService.h"
#include "billing/gkv/GkvDeductionService.h"
#include "billing/gkv/screens/GkvCertificateCard.h"
#include "billing/gkv302/Gkv302Reader.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "data/repositories/CurrentPracticeService.h"
#include "data/repositories/EntityRepository.h"
#include "data/services/GkvPayerCatalog.h"
#include "hooks/BillingRunReading.h"
#include "shell/AreaRegistration.h"
#include "shell/page/TabSlots.h"

namespace tolvane {

namespace {

// Paid co-payment invoices onto their prescriptions over the local tables,
// through the payments area's co-payment tasks; nothing without them.
QCoro::Task<QList<Prescription>> syncCoPaymentsOf(ServiceLocator* locator) {
  if (!locator->isRegistered<CoPaymentTaskActions>() || !locator->isRegistered<EntityRepository>()) co_return {};
  const std::shared_ptr<CoPaymentTaskActions> tasks = locator->get<CoPaymentTaskActions>();
  const std::shared_ptr<EntityRepository> entities = locator->get<EntityRepository>();
  QList<Invoice> invoices = entities->getAll<Invoice>();
  QList<Prescription> prescriptions = entities->getAll<Prescription>();
  co_return co_await tasks->syncPrescriptionCoPayments(std::move(invoices), std::move(prescriptions));
}

void registerGkvBillingServices(ServiceLocator& locator) {
  ServiceLocator* l = &locator;
  locator.registerLazySingleton<GkvBillingService>([l] {
    std::shared_ptr<GkvPayerCatalog> catalog;
    if (l->isRegistered<GkvPayerCatalog>()) catalog = l->get<GkvPayerCatalog>();
    // A co-payment paid by invoice is the prescription's before it is
    // bundled, or the insurer would be told the patient still owes it.
    return std::make_shared<GkvBillingService>(*l->get<EntityRepository>(), std::move(catalog),
                                               GkvBillingService::localTablesFrom(*l),
                                               [l] { return syncCoPaymentsOf(l); });
  });
  locator.registerLazySingleton<GkvDeductionService>([l] {
    return std::make_shared<GkvDeductionService>(QPointer<BackendClient>(l->get<BackendClient>().get()),
                                                 [l] { return l->get<OfficeService>()->currentOfficeId(); });
  });
  // The trust centre's root comes from the practice's settings; none ships.
  locator.registerLazySingleton<GkvBillingFileCrypto>([l] {
    return std::make_shared<GkvBillingFileCrypto>(QPointer<BackendClient>(l->get<BackendClient>().get()),
                                                  [l] { return l->get<OfficeService>()->currentOfficeId(); },
                                                  [] { return configuredGkvTrustRootFile(); });
  });
}

// The invoices of a run's stored interchange with their receipt numbers;
// an invoice sent under another IK names that one as its provider.
QList<BillingRunInvoice> billingRunInvoices(const GkvBillingRun& run, const QString& practiceIk) {
  GkvSenderData sender;
  sender.ik = practiceIk;
  QList<BillingRunInvoice> out;
  for (const Gkv302StoredInvoice& invoice : readGkv302Invoices(sender, run, {})) {
    BillingRunInvoice row{invoice.invoiceNumber, invoice.sender.ik, {}};
    for (const Gkv302StoredCase& c : invoice.cases) row.receiptNumbers << c.receiptNumber;
    out << row;
  }
  return out;
}

}  // namespace

shell::AreaRegistration gkvBillingArea() {
  return {QStringLiteral("billing/gkv"),
          {shell::offer(shell::OfferKind::Hook, "billing run reader",
                        [] { registerBillingRunReader(&billingRunInvoices); }),
           // The key and certificate card under the practice's statutory settings.
           shell::offer(shell::OfferKind::Tab, "settings.gkv-certificate",
                        [] {
                          shell::registerTabSlot(QStringLiteral("settings.gkv-certificate"), [](QWidget* parent) -> QWidget* {
                            return createGkvCertificateCard(ServiceLocator::instance(), parent);
                          });
                        }),
           shell::serviceOffer<GkvBillingService>(79, shell::RegistrationKind::LazySingleton,
                                                  &registerGkvBillingServices)}};
}

}  // namespace tolvane
