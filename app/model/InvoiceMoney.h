#pragma once
// The money an invoice received through bank bookings: one body for the
// incoming payments, the invoices overview's chips and the invoice detail's
// sums. Pure.

#include "model/Invoice.h"

#include <QHash>
#include <QList>

namespace tolvane {

// One booking's cents: euros × 100, half away from zero; 0 for an amount
// that is no finite number.
qint64 bookingCents(double euros);

// A booking counts towards an invoice's money unless it is deleted or marked
// as other income ("other_output").
bool countsAsPayment(const BankTransaction& t);

// Cents received per invoice: over the counting rows with
// `matched_invoice_id`, their cents per `matched_invoice_id` (refunds lower
// the sum). Rows linked only through `invoice_id` do not count.
QHash<qint64, qint64> receivedCentsByInvoice(const QList<BankTransaction>& transactions);

// The cents of the counting rows among one invoice's own transactions.
qint64 linkedPaymentsCents(const QList<BankTransaction>& invoiceTransactions);

}  // namespace tolvane
