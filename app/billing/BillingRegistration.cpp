#include "billing/BillingRegistration.h"

#include "billing/InvoiceDocumentService.h"
#include "billing/InvoiceNumberService.h"
#include "billing/editor/InvoiceEditorPage.h"
#include "billing/page/InvoicesPage.h"
#include "core/ServiceLocator.h"
#include "data/client/BackendClient.h"
#include "shell/ServiceRegistration.h"

namespace tolvane {

void registerBillingServices(ServiceLocator& locator) {
  ServiceLocator* l = &locator;
  locator.registerLazySingleton<InvoiceDocumentService>([l] {
    // The renderer installed by then (the PDF layouts'), looked up at each rendering.
    return InvoiceDocumentService::overBackend(QPointer<BackendClient>(l->get<BackendClient>().get()), {});
  });
  locator.registerLazySingleton<InvoicePdfSource>(
      [l]() -> std::shared_ptr<InvoicePdfSource> { return l->get<InvoiceDocumentService>(); });
  locator.registerLazySingleton<InvoiceNumberService>(
      [l] { return std::make_shared<InvoiceNumberService>(QPointer<BackendClient>(l->get<BackendClient>().get())); });
}

void installBillingRegistrations() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  setInvoiceLayoutRenderer([](InvoicePdfInputs inputs, InvoiceLayoutChoice layout) -> QCoro::Task<QByteArray> {
    co_return renderInvoiceDocument(inputs, layout);
  });
  registerInvoiceEditorPage();
  shell::addAreaRegistrationSteps({shell::registrationStepFor<InvoicePdfSource>(
      79, shell::RegistrationKind::LazySingleton,
      [](ServiceLocator& l, const shell::RegistrationContext&) { registerBillingServices(l); })});
  billing::registerInvoicesPage();
}

}  // namespace tolvane
