/*
 * Prepares e-mails that send a patient a stored file, a prescription scan or a medium, and leaves
 * them pending until the practice releases them. Each request passes the same stages: caller and
 * `hold` check, row lookup limited to the caller's office, messaging and address checks, size
 * check, optional storing of a readable copy, then writing the `sent_email` row. The metadata
 * object built along the way links the stages: it tells the release which file to attach, and lets
 * a repeated request find the mail already held. The copy has to be stored before the mail row is
 * written, because both steps consult the mail held so far.
 */
#include "mail/PrescriptionScanMail.h"

#include "core/Log.h"
#include "mail/HeldMails.h"
#include "mail/MailRender.h"
#include "rest/Engine.h"
#include "rest/FunctionArgs.h"
#include "rest/Functions.h"
#include "rest/PracticeFields.h"

#include <QRegularExpression>
#include <QUuid>

#include <memory>
#include <stdexcept>

namespace tolvane::backend {

namespace {

using namespace functionargs;

// Both texts are written to the metadata as `hold_kind` and compared again in heldOf. Changing one
// means mails already pending are no longer found, and the next request makes a second mail.
constexpr const char* kScanKind = "prescription_scan";
constexpr const char* kMediaKind = "patient_media";

// Only a boolean true counts as deleted; a missing, null or numeric `deleted` leaves the row in
// use.
bool deletedRow(const Json& row) {
  return row.is_object() && row.contains("deleted") && row["deleted"].is_boolean() && row["deleted"].get<bool>();
}

// The storage path of a stored file in the bucket "images": the path
// column, else the path behind the object's storage address.
QString imagePathOf(const Json& row, const char* pathKey, const char* urlKey) {
  // The path column wins when it holds more than blanks. Otherwise
  // ".../storage/v1/object/public/images/12/scan.png" gives "12/scan.png", and text that does not
  // match is returned unchanged, so two empty columns give an empty result, which the callers test
  // for.
  const QString path = textOf(row, pathKey).trimmed();
  if (!path.isEmpty()) return path;
  const QString url = textOf(row, urlKey).trimmed();
  static const QRegularExpression object(QStringLiteral("/storage/v1/object/(?:authenticated|sign|public)/images/(.+)$"));
  const QRegularExpressionMatch m = object.match(url);
  return m.hasMatch() ? m.captured(1) : url;
}

// Serves both functions with one set of helpers. The two entry points differ in the table they
// read, the texts, and the kind and id key under which a held mail is found again.
class FileMailer {
 public:
  FileMailer(Engine& engine, StoredObjectSize objectSize, StoreMailCopy storeCopy)
      : engine_(engine), objectSize_(std::move(objectSize)), storeCopy_(std::move(storeCopy)) {}

