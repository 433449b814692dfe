#pragma once
// The server's side of matching bank bookings to invoices, run by the row
// writer on every write of `bank_transaction` (the table rule
// BankTransactionMatching), the service's included:
//
// - A write that names `matched_invoice_id` or `invoice_id` gets its
//   `matching_status` from the linked invoice (`matched_invoice_id`, else
//   `invoice_id`): "matched" when the net of the invoice's linked bookings
//   (not deleted, not "other_output", this one included) equals its total
//   to the cent, else "amount_mismatch"; "unmatched" without a link, unless
//   the write declares the booking "other_output". The total is the stored
//   `total_cents`, which holds a dunning fee booked as an item too.
// - After the write, each invoice linked before or after it follows its
//   credits: an "issued" invoice whose net reaches its total becomes
//   "paid"; a "paid" invoice that the credits paid (their net reached the
//   total before this write), that was not marked paid by hand, and whose
//   net now falls short goes back to "issued".
//
// Amounts are euros; each becomes cents once (half away from zero).

#include "core/Json.h"

#include <QString>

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

// A booking's amount in cents: a number of euros, or a text of one with a
// decimal point or comma; 0 otherwise (also beyond the money range).
qint64 bookingCents(const Json& row);
// The largest amount a booking holds, in euros either way.
constexpr double kMaxBookingEuros = 999999999.99;
// A member's write of a booking's `amount`: null, or a finite amount in
// the money range (a number, or a text of one); else ApiError 400 / 22003.
void checkBookingAmount(const Json& row);

}  // namespace tolvane::backend
