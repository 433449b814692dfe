/*
 * Prepares the mail that brings a patient the scan of a prescription, and stores it as a pending
 * `sent_email` row instead of sending it. `send` checks the caller, the request, the prescription
 * and the scan in turn, then answers with a skip when the practice or the patient cannot be
 * mailed. After that it either refreshes the held row found by `heldOf` or inserts a new one. Both
 * paths meet in the row's metadata: `heldOf` recognises a row by the kind and prescription id that
 * `send` wrote there.
 */
#include "PrescriptionScanMail.h"

#include "Engine.h"
#include "FunctionArgs.h"
#include "Functions.h"
#include "core/Log.h"

#include <QRegularExpression>

#include <memory>

namespace tolvane::backend {

namespace {

using namespace functionargs;

constexpr const char* kScanKind = "prescription_scan";

bool deletedRow(const Json& row) {
  return row.is_object() && row.contains("deleted") && row["deleted"].is_boolean() && row["deleted"].get<bool>();
}

// The storage path of the scan: the column, else the path behind the
// object's storage address.
QString scanPathOf(const Json& prescription) {
  const QString path = textOf(prescription, "scan_image_path").trimmed();
  if (!path.isEmpty()) return path;
  const QString url = textOf(prescription, "scan_image_url").trimmed();
  // For ".../storage/v1/object/authenticated/images/7/scan.png" the capture is "7/scan.png": the
  // bucket is cut off, since it travels separately as `attachment_bucket`.
  static const QRegularExpression object(QStringLiteral("/storage/v1/object/(?:authenticated|sign|public)/images/(.+)$"));
  const QRegularExpressionMatch m = object.match(url);
  // An address of another form is handed on unchanged; with both columns blank the result is
  // empty, which `send` answers with `no_scan`.
  return m.hasMatch() ? m.captured(1) : url;
}

// Holds a reference to the engine and no state between calls, so the engine must outlive it.
class ScanMailer {
 public:
  explicit ScanMailer(Engine& engine) : engine_(engine) {}

  HttpReply send(const FunctionCall& call) {
    if (call.caller.role != Caller::Role::User || !call.caller.officeId)
      return refused(403, "practice_required", "Only a user of a practice may do this");
    const qint64 office = *call.caller.officeId;
    // `hold` must be a real boolean true; a string "true" or the number 1 is refused as well.
    if (!call.body.is_object() || !call.body.contains("hold") || !call.body["hold"].is_boolean() ||
        !call.body["hold"].get<bool>())
      return refused(400, "invalid_request", "Expected hold true: the e-mail waits for the practice's release");
    const auto prescriptionId = idOf(call.body, "prescription_id");
    if (!prescriptionId) return refused(400, "invalid_request", "Expected prescription_id");
    const Json prescription = engine_.serviceRow(QStringLiteral("prescription"), *prescriptionId);
    // Another practice's prescription is answered like a missing one.
    if (prescription.is_null() || officeOf(prescription) != office || deletedRow(prescription))
      return refused(404, "not_found", "Prescription not found");
    const QString scanPath = scanPathOf(prescription);
    if (scanPath.isEmpty()) return refused(409, "no_scan", "The prescription has no stored scan");
    // From here on nothing is wrong with the request, so the skips are answered through `ok` with
    // a reason, and no row is written.
    if (!messagingEnabled(office)) return ok(Json{{"ok", true}, {"skipped", "messaging_disabled"}});
    const auto patientId = idOf(prescription, "patient_id");
    const Json patient = patientId ? engine_.serviceRow(QStringLiteral("patient"), *patientId) : Json();
    // A patient of another practice is treated like one without an address, so no mail row crosses
    // practices.
    if (patient.is_null() || officeOf(patient) != office || textOf(patient, "email").trimmed().isEmpty())
      return ok(Json{{"ok", true}, {"skipped", "no_email"}});

    // `hold_kind` and `prescription_id` must keep the names and values `heldOf` looks for;
    // otherwise a repeated call would insert a second mail.
    const Json metadata{{"hold_kind", kScanKind},
                        {"prescription_id", *prescriptionId},
                        {"attachment_path", toStd(scanPath)},
                        {"attachment_bucket", "images"}};
    // The address as the practice stored it (encrypted by the application);
    // the texts name no patient.
    const Json fields{{"recipient_email", patient["email"]},
                      {"subject", toStd(QStringLiteral("Ihr Rezept") + practiceSuffix(office))},
                      {"body", toStd(QStringLiteral("Guten Tag,\n\nanbei erhalten Sie den Scan Ihres Rezepts.\n\n"
                                                    "Bei Fragen melden Sie sich gern bei uns.\n"))},
                      {"metadata", metadata}};
    qint64 id = 0;
    if (const auto existing = heldOf(office, *prescriptionId)) {
      id = (*existing)["id"].get<qint64>();
      // Recipient, subject, text and metadata are replaced, so a repeated call picks up a changed
      // address or a new scan while the row keeps its id.
      engine_.serviceUpdate(QStringLiteral("sent_email"), id, fields, call.actor);
    } else {
      Json row = fields;
      row["office_id"] = office;
      row["patient_id"] = *patientId;
      row["template_identifier"] = kScanKind;
      row["status"] = "pending";
      row["deleted"] = false;
      id = engine_.serviceInsert(QStringLiteral("sent_email"), row, call.actor)["id"].get<qint64>();
    }
    log(QStringLiteral("✉️ local backend: prescription scan e-mail %1 held for release").arg(id));
    return ok(Json{{"ok", true}, {"held", true}, {"sent_email_id", id}, {"held_sent_email_ids", Json::array({id})}});
  }

