#pragma once
// The JSON texts an invoice row keeps beside its plain columns: the one-off
// recipient address, the service and prescription dates, and the manual
// payment keys of its `notes` object (next to the link keys of
// InvoiceLinks.h). Broken or foreign texts never fail: they read as none.

#include "core/DateTime.h"
#include "core/Json.h"

#include <QList>
#include <QString>

#include <optional>

namespace tolvane {

// `recipient_override`: {"salutation", "name", "street", "city"} (the city
// text holds postcode and town).
struct RecipientOverride {
  QString salutation;
  QString name;
  QString street;
  QString city;
  bool operator==(const RecipientOverride&) const = default;
  QString toString() const;
  // The JSON text in the stored key order.
  QString toJsonText() const;
};
// None for a blank text, no object, or a blank name; the values trimmed.
std::optional<RecipientOverride> parseRecipientOverride(const std::optional<QString>& text);

// `service_dates` / `prescription_dates`: a JSON list of date texts, each
// read as the local date with the parsed value's year, month and day;
// unreadable entries are dropped. None for a blank text or no list.
std::optional<QList<DateTime>> parseServiceDates(const std::optional<QString>& text);

// The notes as a JSON object, or none.
std::optional<Json> parseInvoiceNotes(const std::optional<QString>& notes);
// `manual_payment_received_on` as a local date, or none.
std::optional<DateTime> manualPaymentReceivedOn(const std::optional<QString>& notes);
// The receipt date, else `manual_payment_marked_at` in local time, else none.
std::optional<DateTime> manualPaymentDate(const std::optional<QString>& notes);
// The history's line for an invoice update that carries a manual payment:
// "Bezahlt (manuell – <reason>, eingegangen am dd.MM.yyyy)", the date part
// only when the new notes hold a receipt date. `changes` is the change
// history's object of columns with "old" and "new".
std::optional<QString> manualPaymentHistoryLine(const Json& changes);

}  // namespace tolvane
