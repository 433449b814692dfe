#pragma once
// The billing area's entries in the service registration: the invoices'
// PDFs (`InvoiceDocumentService`, also under `InvoicePdfSource` for the
// areas below that hand PDFs out) and the public numbers
// (`InvoiceNumberService`).

namespace tolvane {

class ServiceLocator;
class BackendClient;

void installBillingRegistrations();
// The entries themselves, for a locator that holds the backend client.
void registerBillingServices(ServiceLocator& locator);

}  // namespace tolvane
