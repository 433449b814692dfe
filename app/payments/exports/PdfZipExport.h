#pragma once
// The periods of the invoice PDF export and its run: the completed invoices
// grouped by the month their payment came in (else the month they were
// created), the PDFs collected four at a time from the invoicing area, the
// ZIP offered for saving, and the included invoices stamped with one UTC time
// only after the file was saved.
//
// An invoice without stored PDF (taken over from elsewhere) is left out and
// counted. A PDF that exists but cannot be read ends the run with an error
// and no file: an archive with a gap is never offered as the export.

#include "core/DateTime.h"
#include "core/Json.h"
#include "data/services/InvoicePdfSource.h"
#include "model/Invoice.h"

#include <QCoro/QCoroTask>
#include <QHash>

#include <exception>
#include <functional>
#include <optional>

namespace tolvane::payments {

struct PdfExportPeriod {
  std::optional<DateTime> month;  // the first day, local midnight; none: all not exported yet
  QList<Invoice> invoices;
};

// Per invoice id the newest booking date of the transactions linked to it
// (deleted or not), else the receipt date of a payment noted by hand.
QHash<qint64, DateTime> paymentReceivedOnByInvoice(const QList<BankTransaction>& transactions,
                                                   const QList<Invoice>& invoices);
// "All not exported yet" first (when there is one), then one period per
// month, newest first.
QList<PdfExportPeriod> buildPdfExportPeriods(const QList<Invoice>& invoices, const QList<BankTransaction>& transactions);

struct PdfZipExportHooks {
  std::function<bool()> isBusy;
  std::function<void(bool)> setBusy;
  InvoicePdfSource* source = nullptr;
  // The save dialog ("Rechnungen speichern", *.zip): writes the bytes; none when cancelled.
  std::function<QCoro::Task<std::optional<QString>>(QString fileName, QByteArray bytes)> save;
  // One request stamping the invoices; the number of rows written.
  std::function<QCoro::Task<int>(QList<qint64> ids, Json fields)> stamp;
  std::function<void(QString)> info;
  std::function<void(QString)> warning;
  std::function<void(QString, std::exception_ptr)> error;
  // After a complete run, when exported invoices are not shown: the hint of the filter.
  std::function<void()> showExportedFilterHint;
  std::function<DateTime()> now;
};

QCoro::Task<void> runPdfZipExport(PdfExportPeriod period, PdfZipExportHooks hooks);

}  // namespace tolvane::payments
