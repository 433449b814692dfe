#pragma once
// The tax adviser's exports of the invoices page's completed invoices: the
// PDFs as one ZIP archive and the DATEV booking batch. The payments area
// registers both runs at start-up; until it does, the page offers neither.
// UI thread only.

#include "model/Invoice.h"

#include <QCoro/QCoroTask>
#include <QList>

#include <functional>

class QWidget;

namespace tolvane::shell {

enum class InvoiceExportKind { pdfZip, datev };

// One run over `completed` (the page's completed list, in its order), its
// dialogs over `context`; ends when the run has ended (saved, cancelled or
// failed with its own message). `exported` runs once the run has marked the
// invoices it saved as exported (they leave a list that hides exported ones).
using InvoiceExporter =
    std::function<QCoro::Task<void>(QWidget* context, QList<Invoice> completed, std::function<void()> exported)>;

// Replaces the registered run of the kind (an empty one removes it).
void registerInvoiceExporter(InvoiceExportKind kind, InvoiceExporter exporter);
bool hasInvoiceExporter(InvoiceExportKind kind);
// Nothing at once when no area registered the kind.
QCoro::Task<void> runInvoiceExport(InvoiceExportKind kind, QWidget* context, QList<Invoice> completed,
                                   std::function<void()> exported = {});

}  // namespace tolvane::shell
