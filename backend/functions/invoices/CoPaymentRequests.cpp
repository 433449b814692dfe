/*
 * Takes the request for a prescription's co-payment with a finished PDF and prepares it for the
 * patient as a held mail or a letter task. The request is checked field by field, then the
 * prescription and through it the patient are loaded; both must belong to the caller's practice. A
 * practice that sends no messages ends the call there, and a patient without an email address
 * takes the letter path. For a mail the PDF is stored first, then the text is filled from the
 * practice's template, and a request still pending for the same prescription is updated instead of
 * doubled.
 */
#include "functions/invoices/CoPaymentRequests.h"

#include "core/Log.h"
#include "mail/HeldMails.h"
#include "mail/LetterTasks.h"
#include "mail/MailTemplates.h"
#include "rest/Engine.h"
#include "rest/FunctionArgs.h"
#include "rest/Functions.h"
#include "rest/PracticeFields.h"
#include "rest/QueryCompiler.h"

#include <QLocale>
#include <QTimeZone>
#include <QRegularExpression>
#include <QUuid>

#include <memory>
#include <stdexcept>

namespace tolvane::backend {

namespace {

using namespace functionargs;

constexpr const char* kCoPaymentRequestKind = "co_payment_request";
constexpr qint64 kMaxRequestPdfBytes = 10 * 1024 * 1024;

// A missing, null or non-boolean value counts as false, so a row without `deleted` passes as not
// deleted.
bool flagOf(const Json& row, const char* key) {
  return row.is_object() && row.contains(key) && row[key].is_boolean() && row[key].get<bool>();
}

bool hasPostalAddress(const Json& row) {
  for (const char* key : {"street", "zip", "city"})
    if (textOf(row, key).trimmed().isEmpty()) return false;
  return true;
}

// 123456 cents become "1.234,56 €": the German locale groups with a dot and sets a comma before
// the cents.
QString euroText(qint64 cents) {
  return QLocale(QLocale::German).toString(double(cents) / 100.0, 'f', 2) + QStringLiteral(" €");
}

using StoreFile = std::function<bool(const QString&, const QString&, const QByteArray&, const QString&)>;

HttpReply sendCoPaymentRequest(Engine& engine, const StoreFile& storeFile, const FunctionCall& call) {
  if (call.caller.role != Caller::Role::User || !call.caller.officeId)
    return refused(403, "practice_required", "Das kann nur ein Benutzer einer Praxis.");
  const qint64 office = *call.caller.officeId;
  const Json& body = call.body;
  const auto prescriptionId = idOf(body, "prescription_id");
  if (!prescriptionId) return refused(400, "invalid_request", "Die Anfrage nennt kein Rezept.");
  // `value` throws on anything but an object, hence the check. Only an integer passes below: 12.5
  // and the text "1250" are refused just as 0 is.
  const Json amount = body.is_object() ? body.value("amount_cents", Json(nullptr)) : Json(nullptr);
  if (!amount.is_number_integer() || amount.get<qint64>() <= 0)
    return refused(400, "invalid_request", "Der Betrag (amount_cents) muss größer als 0 sein.");
  const qint64 amountCents = amount.get<qint64>();
  const QString reminderDate = textOf(body, "reminder_date").trimmed();
  if (!instantOf(reminderDate)) return refused(400, "invalid_request", "Das Erinnerungsdatum (reminder_date) fehlt oder ist kein ISO-8601-Datum.");
  // The client names the file after the request date; nothing else is
  // taken, so no folder or odd character reaches the storage path.
  static const QRegularExpression namePattern(QStringLiteral("^Zuzahlung_Aufforderung_\\d{2}-\\d{2}-\\d{4}\\.pdf$"));
  // Trimmed before the match, because `$` in the pattern would also accept a line break at the
  // end.
  const QString fileName = textOf(body, "pdf_filename").trimmed();
  if (!namePattern.match(fileName).hasMatch()) return refused(400, "invalid_request", "Ohne PDF gibt es keinen Dateinamen (pdf_filename).");
  const QByteArray encoded = textOf(body, "pdf_base64").toLatin1();
  // Base64 of more than 10 MB is refused before it is decoded.
  if (encoded.size() > (kMaxRequestPdfBytes / 3 + 1) * 4) return refused(413, "pdf_too_large", "Das PDF ist größer als 10 MB.");
  // With the abort option a stray character, even a line break, refuses the whole text; without it
  // such characters would be skipped.
  const auto decoded = QByteArray::fromBase64Encoding(encoded, QByteArray::AbortOnBase64DecodingErrors);
  if (!decoded) return refused(400, "invalid_pdf", "Das PDF (pdf_base64) ist kein Base64.");
  const QByteArray pdf = *decoded;
  // The check before decoding is slightly loose: it lets 13981016 characters through, which can
  // decode to 10485762 bytes, two above the limit. This one is exact.
  if (pdf.size() > kMaxRequestPdfBytes) return refused(413, "pdf_too_large", "Das PDF ist größer als 10 MB.");
  if (!pdf.startsWith("%PDF-")) return refused(400, "invalid_pdf", "Die Datei (pdf_base64) ist kein PDF.");

  // Another practice's prescription is answered like a missing one.
  const Json prescription = engine.serviceRow(QStringLiteral("prescription"), *prescriptionId);
  if (prescription.is_null() || officeOf(prescription) != office || flagOf(prescription, "deleted"))
    return refused(404, "not_found", "Das Rezept wurde nicht gefunden.");
  const auto patientId = idOf(prescription, "patient_id");
  const Json patient = patientId ? engine.serviceRow(QStringLiteral("patient"), *patientId) : Json();
  if (!patientId || patient.is_null() || officeOf(patient) != office || flagOf(patient, "deleted"))
    return refused(404, "not_found", "Der Patient wurde nicht gefunden.");
  // Comes after the checks, so a faulty request is refused even where messages are off. Nothing
  // has been stored up to here.
  if (!practiceSendsMessages(engine, office)) return ok(Json{{"ok", true}, {"suppressed", true}});

  const QString subject = QStringLiteral("Zahlungsaufforderung Zuzahlung");
  const QString email = textOf(patient, "email").trimmed();
  if (email.isEmpty()) {
    // Still ok true: the client has to read `outcome` to notice that no letter was queued.
    if (!hasPostalAddress(patient))
      return ok(Json{{"ok", true}, {"outcome", "skipped"}, {"reason", "missing_address"}});
    // What rebuilds the payment request on paper: its amount, date and prescription.
    queueLetter(engine, call.actor,
                LetterTask{office, *patientId, QString::fromLatin1(kCoPaymentRequestKind), subject,
                           Json{{"type", kCoPaymentRequestKind},
                                {"prescription_id", *prescriptionId},
                                {"amount_cents", amountCents},
                                {"reminder_date", toStd(reminderDate)}},
                           *prescriptionId});
    log(QStringLiteral("📮 local backend: co-payment request of prescription %1 queued as a letter").arg(*prescriptionId));
    return ok(Json{{"ok", true}, {"outcome", "letter"}});
  }

  // The PDF is stored before the row names it.
  const QString path = QStringLiteral("patients/%1/%2/mails/%3/%4")
                           .arg(office)
                           .arg(*patientId)
                           .arg(QUuid::createUuid().toString(QUuid::WithoutBraces), fileName);
  // Throws before the mail row is written, so no new row names a file that wasn't stored. The
  // random part of the path keeps requests with the same file name apart.
  if (!storeFile || !storeFile(QStringLiteral("documents"), path, pdf, QStringLiteral("application/pdf")))
    throw std::runtime_error("the co-payment request PDF could not be stored");
  // The practice's template in the patient's form of address, greeted
  // without the names (the release greets by name).
  // The practice's lines (its bank details) as its key opens them.
  const Json officeRow = PracticeFields(engine).row(QStringLiteral("office"), office);
  const bool formal = addressesFormally(patient, officeRow);
  static const QTimeZone berlin(QByteArrayLiteral("Europe/Berlin"));
  TemplateFacts facts;
  facts.coPaymentAmount = euroText(amountCents);
  // The instant is in microseconds, hence the division. The day is the one in Berlin:
  // 2025-03-09T23:30Z is already 00:30 of the next day there and prints as 10.03.2025.
  if (const auto deadline = instantOf(reminderDate))
    facts.paymentDeadline = QDateTime::fromMSecsSinceEpoch(*deadline / 1000, Qt::UTC)
                                .toTimeZone(berlin)
                                .toString(QStringLiteral("dd.MM.yyyy"));
  // `issue_date` wins; `date` counts only when the first gives no valid day. The cut to 10
  // characters drops a time: "2025-03-04T08:00" becomes 04.03.2025.
  for (const char* key : {"issue_date", "date"}) {
    const QString day = readableText(prescription, key).left(10);
    const QDate d = QDate::fromString(day, Qt::ISODate);
    if (d.isValid() && facts.prescriptionDate.isEmpty()) facts.prescriptionDate = d.toString(QStringLiteral("dd.MM.yyyy"));
  }
  facts.bankDetails = practiceBankDetails(officeRow);
  // A copy, so that `patient` stays whole for the recipient below; the form of address was already
  // chosen from the full row.
  Json nameless = patient;
  nameless["first_name"] = nullptr;
  nameless["last_name"] = nullptr;
  const QString text = fillPatientTemplate(
      practiceTemplateText(engine, office, QStringLiteral("co_payment_request"), formal), nameless, officeRow, formal,
      facts);
  // The search below recognises a held request by `hold_kind` and `prescription_id`; if either
  // were renamed here alone, a repeated request would become a second mail.
  const Json metadata{{"type", kCoPaymentRequestKind},      {"hold_kind", kCoPaymentRequestKind},
                      {"prescription_id", *prescriptionId}, {"amount_cents", amountCents},
                      {"reminder_date", toStd(reminderDate)}, {"attachment_bucket", "documents"},
                      {"attachment_path", toStd(path)},     {"attachment_name", toStd(fileName)},
                      {"attachment_type", "application/pdf"}};
  const Json fields{{"recipient_email", patient["email"]}, {"subject", toStd(subject)}, {"body", toStd(text)},
                    {"metadata", metadata}};
  // One held request per prescription: a second one updates it.
  std::optional<Json> existing;
  PracticeFields mails(engine);
  for (const Json& row : engine.serviceRowsOfOffice(QStringLiteral("sent_email"), office)) {
    // Only a pending mail is updated. One that has left that state stays as it is, and the new
    // request gets its own row.
    if (flagOf(row, "deleted") || textOf(row, "status").trimmed().toLower() != QLatin1String("pending")) continue;
    const Json meta = mails.member(QStringLiteral("sent_email"), row, "metadata");
    if (meta.is_object() && textOf(meta, "hold_kind") == QLatin1String(kCoPaymentRequestKind) &&
        idOf(meta, "prescription_id") == prescriptionId)
      existing = row;
  }
  const qint64 id = storeHeldMail(engine, call.actor, office, *patientId, kCoPaymentRequestKind, existing, fields);
  log(QStringLiteral("✉️ local backend: co-payment request %1 held for release").arg(id));
  return ok(Json{{"ok", true}, {"outcome", "held"}, {"sent_email_id", id}, {"held_sent_email_ids", Json::array({id})}});
}

}  // namespace

void installCoPaymentRequestFunction(FunctionRegistry& functions, Engine& engine, StoreFile storeFile) {
  // Copies of the handler share this one function. An empty one is noticed only during a call,
  // when a mail's PDF has to be stored; the letter path works without it.
  auto store = std::make_shared<StoreFile>(std::move(storeFile));
  functions.add(QStringLiteral("send_co_payment_request"),
                FunctionEntry{[&engine, store](const FunctionCall& c) { return sendCoPaymentRequest(engine, *store, c); }});
}

}  // namespace tolvane::backend
