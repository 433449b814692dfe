#pragma once
// What moves an issued invoice's money state, each on the server in one
// transaction, so that a lost connection or a second device never leaves
// half of it written:
// - rpc `cancel_invoice(p_invoice_id, p_item_descriptions)`: takes an issued
//   or paid invoice back by a cancellation invoice (type "storno", status
//   "issued", the total negated, its own public number from the practice's
//   counter) with one negated "Storno: " item per live item, marks the
//   invoice "cancelled" with the links both ways (its other `notes` keys
//   kept), makes its appointments billable again and answers the stored
//   cancellation invoice. Refused with 409 / P0001, the German text as
//   message and a key as hint ("invoice_deleted", "invoice_is_storno",
//   "invoice_already_cancelled", "invoice_not_issued"), in that order; a
//   set `cancelled_by_invoice_id` counts as cancelled. Item descriptions are
//   stored encrypted by the application: `p_item_descriptions` ({"<item
//   id>": text}) carries the application's "Storno: " text of each item;
//   an item it does not name gets "Storno: " before a plain description.
// - function `mark_invoices_paid` {invoice_ids, payment_reason, received_on}:
//   the issued invoices of the caller's practice become "paid"; their
//   `notes` keep the link keys and gain `manual_payment_reason`,
//   `manual_payment_received_on` and `manual_payment_marked_at`. Answers
//   {ok, updated}; bad input answers 400 with a German message and marks
//   nothing; an invoice of another practice answers 404.
// - function `send_partial_payment_notice` {invoice_id, missing_cents, hold}:
//   prepares the patient's e-mail about an amount still missing as a held
//   `sent_email` row (template "invoice_wrong_amount", one per invoice),
//   answered {ok, sent: 0, sent_email_id, held_sent_email_ids}; or answers
//   {ok, sent: 0, reason} why it cannot ("postal_dispatch",
//   "patient_has_no_email").
// The call rights (`backoffice_tabs`) are rows of Tables.h `rightRules`.
//
// `notes` of an invoice the application wrote is encrypted and unreadable
// here: its link keys are then rebuilt from the plain columns (the items'
// appointments, the prescription of a co-payment invoice).

#include "rest/Engine.h"

namespace tolvane::backend {

class FunctionRegistry;
class ProcedureRegistry;

void addInvoiceCancellationProcedures(ProcedureRegistry& procedures);
void installInvoiceFunctions(FunctionRegistry& functions, Engine& engine);

}  // namespace tolvane::backend
