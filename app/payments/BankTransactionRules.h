#pragma once
// What every bank-transaction screen says about a booking, as pure rules:
// whether it takes money back (a chargeback) and still needs attention, its
// status label, colour, tooltip and explanation, the money texts, the masked
// IBAN, and the sums of the invoice side (what was received, what an
// assignment would leave open).
//
// Amounts of bank transactions are euros (negative for money paid out),
// invoice amounts cents. Each euro amount becomes cents once (times 100,
// rounded half away from zero) and every sum and comparison after that is
// in cents: so "half a cent open" is decided once, at the conversion, and
// float noise of a long sum never tips a comparison.

#include "appointments/BankReceiptRules.h"
#include "model/Invoice.h"
#include "model/InvoiceMoney.h"

#include <QColor>
#include <QHash>
#include <QList>
#include <QString>

#include <optional>

namespace tolvane::payments {

// The badge colours: green (done), blue-green (waiting), the error red.
QColor paymentGreen();
QColor paymentTeal();
QColor paymentRed();

// euros × 100, rounded half away from zero.
qint64 euroToCents(double euros);
// The amount's whole cents as money text ("1.234,56 €").
QString formatEuroAmount(double euros);

// Shorter than 8 characters: unchanged; otherwise the first 4, "****",
// and everything from the 9th on (the length stays).
QString maskIban(const QString& iban);
// `counterparty_name` trimmed, "Unbekannt" when empty or missing.
QString shownCounterparty(const BankTransaction& t);
// `purpose` trimmed, "-" when empty.
QString shownPurpose(const BankTransaction& t);

// The receipt rules every area counts with.
using tolvane::isChargeback;
using tolvane::isOpenChargeback;
using tolvane::linkedInvoiceId;
using tolvane::matchingStatusOf;

// "Rückbuchung", "Zugeordnet", "Teilzahlung", "Sonstige Einnahme" or "Keine Rechnung".
QString bankTransactionStatusLabel(const BankTransaction& t);

struct PaymentLabel {
  QString text;
  bool overpaid = false;
  bool operator==(const PaymentLabel&) const = default;
};
// The status label with "amount_mismatch" split into "Überzahlt",
// "Teilzahlung" and "Zurücküberwiesen" by the linked invoice's total and
// its received cents (none: the invoice has no received entry).
PaymentLabel bankTransactionPaymentLabel(const BankTransaction& t, const Invoice* invoice,
                                         std::optional<qint64> receivedCents);
QColor bankTransactionStatusColour(const BankTransaction& t, bool overpaid);

// `matched_public_invoice_number` trimmed when not empty, else the linked
// invoice's display number, else "-".
QString bankTransactionInvoiceNumber(const BankTransaction& t, const Invoice* invoice);
// The tooltip of a list row; `invoice` is the linked one (IncomingPaymentLookup::linked).
QString bankTransactionSummary(const BankTransaction& t, const Invoice* invoice, bool overpaid);
// The sentence under the status of the detail page.
QString bankTransactionExplanation(const BankTransaction& t);

// Cents received per invoice: the model's rule (model/InvoiceMoney.h).
using tolvane::receivedCentsByInvoice;

// ---- the invoice side ----

// The rows linked to an invoice (by matched_invoice_id, else invoice_id).
QList<BankTransaction> transactionsOfInvoice(const QList<BankTransaction>& transactions, qint64 invoiceId);
// The cents an invoice received (model/InvoiceMoney.h: the one rule).
using tolvane::receivedCentsOf;
// The invoice's total; 0 without invoice.
qint64 invoiceTotalCentsOf(const Invoice* invoice);
// Something was paid and more than half a cent is still open; never for a
// cancelled invoice.
bool isPartiallyPaid(const Invoice* invoice, qint64 paidCents);
// The transaction would leave more than half a cent open.
bool isPartialAssignment(const Invoice* invoice, qint64 paidCents, const BankTransaction& t);
// What stays open after the transaction, in euros; 0 when nothing.
double missingAfterAssignment(const Invoice* invoice, qint64 paidCents, const BankTransaction& t);
// What was paid beyond the total (more than half a cent), in euros; else 0.
double overpaidEuros(const Invoice* invoice, qint64 paidCents);

}  // namespace tolvane::payments
