#pragma once
// The billing area's entries in the service registration: the invoices'
// PDFs (`InvoiceDocumentService`, also under `InvoicePdfSource` for the
// areas below that hand PDFs out) and the public numbers
// (`InvoiceNumberService`).

#include "shell/AreaRegistration.h"

#include <QString>

namespace tolvane {

class ServiceLocator;
class BackendClient;

shell::AreaRegistration billingArea();
// Tells the practice through the installed toasts when a paper is laid out
// without its invoice logo because the logo is no readable picture (a row of
// billingArea()).
void installUnreadableLogoWarning();
// The warning's text.
QString unreadableLogoWarningText();
// The entries themselves, for a locator that holds the backend client.
void registerBillingServices(ServiceLocator& locator);

}  // namespace tolvane
