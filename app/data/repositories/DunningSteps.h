#pragma once
// The mirrored reminder and dunning stages of the practice's invoices
// (`invoice_dunning_step`, written by the backend's run only and
// synchronised like the other tables). Reads only.

#include "core/Stream.h"
#include "model/InvoiceDunningStep.h"

#include <QList>

namespace tolvane {

class ServiceLocator;

// The live stages of one invoice, lowest level first, following every
// local change of the table.
Stream<QList<InvoiceDunningStep>> dunningStepsOfInvoice(ServiceLocator& locator, qint64 invoiceId);

}  // namespace tolvane
