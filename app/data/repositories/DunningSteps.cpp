/*
 * Narrows the watched stages of one invoice to those not soft-deleted; the filter runs on each
 * delivered list and keeps its order.
 */
#include "data/repositories/DunningSteps.h"

#include "core/ServiceLocator.h"
#include "db/TableDaos.h"

namespace tolvane {

Stream<QList<InvoiceDunningStep>> dunningStepsOfInvoice(ServiceLocator& locator, qint64 invoiceId) {
  return locator.get<db::InvoiceDunningStepDao>()->watchOfInvoice(invoiceId).map([](const QList<InvoiceDunningStep>& rows) {
    QList<InvoiceDunningStep> live;
    for (const InvoiceDunningStep& s : rows)
      if (!s.deleted) live.append(s);
    return live;
  });
}

}  // namespace tolvane
