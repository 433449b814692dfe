#pragma once
// Which bank bookings still need the practice: money taken back and not yet
// settled, incoming money without an invoice, and overpayments. The bank
// list, the invoices and the navigation's badges count with the same rules.
// Pure.

#include "model/Invoice.h"

#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace tolvane {

// `matching_status` trimmed and lower-cased; empty reads as "unmatched".
QString matchingStatusOf(const BankTransaction& t);
// `matched_invoice_id`, else `invoice_id`.
std::optional<qint64> linkedInvoiceId(const BankTransaction& t);

// Money taken back: a negative amount that is linked to an invoice, or one
// whose booking text and purpose name a return (after folding umlauts).
bool isChargeback(const BankTransaction& t);
// A chargeback not settled and neither "matched" nor "other_output".
bool isOpenChargeback(const BankTransaction& t);

// A booking the practice still has to assign: never a deleted one or one
// "matched" or "other_output"; an open chargeback; incoming money, except a
// "amount_mismatch" that is no overpayment of its invoice (total below the
// received sum, both known).
bool isUnassignedReceipt(const BankTransaction& t, const QHash<qint64, qint64>& totalsByInvoice,
                         const QHash<qint64, qint64>& receivedByInvoice);
// The bookings for which isUnassignedReceipt holds, with the invoices'
// totals and the cents the bookings brought each invoice.
int countUnassignedReceipts(const QList<BankTransaction>& transactions, const QList<Invoice>& invoices);

}  // namespace tolvane