 private:
  bool messagingEnabled(qint64 office) {
    const Json row = engine_.serviceRow(QStringLiteral("office"), office);
    // Only an explicit false switches messages off.
    return !(row.is_object() && row.contains("messaging_enabled") && row["messaging_enabled"].is_boolean() &&
             !row["messaging_enabled"].get<bool>());
  }

  QString practiceSuffix(qint64 office) {
    QString name = textOf(engine_.serviceRow(QStringLiteral("office"), office), "name");
    // The name goes into the subject, where a line break has no place: "Praxis\nNord" becomes "
    // von Praxis Nord".
    name.replace(QRegularExpression(QStringLiteral("[\\r\\n\\t]+")), QStringLiteral(" "));
    name = name.trimmed();
    return name.isEmpty() ? QString() : QStringLiteral(" von ") + name;
  }

  // The held scan mail of this prescription (status pending, not deleted).
  std::optional<Json> heldOf(qint64 office, qint64 prescriptionId) {
    for (const Json& row : engine_.serviceRows(QStringLiteral("sent_email"))) {
      if (officeOf(row) != office || deletedRow(row)) continue;
      if (textOf(row, "status").trimmed().toLower() != QLatin1String("pending")) continue;
      const Json meta = row.contains("metadata") ? row["metadata"] : Json();
      // Metadata without a usable id gives an empty optional, which is equal to no prescription
      // id.
      if (meta.is_object() && textOf(meta, "hold_kind") == QLatin1String(kScanKind) &&
          idOf(meta, "prescription_id") == prescriptionId)
        return row;
    }
    return std::nullopt;
  }

  Engine& engine_;
};

}  // namespace

void installPrescriptionScanMailFunction(FunctionRegistry& functions, Engine& engine) {
  // Shared ownership lets the registered function be copied and keeps the mailer alive as long as
  // a copy exists.
  auto mailer = std::make_shared<ScanMailer>(engine);
  functions.add(QStringLiteral("send_prescription_scan_email"),
                FunctionEntry{[mailer](const FunctionCall& c) { return mailer->send(c); }});
}

}  // namespace tolvane::backend
