#pragma once
// Saving the editor's lines as a draft invoice: the row added or updated
// and its items replaced as one set on the backend (`replace_child_rows`).
//
// - Only a draft is written: an issued, paid or cancelled invoice never
//   changes (the backend refuses it too), so a draft never carries an
//   export stamp that a changed total would have to clear.
// - A dunning fee is never written as an item: fees are booked in the
//   invoice's dunning steps, and a fee line shown in the editor stays out
//   of the saved set and of the total.
// - Replacing a set removes the stored items, which only the finance area
//   may do. For a stored draft the items are replaced first and the row
//   after, so that a refused replacement (a role without that right)
//   leaves the draft exactly as it was, never a total that does not match
//   its items.

#include "billing/editor/InvoiceEditorRules.h"
#include "core/Result.h"
#include "model/Invoice.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <memory>
#include <optional>

namespace tolvane {

class EntityRepository;
class ChildTableRepository;

struct InvoiceDraftInput {
  // The draft being continued; none for a new invoice.
  std::optional<Invoice> stored;
  // A new invoice's row (office, patient, prescription, type, payer).
  Invoice fresh;
  QList<InvoiceEditorLine> lines;
  // The derived columns and the links text (none keeps the stored notes).
  std::optional<QString> notes;
  std::optional<QString> serviceDates;
  std::optional<QString> prescriptionDates;
  std::optional<qint64> serviceCount;
  std::optional<QString> recipientOverride;
};

inline constexpr const char* kNoLines = "Bitte mindestens einen Posten anlegen.";
inline constexpr const char* kLineWithoutDescription = "Jeder Posten braucht eine Beschreibung.";
inline constexpr const char* kInvoiceNotAdded = "Rechnung konnte nicht angelegt werden.";
inline constexpr const char* kInvoiceNotSaved = "Rechnung konnte nicht gespeichert werden.";
inline constexpr const char* kItemsNotSaved = "Rechnungsposten konnten nicht gespeichert werden.";

// The items the lines are saved as (dunning fee lines left out).
QList<InvoiceItem> draftItemsOf(const QList<InvoiceEditorLine>& lines, qint64 invoiceId, qint64 officeId);

// The saved invoice row, or the refusal's text.
QCoro::Task<Result<Invoice>> saveInvoiceDraft(std::shared_ptr<EntityRepository> invoices,
                                              std::shared_ptr<ChildTableRepository> items, InvoiceDraftInput input);

}  // namespace tolvane