  // The order of the checks decides the answer: a missing scan is reported as 409 even when the
  // practice has messaging switched off, and nothing is stored before every refusal and skip has
  // been ruled out.
  HttpReply send(const FunctionCall& call) {
    if (const auto refusal = refusedCall(call)) return *refusal;
    // Dereferencing is sound only after refusedCall, which turns away a caller without an office.
    const qint64 office = *call.caller.officeId;
    const auto prescriptionId = idOf(call.body, "prescription_id");
    if (!prescriptionId) return refused(400, "invalid_request", "Die Anfrage nennt kein Rezept.");
    const Json prescription = engine_.serviceRow(QStringLiteral("prescription"), *prescriptionId);
    // Another practice's prescription is answered like a missing one.
    if (prescription.is_null() || officeOf(prescription) != office || deletedRow(prescription))
      return refused(404, "not_found", "Das Rezept wurde nicht gefunden.");
    const QString scanPath = imagePathOf(prescription, "scan_image_path", "scan_image_url");
    if (scanPath.isEmpty()) return refused(409, "no_scan", "Zum Rezept ist kein Scan gespeichert.");
    if (!messagingEnabled(office)) return ok(Json{{"ok", true}, {"skipped", "messaging_disabled"}});
    const auto patientId = idOf(prescription, "patient_id");
    const Json patient = patientId ? engine_.serviceRow(QStringLiteral("patient"), *patientId) : Json();
    // A prescription without a patient id yields a null patient and ends here too, so `*patientId`
    // may be dereferenced from here on. A patient of a different office is treated like one
    // without an address.
    if (patient.is_null() || officeOf(patient) != office || textOf(patient, "email").trimmed().isEmpty())
      return ok(Json{{"ok", true}, {"skipped", "no_email"}});

    // The file's name in the mail names no patient: "Rezept" with the
    // scan's own extension.
    const QString extension = scanPath.section(QLatin1Char('/'), -1).section(QLatin1Char('.'), -1).toLower();
    // Whatever is neither pdf nor png goes out as "Rezept.jpg" with image/jpeg. "a/Scan.PDF" gives
    // "pdf"; for a name without a dot the extension is the whole name, which also ends as jpg.
    const bool pdf = extension == QLatin1String("pdf");
    const bool png = extension == QLatin1String("png");
    const Copy copy = handedCopy(call.body);
    if (copy.refusal) return *copy.refusal;
    // handedCopy can return bytes above the limit, so the size is tested here, before anything is
    // stored.
    if (copy.bytes && copy.bytes->size() > kMaxMailAttachmentBytes) return ok(Json{{"ok", true}, {"skipped", "too_large"}});
    // Describes the stored scan first. Without a handed copy these values stay; with one, keepCopy
    // replaces path and bucket but keeps name and type.
    Json metadata{{"hold_kind", kScanKind},
                        {"prescription_id", *prescriptionId},
                        {"attachment_path", toStd(scanPath)},
                        {"attachment_bucket", "images"},
                        {"attachment_name", pdf ? "Rezept.pdf" : png ? "Rezept.png" : "Rezept.jpg"},
                        {"attachment_type", pdf ? "application/pdf" : png ? "image/png" : "image/jpeg"}};
    // Must run before storeHeld: it reads the old metadata of the held mail to reuse its path, and
    // it changes the metadata that storeHeld then writes.
    if (copy.bytes) keepCopy(office, *patientId, *copy.bytes, metadata, "prescription_id", *prescriptionId);
    // The texts name no patient; they address the patient as the practice does.
    const bool formal = addressesFormally(patient, engine_.serviceRow(QStringLiteral("office"), office));
    const qint64 id = storeHeld(
        call, office, *patientId, patient, "prescription_id", *prescriptionId, metadata,
        formal ? QStringLiteral("Ihr Rezept") : QStringLiteral("Dein Rezept"),
        formal ? QStringLiteral("Guten Tag,\n\nanbei erhalten Sie den Scan Ihres Rezepts.\n\n"
                                "Bei Fragen melden Sie sich gern bei uns.\n")
               : QStringLiteral("Hallo,\n\nanbei erhältst du den Scan deines Rezepts.\n\n"
                                "Bei Fragen melde dich gern bei uns.\n"));
    log(QStringLiteral("✉️ local backend: prescription scan e-mail %1 held for release").arg(id));
    return ok(Json{{"ok", true}, {"held", true}, {"sent_email_id", id}, {"held_sent_email_ids", Json::array({id})}});
  }

