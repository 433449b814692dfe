/*
 * Turns the unsaved lines and recipient of an invoice editor into JSON text and back, and keeps
 * that text in a draft store under a key made from the route. A caller first derives the key,
 * which may be none, then loads, keeps or drops the row with it. Reading is strict about the lines
 * and lenient about the recipient.
 */
#include "billing/editor/InvoiceEditorUnsaved.h"

#include "core/Json.h"

namespace tolvane {

namespace {

// A fraction, a string or a missing key all give none. The caller decides whether that is an
// error, as for quantity, or just an absent id.
std::optional<qint64> integerOf(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<qint64>();
}

}  // namespace

// The prefix keeps equal ids of different kinds apart: patient 7 gives "patient:7", prescription 7
// "prescription:7". Each branch dereferences its id unchecked, so the mode must be one whose id is
// set.
std::optional<QString> invoiceEditorUnsavedKey(const shell::InvoiceEditorRouteArgs& args) {
  switch (invoiceEditorModeOf(args)) {
    case InvoiceEditorMode::noShow: return QStringLiteral("no_show:%1").arg(*args.noShowAppointmentId);
    case InvoiceEditorMode::coPayment: return QStringLiteral("co_payment:%1").arg(*args.coPaymentPrescriptionId);
    case InvoiceEditorMode::patient: return QStringLiteral("patient:%1").arg(*args.manualPatientId);
    case InvoiceEditorMode::prescription: return QStringLiteral("prescription:%1").arg(*args.prescriptionId);
    case InvoiceEditorMode::none: return std::nullopt;
  }
  return std::nullopt;
}

QString unsavedEditsText(const InvoiceEditorUnsavedEdits& edits) {
  Json lines = Json::array();
  for (const InvoiceEditorLine& line : edits.lines) {
    Json entry = {{"description", toStd(line.description)},
                  {"quantity", line.quantity},
                  {"unit_price_cents", line.unitPriceCents}};
    // The two ids are written only when set, so that a missing key reads back as none.
    if (line.id) entry["id"] = *line.id;
    if (line.appointmentId) entry["appointment_id"] = *line.appointmentId;
    lines.push_back(std::move(entry));
  }
  Json out = {{"lines", std::move(lines)}};
  // The recipient goes in as JSON text inside a string, which parseUnsavedEdits hands to
  // parseRecipientOverride.
  if (edits.recipient) out["recipient"] = toStd(edits.recipient->toJsonText());
  return fromStd(out.dump());
}

// One bad line rejects the whole text, so the editor never takes back half an invoice. A quantity
// of 6 is accepted, 6.0 or "6" is not.
std::optional<InvoiceEditorUnsavedEdits> parseUnsavedEdits(const QString& text) {
  const auto parsed = parseJsonText(text);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  const auto lines = parsed->find("lines");
  if (lines == parsed->end() || !lines->is_array()) return std::nullopt;
  InvoiceEditorUnsavedEdits edits;
  for (const Json& entry : *lines) {
    if (!entry.is_object()) return std::nullopt;
    const auto description = entry.find("description");
    const auto quantity = integerOf(entry, "quantity");
    const auto price = integerOf(entry, "unit_price_cents");
    if (description == entry.end() || !description->is_string() || !quantity || !price) return std::nullopt;
    edits.lines << InvoiceEditorLine{integerOf(entry, "id"), fromStd(description->get<std::string>()), *quantity,
                                     *price, integerOf(entry, "appointment_id")};
  }
  const auto recipient = parsed->find("recipient");
  if (recipient != parsed->end() && recipient->is_string())
    edits.recipient = parseRecipientOverride(fromStd(recipient->get<std::string>()));
  return edits;
}

// The database comes as a weak pointer, which does not by itself keep it alive.
InvoiceEditorUnsavedStore::InvoiceEditorUnsavedStore(std::weak_ptr<db::AppDatabase> database)
    : drafts_(std::move(database), QStringLiteral("invoice_editor_unsaved"), QStringLiteral("InvoiceEditor")) {}

// None means either that no text was loaded or that the text did not parse; the caller cannot tell
// which.
std::optional<InvoiceEditorUnsavedEdits> InvoiceEditorUnsavedStore::load(const QString& key) {
  const std::optional<QString> text = drafts_.load(key);
  return text ? parseUnsavedEdits(*text) : std::nullopt;
}

void InvoiceEditorUnsavedStore::keep(const QString& key, const InvoiceEditorUnsavedEdits& edits) {
  drafts_.keep(key, unsavedEditsText(edits));
}

void InvoiceEditorUnsavedStore::drop(const QString& key) { drafts_.drop(key); }

void InvoiceEditorUnsavedStore::dropAll() { drafts_.dropAll(); }

}  // namespace tolvane
