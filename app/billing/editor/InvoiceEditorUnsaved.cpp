#include "billing/editor/InvoiceEditorUnsaved.h"

#include "core/DateTime.h"
#include "core/Json.h"
#include "core/Log.h"
#include "db/AppDatabase.h"

#include <exception>

namespace tolvane {

namespace {

constexpr const char* kCreateStatement =
    "CREATE TABLE IF NOT EXISTS `invoice_editor_unsaved` (`editor_key` TEXT NOT NULL PRIMARY KEY, `edits` TEXT NOT "
    "NULL, `updated_at` INTEGER)";

std::optional<qint64> integerOf(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || !it->is_number_integer()) return std::nullopt;
  return it->get<qint64>();
}

void logFailure(const char* what, const std::exception& e) {
  log(QStringLiteral("⚠️ InvoiceEditor: ungespeicherte Änderungen nicht %1: %2")
          .arg(QString::fromUtf8(what), QString::fromUtf8(e.what())));
}

}  // namespace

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
    if (line.id) entry["id"] = *line.id;
    if (line.appointmentId) entry["appointment_id"] = *line.appointmentId;
    lines.push_back(std::move(entry));
  }
  Json out = {{"lines", std::move(lines)}};
  if (edits.recipient) out["recipient"] = toStd(edits.recipient->toJsonText());
  return fromStd(out.dump());
}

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

InvoiceEditorUnsavedStore::InvoiceEditorUnsavedStore(std::weak_ptr<db::AppDatabase> database)
    : database_(std::move(database)) {}

bool InvoiceEditorUnsavedStore::ensureTable() {
  auto database = database_.lock();
  if (!database) return false;
  if (!created_) database->database().exec(QString::fromLatin1(kCreateStatement));
  created_ = true;
  return true;
}

std::optional<InvoiceEditorUnsavedEdits> InvoiceEditorUnsavedStore::load(const QString& key) {
  try {
    if (!ensureTable()) return std::nullopt;
    for (const auto& row : database_.lock()->database().query(
             QStringLiteral("SELECT `edits` FROM `invoice_editor_unsaved` WHERE `editor_key` = ?1"), {key})) {
      if (const auto* text = std::get_if<QString>(&row.value(QStringLiteral("edits")))) return parseUnsavedEdits(*text);
    }
  } catch (const std::exception& e) {
    logFailure("gelesen", e);
  }
  return std::nullopt;
}

void InvoiceEditorUnsavedStore::keep(const QString& key, const InvoiceEditorUnsavedEdits& edits) {
  try {
    if (!ensureTable()) return;
    database_.lock()->database().execute(
        QStringLiteral("INSERT OR REPLACE INTO `invoice_editor_unsaved` (`editor_key`, `edits`, `updated_at`) "
                       "VALUES (?1, ?2, ?3)"),
        {key, unsavedEditsText(edits), DateTime::now().millisecondsSinceEpoch()});
  } catch (const std::exception& e) {
    logFailure("gesichert", e);
  }
}

void InvoiceEditorUnsavedStore::drop(const QString& key) {
  try {
    if (!ensureTable()) return;
    database_.lock()->database().execute(
        QStringLiteral("DELETE FROM `invoice_editor_unsaved` WHERE `editor_key` = ?1"), {key});
  } catch (const std::exception& e) {
    logFailure("entfernt", e);
  }
}

void InvoiceEditorUnsavedStore::dropAll() {
  try {
    if (!ensureTable()) return;
    database_.lock()->database().exec(QStringLiteral("DELETE FROM `invoice_editor_unsaved`"));
  } catch (const std::exception& e) {
    logFailure("entfernt", e);
  }
}

}  // namespace tolvane