  // Follows the same course as send, but also requires the file itself to exist, since its size is
  // looked up in the bucket and not just its path in the row.
  HttpReply sendMedia(const FunctionCall& call) {
    if (const auto refusal = refusedCall(call)) return *refusal;
    const qint64 office = *call.caller.officeId;
    const auto mediaId = idOf(call.body, "patient_image_id");
    if (!mediaId) return refused(400, "invalid_request", "Die Anfrage nennt kein Medium (patient_image_id).");
    const Json media = engine_.serviceRow(QStringLiteral("patient_images"), *mediaId);
    // Another practice's medium is answered like a missing one.
    if (media.is_null() || officeOf(media) != office || deletedRow(media))
      return refused(404, "not_found", "Das Medium wurde nicht gefunden.");
    const QString path = imagePathOf(media, "image_path", "image_url");
    // Without a path or without a size callback there is no size, and the request ends with 409
    // instead of holding a mail with nothing to attach.
    const std::optional<qint64> size =
        path.isEmpty() || !objectSize_ ? std::nullopt : objectSize_(QStringLiteral("images"), path);
    if (!size) return refused(409, "no_file", "Die Datei des Mediums ist nicht gespeichert.");
    if (!messagingEnabled(office)) return ok(Json{{"ok", true}, {"skipped", "messaging_disabled"}});
    const auto patientId = idOf(media, "patient_id");
    const Json patient = patientId ? engine_.serviceRow(QStringLiteral("patient"), *patientId) : Json();
    if (patient.is_null() || officeOf(patient) != office || textOf(patient, "email").trimmed().isEmpty())
      return ok(Json{{"ok", true}, {"skipped", "no_email"}});
    // The stored file's size counts even when a readable copy is handed; the copy is then measured
    // separately below.
    if (*size > kMaxMailAttachmentBytes) return ok(Json{{"ok", true}, {"skipped", "too_large"}});
    const Copy copy = handedCopy(call.body);
    if (copy.refusal) return *copy.refusal;
    if (copy.bytes && copy.bytes->size() > kMaxMailAttachmentBytes) return ok(Json{{"ok", true}, {"skipped", "too_large"}});

    // Any type other than "document" and "video", an empty one included, is handled as a picture:
    // "ein Bild", "Bild.jpg", image/jpeg.
    const QString type = textOf(media, "media_type").trimmed();
    const bool document = type == QLatin1String("document");
    const bool video = type == QLatin1String("video");
    const QString word = document ? QStringLiteral("ein Dokument") : video ? QStringLiteral("ein Video")
                                                                            : QStringLiteral("ein Bild");
    const QString name = document ? QStringLiteral("Dokument.pdf") : video ? QStringLiteral("Video.mp4")
                                                                            : QStringLiteral("Bild.jpg");
    Json metadata{{"hold_kind", kMediaKind},
                        {"patient_image_id", *mediaId},
                        {"attachment_path", toStd(path)},
                        {"attachment_bucket", "images"},
                        {"attachment_name", toStd(name)},
                        {"attachment_type", document ? "application/pdf" : video ? "video/mp4" : "image/jpeg"}};
    if (copy.bytes) keepCopy(office, *patientId, *copy.bytes, metadata, "patient_image_id", *mediaId);
    const bool formal = addressesFormally(patient, engine_.serviceRow(QStringLiteral("office"), office));
    // Only documents get their own subject; pictures and videos share "Ihre Datei" or "Deine
    // Datei", while the body names the kind through `word`.
    const QString subject = formal ? (document ? QStringLiteral("Ihr Dokument") : QStringLiteral("Ihre Datei"))
                                   : (document ? QStringLiteral("Dein Dokument") : QStringLiteral("Deine Datei"));
    const qint64 id = storeHeld(call, office, *patientId, patient, "patient_image_id", *mediaId, metadata, subject,
                                (formal ? QStringLiteral("Guten Tag,\n\nanbei erhalten Sie %1 von uns.\n\n"
                                                         "Bei Fragen melden Sie sich gern bei uns.\n")
                                        : QStringLiteral("Hallo,\n\nanbei erhältst du %1 von uns.\n\n"
                                                         "Bei Fragen melde dich gern bei uns.\n"))
                                    .arg(word));
    log(QStringLiteral("✉️ local backend: patient media e-mail %1 held for release").arg(id));
    return ok(Json{{"ok", true}, {"held", true}, {"sent_email_id", id}, {"held_sent_email_ids", Json::array({id})}});
  }

 private:
  // A caller of no practice, or a mail that would not wait for the release.
  static std::optional<HttpReply> refusedCall(const FunctionCall& call) {
    // Runs first in both entry points. `hold` must be the boolean true: a missing value, false or
    // the text "true" is refused, so no caller can expect immediate sending.
    if (call.caller.role != Caller::Role::User || !call.caller.officeId)
      return refused(403, "practice_required", "Das kann nur ein Benutzer einer Praxis.");
    if (!call.body.is_object() || !call.body.contains("hold") || !call.body["hold"].is_boolean() ||
        !call.body["hold"].get<bool>())
      return refused(400, "invalid_request", "Die E-Mail muss zurückgehalten werden (hold true), bis die Praxis sie freigibt.");
    return std::nullopt;
  }

