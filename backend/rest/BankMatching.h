#pragma once
// The server's side of matching bank bookings to invoices, run by the row
// writer on every write of `bank_transaction` (the table rule
// BankTransactionMatching), the service's included:
//
// - A booking pays towards the invoice its `matched_invoice_id` names, and
//   towards no other: one that names an invoice only through `invoice_id`
//   is listed with it but brings it nothing, as the client counts
//   (model/InvoiceMoney.h), so both tell the same paid and open amounts.
// - A write that names `matched_invoice_id` or `invoice_id` gets its
//   `matching_status` from the invoice it pays towards: "matched" when the
//   net of that invoice's bookings (not deleted, not "other_output", this
//   one included) equals what it asks to the cent, else "amount_mismatch";
//   "unmatched" when it pays towards none, unless the write declares the
//   booking "other_output". What the invoice asks is its stored
//   `total_cents` with the fees of its booked dunning stages.
// - After the write, each invoice linked before or after it follows its
//   credits: an "issued" invoice whose net reaches its total becomes
//   "paid"; a "paid" invoice that the credits paid (their net reached the
//   total before this write), that was not marked paid by hand, and whose
//   net now falls short goes back to "issued".
//
// Amounts are euros; each becomes cents once (half away from zero).

#include "core/Json.h"

#include <QString>

#include <optional>

namespace tolvane::backend {

class RowWriter;
struct Request;
struct TableDesc;

// Before the row is stored: its `matching_status` when `written` (the
// fields of an update, the whole row of an insert) names an invoice link.
// `old` is null for an insert.
void deriveBankMatching(RowWriter& rows, const TableDesc& t, const Json* old, const Json& written, Json& row,
                        qint64 office);
// After the row is stored: the linked invoices' status, when the write
// named a link or changed what the booking adds to an invoice.
void followBankMatching(RowWriter& rows, const Request& ctx, const TableDesc& t, const Json* old, const Json& written,
                        const Json& row, qint64 office);

// A booking deleted: the stored net of the invoice it paid towards no
// longer counts it.
void followBankDelete(RowWriter& rows, const TableDesc& t, const Json& old, qint64 office);

// The invoice a booking pays towards: its `matched_invoice_id` (a whole
// number), none otherwise.
std::optional<qint64> paidInvoiceOf(const Json& row);
// Whether a booking's amount counts at all: not deleted and not declared
// "other_output" (trimmed, any case).
bool countsAsPayment(const Json& row);

// A booking's amount in cents: a number of euros, or a text of one with a
// decimal point or comma; 0 otherwise (also beyond the money range).
qint64 bookingCents(const Json& row);
// The largest amount a booking holds, in euros either way.
constexpr double kMaxBookingEuros = 999999999.99;
// A member's write of a booking's `amount`: null, or a finite amount in
// the money range (a number, or a text of one); else ApiError 400 / 22003.
void checkBookingAmount(const Json& row);

// The stored nets of the invoices' bookings (`invoice_booked_net`: office,
// invoice, cents), and the indexes of the matching's and the import's reads
// (both engines: the expressions are theirs as written): a practice's
// bookings by the invoice they pay towards, all bookings by their hash, a
// practice's dunning stages by their invoice.
// Without them every booking written read all of its practice's bookings.
QString bankMatchingSchema();
// The stored nets' table alone: on PostgreSQL it is a version of the schema
// of its own, so that a server that would not move them refuses the
// database.
QString bookedNetSchema();

}  // namespace tolvane::backend
