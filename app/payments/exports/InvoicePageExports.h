#pragma once
// The runs behind the invoices page's "PDF-Export" and "Datev-Export": the
// export flows of this area with their dialogs, the practice's patients and
// dunning fees, the invoice PDFs of the invoicing area and the stamps on the
// exported invoices. Registered with the shell's export slot at start-up.

#include "model/Invoice.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>

namespace tolvane {
class ServiceLocator;
}

namespace tolvane::payments {

QCoro::Task<void> exportCompletedAsDatev(ServiceLocator* locator, QPointer<QWidget> context, QList<Invoice> completed);
// `exported` runs once the saved invoices are marked as exported.
QCoro::Task<void> exportCompletedAsPdfZip(ServiceLocator* locator, QPointer<QWidget> context,
                                          QList<Invoice> completed, std::function<void()> exported = {});

}  // namespace tolvane::payments
