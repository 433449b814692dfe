#pragma once
// The dialogs of the tax adviser's exports: the period of the invoice PDF
// archive, and saving the archive or a DATEV booking batch where the user
// picks. The exports' runs (DatevExportFlow, PdfZipExport) take the saves as
// hooks; the invoices page hands these in. UI thread only.

#include "payments/exports/PdfZipExport.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <optional>

namespace tolvane::payments {

// Above this many invoices the period dialog warns.
inline constexpr int kPdfExportLargePeriod = 300;

// The period chosen when the dialog opens: the first with a month (the
// newest month), else the first; none for no periods.
std::optional<int> preselectedPdfExportPeriod(const QList<PdfExportPeriod>& periods);
// The second note of the dialog, empty up to 300 invoices.
QString pdfExportLargePeriodWarning(const PdfExportPeriod& period);

// "Rechnungen als ZIP speichern": the chosen period, none when cancelled
// (and at once for no periods).
QCoro::Task<std::optional<PdfExportPeriod>> choosePdfExportPeriod(QPointer<QWidget> context,
                                                                  QList<PdfExportPeriod> periods);

// The save dialog with one allowed extension; writes the bytes to the
// chosen file and answers its path, none when cancelled. Throws
// std::runtime_error when the file cannot be written.
QCoro::Task<std::optional<QString>> saveExportWithDialog(QPointer<QWidget> context, QString title, QString fileName,
                                                         QString extension, QByteArray bytes);
// "Rechnungen speichern", zip.
QCoro::Task<std::optional<QString>> saveInvoiceZipWithDialog(QPointer<QWidget> context, QString fileName,
                                                             QByteArray bytes);
// The DATEV batch: csv, the run's title.
QCoro::Task<std::optional<QString>> saveDatevBatchWithDialog(QPointer<QWidget> context, QString title,
                                                             QString fileName, QByteArray bytes);

}  // namespace tolvane::payments
