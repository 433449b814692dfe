#pragma once
// Where the exports below the invoices take an invoice's PDF from: the
// invoicing area registers its document service under this interface at
// start-up, so the payments area (the ZIP export for the tax adviser) reads
// stored PDFs without including the invoicing screens.

#include "model/Invoice.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace tolvane {

// A generated PDF: its bytes and its file name.
struct GeneratedPdf {
  QByteArray bytes;
  QString fileName;
  bool operator==(const GeneratedPdf&) const = default;
};

class InvoicePdfSource {
 public:
  virtual ~InvoicePdfSource() = default;
  // The invoice's PDF for an export: its stored PDF (a cancellation invoice
  // without one is rendered); none when the invoice has none (an invoice
  // taken over from elsewhere). A PDF that exists but cannot be read throws.
  virtual QCoro::Task<std::optional<GeneratedPdf>> pdfForExport(Invoice invoice) = 0;
};

}  // namespace tolvane
