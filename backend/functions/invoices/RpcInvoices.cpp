#include "core/KillPoint.h"
#include "core/Log.h"
#include "mail/HeldMails.h"
#include "mail/LetterTasks.h"
#include "mail/Mail.h"
#include "mail/MailRender.h"
#include "mail/MailTemplates.h"
#include "rest/Engine.h"
#include "rest/FunctionArgs.h"
#include "rest/InvoiceRules.h"
#include "rest/Policy.h"
#include "rest/PracticeFields.h"
#include "rest/Procedures.h"
#include "rest/QueryCompiler.h"
#include "rest/RowWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

#include <memory>
#include <stdexcept>

namespace tolvane::backend {

namespace {

ApiError notAccessible(qint64 invoice) {
  return ApiError{403, QStringLiteral("42501"), QStringLiteral("invoice %1 is not accessible").arg(invoice)};
}

// The practice's row, locked for this transaction: the write transaction
// holds the embedded file, and on PostgreSQL the row lock makes every other
// server's numbering of the same practice wait until this one committed.
Json lockedOffice(Engine& engine, qint64 office) {
  Json row = engine.rows().readRowForUpdate(*findTable(QStringLiteral("office")), office);
  if (row.is_null()) throw ApiError{404, QStringLiteral("P0002"), QStringLiteral("practice %1 not found").arg(office)};
  return row;
}

// The counter the next number takes: `invoice_number_next`, 1 when empty.
qint64 nextCounterOf(const Json& office) {
  const auto it = office.find("invoice_number_next");
  const auto value = it == office.end() ? std::nullopt : integerOf(*it);
  return value && *value >= 1 ? *value : 1;
}

// The counter has reached the end of the numbers' range: nothing is
// numbered, rather than a number handed out twice.
ApiError counterExhausted() {
  return ApiError{409, QStringLiteral("22003"),
                  QStringLiteral("Die Rechnungsnummern sind ausgeschöpft: der Zähler steht am Ende seines Bereichs (%1).")
                      .arg(kMaxInvoiceCounter)};
}

bool numberTaken(SqlDb& db, qint64 office, const QString& number) {
  // On PostgreSQL an index of the trimmed numbers answers this (the
  // practice's invoices are not read one by one while the practice waits).
  auto st = db.prepare(
      QStringLiteral("SELECT 1 FROM r_invoice WHERE office = ? AND trim(data ->> '$.public_invoice_number') = ?"));
  st.bindAll({office, number});
  return st.step();
}

// Whether an item's `deleted` (its text, none when missing) leaves it live.
bool isLiveItem(const std::optional<QString>& deleted) {
  const QString text = deleted ? deleted->trimmed().toLower() : QString();
  return text != QLatin1String("true") && text != QLatin1String("1");
}

// Whether the invoice has an item that is not deleted. On PostgreSQL the
// items are found by their invoice through an index of the practice's items
// (an item belongs to its invoice's practice, its parent id a JSON integer,
// which reads back as its plain digits); the file compares every item's
// field as the filters do.
bool hasLiveItems(SqlDb& db, qint64 office, qint64 invoice) {
  SqlStatement items = [&] {
    if (!db.isSqlite()) {
      auto st = db.prepare(QStringLiteral(
          "SELECT data ->> '$.deleted' FROM r_invoice_item WHERE office = ? AND (data ->> '$.invoice_id') = ?"));
      st.bindAll({office, QString::number(invoice)});
      return st;
    }
    const SqlPart match =
        jsonCompare(db.dialect(), QStringLiteral("invoice_id"), QString::number(invoice), QStringLiteral("="));
    auto st = db.prepare(QStringLiteral("SELECT data ->> '$.deleted' FROM r_invoice_item WHERE %1").arg(match.sql));
    st.bindAll(match.params);
    return st;
  }();
  while (items.step())
    if (isLiveItem(items.isNull(0) ? std::nullopt : std::optional<QString>(items.text(0)))) return true;
  return false;
}

// What issuing checks before it numbers: whether the invoice has a live
// item, and whether `number` is taken in the practice. On PostgreSQL both
// in one round trip (the practice's other numbers wait while it holds the
// lock); the file asks as hasLiveItems and numberTaken do.
std::pair<bool, bool> liveItemsAndNumberTaken(SqlDb& db, qint64 office, qint64 invoice, const QString& number) {
  if (db.isSqlite()) return {hasLiveItems(db, office, invoice), numberTaken(db, office, number)};
  auto st = db.prepare(QStringLiteral(
      "SELECT 0, data ->> '$.deleted' FROM r_invoice_item WHERE office = ? AND (data ->> '$.invoice_id') = ?"
      " UNION ALL SELECT 1, NULL FROM r_invoice WHERE office = ? AND trim(data ->> '$.public_invoice_number') = ?"));
  st.bindAll({office, QString::number(invoice), office, number});
  bool live = false, taken = false;
  while (st.step()) {
    if (st.int64(0) == 1) taken = true;
    else if (isLiveItem(st.isNull(1) ? std::nullopt : std::optional<QString>(st.text(1)))) live = true;
  }
  return {live, taken};
}

Request serviceRequestOf(const Request& ctx) {
  return Request{Caller{Caller::Role::Service, {}, {}, {}, {}, {}}, ctx.actor, ctx.method, ctx.path, {}, {}, {}};
}

bool isDraftRow(const Json& invoice) {
  const QString status = fromStd(invoice.value("status", std::string())).trimmed().toLower();
  return status.isEmpty() || status == QLatin1String("draft");
}

// What issuing writes besides the number: a draft becomes "issued", and its
// `issued_at` is the moment of issue unless it holds one already.
Json issuedFields(const Json& invoice, const QDateTime& issuedAt) {
  Json fields = Json::object();
  if (!isDraftRow(invoice)) return fields;
  fields["status"] = "issued";
  const Json stamp = invoice.value("issued_at", Json(nullptr));
  if (!stamp.is_string() || fromStd(stamp.get<std::string>()).trimmed().isEmpty())
    fields["issued_at"] = toStd(issuedAt.toUTC().toString(Qt::ISODateWithMs));
  return fields;
}

// `assign_public_invoice_number(p_invoice_id)`: issues the invoice. Its
// public number, formed from the practice's counter at the moment of issue,
// is written on the invoice together with the status "issued" (and
// `issued_at`) and the raised counter in one transaction: a numbered
// invoice is never left a draft, whatever happens to its PDF or its mail
// afterwards, and a number is used up only by an issued invoice. An invoice
// that has a number gets it back and the counter stays (a draft numbered
// before is issued with it). Refused: a deleted invoice, another
// practice's, a draft without live items.
HttpReply assignPublicInvoiceNumber(Engine& engine, const Request& ctx, const Json& params) {
  const QString name = QStringLiteral("assign_public_invoice_number");
  if (ctx.caller.role != Caller::Role::User || !ctx.caller.officeId) throw permissionError(ctx.caller, name);
  const qint64 office = *ctx.caller.officeId;
  const auto invoiceId = integerOf(params.value("p_invoice_id", Json(nullptr)));
  if (!invoiceId) throw ApiError{400, QStringLiteral("22023"), QStringLiteral("%1 expects p_invoice_id").arg(name)};
  RowWriter& writer = engine.rows();
  const TableDesc& invoices = *findTable(QStringLiteral("invoice"));

  SqlTransaction tx(engine.db());
  const Json officeRow = lockedOffice(engine, office);
  // Read once the practice is locked: a second call for the same invoice
  // sees the number the first one wrote.
  const Json rows = writer.readRows(invoices, QStringLiteral("id = ?"), {*invoiceId}, {}, 1, 0);
  if (rows.empty() || integerOf(rows[0].value("office_id", Json(nullptr))) != office) throw notAccessible(*invoiceId);
  const Json& invoice = rows[0];
  if (invoice.value("deleted", false) == Json(true))
    throw ApiError{409, QStringLiteral("P0001"), QStringLiteral("invoice %1 is deleted").arg(*invoiceId)};
  const Json stored = invoice.value("public_invoice_number", Json(nullptr));
  if (stored.is_string() && !fromStd(stored.get<std::string>()).trimmed().isEmpty()) {
    const Json fields = issuedFields(invoice, invoiceNumberNow());
    if (!fields.empty()) {
      writer.updateRow(serviceRequestOf(ctx), invoices, invoice, fields);
      tx.commit();
      engine.flushEvents();
    }
    return HttpReply{200, {}, jsonBytes(Json(toStd(fromStd(stored.get<std::string>()).trimmed())))};
  }
  // A number already in the practice (a series carried over, an import) is
  // passed over: a legal number names one invoice only.
  qint64 counter = nextCounterOf(officeRow);
  const QDateTime issuedAt = invoiceNumberNow();
  QString number = publicInvoiceNumberText(std::min(counter, kMaxInvoiceCounter), issuedAt);
  const auto [liveItems, firstTaken] = liveItemsAndNumberTaken(engine.db(), office, *invoiceId, number);
  if (isDraftRow(invoice) && !liveItems)
    throw ApiError{409, QStringLiteral("P0001"), QStringLiteral("invoice %1 has no items to issue").arg(*invoiceId)};
  if (counter > kMaxInvoiceCounter) throw counterExhausted();
  for (bool taken = firstTaken; taken; taken = numberTaken(engine.db(), office, number)) {
    if (counter >= kMaxInvoiceCounter) throw counterExhausted();
    number = publicInvoiceNumberText(++counter, issuedAt);
  }

  const Request service = serviceRequestOf(ctx);
  Json fields = issuedFields(invoice, issuedAt);
  fields["public_invoice_number"] = toStd(number);
  writer.updateRow(service, invoices, invoice, fields);
  killPoint("invoice-number-before-counter");
  writer.updateRow(service, *findTable(QStringLiteral("office")), officeRow, Json{{"invoice_number_next", counter + 1}});
  killPoint("invoice-number-before-commit");
  tx.commit();
  engine.flushEvents();
  return HttpReply{200, {}, jsonBytes(Json(toStd(number)))};
}

// `set_next_invoice_number(p_next)`: the practice's counter for the next
// issued invoice, for a series continued from another program. It never
// goes back: a smaller value would hand out numbers a second time.
HttpReply setNextInvoiceNumber(Engine& engine, const Request& ctx, const Json& params) {
  const QString name = QStringLiteral("set_next_invoice_number");
  if (ctx.caller.role != Caller::Role::User || !ctx.caller.officeId) throw permissionError(ctx.caller, name);
  const qint64 office = *ctx.caller.officeId;
  const Json given = params.value("p_next", Json(nullptr));
  const auto next = given.is_number_integer() ? integerOf(given) : std::nullopt;
  if (!next || *next < 1)
    throw ApiError{400, QStringLiteral("22023"), QStringLiteral("Die Rechnungsnummer muss mindestens 1 sein.")};
  if (*next > kMaxInvoiceCounter)
    throw ApiError{400, QStringLiteral("22003"),
                   QStringLiteral("Die Rechnungsnummer darf höchstens %1 sein.").arg(kMaxInvoiceCounter)};
  SqlTransaction tx(engine.db());
  const Json officeRow = lockedOffice(engine, office);
  const qint64 current = nextCounterOf(officeRow);
  if (*next < current)
    throw ApiError{409, QStringLiteral("23514"), QStringLiteral("Die Rechnungsnummer darf nicht kleiner werden.")};
  if (*next != current || !officeRow.contains("invoice_number_next"))
    engine.rows().updateRow(serviceRequestOf(ctx), *findTable(QStringLiteral("office")), officeRow,
                            Json{{"invoice_number_next", *next}});
  tx.commit();
  engine.flushEvents();
  return HttpReply{200, {}, jsonBytes(Json(*next))};
}

// ---- send_invoice_email

using namespace functionargs;

constexpr qint64 kMaxInvoicePdfBytes = 10 * 1024 * 1024;
constexpr const char* kInvoiceMailKind = "invoice";

bool flagOf(const Json& row, const char* key) {
  return row.is_object() && row.contains(key) && row[key].is_boolean() && row[key].get<bool>();
}

// The attachment's name as given, made safe: no folders, letters, digits,
// ".", "-" and "_" only, ending in ".pdf"; empty when nothing is left.
QString safePdfFileName(const QString& given) {
  QString name = given.section(QLatin1Char('/'), -1).section(QLatin1Char('\\'), -1).trimmed();
  QString out;
  for (const QChar c : name) {
    const bool plain = (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                       (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('.') ||
                       c == QLatin1Char('-') || c == QLatin1Char('_');
    out += plain ? c : QLatin1Char('_');
  }
  while (out.startsWith(QLatin1Char('.'))) out.remove(0, 1);
  if (out.size() > 120) out = out.right(120);
  if (out.isEmpty() || out == QLatin1String(".pdf")) return {};
  if (!out.endsWith(QLatin1String(".pdf"), Qt::CaseInsensitive)) out += QStringLiteral(".pdf");
  return out;
}

bool hasPostalAddress(const Json& row) {
  for (const char* key : {"street", "zip", "city"})
    if (textOf(row, key).trimmed().isEmpty()) return false;
  return true;
}

// The invoice's own billing address (`recipient_override`, typed for this
// invoice) is where its letter goes. The application stores it encrypted
// and only with a street and a town, so a sealed one counts; a readable
// one needs both.
bool hasBillingAddress(const Json& invoice) {
  const QString text = textOf(invoice, "recipient_override").trimmed();
  if (text.startsWith(QLatin1String("enc1:"))) return text.size() > 5;
  const std::optional<Json> address = text.isEmpty() ? std::nullopt : parseJsonText(text);
  return address && address->is_object() && !textOf(*address, "street").trimmed().isEmpty() &&
         !textOf(*address, "city").trimmed().isEmpty();
}

// Delivers an issued invoice's PDF to its patient: by e-mail through the
// outbox (the PDF written beside the mail, under the mail's file name with
// the attachment's name appended), held for the practice's release when
// its messages are switched off, the caller asks to hold it or the stored
// address is encrypted (the application's field cipher), or as a letter
// for the practice's letter list (queueLetter) when the invoice goes by
// letter (an accident insurer, "letter": true) or the patient has no
// address. A mail sent at once
// greets by "recipient_first_name" and "recipient_last_name" when the
// application hands them (the names it stores encrypted), for that mail
// only: the `sent_email` row keeps the nameless text.
class InvoiceMailer {
 public:
  InvoiceMailer(Engine& engine, QString outboxDir, QString mailFrom,
                std::function<bool(const QString&, const QString&, const QByteArray&, const QString&)> storeFile)
      : engine_(engine), outbox_(std::move(outboxDir), std::move(mailFrom)), storeFile_(std::move(storeFile)) {}

  HttpReply send(const FunctionCall& call) {
    if (call.caller.role != Caller::Role::User || !call.caller.officeId)
      return refused(403, "practice_required", "Das kann nur ein Benutzer einer Praxis.");
    const qint64 office = *call.caller.officeId;
    const Json& body = call.body;
    if (!body.is_object()) return refused(400, "invalid_request", "Die Anfrage ist kein JSON-Objekt.");
    bool invoicesTooLong = false, prescriptionsTooLong = false;
    const auto invoiceIds = idListOf(body, "invoice_ids", invoicesTooLong);
    const auto prescriptionIds = idListOf(body, "prescription_ids", prescriptionsTooLong);
    if (invoicesTooLong || prescriptionsTooLong)
      return refused(413, "too_many_ids", "Höchstens 1000 Rechnungen oder Rezepte auf einmal.");
    if ((!invoiceIds && !prescriptionIds) || (invoiceIds && invoiceIds->isEmpty()) ||
        (prescriptionIds && prescriptionIds->isEmpty()))
      return refused(400, "invalid_request", "Die Anfrage nennt keine Rechnungen oder Rezepte.");
    const QByteArray pdf = QByteArray::fromBase64Encoding(textOf(body, "pdf_base64").toLatin1(),
                                                          QByteArray::AbortOnBase64DecodingErrors)
                               .decoded;
    if (pdf.size() > kMaxInvoicePdfBytes) return refused(413, "pdf_too_large", "Das PDF ist größer als 10 MB.");
    if (!pdf.startsWith("%PDF-")) return refused(400, "invalid_pdf", "Die Datei (pdf_base64) ist kein PDF.");
    const QString fileName = safePdfFileName(textOf(body, "pdf_filename"));
    if (fileName.isEmpty()) return refused(400, "invalid_request", "Der Dateiname des PDFs (pdf_filename) fehlt.");

    // Every invoice named must be an issued one of the caller's practice;
    // another practice's is answered like a missing one.
    QList<Json> invoices;
    if (invoiceIds) {
      for (qint64 id : *invoiceIds) {
        const Json row = engine_.serviceRow(QStringLiteral("invoice"), id);
        if (row.is_null() || officeOf(row) != office || flagOf(row, "deleted"))
          return refused(404, "not_found", "Die Rechnung wurde nicht gefunden.");
        invoices.append(row);
      }
    } else {
      for (const Json& row : engine_.serviceRowsOfOffice(QStringLiteral("invoice"), office)) {
        const auto prescription = idOf(row, "prescription_id");
        if (flagOf(row, "deleted") || !prescription || !prescriptionIds->contains(*prescription)) continue;
        const QString type = textOf(row, "type").trimmed().toLower();
        const QString status = textOf(row, "status").trimmed().toLower();
        if (type == QLatin1String("storno") || status == QLatin1String("cancelled")) continue;
        invoices.append(row);
      }
      if (invoices.isEmpty()) return refused(404, "not_found", "Die Rechnung wurde nicht gefunden.");
    }
    for (const Json& row : invoices) {
      const QString status = textOf(row, "status").trimmed().toLower();
      if (status != QLatin1String("issued") && status != QLatin1String("paid"))
        return refused(409, "invoice_not_issued", "Nur eine gestellte Rechnung wird versendet.");
    }

    const bool hold = flagOf(body, "hold") || !practiceSendsMessages(engine_, office);
    const bool byLetter = flagOf(body, "letter");
    int sent = 0, held = 0, letters = 0, failed = 0;
    Json failures = Json::array();
    Json heldIds = Json::array();
    std::optional<qint64> sentEmailId;
    for (const Json& invoice : invoices) {
      const qint64 invoiceId = invoice["id"].get<qint64>();
      const auto patientId = idOf(invoice, "patient_id");
      const Json patient = patientId ? engine_.serviceRow(QStringLiteral("patient"), *patientId) : Json();
      if (!patientId || patient.is_null() || officeOf(patient) != office) {
        ++failed;
        failures.push_back(toStd(QStringLiteral("Rechnung %1: kein Patient").arg(invoiceId)));
        continue;
      }
      const QString number = textOf(invoice, "public_invoice_number").trimmed();
      // The practice's lines (its bank details) as its key opens them.
      const Json officeRow = PracticeFields(engine_).row(QStringLiteral("office"), office);
      const bool formal = addressesFormally(patient, officeRow);
      const QString subject = (formal ? QStringLiteral("Ihre Rechnung %1") : QStringLiteral("Deine Rechnung %1"))
                                  .arg(number)
                                  .trimmed();
      const QString email = textOf(patient, "email").trimmed();
      try {
        if (byLetter || email.isEmpty()) {
          if (!byLetter && !hasBillingAddress(invoice) && !hasPostalAddress(patient)) {
            ++failed;
            // Told by the number the practice sees, with what it can add.
            failures.push_back(toStd(QStringLiteral("Rechnung %1: keine E-Mail-Adresse und keine Postanschrift")
                                         .arg(number.isEmpty() ? QString::number(invoiceId) : number)));
            continue;
          }
          queueLetter(engine_, call.actor,
                      LetterTask{office, *patientId, QString::fromLatin1(kInvoiceMailKind), subject,
                                 Json{{"invoice_id", invoiceId}}, idOf(invoice, "prescription_id")});
          ++letters;
          log(QStringLiteral("📮 local backend: invoice %1 queued as a letter").arg(invoiceId));
          continue;
        }
        // The practice's invoice template in the patient's form of address;
        // greeted without the names, which only the application reads (the
        // mail greets by the names it hands: the release's or this call's).
        TemplateFacts facts;
        facts.invoiceNumber = number;
        facts.invoiceAmount = mailEuroText(invoice.value("total_cents", Json(0)).is_number_integer() ? invoice["total_cents"].get<qint64>() : 0);
        facts.openAmount = facts.invoiceAmount;
        facts.appointmentList = invoiceAppointmentLines(engine_, office, invoiceId).join(QLatin1Char('\n'));
        Json nameless = patient;
        nameless["first_name"] = nullptr;
        nameless["last_name"] = nullptr;
        const QString text = fillPatientTemplate(practiceTemplateText(engine_, office, QStringLiteral("invoice"), formal),
                                                 nameless, officeRow, formal, facts);
        Json metadata{{"invoice_id", invoiceId}, {"attachment_name", toStd(fileName)},
                      {"attachment_type", "application/pdf"}};
        // An address the application stored encrypted is not readable here:
        // the mail waits for the practice's release, which sends it.
        if (hold || email.startsWith(QLatin1String("enc1:"))) {
          // The PDF is stored before the row names it.
          const QString path = QStringLiteral("patients/%1/%2/mails/%3/%4")
                                   .arg(office)
                                   .arg(*patientId)
                                   .arg(QUuid::createUuid().toString(QUuid::WithoutBraces), fileName);
          if (!storeFile_ || !storeFile_(QStringLiteral("documents"), path, pdf, QStringLiteral("application/pdf")))
            throw std::runtime_error("the invoice PDF could not be stored");
          metadata["hold_kind"] = kInvoiceMailKind;
          metadata["attachment_bucket"] = "documents";
          metadata["attachment_path"] = toStd(path);
          const Json fields{{"recipient_email", patient["email"]}, {"subject", toStd(subject)},
                            {"body", toStd(text)}, {"metadata", metadata}};
          const qint64 id = storeHeldMail(engine_, call.actor, office, *patientId, kInvoiceMailKind,
                                          heldOf(office, invoiceId), fields);
          heldIds.push_back(id);
          ++held;
          continue;
        }
        // The mail that leaves now greets by the names the application
        // handed for it, as a release does; the row keeps the text above.
        const QString greeted = withNamedGreeting(text, patientGender(patient),
                                                  handedMailName(body, "recipient_first_name"),
                                                  handedMailName(body, "recipient_last_name"));
        const QString mailPath = outbox_.write(QStringLiteral("invoice"), email, subject, greeted);
        QString attachmentPath = mailPath;
        if (attachmentPath.endsWith(QLatin1String(".eml"))) attachmentPath.chop(4);
        attachmentPath += QLatin1Char('-') + fileName;
        QFile file(attachmentPath);
        if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.flush()) {
          QFile::remove(mailPath);
          throw std::runtime_error("the invoice PDF could not be written to the outbox");
        }
        const Json row{{"office_id", office},          {"patient_id", *patientId},  {"recipient_email", patient["email"]},
                       {"subject", toStd(subject)},    {"body", toStd(text)},       {"status", "sent"},
                       {"template_identifier", kInvoiceMailKind}, {"metadata", metadata}, {"deleted", false}};
        sentEmailId = engine_.serviceInsert(QStringLiteral("sent_email"), row, call.actor)["id"].get<qint64>();
        ++sent;
      } catch (const std::exception& e) {
        ++failed;
        failures.push_back(toStd(QStringLiteral("Rechnung %1: %2").arg(invoiceId).arg(QString::fromUtf8(e.what()))));
      }
    }
    Json reply{{"ok", failed == 0}, {"sent", sent},         {"created", sent + held + letters}, {"reused", 0},
               {"letters", letters}, {"held", held},        {"failed", failed},       {"failures", failures},
               {"held_sent_email_ids", heldIds}};
    if (sentEmailId) reply["sent_email_id"] = *sentEmailId;
    return ok(reply);
  }

 private:
  // The held invoice mail of that invoice (status pending, not deleted).
  std::optional<Json> heldOf(qint64 office, qint64 invoiceId) {
    PracticeFields mails(engine_);
    for (const Json& row : engine_.serviceRowsOfOffice(QStringLiteral("sent_email"), office)) {
      if (flagOf(row, "deleted") || textOf(row, "status").trimmed().toLower() != QLatin1String("pending")) continue;
      const Json meta = mails.member(QStringLiteral("sent_email"), row, "metadata");
      if (meta.is_object() && textOf(meta, "hold_kind") == QLatin1String(kInvoiceMailKind) &&
          idOf(meta, "invoice_id") == invoiceId)
        return row;
    }
    return std::nullopt;
  }

  Engine& engine_;
  MailOutbox outbox_;
  std::function<bool(const QString&, const QString&, const QByteArray&, const QString&)> storeFile_;
};

}  // namespace

Json lockInvoiceOffice(Engine& engine, qint64 office) { return lockedOffice(engine, office); }

QString takeNextInvoiceNumber(Engine& engine, const Request& service, const Json& officeRow, const QDateTime& issuedAt) {
  const qint64 office = integerOf(officeRow.value("id", Json(nullptr))).value_or(0);
  qint64 counter = nextCounterOf(officeRow);
  if (counter > kMaxInvoiceCounter) throw counterExhausted();
  QString number = publicInvoiceNumberText(counter, issuedAt);
  while (numberTaken(engine.db(), office, number)) {
    if (counter >= kMaxInvoiceCounter) throw counterExhausted();
    number = publicInvoiceNumberText(++counter, issuedAt);
  }
  engine.rows().updateRow(service, *findTable(QStringLiteral("office")), officeRow, Json{{"invoice_number_next", counter + 1}});
  return number;
}

void installInvoiceMailFunction(FunctionRegistry& functions, Engine& engine, const QString& outboxDir,
                                const QString& mailFrom,
                                std::function<bool(const QString&, const QString&, const QByteArray&, const QString&)> storeFile) {
  auto mailer = std::make_shared<InvoiceMailer>(engine, outboxDir, mailFrom, std::move(storeFile));
  functions.add(QStringLiteral("send_invoice_email"),
                FunctionEntry{[mailer](const FunctionCall& c) { return mailer->send(c); }});
}

void addInvoiceProcedures(ProcedureRegistry& procedures) {
  procedures.add(QStringLiteral("assign_public_invoice_number"), assignPublicInvoiceNumber);
  procedures.add(QStringLiteral("set_next_invoice_number"), setNextInvoiceNumber);
}

}  // namespace tolvane::backend
