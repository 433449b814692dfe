#pragma once
// Printing a PDF: the platform's print dialog (A4 with 20 mm margins
// chosen beforehand), then every page rendered onto the chosen printer.
// When the dialog or the printer fails, the caller's save function offers
// the file instead, so the user can still print it from elsewhere. The
// dialog is reached through one replaceable function (tests answer it
// themselves, e.g. with a printer writing to a file). UI thread only.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QPageLayout>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QPrinter;

namespace tolvane::documents {

enum class PrintResult {
  printed,       // the pages went to the printer
  savedInstead,  // printing failed; the user saved the file
  cancelled,     // the user closed the dialog
  unreadable,    // the bytes are no PDF with pages
  failed,        // printing failed and nothing was saved
};

// The paper left the application (printed or saved): only then may a
// caller file it or report it as done.
bool isHandedOver(PrintResult result);

// Shows the print dialog for `printer`; true when the user chose to print.
// Throws when the dialog cannot be shown.
using PrintDialogFunction = std::function<bool(QPointer<QWidget> context, QPrinter& printer)>;
// Replaces the dialog (tests); an empty function brings back the platform's.
void setPrintDialog(PrintDialogFunction dialog);

// Asks where to save the PDF and writes it; false when the user cancelled
// or it was not written. The pages hand in the kit's save dialog.
using SavePdfFunction = std::function<QCoro::Task<bool>(QPointer<QWidget> context, QByteArray pdf, QString fileName)>;

// The bytes carry a PDF header.
bool isPdfBytes(const QByteArray& bytes);

// Renders the pages of `pdf` onto `printer`, each scaled into the page; a
// printer that writes a PDF file gets `pdf` itself (its text and paper
// kept). `unreadable` when the bytes are no PDF with pages; `failed` when
// the printer cannot be painted on or its file not written.
PrintResult printPdfPages(const QByteArray& pdf, QPrinter& printer);

// A4 portrait with margins of 20 mm: what the dialog offers first.
QPageLayout defaultPrintPageLayout();

// The dialog, then the pages, under `documentName` as the print job's name;
// on a failing dialog or printer `saveInstead` (when given) under that name.
// The pages are printed as they are, scaled into whatever paper the user
// picks; `pageLayout` is only what the dialog starts with.
QCoro::Task<PrintResult> printPdf(QPointer<QWidget> context, QByteArray pdf, QString documentName,
                                  SavePdfFunction saveInstead = {},
                                  QPageLayout pageLayout = defaultPrintPageLayout());

// A print that files the paper afterwards. The filing step answers whether
// the document was filed; it runs only after a hand-over (printed, or saved
// instead), never after a cancelled or failed print.
using FilingStep = std::function<QCoro::Task<bool>()>;
struct FiledPrint {
  PrintResult print = PrintResult::failed;
  bool filingTried = false;
  bool filed = false;
};
// Awaits the print under way, then files on a hand-over. A filing step that
// throws counts as not filed (its cause is logged).
QCoro::Task<FiledPrint> fileAfterHandOver(QCoro::Task<PrintResult> printing, FilingStep file);
// printPdf, then the filing step on a hand-over.
QCoro::Task<FiledPrint> printPdfWithFiling(FilingStep file, QPointer<QWidget> context, QByteArray pdf,
                                           QString documentName, SavePdfFunction saveInstead = {},
                                           QPageLayout pageLayout = defaultPrintPageLayout());

}  // namespace tolvane::documents