  bool messagingEnabled(qint64 office) { return practiceSendsMessages(engine_, office); }

  QString practiceSuffix(qint64 office) {
    QString name = textOf(engine_.serviceRow(QStringLiteral("office"), office), "name");
    // Runs of line breaks and tabs become one blank, because the name ends up in the subject,
    // which has to stay on one line. "Praxis\r\nNord" gives " von Praxis Nord"; a blank name adds
    // nothing.
    name.replace(QRegularExpression(QStringLiteral("[\\r\\n\\t]+")), QStringLiteral(" "));
    name = name.trimmed();
    return name.isEmpty() ? QString() : QStringLiteral(" von ") + name;
  }

  // The held mail of this kind about that row (status pending, not deleted).
  std::optional<Json> heldOf(qint64 office, const char* kind, const char* idKey, qint64 rowId) {
    PracticeFields mails(engine_);
    for (const Json& row : engine_.serviceRowsOfOffice(QStringLiteral("sent_email"), office)) {
      // Office and deletion are checked again on each row, so a match never depends on the query
      // alone.
      if (officeOf(row) != office || deletedRow(row)) continue;
      if (textOf(row, "status").trimmed().toLower() != QLatin1String("pending")) continue;
      const Json meta = mails.member(QStringLiteral("sent_email"), row, "metadata");
      // Kind and row id must both match, since a prescription and a medium can have the same
      // number. Metadata without the id compares unequal, and the first match is returned.
      if (meta.is_object() && textOf(meta, "hold_kind") == QLatin1String(kind) && idOf(meta, idKey) == rowId)
        return mails.opened(QStringLiteral("sent_email"), row);
    }
    return std::nullopt;
  }

  // One held mail per row it sends: updated when there is one. The address
  // as the practice stored it (encrypted by the application).
  qint64 storeHeld(const FunctionCall& call, qint64 office, qint64 patientId, const Json& patient, const char* idKey,
                   qint64 rowId, const Json& metadata, const QString& subject, const QString& body) {
    // This string owns the characters `kind` points to and has to live until heldOf has returned;
    // taking c_str() from the temporary would leave a dangling pointer.
    const std::string kindText = metadata["hold_kind"].get<std::string>();
    const char* kind = kindText.c_str();
    // Reading "email" from a const object requires the key to exist; both callers have already
    // turned away a patient without address text.
    const Json fields{{"recipient_email", patient["email"]},
                      {"subject", toStd(subject + practiceSuffix(office))},
                      {"body", toStd(body)},
                      {"metadata", metadata}};
    // heldOf supplies the row to update, or nothing when no mail about this row is pending.
    return storeHeldMail(engine_, call.actor, office, patientId, kindText, heldOf(office, kind, idKey, rowId), fields);
  }

