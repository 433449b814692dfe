#pragma once
// The e-mail of a prescription's stored scan to its patient, prepared and
// held for the practice's release; nothing leaves the machine (releasing
// and sending belong to the messages area). The practice is always the
// caller's; any user of it may, as anyone there edits its prescriptions.
//
// `send_prescription_scan_email` {"prescription_id": id, "hold": true}:
// another practice's, a deleted or an unknown prescription answers 404, one
// without a stored scan 409 "no_scan", `hold` other than true 400 (this
// backend holds every mail). Answers {"ok": true, "skipped":
// "messaging_disabled"} when the practice sends no messages, "no_email"
// when the patient has no address; otherwise one held `sent_email` (status
// "pending", metadata `hold_kind` "prescription_scan", the prescription id
// and the scan's storage path, which the release attaches decrypted):
// {"ok": true, "held": true, "sent_email_id": id, "held_sent_email_ids":
// [id]}. A held scan mail of the prescription is updated, never a second
// one made.

namespace tolvane::backend {

class Engine;
class FunctionRegistry;

void installPrescriptionScanMailFunction(FunctionRegistry& functions, Engine& engine);

}  // namespace tolvane::backend
