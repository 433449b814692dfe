#pragma once
// The money an invoice received through bank bookings: one body for the
// incoming payments, the invoices overview's chips and the invoice detail's
// sums. Pure.

#include "model/Invoice.h"

#include <QHash>
#include <QList>

#include <optional>

namespace tolvane {

// One booking's cents: euros × 100, half away from zero; 0 for an amount
// that is no finite number.
qint64 bookingCents(double euros);

// A booking counts towards an invoice's money unless it is deleted or marked
// as other income ("other_output").
bool countsAsPayment(const BankTransaction& t);

// The invoice a booking is linked to: its `matched_invoice_id`, else its
// `invoice_id` (which invoice lists it).
std::optional<qint64> bookingInvoiceId(const BankTransaction& t);

// Whether a booking brings money to the invoice: it counts and its
// `matched_invoice_id` names it. A row linked only through `invoice_id` is
// listed with the invoice but brings nothing.
bool paysTowards(const BankTransaction& t, qint64 invoiceId);

// Cents received per invoice: the cents of the rows that pay towards it
// (refunds lower the sum). The one definition of money received: the
// overview's list and the detail page both count by it.
QHash<qint64, qint64> receivedCentsByInvoice(const QList<BankTransaction>& transactions);

// The cents one invoice received among the transactions, by the same rule.
qint64 receivedCentsOf(qint64 invoiceId, const QList<BankTransaction>& transactions);
// Whether any of the transactions pays towards the invoice.
bool anyPaymentTowards(qint64 invoiceId, const QList<BankTransaction>& transactions);

// Cents paid back per invoice: over the rows that pay towards it with a
// negative amount, their cents turned positive.
QHash<qint64, qint64> refundsByInvoice(const QList<BankTransaction>& transactions);

// What a cancellation invoice S still owes the patient of the invoice C it
// cancels: the money C and S hold (still held, never below 0), what came in
// for C (paid in: C's refunds plus its balance, 0 below 1 cent) and what
// went back (paid back). None unless S is a live "storno" invoice whose
// links name C. Missing entries count 0.
struct CancellationRefund {
  qint64 stillHeldCents = 0;
  qint64 paidInCents = 0;
  qint64 paidBackCents = 0;
  bool operator==(const CancellationRefund&) const = default;
};
std::optional<CancellationRefund> cancellationRefundFigures(const QHash<qint64, qint64>& receivedByInvoice,
                                                            const Invoice& invoice,
                                                            const QHash<qint64, qint64>& refundsByInvoice = {});

}  // namespace tolvane
