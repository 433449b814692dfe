/*
 * Keeps one replaceable exporter per kind in function-local statics and runs the chosen one as a
 * coroutine.
 */
#include "shell/scaffold/InvoiceExports.h"

namespace tolvane::shell {

namespace {

InvoiceExporter& slot(InvoiceExportKind kind) {
  static InvoiceExporter pdfZip, datev;
  return kind == InvoiceExportKind::pdfZip ? pdfZip : datev;
}

}  // namespace

void registerInvoiceExporter(InvoiceExportKind kind, InvoiceExporter exporter) { slot(kind) = std::move(exporter); }

bool hasInvoiceExporter(InvoiceExportKind kind) { return static_cast<bool>(slot(kind)); }

QCoro::Task<void> runInvoiceExport(InvoiceExportKind kind, QWidget* context, QList<Invoice> completed,
                                   std::function<void()> exported) {
  // A copy held in the coroutine frame keeps the callable alive across the await, even if the kind
  // is registered anew meanwhile.
  const InvoiceExporter exporter = slot(kind);
  if (!exporter) co_return;
  QCoro::Task<void> running = exporter(context, std::move(completed), std::move(exported));
  co_await std::move(running);
}

}  // namespace tolvane::shell