  // The readable copy the application handed (`file_base64`): none when it
  // handed none; a refusal when it is no Base64 or still encrypted.
  struct Copy {
    // At most one of the two is set. Both empty means no copy was handed, and the mail then refers
    // to the file in "images".
    std::optional<QByteArray> bytes;
    std::optional<HttpReply> refusal;
  };
  static Copy handedCopy(const Json& body) {
    if (!body.contains("file_base64") || body["file_base64"].is_null()) return {};
    // Null counts as not handed, but any other value that is not text is refused.
    if (!body["file_base64"].is_string()) return {std::nullopt, refused(400, "invalid_file", "Die Datei (file_base64) ist kein Text.")};
    const QByteArray encoded = QByteArray::fromStdString(body["file_base64"].get<std::string>());
    // Base64 of more than the limit is not decoded.
    if (encoded.size() > (kMaxMailAttachmentBytes / 3 + 1) * 4) return {QByteArray(kMaxMailAttachmentBytes + 1, '\0'), {}};
    // Decoding stops at the first invalid character instead of skipping it, so damaged input is
    // refused rather than attached. The length test above allows 25165828 characters, which can
    // decode to 3 bytes over the limit of 18874368; longer text is replaced by a filler of limit +
    // 1 bytes. The callers' size test turns both into "too_large".
    const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
      return {std::nullopt, refused(400, "invalid_file", "Die Datei (file_base64) ist kein Base64.")};
    // The envelope's key is the application's: an encrypted copy reaches no patient.
    if (decoded.decoded.startsWith("VLE1"))
      return {std::nullopt, refused(400, "invalid_file", "Die Datei ist noch verschlüsselt; bitte die entschlüsselte Datei senden.")};
    return {decoded.decoded, {}};
  }
  // Keeps the copy for the release and points the metadata at it.
  // A held mail being prepared again keeps its copy's place (the copy is
  // replaced), so that no copy is left behind.
  void keepCopy(qint64 office, qint64 patientId, const QByteArray& bytes, Json& metadata, const char* idKey,
                qint64 rowId) {
    const QString name = textOf(metadata, "attachment_name");
    const QString folder = QStringLiteral("patients/%1/%2/mails/").arg(office).arg(patientId);
    QString path;
    // Looks up the mail that storeHeld will update, with the same kind and id key.
    if (const auto existing = heldOf(office, textOf(metadata, "hold_kind").toLatin1().constData(), idKey, rowId)) {
      const Json& meta = (*existing)["metadata"];
      // Only a path marked as a copy is reused. The path of a mail held without one points into
      // "images" and must not be taken as a target.
      if (meta.value("attachment_copy", false) == Json(true)) path = textOf(meta, "attachment_path");
    }
    // The old path is kept only inside this patient's folder and under the same file name. For
    // office 3 and patient 8 that is "patients/3/8/mails/<uuid>/Rezept.pdf"; if the old copy was
    // "Rezept.png", or there was none, a fresh UUID is drawn.
    if (!path.startsWith(folder) || !path.endsWith(QLatin1Char('/') + name))
      path = folder + QUuid::createUuid().toString(QUuid::WithoutBraces) + QLatin1Char('/') + name;
    // A missing callback counts as a failed store. The exception leaves before storeHeld runs, so
    // no mail row refers to a copy that was not written.
    if (!storeCopy_ || !storeCopy_(QStringLiteral("documents"), path, bytes, textOf(metadata, "attachment_type")))
      throw std::runtime_error("the mail's copy of the file could not be stored");
    // Changed only after the store succeeded, so the metadata never names a copy before it exists.
    metadata["attachment_bucket"] = "documents";
    metadata["attachment_path"] = toStd(path);
    metadata["attachment_copy"] = true;
  }

  // Held by reference: the engine must outlive the registered functions.
  Engine& engine_;
  StoredObjectSize objectSize_;
  StoreMailCopy storeCopy_;
};

}  // namespace

void installPrescriptionScanMailFunction(FunctionRegistry& functions, Engine& engine, StoreMailCopy storeCopy) {
  // The lambda shares ownership, which keeps the mailer alive as long as the registered entry. The
  // size callback is left empty because send never calls it.
  auto mailer = std::make_shared<FileMailer>(engine, StoredObjectSize{}, std::move(storeCopy));
  functions.add(QStringLiteral("send_prescription_scan_email"),
                FunctionEntry{[mailer](const FunctionCall& c) { return mailer->send(c); }});
}

void installPatientMediaMailFunction(FunctionRegistry& functions, Engine& engine, StoredObjectSize objectSize,
                                     StoreMailCopy storeCopy) {
  // An empty `objectSize` makes every otherwise valid media request end in 409 "no_file".
  auto mailer = std::make_shared<FileMailer>(engine, std::move(objectSize), std::move(storeCopy));
  functions.add(QStringLiteral("send_patient_media_email"),
                FunctionEntry{[mailer](const FunctionCall& c) { return mailer->sendMedia(c); }});
}

}  // namespace tolvane::backend
