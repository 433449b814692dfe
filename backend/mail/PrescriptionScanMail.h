#pragma once
// The e-mail of a prescription's stored scan to its patient, prepared and
// held for the practice's release (`send_pending_email`, MailDelivery.h,
// sends it). The practice is always the caller's; any user of it may, as
// anyone there edits its prescriptions.
//
// `send_prescription_scan_email` {"prescription_id": id, "hold": true}:
// another practice's, a deleted or an unknown prescription answers 404, one
// without a stored scan 409 "no_scan", `hold` other than true 400 (this
// backend holds every mail). Answers {"ok": true, "skipped":
// "messaging_disabled"} when the practice sends no messages, "no_email"
// when the patient has no address; otherwise one held `sent_email` (status
// "pending", metadata `hold_kind` "prescription_scan", the prescription id
// and the scan's storage path, which the release attaches as "Rezept.pdf",
// "Rezept.png" or "Rezept.jpg" by the file's extension):
// {"ok": true, "held": true, "sent_email_id": id, "held_sent_email_ids":
// [id]}. A held scan mail of the prescription is updated, never a second
// one made.
//
// `send_patient_media_email` {"patient_image_id": id, "hold": true}: the
// same for a stored medium of the patient (a document the practice made,
// a picture, a video): another practice's, a deleted or an unknown row
// answers 404, one whose file is not stored 409 "no_file"; "no_email" and
// "messaging_disabled" as above, "too_large" for a file over
// kMaxMailAttachmentBytes; otherwise one held `sent_email` of `hold_kind`
// "patient_media" with the row's id and the file as its attachment
// (`attachment_bucket` "images", `attachment_path`, `attachment_name` by
// the medium's kind: "Dokument.pdf", "Bild.jpg", "Video.mp4"; the stored
// title may be encrypted and names the patient). A held mail of the same
// medium is updated.
//
// Both take `file_base64`: the file's readable bytes, which the application
// hands because it stores patients' pictures and PDFs encrypted (the
// "VLE1" envelope, whose key this server does not hold). The copy is kept
// in the bucket `documents` under "patients/<office>/<patient>/mails/
// <uuid>/<name>" for the release to attach (`attachment_copy` true) and is
// removed once the mail was delivered or skipped. A copy over
// kMaxMailAttachmentBytes answers "too_large" like the stored file; an
// encrypted one, or one that is no Base64, 400 "invalid_file".

#include <QString>

#include <functional>
#include <optional>

namespace tolvane::backend {

class Engine;
class FunctionRegistry;

// Stores a file the server keeps for a mail: (bucket, path, bytes, content
// type) → whether it was stored.
using StoreMailCopy = std::function<bool(const QString&, const QString&, const QByteArray&, const QString&)>;

void installPrescriptionScanMailFunction(FunctionRegistry& functions, Engine& engine, StoreMailCopy storeCopy = {});

// Mail services take about 25 MB after the base64 encoding, which adds a
// third.
inline constexpr qint64 kMaxMailAttachmentBytes = 18 * 1024 * 1024;
// The size of a stored object (bucket, path), or nothing when there is none.
using StoredObjectSize = std::function<std::optional<qint64>(const QString&, const QString&)>;
void installPatientMediaMailFunction(FunctionRegistry& functions, Engine& engine, StoredObjectSize objectSize,
                                     StoreMailCopy storeCopy = {});

}  // namespace tolvane::backend
