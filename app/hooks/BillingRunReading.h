#pragma once
// Reading a billing run's stored interchange from the pages of other areas
// that only need to know which invoice holds which receipt (the back side
// of a prescription names its invoice). The statutory billing area
// registers the reader at start-up. UI thread only.

#include "model/Invoice.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

namespace tolvane {

// One invoice of a billing run's stored interchange as its reader reports it.
struct BillingRunInvoice {
  QString invoiceNumber;
  QString providerIk;
  QStringList receiptNumbers;  // of its cases
};
// Reads a run's interchange text for the practice's IK; none: not readable here.
using BillingRunReader = std::function<QList<BillingRunInvoice>(const GkvBillingRun& run, const QString& practiceIk)>;

// Replaces the registered reader.
void registerBillingRunReader(BillingRunReader reader);
// The run's invoices through the registered reader; none when no area
// registered one.
QList<BillingRunInvoice> readBillingRunInvoices(const GkvBillingRun& run, const QString& practiceIk);

}  // namespace tolvane
