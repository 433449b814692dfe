/*
 * Reads and writes the JSON texts stored with an invoice: recipient override, date lists, manual
 * payment keys and link keys. The readers pass through decodedObject or a matching list check, so
 * a broken text ends as none before any key is looked at. The notes object is shared by two
 * owners, the manual payment and InvoiceLinks. For that reason encode takes the old notes along
 * and carries over the keys that are not its own.
 */
#include "model/InvoiceNotes.h"

#include "model/InvoiceLinks.h"
#include "model/TextForm.h"

#include <set>

namespace tolvane {

namespace {

std::optional<Json> decodedObject(const QString& text) {
  const QString trimmed = text.trimmed();
  if (trimmed.isEmpty()) return std::nullopt;
  const auto parsed = parseJsonText(trimmed);
  if (!parsed || !parsed->is_object()) return std::nullopt;
  return parsed;
}

QString noteTextOf(const Json& object, const char* key) {
  const auto it = object.find(key);
  if (it == object.end() || it->is_null()) return {};
  // A value that is not a string comes back as its JSON text, so the number 12 reads as "12". A
  // missing key and a null both give the empty text, which callers treat as not set.
  return it->is_string() ? fromStd(it->get<std::string>()) : fromStd(it->dump());
}

std::optional<DateTime> localDateOf(const QString& text) {
  const auto parsed = DateTime::tryParse(text.trimmed());
  if (!parsed) return std::nullopt;
  // Year, month and day are taken as the parsed value holds them, with no zone conversion in
  // between, since a conversion could move the date to a neighbouring day.
  return DateTime::local(parsed->year(), parsed->month(), parsed->day());
}

// The JSON library adds the quotes and the escapes, so a quote or backslash in a name cannot break
// the text built around it.
QString jsonString(const QString& text) { return fromStd(Json(toStd(text)).dump()); }

}  // namespace

QString RecipientOverride::toString() const {
  // The address is personal: the text form names only whether it is set.
  return records::TextForm("RecipientOverride").add("hasName", !name.isEmpty()).done();
}

QString RecipientOverride::toJsonText() const {
  // The four values go in through one arg call on purpose. Chained calls would search the text
  // already inserted, and a name containing "%3" would then swallow the street.
  return QStringLiteral("{\"salutation\":%1,\"name\":%2,\"street\":%3,\"city\":%4}")
      .arg(jsonString(salutation), jsonString(name), jsonString(street), jsonString(city));
}

std::optional<RecipientOverride> parseRecipientOverride(const std::optional<QString>& text) {
  if (!text) return std::nullopt;
  const auto object = decodedObject(*text);
  if (!object) return std::nullopt;
  RecipientOverride out{noteTextOf(*object, "salutation").trimmed(), noteTextOf(*object, "name").trimmed(),
                        noteTextOf(*object, "street").trimmed(), noteTextOf(*object, "city").trimmed()};
  // The name decides: without one the whole override is dropped, even when street and city are
  // filled.
  if (out.name.isEmpty()) return std::nullopt;
  return out;
}

std::optional<QList<DateTime>> parseServiceDates(const std::optional<QString>& text) {
  if (!text || text->trimmed().isEmpty()) return std::nullopt;
  const auto parsed = parseJsonText(text->trimmed());
  if (!parsed || !parsed->is_array()) return std::nullopt;
  QList<DateTime> out;
  for (const Json& entry : *parsed) {
    const QString t = entry.is_string() ? fromStd(entry.get<std::string>()) : fromStd(entry.dump());
    // An unreadable entry is skipped and the rest are kept. A list in which nothing is readable
    // therefore gives an empty list, which differs from the none returned for a text that is no
    // list.
    if (const auto day = localDateOf(t)) out << *day;
  }
  return out;
}

std::optional<Json> parseInvoiceNotes(const std::optional<QString>& notes) {
  return notes ? decodedObject(*notes) : std::nullopt;
}

std::optional<DateTime> manualPaymentReceivedOn(const std::optional<QString>& notes) {
  const auto object = parseInvoiceNotes(notes);
  if (!object) return std::nullopt;
  const QString text = noteTextOf(*object, "manual_payment_received_on");
  return text.trimmed().isEmpty() ? std::nullopt : localDateOf(text);
}

std::optional<DateTime> manualPaymentDate(const std::optional<QString>& notes) {
  // The receipt date wins because it names the day the money came. The marking time is only the
  // fallback, and it is converted as a point in time, not rebuilt from its date fields.
  if (const auto received = manualPaymentReceivedOn(notes)) return received;
  const auto object = parseInvoiceNotes(notes);
  if (!object) return std::nullopt;
  const auto marked = DateTime::tryParse(noteTextOf(*object, "manual_payment_marked_at").trimmed());
  if (!marked) return std::nullopt;
  return marked->toLocal();
}

std::optional<QString> manualPaymentHistoryLine(const Json& changes) {
  if (!changes.is_object()) return std::nullopt;
  const auto entry = changes.find("notes");
  if (entry == changes.end() || !entry->is_object()) return std::nullopt;
  const auto now = entry->find("new");
  if (now == entry->end() || now->is_null()) return std::nullopt;
  // The new value may be the notes text or an already decoded object. Dumping the object brings
  // both to text, so the same parsers serve either case.
  const QString text = now->is_string() ? fromStd(now->get<std::string>()) : fromStd(now->dump());
  const auto object = decodedObject(text);
  if (!object) return std::nullopt;
  const QString reason = noteTextOf(*object, "manual_payment_reason").trimmed();
  // The reason is what makes this a manual payment line; an update of the notes without one, such
  // as a change of links, gives none.
  if (reason.isEmpty()) return std::nullopt;
  const auto received = manualPaymentReceivedOn(text);
  const QString date = received ? QStringLiteral(", eingegangen am %1.%2.%3")
                                      .arg(received->day(), 2, 10, QLatin1Char('0'))
                                      .arg(received->month(), 2, 10, QLatin1Char('0'))
                                      .arg(received->year())
                                : QString();
  return QStringLiteral("Bezahlt (manuell – ") + reason + date + QLatin1Char(')');
}

QString InvoiceLinks::encode(const std::optional<QString>& notes) const {
  // Written by hand: the link keys come first, in their order, and every
  // key the links do not know (the manual payment's) is kept after them.
  std::set<qint64> ids(appointmentIds.cbegin(), appointmentIds.cend());
  QStringList parts;
  QStringList idTexts;
  for (qint64 id : ids) idTexts << QString::number(id);
  // The set above has removed repeats and sorted the ids, so 7, 3, 7 is written as [3,7]. This key
  // is written even when there are no ids, unlike the three after it.
  parts << QStringLiteral("\"appointment_ids\":[%1]").arg(idTexts.join(QLatin1Char(',')));
  if (cancelsInvoiceId) parts << QStringLiteral("\"cancels_invoice_id\":%1").arg(*cancelsInvoiceId);
  if (cancelledByInvoiceId) parts << QStringLiteral("\"cancelled_by_invoice_id\":%1").arg(*cancelledByInvoiceId);
  if (coPaymentPrescriptionId)
    parts << QStringLiteral("\"co_payment_prescription_id\":%1").arg(*coPaymentPrescriptionId);
  if (const auto kept = parseInvoiceNotes(notes)) {
    static const std::set<std::string> linkKeys = {"appointment_ids", "cancels_invoice_id", "cancelled_by_invoice_id",
                                                   "co_payment_prescription_id"};
    // Link keys found in the old notes are skipped even when this record has no value for them.
    // That way a cleared link disappears from the text, and no key is written twice.
    for (auto it = kept->begin(); it != kept->end(); ++it)
      if (!linkKeys.count(it.key())) parts << fromStd(Json(it.key()).dump()) + QLatin1Char(':') + fromStd(it.value().dump());
  }
  return QLatin1Char('{') + parts.join(QLatin1Char(',')) + QLatin1Char('}');
}

}  // namespace tolvane
