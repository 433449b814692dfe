/*
 * Keeps one process-wide reader that one area registers and others call through
 * readBillingRunInvoices(); an empty list can therefore also mean that no reader is registered.
 */
#include "hooks/BillingRunReading.h"

namespace tolvane {

namespace {
BillingRunReader& registeredReader() {
  static BillingRunReader reader;
  return reader;
}
}  // namespace

void registerBillingRunReader(BillingRunReader reader) { registeredReader() = std::move(reader); }

QList<BillingRunInvoice> readBillingRunInvoices(const GkvBillingRun& run, const QString& practiceIk) {
  const BillingRunReader& reader = registeredReader();
  if (!reader) return {};
  return reader(run, practiceIk);
}

}  // namespace tolvane
