/*
 * Converts four kinds of billing record between JSON rows and structs, and answers state questions
 * about invoices. Reading wraps the row in a RowReader that looks up each column and applies its
 * fallback; writing builds an object column by column. Invoices and their lines are decrypted
 * before the first column is read and encrypted as the last step of writing, while bank
 * transactions and billing runs skip the cipher. A missing required id stops the reading of an
 * invoice or a line.
 */
#include "model/Invoice.h"

#include "core/JsonRead.h"
#include "model/FieldCipher.h"

#include <cmath>
#include <limits>

namespace tolvane {

namespace {

// Made from compile-time literals, so building these names does not depend on the start-up order
// of other source files.
const QString kInvoice = QString::fromLatin1(Invoice::kTable);
const QString kInvoiceItem = QString::fromLatin1(InvoiceItem::kTable);
const QString kBankTransaction = QString::fromLatin1(BankTransaction::kTable);
const QString kBillingRun = QString::fromLatin1(GkvBillingRun::kTable);

// Has no return after the failure call, so it relies on r.fail never returning; a version that
// came back would run off the end of a non-void function, which is undefined behaviour. The same
// holds for requiredInt5.
qint64 requiredInvoiceInt(const RowReader& r, const char* key) {
  if (auto v = r.int6(key)) return *v;
  r.fail(key, QStringLiteral("missing or not a whole number"));
}

qint64 requiredInt5(const RowReader& r, const char* key) {
  if (auto v = r.int5(key)) return *v;
  r.fail(key, QStringLiteral("missing or not a number"));
}

// Rounds after scaling: 12.5 euros give 1250 cents, 0.125 gives 13 and -0.125 gives -13. A result
// that is not finite or does not fit 64 bits becomes 0.
qint64 roundedCents(double euros) {
  const double cents = std::round(euros * 100.0);  // half away from zero
  // The bounds differ on purpose: the lowest 64-bit value is exact as a double, but the highest
  // rounds up to 2^63, which no longer fits, so equality must be refused there. Converting an
  // out-of-range double to an integer is undefined, hence the test before the cast.
  if (!std::isfinite(cents) || cents < double(std::numeric_limits<qint64>::min()) ||
      cents >= double(std::numeric_limits<qint64>::max())) {
    return 0;
  }
  return qint64(cents);
}

// Service and prescription dates: a list is held as its JSON text, any other
// value as its text form unless blank.
std::optional<QString> readDatesText(const RowReader& r, const char* key) {
  const Json* v = r.find(key);
  if (v == nullptr || v->is_null()) return std::nullopt;
  // An empty list also leaves here, so it is kept as a value and stays distinct from an absent
  // one.
  if (v->is_array()) return jsonText(*v);
  const QString text = jsonValueText(*v);
  if (text.trimmed().isEmpty()) return std::nullopt;
  // The text is returned untrimmed; trimming only decides whether it is blank.
  return text;
}

// The reverse of readDatesText: the held text is parsed again so that the column receives a JSON
// list, not a string containing one. None becomes JSON null, and the key serves only the error
// message.
Json writeDatesText(const std::optional<QString>& text, const char* key) {
  if (!text) return nullptr;
  auto parsed = parseJsonText(*text);
  if (!parsed) {
    throw FormatError(QStringLiteral("%1: not valid JSON").arg(QLatin1String(key)).toStdString());
  }
  return *parsed;
}

// A legacy key stands in for the current one only when the current one is absent.
const char* keyOrLegacy(const RowReader& r, const char* key, const char* legacy) {
  // An explicit null in the current key also gives way to the legacy key. When the legacy key is
  // missing too, the current name is returned and the read finds nothing.
  return r.isNull(key) && r.has(legacy) ? legacy : key;
}

}  // namespace

// The JSON number type decides the unit, not the size: 1250 is 1250 cents, while 1250.0 is euros
// and gives 125000.
qint64 moneyCentsOf(const Json* value) {
  if (value == nullptr || value->is_null()) return 0;
  if (value->is_number_integer()) {
    if (auto v = jsonrule::int2(value)) return *v;
    return 0;
  }
  if (value->is_number_float()) return roundedCents(value->get<double>());
  // The comma is replaced before either parse, so "12,50" becomes "12.50" and gives 1250 cents.
  // The whole-number parse must come first, otherwise "1250" would be taken as euros and give
  // 125000.
  const QString text = jsonValueText(*value).replace(QLatin1Char(','), QLatin1Char('.')).trimmed();
  if (auto whole = jsonrule::parseIntText(text)) return *whole;
  if (auto euros = jsonrule::parseDoubleText(text)) return roundedCents(*euros);
  return 0;
}

// ---- Invoice

Invoice Invoice::fromJson(const Json& input) {
  // Decryption has to precede every read, and the decrypted copy is declared before the reader, so
  // it outlives it.
  const Json row = FieldCipher::instance().decryptRow(kInvoice, input);
  const RowReader r(row, kInvoice);
  Invoice i;
  i.id = r.int6("id");
  i.officeId = requiredInvoiceInt(r, "office_id");
  i.patientId = requiredInvoiceInt(r, "patient_id");
  i.prescriptionId = r.int6("prescription_id");
  i.createdAt = r.timestampOrNow("created_at");
  i.publicInvoiceNumber = r.lenientTextOrNull("public_invoice_number");
  // The fallback texts here repeat the member defaults in the struct; change both together, or a
  // row without these columns will differ from a freshly built invoice.
  i.payerType = r.lenientText("payer_type", QStringLiteral("self_pay"));
  i.type = r.lenientText("type", QStringLiteral("prescription"));
  i.status = r.lenientText("status", QStringLiteral("open"));
  i.currency = r.lenientText("currency", QStringLiteral("EUR"));
  // A non-null total_cents wins even when it is 0; the older total is consulted only otherwise.
  // Both go through the same unit rules.
  i.totalCents = moneyCentsOf(r.isNull("total_cents") ? r.find("total") : r.find("total_cents"));
  i.notes = r.lenientTextOrNull("notes");
  i.datevExportedAt = r.timestampOrNull("datev_exported_at");
  i.pdfExportedAt = r.timestampOrNull("pdf_exported_at");
  i.issuedAt = r.timestampOrNull("issued_at");
  i.serviceDates = readDatesText(r, "service_dates");
  i.prescriptionDates = readDatesText(r, "prescription_dates");
  i.serviceCount = r.int6("service_count");
  i.recipientOverride = r.lenientTextOrNull("recipient_override");
  i.deleted = r.boolOr("deleted", false);
  i.dunningLevel = r.int6("dunning_level").value_or(0);
  i.lastReminderAt = r.timestampOrNull("last_reminder_at");
  return i;
}

// The output is not a full copy of the struct: reading it back leaves the PDF export time and last
// reminder empty and the dunning level at 0, so it does not suit cloning an invoice.
Json Invoice::toJson() const {
  Json m = Json::object();
  m["id"] = jsonOrNull(id);
  m["office_id"] = officeId;
  m["patient_id"] = patientId;
  m["prescription_id"] = jsonOrNull(prescriptionId);
  m["created_at"] = writeTimestamp(createdAt);
  m["public_invoice_number"] = jsonOrNull(publicInvoiceNumber);
  m["payer_type"] = toJsonValue(payerType);
  m["type"] = toJsonValue(type);
  m["status"] = toJsonValue(status);
  m["currency"] = toJsonValue(currency);
  m["total_cents"] = totalCents;
  m["notes"] = jsonOrNull(notes);
  m["datev_exported_at"] = writeTimestamp(datevExportedAt);
  m["issued_at"] = writeTimestamp(issuedAt);
  m["service_dates"] = writeDatesText(serviceDates, "service_dates");
  m["prescription_dates"] = writeDatesText(prescriptionDates, "prescription_dates");
  m["service_count"] = jsonOrNull(serviceCount);
  m["recipient_override"] = jsonOrNull(recipientOverride);
  m["deleted"] = deleted;
  // Encryption comes last because the cipher takes the finished row; a column added after this
  // call would miss it. Unparsable date text has already thrown by then, so no partial row is
  // returned.
  return FieldCipher::instance().encryptRow(kInvoice, m);
}

// Looks at the status alone, so a deleted invoice can still count as cancelled.
bool Invoice::isCancelled() const { return status.trimmed().toLower() == QLatin1String("cancelled"); }

// Accepts only two states, so "open" or an unknown status gives false while " Paid " gives true.
// Co-payment invoices count like others.
bool Invoice::isIssuedOrPaid() const {
  if (deleted) return false;
  // A cancellation document may itself carry the status "issued"; without this test it would count
  // as a claim.
  if (type.trimmed().toLower() == QLatin1String("storno")) return false;
  if (isCancelled()) return false;
  const QString s = status.trimmed().toLower();
  return s == QLatin1String("issued") || s == QLatin1String("paid");
}

bool Invoice::isCoPayment() const { return type.trimmed().toLower() == QLatin1String("co_payment"); }

// ---- InvoiceItem

InvoiceItem InvoiceItem::fromJson(const Json& input) {
  const Json row = FieldCipher::instance().decryptRow(kInvoiceItem, input);
  const RowReader r(row, kInvoiceItem);
  InvoiceItem i;
  i.id = r.int5("id");
  i.invoiceId = requiredInt5(r, "invoice_id");
  i.officeId = requiredInt5(r, "office_id");
  i.appointmentId = r.int5("appointment_id");
  i.description = r.lenientText("description");
  i.quantity = r.int5("quantity", 1);
  i.unitPriceCents = r.int5("unit_price_cents", 0);
  // The total is taken as stored, not computed: a line with quantity 3 and unit price 500 but no
  // total keeps 0.
  i.totalCents = r.int5("total_cents", 0);
  i.createdAt = r.timestampOrNow("created_at");
  i.deleted = r.boolOr("deleted", false);
  return i;
}

Json InvoiceItem::toJson() const {
  Json m = Json::object();
  m["id"] = jsonOrNull(id);
  m["invoice_id"] = invoiceId;
  m["office_id"] = officeId;
  m["appointment_id"] = jsonOrNull(appointmentId);
  m["description"] = toJsonValue(description);
  m["quantity"] = quantity;
  m["unit_price_cents"] = unitPriceCents;
  m["total_cents"] = totalCents;
  m["created_at"] = writeTimestamp(createdAt);
  m["deleted"] = deleted;
  return FieldCipher::instance().encryptRow(kInvoiceItem, m);
}

// ---- BankTransaction

BankTransaction BankTransaction::fromJson(const Json& row) {
  const RowReader r(row, kBankTransaction);
  BankTransaction t;
  t.id = r.int2("id");
  t.createdAt = r.timestampOrNow("created_at");
  t.updatedAt = r.timestampOrNow("updated_at");
  t.officeId = r.int1("office_id");
  t.externalId = r.lenientText("external_id");
  t.invoiceId = r.int2("invoice_id");
  t.matchedInvoiceId = r.int2("matched_invoice_id");
  t.matchedPublicInvoiceNumber = r.lenientTextOrNull("matched_public_invoice_number");
  t.matchingStatus = r.lenientText("matching_status", QStringLiteral("unmatched"));
  // Euros as a floating-point number, unlike the whole cents of invoices: 12.5 here corresponds to
  // a totalCents of 1250.
  t.amount = r.number("amount").value_or(0.0);
  t.currency = r.lenientText("currency", QStringLiteral("EUR"));
  t.purpose = r.lenientText("purpose");
  t.bookingText = r.lenientText("booking_text");
  // Legacy names are accepted only on reading; toJson writes the current keys, so a row read from
  // old names is written back under the new ones.
  t.counterpartyName = r.lenientTextOrNull(keyOrLegacy(r, "counterparty_name", "gegenkontoInhaber"));
  t.counterpartyIban = r.lenientTextOrNull(keyOrLegacy(r, "counterparty_iban", "gegenkontoIban"));
  t.bookingDate = r.timestampOrNow("booking_date");
  t.valueDate = r.timestampOrNow("value_date");
  t.hash = r.lenientText("hash");
  t.settledAt = r.timestampOrNull("settled_at");
  t.deleted = r.exactlyTrue("deleted");
  return t;
}

Json BankTransaction::toJson() const {
  Json m = Json::object();
  m["id"] = jsonOrNull(id);
  m["created_at"] = writeTimestamp(createdAt);
  m["updated_at"] = writeTimestamp(updatedAt);
  m["office_id"] = officeId;
  m["external_id"] = toJsonValue(externalId);
  m["invoice_id"] = jsonOrNull(invoiceId);
  m["matched_invoice_id"] = jsonOrNull(matchedInvoiceId);
  m["matched_public_invoice_number"] = jsonOrNull(matchedPublicInvoiceNumber);
  m["matching_status"] = toJsonValue(matchingStatus);
  m["amount"] = amount;
  m["currency"] = toJsonValue(currency);
  m["purpose"] = toJsonValue(purpose);
  m["booking_text"] = toJsonValue(bookingText);
  m["counterparty_name"] = jsonOrNull(counterpartyName);
  m["counterparty_iban"] = jsonOrNull(counterpartyIban);
  m["booking_date"] = writeTimestamp(bookingDate);
  m["value_date"] = writeTimestamp(valueDate);
  m["hash"] = toJsonValue(hash);
  m["settled_at"] = writeTimestamp(settledAt);
  m["deleted"] = deleted;
  return m;
}

// ---- GkvBillingRun

GkvBillingRun GkvBillingRun::fromJson(const Json& row) {
  const RowReader r(row, kBillingRun);
  GkvBillingRun b;
  b.id = r.int2("id");
  b.officeId = r.int2("office_id", 0);
  // Only a null creation time is replaced by the current time; a present one goes through the
  // strict reader, unlike the other records here.
  b.createdAt = r.isNull("created_at") ? DateTime::now() : r.timestampStrict("created_at");
  b.insurerName = r.text("insurer_name");
  b.insurerIk = r.textOrNull("insurer_ik");
  // Anything but a list leaves the ids empty without an error. Elements are held as text, so 12
  // and "12" become the same id and both are written back as strings.
  if (const Json* ids = r.find("prescription_ids"); ids != nullptr && ids->is_array()) {
    for (const auto& e : *ids) b.prescriptionIds << jsonValueText(e);
  }
  b.totalCents = r.int2("total_cents", 0);
  b.coPaymentCents = r.int2("co_payment_cents", 0);
  b.status = r.text("status", QStringLiteral("created"));
  b.deleted = r.boolOr("deleted", false);
  b.coPaymentPercent = r.int3("co_payment_percent");
  b.prescriptionFeeCents = r.int3("prescription_fee_cents");
  if (const Json* numbers = r.find("invoice_numbers"); numbers != nullptr && numbers->is_object()) {
    // An explicit iterator is used because the loop needs the key beside the value.
    for (auto it = numbers->begin(); it != numbers->end(); ++it) {
      b.invoiceNumbers.insert(QString::fromStdString(it.key()), jsonValueText(it.value()));
    }
  }
  b.transferNumber = r.int3("transfer_number");
  b.recipientIk = r.textOrNull("recipient_ik");
  b.testIndicator = r.textOrNull("test_indicator");
  b.payerType = r.textOrNull("payer_type");
  b.logicalFileName = r.textOrNull("logical_file_name");
  b.physicalFileName = r.textOrNull("physical_file_name");
  b.edifactText = r.textOrNull("edifact_text");
  b.processingCode = r.textOrNull("processing_code");
  b.originalRunId = r.int3("original_run_id");
  return b;
}

Json GkvBillingRun::toJson() const {
  Json m = Json::object();
  m["id"] = jsonOrNull(id);
  m["office_id"] = officeId;
  m["created_at"] = writeTimestamp(createdAt);
  m["insurer_name"] = toJsonValue(insurerName);
  m["insurer_ik"] = jsonOrNull(insurerIk);
  // Starting from an explicit array makes an empty list come out as [] rather than null; the
  // object for the invoice numbers below does the same with {}.
  Json ids = Json::array();
  for (const auto& s : prescriptionIds) ids.push_back(toStd(s));
  m["prescription_ids"] = std::move(ids);
  m["total_cents"] = totalCents;
  m["co_payment_cents"] = coPaymentCents;
  m["status"] = toJsonValue(status);
  m["deleted"] = deleted;
  m["co_payment_percent"] = jsonOrNull(coPaymentPercent);
  m["prescription_fee_cents"] = jsonOrNull(prescriptionFeeCents);
  Json numbers = Json::object();
  // The map iterates in ascending key order, so the order in which numbers were inserted has no
  // effect.
  for (auto it = invoiceNumbers.cbegin(); it != invoiceNumbers.cend(); ++it) numbers[toStd(it.key())] = toStd(it.value());
  m["invoice_numbers"] = std::move(numbers);
  m["transfer_number"] = jsonOrNull(transferNumber);
  m["recipient_ik"] = jsonOrNull(recipientIk);
  m["test_indicator"] = jsonOrNull(testIndicator);
  m["payer_type"] = jsonOrNull(payerType);
  m["logical_file_name"] = jsonOrNull(logicalFileName);
  m["physical_file_name"] = jsonOrNull(physicalFileName);
  m["edifact_text"] = jsonOrNull(edifactText);
  m["processing_code"] = jsonOrNull(processingCode);
  m["original_run_id"] = jsonOrNull(originalRunId);
  return m;
}

}  // namespace tolvane
