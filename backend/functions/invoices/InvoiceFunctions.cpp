/*
 * Moves an issued invoice on: back through a negated cancellation invoice, forward to paid, or to
 * a held e-mail about a remaining amount. The cancellation and the payment marking share one
 * course: check the caller, open a transaction, lock the practice's row, read the invoice, write
 * as the service role, commit, then flush the events. The lock has to come before the read,
 * because the status read there decides what is written. An invoice's `notes` are taken apart by
 * `notesOf`, changed as a struct and put together again by `notesText`, so its links survive a
 * status change. The cancellation refuses by throwing an `ApiError`, the other two answer bad
 * input with a refusal reply.
 */
#include "functions/invoices/InvoiceFunctions.h"

#include "core/KillPoint.h"
#include "core/Log.h"
#include "mail/HeldMails.h"
#include "rest/FunctionArgs.h"
#include "rest/InvoiceRules.h"
#include "rest/Policy.h"
#include "rest/PracticeFields.h"
#include "rest/Procedures.h"
#include "rest/QueryCompiler.h"
#include "rest/RowWriter.h"

#include <QTimeZone>

#include <set>

namespace tolvane::backend {

// A named namespace rather than an anonymous one: the backend builds in
// unity batches, where the helpers of other files sit beside these.
namespace invoicemoves {

using namespace functionargs;

// The request the writes below run under: the service role in place of the user's, with the user's
// actor, method and path kept. It carries no practice, so whoever uses it must first have compared
// the row's office with the caller's.
Request serviceRequestOf(const Caller& caller, const Actor& actor, const QByteArray& method, const QString& path) {
  Q_UNUSED(caller);
  return Request{Caller{Caller::Role::Service, {}, {}, {}, {}, {}}, actor, method, path, {}, {}, {}};
}

// Status, type and payer are compared through this, so " Issued" and "issued" count as the same
// value.
QString lowerText(const Json& row, const char* key) { return textOf(row, key).trimmed().toLower(); }

// Only a JSON `true` counts. A missing key, null, 1 or the text "true" all read as false, so a row
// without `deleted` is live.
bool flagOf(const Json& row, const char* key) {
  return row.is_object() && row.contains(key) && row[key].is_boolean() && row[key].get<bool>();
}

bool isEncryptedText(const QString& text) { return text.startsWith(QLatin1String("enc1:")); }

// The live items of an invoice, in their order.
Json liveItemsOf(Engine& engine, qint64 invoiceId) {
  // The id is passed as text and `jsonCompare` builds the condition for the database in use, since
  // `invoice_id` is a field of the stored JSON.
  const SqlPart where =
      jsonCompare(engine.db().dialect(), QStringLiteral("invoice_id"), QString::number(invoiceId), QStringLiteral("="));
  const Json rows = engine.rows().readRows(*findTable(QStringLiteral("invoice_item")), where.sql, where.params, {}, -1, 0);
  Json live = Json::array();
  for (const Json& row : rows)
    if (!flagOf(row, "deleted")) live.push_back(row);
  return live;
}

// The set drops repeats and sorts: items naming appointments 12, 7 and 12 give 7, 12, so an
// appointment billed by two items is read and released once. Items without an appointment, or with
// an id of 0 or less, are passed over.
QList<qint64> appointmentIdsOf(const Json& items) {
  std::set<qint64> ids;
  for (const Json& item : items)
    if (const auto id = idOf(item, "appointment_id"); id && *id > 0) ids.insert(*id);
  return QList<qint64>(ids.begin(), ids.end());
}

// An invoice's `notes` as the server can read them: the links and every
// other key. Encrypted notes (the application's) tell nothing here: their
// links are rebuilt from the plain columns, so that a write never loses
// them; unreadable plain text counts as empty links.
struct NotesOf {
  QList<qint64> appointmentIds;
  // Set on a cancellation invoice: the invoice it takes back.
  std::optional<qint64> cancelsInvoiceId;
  // Set on the invoice taken back: its cancellation invoice. `cancelInvoice` treats a set value as
  // cancelled, whatever the status says.
  std::optional<qint64> cancelledByInvoiceId;
  std::optional<qint64> coPaymentPrescriptionId;
  // Holds none of the four link keys; `notesText` relies on that, as it writes these entries last.
  Json others = Json::object();
};

// Reads one link key. A number stored with a fraction is cut to its whole part (42.0 gives 42); a
// value that is no number is left to `idOf`, and a missing key gives nothing.
std::optional<qint64> noteIdOf(const Json& notes, const char* key) {
  if (!notes.contains(key)) return std::nullopt;
  const Json& v = notes[key];
  if (v.is_number_integer()) return v.get<qint64>();
  if (v.is_number()) return qint64(v.get<double>());
  return idOf(notes, key);
}

// `liveItems` matters only for encrypted notes, where it supplies the appointment links. Plain
// notes are read from their own text, even if the items have changed since.
NotesOf notesOf(const Json& invoice, const Json& liveItems) {
  NotesOf out;
  const QString text = textOf(invoice, "notes").trimmed();
  if (isEncryptedText(text)) {
    // No plain column read here holds the two cancellation links, so they stay unset on this path.
    // For such an invoice the status test in `cancelInvoice` alone tells whether it was already
    // cancelled.
    out.appointmentIds = appointmentIdsOf(liveItems);
    if (lowerText(invoice, "type") == QLatin1String("co_payment")) out.coPaymentPrescriptionId = idOf(invoice, "prescription_id");
    return out;
  }
  const std::optional<Json> parsed = text.isEmpty() ? std::nullopt : parseJsonText(text);
  if (!parsed || !parsed->is_object()) return out;
  std::set<qint64> ids;
  if (parsed->contains("appointment_ids") && (*parsed)["appointment_ids"].is_array()) {
    for (const Json& v : (*parsed)["appointment_ids"]) {
      // `idOf` reads a member of an object, so each array element is wrapped in one to be read by
      // the same rules. A number it gives nothing for is cut to a whole one; anything else is
      // skipped without losing the rest of the list.
      if (const auto id = idOf(Json{{"id", v}}, "id")) {
        ids.insert(*id);
      } else if (v.is_number()) {
        ids.insert(qint64(v.get<double>()));
      }
    }
  }
  out.appointmentIds = QList<qint64>(ids.begin(), ids.end());
  out.cancelsInvoiceId = noteIdOf(*parsed, "cancels_invoice_id");
  out.cancelledByInvoiceId = noteIdOf(*parsed, "cancelled_by_invoice_id");
  out.coPaymentPrescriptionId = noteIdOf(*parsed, "co_payment_prescription_id");
  // The link keys are left out here because `notesText` writes `others` after the links: an old
  // value kept in both places would overwrite a link changed in between.
  for (auto it = parsed->begin(); it != parsed->end(); ++it)
    if (it.key() != "appointment_ids" && it.key() != "cancels_invoice_id" && it.key() != "cancelled_by_invoice_id" &&
        it.key() != "co_payment_prescription_id")
      out.others[it.key()] = it.value();
  return out;
}

// The notes text: the link keys first, in the application's order, then
// every other key as it was.
QString notesText(const NotesOf& notes) {
  // `appointment_ids` is written even when empty, while an unset link is left out rather than
  // written as null. The ids pass through a set once more, so the text is sorted and free of
  // repeats however the list was filled.
  Json out = Json::object();
  Json ids = Json::array();
  std::set<qint64> sorted(notes.appointmentIds.begin(), notes.appointmentIds.end());
  for (qint64 id : sorted) ids.push_back(id);
  out["appointment_ids"] = ids;
  if (notes.cancelsInvoiceId) out["cancels_invoice_id"] = *notes.cancelsInvoiceId;
  if (notes.cancelledByInvoiceId) out["cancelled_by_invoice_id"] = *notes.cancelledByInvoiceId;
  if (notes.coPaymentPrescriptionId) out["co_payment_prescription_id"] = *notes.coPaymentPrescriptionId;
  for (auto it = notes.others.begin(); it != notes.others.end(); ++it) out[it.key()] = it.value();
  return jsonText(out);
}

QString utcStamp(const QDateTime& at) { return at.toUTC().toString(Qt::ISODateWithMs); }

// Today in the practice's zone.
QDate berlinToday() { return invoiceNumberNow().toTimeZone(QTimeZone("Europe/Berlin")).date(); }

// Builds the error and leaves the throwing to the caller. `cancelInvoice` uses it before its first
// write, so a refusal leaves counter, invoice and appointments as they were.
ApiError refusal(const char* key, const char* text) {
  return ApiError{409, QStringLiteral("P0001"), QString::fromUtf8(text), nullptr, Json(key)};
}

// ---- cancel_invoice

HttpReply cancelInvoice(Engine& engine, const Request& ctx, const Json& params) {
  const QString name = QStringLiteral("cancel_invoice");
  if (ctx.caller.role != Caller::Role::User || !ctx.caller.officeId) throw permissionError(ctx.caller, name);
  const qint64 office = *ctx.caller.officeId;
  const auto invoiceId = integerOf(params.value("p_invoice_id", Json(nullptr)));
  if (!invoiceId) throw ApiError{400, QStringLiteral("22023"), QStringLiteral("%1 expects p_invoice_id").arg(name)};
  // A missing key and an explicit null both mean that no texts were sent; any other value that is
  // no object is refused before the transaction opens.
  const Json descriptions = params.value("p_item_descriptions", Json::object());
  if (!descriptions.is_object() && !descriptions.is_null())
    throw ApiError{400, QStringLiteral("22023"), QStringLiteral("p_item_descriptions is an object of texts")};

  RowWriter& writer = engine.rows();
  const TableDesc& invoices = *findTable(QStringLiteral("invoice"));
  const TableDesc& items = *findTable(QStringLiteral("invoice_item"));
  const TableDesc& appointments = *findTable(QStringLiteral("appointment"));
  const Request service = serviceRequestOf(ctx.caller, ctx.actor, ctx.method, ctx.path);

  SqlTransaction tx(engine.db());
  // The practice's row is locked first: a second cancellation of the same
  // invoice (another device, a retry) waits here and then reads the
  // invoice as the first one left it.
  const Json officeRow = lockInvoiceOffice(engine, office);
  const Json rows = writer.readRows(invoices, QStringLiteral("id = ?"), {*invoiceId}, {}, 1, 0);
  // A missing invoice and another practice's get the same answer, so the reply does not tell which
  // ids exist elsewhere.
  if (rows.empty() || officeOf(rows[0]) != office)
    throw ApiError{403, QStringLiteral("42501"), QStringLiteral("invoice %1 is not accessible").arg(*invoiceId)};
  // A reference into `rows`, which therefore has to stay alive and unchanged until the source is
  // updated further down.
  const Json& source = rows[0];
  const Json liveItems = liveItemsOf(engine, *invoiceId);
  const NotesOf sourceNotes = notesOf(source, liveItems);

  const QString status = lowerText(source, "status");
  if (flagOf(source, "deleted")) throw refusal("invoice_deleted", "Die Rechnung wurde gelöscht.");
  // A cancellation invoice is itself stored with the status "issued", so the status test below
  // would let it through; only its type stops it here.
  if (lowerText(source, "type") == QLatin1String("storno"))
    throw refusal("invoice_is_storno", "Eine Stornorechnung lässt sich nicht noch einmal stornieren.");
  // A cancelled invoice would also fail the next test. Asking first gives the caller the more
  // exact key, and both spellings of the status are accepted.
  if (status == QLatin1String("cancelled") || status == QLatin1String("canceled") || sourceNotes.cancelledByInvoiceId)
    throw refusal("invoice_already_cancelled", "Die Rechnung wurde bereits storniert.");
  if (status != QLatin1String("issued") && status != QLatin1String("paid"))
    throw refusal("invoice_not_issued",
                  "Nur eine gestellte Rechnung wird storniert — ein Entwurf wird einfach weiter bearbeitet.");

  // The appointments to release: each read before anything is written, so
  // that an invoice naming another practice's appointment changes nothing.
  const QList<qint64> released = appointmentIdsOf(liveItems);
  // Narrower than `released`: that list goes into the cancellation invoice's notes in full, while
  // this one holds the appointments that still exist and are marked `non_billable`, the ones that
  // need a write.
  QList<Json> toRelease;
  for (qint64 id : released) {
    const Json found = writer.readRows(appointments, QStringLiteral("id = ?"), {id}, {}, 1, 0);
    if (found.empty()) continue;  // gone meanwhile: nothing to release
    if (officeOf(found[0]) != office)
      throw ApiError{409, QStringLiteral("P0001"),
                     QStringLiteral("invoice %1 names an appointment of another practice").arg(*invoiceId), nullptr,
                     Json("invoice_foreign_appointment")};
    if (flagOf(found[0], "non_billable")) toRelease << found[0];
  }

  // One moment serves the number, both stamps of the invoice and its items, so they cannot fall on
  // two sides of a day or year change.
  const QDateTime now = invoiceNumberNow();
  // Needs the office row read under the lock above. It passes over numbers already in use and
  // stores the raised counter: with the counter at 41 and the numbers of 41 and 42 taken, the
  // number is formed from 43 and 44 is stored. The counter belongs to this transaction, so a
  // failure further down uses up no number.
  const QString number = takeNextInvoiceNumber(engine, service, officeRow, now);
  NotesOf stornoNotes;
  stornoNotes.appointmentIds = released;
  stornoNotes.cancelsInvoiceId = *invoiceId;
  // Patient, payer, dates and recipient are copied as stored, a sealed recipient included. The
  // total changes its sign: 12500 cents become -12500, and a total that is no integer counts as 0.
  // The two export stamps start empty, because the new invoice has not been exported whatever
  // happened to the source.
  Json storno{{"office_id", office},
              {"patient_id", source.value("patient_id", Json(nullptr))},
              {"prescription_id", source.value("prescription_id", Json(nullptr))},
              {"created_at", toStd(utcStamp(now))},
              {"issued_at", toStd(utcStamp(now))},
              {"public_invoice_number", toStd(number)},
              {"payer_type", source.value("payer_type", Json(nullptr))},
              {"type", "storno"},
              {"status", "issued"},
              {"currency", source.value("currency", Json("EUR"))},
              {"total_cents", -integerOf(source.value("total_cents", Json(0))).value_or(0)},
              {"notes", toStd(notesText(stornoNotes))},
              {"service_dates", source.value("service_dates", Json(nullptr))},
              {"prescription_dates", source.value("prescription_dates", Json(nullptr))},
              {"service_count", source.value("service_count", Json(nullptr))},
              {"recipient_override", source.value("recipient_override", Json(nullptr))},
              {"datev_exported_at", nullptr},
              {"pdf_exported_at", nullptr},
              {"deleted", false}};
  // Replaced by the row as stored: the items need its id, and the same row is the reply at the
  // end.
  storno = writer.insertRow(service, invoices, storno);
  const qint64 stornoId = storno["id"].get<qint64>();

  for (const Json& item : liveItems) {
    const QString key = QString::number(item["id"].get<qint64>());
    QString description;
    // The texts are keyed by the source item's id written as a string, and one that was sent is
    // stored unchanged. It has to bring its own "Storno: ", since the prefix is added in the other
    // branch only.
    if (descriptions.is_object() && descriptions.contains(toStd(key)) && descriptions[toStd(key)].is_string()) {
      description = fromStd(descriptions[toStd(key)].get<std::string>());
    } else {
      const QString stored = textOf(item, "description");
      // An encrypted description cannot be prefixed here; the application
      // sends its text, anything else keeps the plain word.
      description = isEncryptedText(stored) ? QStringLiteral("Storno") : QStringLiteral("Storno: ") + stored;
    }
    // Unit price and total are negated while the quantity stays positive, so the line still
    // multiplies out: 2 x 3000 = 6000 becomes 2 x -3000 = -6000. Negating the quantity as well
    // would turn the product positive again.
    const auto negated = [&](const char* k) { return -integerOf(item.value(k, Json(0))).value_or(0); };
    writer.insertRow(service, items,
                     Json{{"invoice_id", stornoId},
                          {"office_id", item.value("office_id", Json(office))},
                          {"appointment_id", item.value("appointment_id", Json(nullptr))},
                          {"description", toStd(description)},
                          {"quantity", item.value("quantity", Json(1))},
                          {"unit_price_cents", negated("unit_price_cents")},
                          {"total_cents", negated("total_cents")},
                          {"created_at", toStd(utcStamp(now))},
                          {"deleted", false}});
  }
  killPoint("invoice-cancel-before-source");

  // Starts from the source's own notes, so its appointments, its co-payment link and its other
  // keys stay, and only the cancellation links change.
  NotesOf cancelledNotes = sourceNotes;
  cancelledNotes.cancelsInvoiceId.reset();
  cancelledNotes.cancelledByInvoiceId = stornoId;
  writer.updateRow(service, invoices, source,
                   Json{{"status", "cancelled"}, {"notes", toStd(notesText(cancelledNotes))}});
  for (const Json& appointment : toRelease) writer.updateRow(service, appointments, appointment, Json{{"non_billable", false}});
  // The invoice's mails still waiting for release would ask for money that
  // is no longer owed: they are discarded with it, as the practice discards
  // a held mail ("Verworfen"; no missing address, nothing to send again).
  const TableDesc& mails = *findTable(QStringLiteral("sent_email"));
  const SqlPart pending = jsonCompare(engine.db().dialect(), QStringLiteral("status"), QStringLiteral("pending"),
                                      QStringLiteral("="));
  std::vector<SqlValue> mailParams{office};
  // The parameters must follow the order of the placeholders: the office first, then those of the
  // status condition.
  mailParams.insert(mailParams.end(), pending.params.begin(), pending.params.end());
  PracticeFields opened(engine);
  for (const Json& mail : writer.readRows(mails, QStringLiteral("office = ? AND ") + pending.sql, mailParams, {}, -1, 0)) {
    const Json metadata = opened.member(QStringLiteral("sent_email"), mail, "metadata");
    // The invoice id sits inside the metadata, so it is compared here after opening it, not in the
    // query. Mail of any kind that names this invoice is discarded; metadata without an invoice id
    // never equals it and is left alone.
    if (flagOf(mail, "deleted") || !metadata.is_object() || idOf(metadata, "invoice_id") != *invoiceId) continue;
    writer.updateRow(service, mails, mail, Json{{"status", "skipped"}, {"error_message", "discarded_by_office"}});
  }
  killPoint("invoice-cancel-before-commit");
  tx.commit();
  // After the commit, so that no event tells of a change that could still be undone.
  engine.flushEvents();
  log(QStringLiteral("🧾 local backend: invoice %1 cancelled by %2").arg(*invoiceId).arg(number));
  return HttpReply{200, {}, jsonBytes(storno)};
}

// ---- mark_invoices_paid

constexpr int kMaxPaymentReason = 200;

// All or nothing for invoices that cannot be found, lenient for those in another state: with 5
// issued and 6 already paid the answer is `updated` 1, but if the list also names a deleted or
// foreign invoice the answer is 404 and 5 stays issued.
HttpReply markInvoicesPaid(Engine& engine, const FunctionCall& call) {
  if (call.caller.role != Caller::Role::User || !call.caller.officeId)
    return refused(403, "practice_required", "Das kann nur ein Benutzer einer Praxis.");
  const qint64 office = *call.caller.officeId;
  const Json& body = call.body;
  if (!body.is_object()) return refused(400, "invalid_request", "Die Anfrage ist unvollständig.");

  bool tooLong = false;
  const auto listed = idListOf(body, "invoice_ids", tooLong);
  if (tooLong) return refused(413, "too_many_ids", "Höchstens 1000 Rechnungen auf einmal.");
  // An array that gives no list holds an unusable entry and gets its own message; a missing or
  // differently typed `invoice_ids` falls through to the empty list below.
  if (!listed && body.contains("invoice_ids") && body["invoice_ids"].is_array())
    return refused(400, "invalid_request", "Die Rechnungsnummern sind ungültig.");
  const QList<qint64> ids = listed.value_or(QList<qint64>());
  if (ids.isEmpty()) return refused(400, "invalid_request", "Keine Rechnung angegeben.");
  const QString reason = textOf(body, "payment_reason").trimmed();
  if (reason.isEmpty()) return refused(400, "invalid_reason", "Bitte einen Grund für die Zahlung angeben.");
  // Counted after trimming and in UTF-16 units, so a character outside the basic plane, such as
  // most emoji, counts as two.
  if (reason.size() > kMaxPaymentReason)
    return refused(400, "invalid_reason", "Der Grund darf höchstens 200 Zeichen lang sein.");
  const QString receivedText = textOf(body, "received_on").trimmed();
  const QDate receivedOn = QDate::fromString(receivedText, QStringLiteral("yyyy-MM-dd"));
  // Length and parse must both hold: an empty text or a day with a time behind it is refused.
  if (receivedText.size() != 10 || !receivedOn.isValid())
    return refused(400, "invalid_date", "Das Eingangsdatum ist ungültig.");
  // Compared with the day in Berlin: just after midnight there the UTC date is still the day
  // before, and measured by it a payment received today would be refused as lying in the future.
  if (receivedOn > berlinToday())
    return refused(400, "invalid_date", "Das Eingangsdatum darf nicht in der Zukunft liegen.");

  RowWriter& writer = engine.rows();
  const TableDesc& invoices = *findTable(QStringLiteral("invoice"));
  const Request service = serviceRequestOf(call.caller, call.actor, "POST", QStringLiteral("mark_invoices_paid"));
  const QString markedAt = utcStamp(invoiceNumberNow());
  int updated = 0;
  // The transaction lives inside the `try`, so on an exception it has ended uncommitted before the
  // handler drops the collected events. The early 404 return does not pass through the handler and
  // therefore drops them itself.
  try {
    SqlTransaction tx(engine.db());
    // The same lock `cancelInvoice` takes, so an invoice cannot be cancelled between the status
    // test and the write to "paid".
    lockInvoiceOffice(engine, office);
    for (qint64 id : ids) {
      const Json rows = writer.readRows(invoices, QStringLiteral("id = ?"), {id}, {}, 1, 0);
      // Another practice's invoice is answered like a missing one.
      if (rows.empty() || officeOf(rows[0]) != office || flagOf(rows[0], "deleted")) {
        writer.dropEvents();
        return refused(404, "not_found", "Die Rechnung wurde nicht gefunden.");
      }
      const Json& invoice = rows[0];
      // Skipped without an error and not counted, so repeating a call keeps the reason and stamp
      // of the first marking.
      if (lowerText(invoice, "status") != QLatin1String("issued") || lowerText(invoice, "type") == QLatin1String("storno"))
        continue;
      NotesOf notes = notesOf(invoice, liveItemsOf(engine, id));
      // These keys go into `others`, so an earlier value of the same key is replaced while the
      // links stay untouched.
      notes.others["manual_payment_reason"] = toStd(reason);
      notes.others["manual_payment_received_on"] = toStd(receivedOn.toString(QStringLiteral("yyyy-MM-dd")));
      notes.others["manual_payment_marked_at"] = toStd(markedAt);
      writer.updateRow(service, invoices, invoice, Json{{"status", "paid"}, {"notes", toStd(notesText(notes))}});
      ++updated;
    }
    tx.commit();
  } catch (...) {
    writer.dropEvents();
    throw;
  }
  engine.flushEvents();
  return ok(Json{{"ok", true}, {"updated", updated}});
}

// ---- send_partial_payment_notice

constexpr const char* kWrongAmountKind = "invoice_wrong_amount";

// German number format with two decimals: 1234567 cents become "12.345,67 €".
QString euroText(qint64 cents) {
  const QLocale german(QLocale::German);
  return german.toString(double(cents) / 100.0, 'f', 2) + QStringLiteral(" €");
}

// Sends nothing itself: it leaves one held mail for the practice to release. The reasons why no
// mail is possible come back as `ok` with `sent` 0, because they are outcomes of a valid request,
// not errors.
HttpReply sendPartialPaymentNotice(Engine& engine, const FunctionCall& call) {
  if (call.caller.role != Caller::Role::User || !call.caller.officeId)
    return refused(403, "practice_required", "Das kann nur ein Benutzer einer Praxis.");
  const qint64 office = *call.caller.officeId;
  const Json& body = call.body;
  const auto invoiceId = idOf(body, "invoice_id");
  if (!invoiceId) return refused(400, "invalid_request", "Keine Rechnung angegeben.");
  const Json missing = body.is_object() ? body.value("missing_cents", Json(nullptr)) : Json(nullptr);
  // Only a JSON integer above 0 passes; 12.5 or the text "1250" is refused, as the amount is in
  // whole cents.
  if (!missing.is_number_integer() || missing.get<qint64>() <= 0)
    return refused(400, "invalid_request", "Der fehlende Betrag muss größer als 0 sein.");
  const qint64 missingCents = missing.get<qint64>();

  const Json invoice = engine.serviceRow(QStringLiteral("invoice"), *invoiceId);
  if (invoice.is_null() || officeOf(invoice) != office || flagOf(invoice, "deleted"))
    return refused(404, "not_found", "Die Rechnung wurde nicht gefunden.");
  const QString status = lowerText(invoice, "status");
  // "paid" is allowed too, so the notice can still follow after the invoice was marked as paid.
  if ((status != QLatin1String("issued") && status != QLatin1String("paid")) ||
      lowerText(invoice, "type") == QLatin1String("storno"))
    return refused(409, "invoice_not_issued", "Nur zu einer gestellten Rechnung geht ein Hinweis.");
  const auto patientId = idOf(invoice, "patient_id");
  const Json patient = patientId ? engine.serviceRow(QStringLiteral("patient"), *patientId) : Json();
  // The patient's practice is compared as well, since the invoice's link alone does not prove that
  // the patient belongs to the caller's practice.
  if (!patientId || patient.is_null() || officeOf(patient) != office)
    return refused(404, "not_found", "Der Patient wurde nicht gefunden.");
  // An accident insurer's invoice goes by letter: no e-mail to the patient.
  if (lowerText(invoice, "payer_type") == QLatin1String("bg"))
    return ok(Json{{"ok", true}, {"sent", 0}, {"reason", "postal_dispatch"}});
  const QString email = textOf(patient, "email").trimmed();
  if (email.isEmpty()) return ok(Json{{"ok", true}, {"sent", 0}, {"reason", "patient_has_no_email"}});

  const QString number = textOf(invoice, "public_invoice_number").trimmed();
  // `simplified` turns every run of white space, line breaks included, into one space, so the
  // subject stays on one line.
  const QString subject = QStringLiteral("Ihre Rechnung %1: Restbetrag offen").arg(number).simplified();
  // Number and amount are filled in by one `arg` call, so a "%2" inside the invoice number would
  // not be taken for the amount's place.
  const QString text = QStringLiteral("Guten Tag,\n\nzu Ihrer Rechnung %1 ist ein Betrag von %2 noch offen. "
                                      "Bitte überweisen Sie den Restbetrag.\n\n")
                           .arg(number, euroText(missingCents)) +
                       mailClosing(true, readableText(engine.serviceRow(QStringLiteral("office"), office), "name"));
  // Held as the kind the practice's release list knows; the template names the text.
  const Json metadata{{"invoice_id", *invoiceId}, {"hold_kind", "partial_payment_notice"}, {"missing_cents", missingCents}};
  // The address goes in as the patient's row holds it, not as the trimmed copy tested above.
  const Json fields{{"recipient_email", patient["email"]}, {"subject", toStd(subject)}, {"body", toStd(text)},
                    {"metadata", metadata}};
  // One held notice per invoice: a second request updates it.
  std::optional<Json> existing;
  PracticeFields mails(engine);
  for (const Json& row : engine.serviceRowsOfOffice(QStringLiteral("sent_email"), office)) {
    // Only a mail still waiting may be updated; one already released or discarded stays as it is,
    // and a new request then gets a row of its own.
    if (flagOf(row, "deleted") || lowerText(row, "status") != QLatin1String("pending")) continue;
    const Json meta = mails.member(QStringLiteral("sent_email"), row, "metadata");
    const QString heldKind = meta.is_object() ? textOf(meta, "hold_kind") : QString();
    // Either kind marks an earlier notice for this invoice, so both are replaced rather than
    // doubled. The loop runs to the end: should several match, the last one read is updated.
    if ((heldKind == QLatin1String("partial_payment_notice") || heldKind == QLatin1String(kWrongAmountKind)) &&
        idOf(meta, "invoice_id") == invoiceId)
      existing = row;
  }
  const qint64 id = storeHeldMail(engine, call.actor, office, *patientId, kWrongAmountKind, existing, fields);
  // Held whatever `hold` says: the practice reviews the notice and
  // releases it from its messages (send_pending_email).
  return ok(Json{{"ok", true}, {"sent", 0}, {"sent_email_id", id}, {"held_sent_email_ids", Json::array({id})}});
}

}  // namespace invoicemoves

using namespace invoicemoves;

// `cancel_invoice` is registered as a procedure, which receives the engine with every call, unlike
// the functions below.
void addInvoiceCancellationProcedures(ProcedureRegistry& procedures) {
  procedures.add(QStringLiteral("cancel_invoice"), cancelInvoice);
}

// Both entries keep a reference to `engine`, so it must outlive the registry.
void installInvoiceFunctions(FunctionRegistry& functions, Engine& engine) {
  functions.add(QStringLiteral("mark_invoices_paid"),
                FunctionEntry{[&engine](const FunctionCall& c) { return markInvoicesPaid(engine, c); }});
  functions.add(QStringLiteral("send_partial_payment_notice"),
                FunctionEntry{[&engine](const FunctionCall& c) { return sendPartialPaymentNotice(engine, c); }});
}

}  // namespace tolvane::backend
