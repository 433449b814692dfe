#pragma once
// The PDFs of invoices for every area that hands them out (the payments'
// ZIP export, the patient and prescription pages, letters): the stored PDF
// of an issued invoice, rendered and stored when it is missing. The billing
// area implements it and registers it in the service locator at start-up,
// so that no caller includes the billing area.

#include "model/FeatureEnums.h"

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QString>

#include <optional>

namespace tolvane {

// The bytes of a PDF and the file name it is handed out under.
struct InvoicePdfDocument {
  QByteArray bytes;
  QString fileName;
  bool operator==(const InvoicePdfDocument&) const = default;
};

struct InvoicePdfOptions {
  bool stationeryLayout = false;  // for printing on the practice's own letter paper
  bool previewOnly = false;       // shown, never stored
  bool letterhead = false;        // with the printed letterhead even when the practice has stationery
  bool regenerate = false;        // rendered anew when nothing is stored (also a draft)
  bool storeAnyStatus = false;    // stored whatever the invoice's status
};

class InvoicePdfSource {
 public:
  virtual ~InvoicePdfSource() = default;
  // The invoice's PDF, stored or rendered; none when the invoice or its
  // practice is missing, or when nothing is stored and nothing may be
  // rendered (a draft without `regenerate`). Rendering and upload failures
  // are raised.
  virtual QCoro::Task<std::optional<InvoicePdfDocument>> invoicePdf(qint64 invoiceId, InvoicePdfOptions options) = 0;
  // Whether the plain stored variant exists.
  virtual QCoro::Task<bool> hasStoredPdf(qint64 invoiceId) = 0;
  // The invoice laid out as the letter of `type` (reminder, dunning notice,
  // remainder after `paidCents`; the invoice itself as invoicePdf without
  // options), from today's data and never stored. None by default.
  virtual QCoro::Task<std::optional<InvoicePdfDocument>> invoiceLetterPdf(qint64 invoiceId, InvoiceDocumentType type,
                                                                          qint64 paidCents);
};

inline QCoro::Task<std::optional<InvoicePdfDocument>> InvoicePdfSource::invoiceLetterPdf(qint64, InvoiceDocumentType,
                                                                                        qint64) {
  co_return std::nullopt;
}

}  // namespace tolvane
