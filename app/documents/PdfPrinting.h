#pragma once
// Printing a PDF: the platform's print dialog, then every page rendered
// onto the chosen printer. The dialog is reached through one replaceable
// function (tests answer it themselves, e.g. with a printer writing to a
// file). UI thread only.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QPrinter;

namespace tolvane::documents {

enum class PrintResult { printed, cancelled, unreadable, failed };

// Shows the print dialog for `printer`; true when the user chose to print.
using PrintDialogFunction = std::function<bool(QPointer<QWidget> context, QPrinter& printer)>;
// Replaces the dialog (tests); an empty function brings back the platform's.
void setPrintDialog(PrintDialogFunction dialog);

// Renders the pages of `pdf` onto `printer`, each scaled into the page.
// `unreadable` when the bytes are no PDF with pages; `failed` when the
// printer cannot be painted on.
PrintResult printPdfPages(const QByteArray& pdf, QPrinter& printer);

// The dialog, then the pages, under `documentName` as the print job's name.
QCoro::Task<PrintResult> printPdf(QPointer<QWidget> context, QByteArray pdf, QString documentName);

}  // namespace tolvane::documents
