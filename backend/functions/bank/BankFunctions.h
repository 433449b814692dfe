#pragma once
// The bank link's three server functions. No bank is reachable from the
// local backend, so none of them pretends to reach one:
// - `connect_bank_account` {"office_id", "callback_url"} and
//   `disconnect_bank_account` {"office_id"}: for an administrator of the
//   practice only (403 "admin_required" for anyone else, by the stored
//   role); then 503 {"error": "bank_api_not_configured"}.
// - `fetch_bank_transactions` {"office_id"}: for a member of the practice.
//   Normally 503 "bank_api_not_configured" as well. Started with
//   `testResponses` (tolvane-backend --bank-test-responses), it takes the
//   practice's newest stored test answer (`bank_api_dummy_response`, a list
//   of bookings in the bank's keys: id, betrag, waehrung,
//   verwendungszweck, buchungstext, buchungsdatum, wertstellungsdatum,
//   hash) in place of the bank's and imports it: a booking whose `hash`
//   (else `id`) the practice already has is skipped; a credit whose purpose
//   names exactly one issued invoice's public number is linked to it (the
//   matching of BankMatching.h then sets its status). It writes the
//   practice's `bank_sync_state` and one `bank_api_log` row and answers
//   {"results": [{"inserted", "skipped", "total"}]}.
// - `import_bank_transactions` {"rows": [record…]}: the bookings of an
//   imported statement, at most 500 per request, for a member holding the
//   `backoffice_tabs` right. A record (hash, booking_date "yyyy-MM-dd",
//   value_date, amount in euros up to 1,000,000, currency, purpose,
//   counterparty_name, counterparty_iban, booking_text) whose hash the
//   practice already has is a duplicate; a malformed one is invalid and
//   nothing of it is stored; the others are stored and linked as above.
//   Answers {"ok": true, "inserted", "duplicates", "invalid"}.
// - `map_bank_import_columns` needs an AI model: "not_available" (503).

#include "core/Json.h"

#include <QString>

namespace tolvane::backend {

class Engine;
class FunctionRegistry;
struct Actor;

// A call's text with its secrets masked: in JSON (at any depth) the values
// of the keys authorization, access_token, refresh_token, password,
// client_secret and user_token (any letter case) become "***"; in other
// text the same keys followed by ":" or "=", and a "Bearer" token.
QString redactBankSecrets(const QString& text);
// The one writer of `bank_api_log`: request, response and error are stored
// masked, so no token of the bank reaches the table or its readers.
void logBankApiCall(Engine& engine, qint64 officeId, Json fields, const Actor& actor);

void installBankFunctions(FunctionRegistry& functions, Engine& engine, bool testResponses);

}  // namespace tolvane::backend
