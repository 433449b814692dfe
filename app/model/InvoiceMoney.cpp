#include "model/InvoiceMoney.h"

#include <cmath>

namespace tolvane {

qint64 bookingCents(double euros) {
  if (!std::isfinite(euros)) return 0;
  return std::llround(euros * 100.0);  // half away from zero
}

bool countsAsPayment(const BankTransaction& t) {
  return !t.deleted && t.matchingStatus.trimmed().toLower() != QLatin1String("other_output");
}

QHash<qint64, qint64> receivedCentsByInvoice(const QList<BankTransaction>& transactions) {
  QHash<qint64, qint64> received;
  for (const BankTransaction& t : transactions)
    if (t.matchedInvoiceId && countsAsPayment(t)) received[*t.matchedInvoiceId] += bookingCents(t.amount);
  return received;
}

qint64 linkedPaymentsCents(const QList<BankTransaction>& invoiceTransactions) {
  qint64 cents = 0;
  for (const BankTransaction& t : invoiceTransactions)
    if (countsAsPayment(t)) cents += bookingCents(t.amount);
  return cents;
}

}  // namespace tolvane
