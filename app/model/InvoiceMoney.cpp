/*
 * Turns bank bookings into cents per invoice and works out from them what a cancelled invoice
 * still has to give back. The sums share one filter, paysTowards, so a change there moves the
 * list, detail and refund figures together. The two maps by invoice are built first and then
 * handed to cancellationRefundFigures, which reads no bookings itself.
 */
#include "model/InvoiceMoney.h"

#include "model/InvoiceLinks.h"

#include <algorithm>
#include <cmath>

namespace tolvane {

qint64 bookingCents(double euros) {
  // The check has to come before the rounding, because llround has no defined result for NaN or
  // infinity.
  if (!std::isfinite(euros)) return 0;
  return std::llround(euros * 100.0);  // half away from zero
}

bool countsAsPayment(const BankTransaction& t) {
  return !t.deleted && t.matchingStatus.trimmed().toLower() != QLatin1String("other_output");
}

std::optional<qint64> bookingInvoiceId(const BankTransaction& t) {
  return t.matchedInvoiceId ? t.matchedInvoiceId : t.invoiceId;
}

bool paysTowards(const BankTransaction& t, qint64 invoiceId) {
  // An empty optional never equals an id, so a booking without a match pays towards nothing.
  return t.matchedInvoiceId == invoiceId && countsAsPayment(t);
}

QHash<qint64, qint64> receivedCentsByInvoice(const QList<BankTransaction>& transactions) {
  QHash<qint64, qint64> received;
  for (const BankTransaction& t : transactions)
    if (t.matchedInvoiceId && paysTowards(t, *t.matchedInvoiceId)) received[*t.matchedInvoiceId] += bookingCents(t.amount);
  return received;
}

qint64 receivedCentsOf(qint64 invoiceId, const QList<BankTransaction>& transactions) {
  qint64 cents = 0;
  for (const BankTransaction& t : transactions)
    if (paysTowards(t, invoiceId)) cents += bookingCents(t.amount);
  return cents;
}

bool anyPaymentTowards(qint64 invoiceId, const QList<BankTransaction>& transactions) {
  return std::any_of(transactions.begin(), transactions.end(),
                     [invoiceId](const BankTransaction& t) { return paysTowards(t, invoiceId); });
}

QHash<qint64, qint64> refundsByInvoice(const QList<BankTransaction>& transactions) {
  QHash<qint64, qint64> refunds;
  for (const BankTransaction& t : transactions)
    if (t.matchedInvoiceId && paysTowards(t, *t.matchedInvoiceId) && t.amount < 0)
      refunds[*t.matchedInvoiceId] += -bookingCents(t.amount);
  return refunds;
}

std::optional<CancellationRefund> cancellationRefundFigures(const QHash<qint64, qint64>& receivedByInvoice,
                                                            const Invoice& invoice,
                                                            const QHash<qint64, qint64>& refunds) {
  if (invoice.deleted || invoice.type.trimmed().toLower() != QLatin1String("storno")) return std::nullopt;
  const std::optional<qint64> cancelled = InvoiceLinks::parse(invoice.notes).cancelsInvoiceId;
  if (!cancelled) return std::nullopt;
  const qint64 receivedC = receivedByInvoice.value(*cancelled, 0);
  const qint64 receivedS = invoice.id ? receivedByInvoice.value(*invoice.id, 0) : 0;
  const qint64 held = receivedC + receivedS;
  // The received sum is already lowered by refunds, so adding them back gives what came in. With
  // 5000 paid and 2000 refunded on C, receivedC is 3000 and paidIn is 5000. If the refund is
  // booked on S instead, receivedC is 5000 and receivedS is -2000. Both ways held is 3000 and 2000
  // went back.
  qint64 paidIn = refunds.value(*cancelled, 0) + receivedC;
  if (paidIn < 1) paidIn = 0;
  CancellationRefund r;
  r.stillHeldCents = held > 0 ? held : 0;
  r.paidInCents = paidIn;
  r.paidBackCents = paidIn - held > 0 ? paidIn - held : 0;
  return r;
}

}  // namespace tolvane
