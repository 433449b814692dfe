/*
 * Turns the editor's lines into an invoice row and its items. The input is checked first and then
 * takes one of two paths: a new invoice adds its row and then the items, a stored draft replaces
 * its items and then updates the row. Items and total come from the same filtered lines, so they
 * agree. A refusal or a std::exception during the writes reaches the caller as a Result with a
 * German text.
 */
#include "billing/editor/InvoiceDraftSaving.h"

#include "core/Log.h"
#include "data/repositories/ChildRepositories.h"
#include "data/repositories/EntityRepository.h"

#include <exception>

namespace tolvane {

QList<InvoiceItem> draftItemsOf(const QList<InvoiceEditorLine>& lines, qint64 invoiceId, qint64 officeId) {
  QList<InvoiceItem> out;
  for (const InvoiceEditorLine& line : lines) {
    // Filtered here as well as in saveInvoiceDraft, so a caller that passes unfiltered lines gets
    // the same set.
    if (isDunningFeeLine(line)) continue;
    InvoiceItem item;
    item.id = line.id;
    item.invoiceId = invoiceId;
    item.officeId = officeId;
    item.appointmentId = line.appointmentId;
    item.description = line.description.trimmed();
    item.quantity = line.quantity;
    item.unitPriceCents = line.unitPriceCents;
    item.totalCents = lineTotalCents(line);
    item.createdAt = DateTime::now();
    item.deleted = false;
    out.append(item);
  }
  return out;
}

QCoro::Task<Result<Invoice>> saveInvoiceDraft(std::shared_ptr<EntityRepository> invoices,
                                              std::shared_ptr<ChildTableRepository> items, InvoiceDraftInput input) {
  QList<InvoiceEditorLine> lines;
  for (const InvoiceEditorLine& line : input.lines)
    if (!isDunningFeeLine(line)) lines.append(line);
  // The check looks at the filtered list, so an editor that holds nothing but dunning fees is
  // refused like an empty one.
  if (lines.isEmpty()) co_return Error::refused(QString::fromUtf8(kNoLines));
  for (const InvoiceEditorLine& line : lines)
    if (line.description.trimmed().isEmpty()) co_return Error::refused(QString::fromUtf8(kLineWithoutDescription));
  if (input.stored) {
    const Invoice& s = *input.stored;
    // Asked before the issued check, so that a cancelled invoice gets the advice to reopen the
    // editor and not the general read-only text. The type is compared without case or outer
    // spaces: " Storno " counts too.
    if (s.isCancelled() || s.type.trimmed().toLower() == QLatin1String("storno"))
      co_return Error::refused(QStringLiteral(
          "Diese Rechnung wurde storniert und lässt sich nicht mehr ändern. Bitte den Editor schließen und neu öffnen "
          "— dann entsteht eine neue Rechnung mit neuer Nummer."));
    // A stored row without an id is refused here, which is what allows the id to be read unchecked
    // further down.
    if (s.isIssuedOrPaid() || !s.id) co_return Error::refused(QString::fromUtf8(kIssuedInvoiceReadOnlyText));
  }
  const qint64 total = editorTotalCents(lines);

  try {
    if (!input.stored) {
      Invoice row = input.fresh;
      // Whatever the caller's row carries, a new draft starts without an id, public number, issue
      // date or export stamps.
      row.id.reset();
      row.createdAt = DateTime::now();
      row.status = QStringLiteral("draft");
      row.currency = QStringLiteral("EUR");
      row.totalCents = total;
      row.notes = input.notes;
      row.publicInvoiceNumber.reset();
      row.datevExportedAt.reset();
      row.pdfExportedAt.reset();
      row.issuedAt.reset();
      row.serviceDates = input.serviceDates;
      row.prescriptionDates = input.prescriptionDates;
      row.serviceCount = input.serviceCount;
      row.recipientOverride = input.recipientOverride;
      row.deleted = false;
      QCoro::Task<std::optional<Invoice>> adding = invoices->add(row);
      const std::optional<Invoice> added = co_await std::move(adding);
      // The items need the id given on adding, so nothing can follow without it.
      if (!added || !added->id) co_return Error::refused(QString::fromUtf8(kInvoiceNotAdded));
      QCoro::Task<bool> replacing = items->replaceChildren(*added->id, draftItemsOf(lines, *added->id, added->officeId));
      if (!co_await std::move(replacing)) co_return Error::refused(QString::fromUtf8(kItemsNotSaved));
      co_return *added;
    }

    // A draft has never been exported: its stamps stay as stored (none).
    Invoice row = *input.stored;
    const qint64 id = *row.id;
    QCoro::Task<bool> replacing = items->replaceChildren(id, draftItemsOf(lines, id, row.officeId));
    if (!co_await std::move(replacing)) co_return Error::refused(QString::fromUtf8(kItemsNotSaved));
    // Notes are replaced only when some were passed. The derived columns below are overwritten
    // even with none, so a value that no longer applies is cleared.
    if (input.notes) row.notes = input.notes;
    row.totalCents = total;
    row.serviceDates = input.serviceDates;
    row.prescriptionDates = input.prescriptionDates;
    row.serviceCount = input.serviceCount;
    row.recipientOverride = input.recipientOverride;
    QCoro::Task<bool> updating = invoices->update(row);
    if (!co_await std::move(updating)) co_return Error::refused(QString::fromUtf8(kInvoiceNotSaved));
    co_return row;
  } catch (const std::exception& e) {
    log(QStringLiteral("❌ saveInvoiceDraft failed: %1").arg(QString::fromUtf8(e.what())));
    co_return Error::refused(QString::fromUtf8(kInvoiceNotSaved));
  }
}

}  // namespace tolvane
