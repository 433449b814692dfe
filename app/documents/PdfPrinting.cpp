/*
 * Takes a PDF from the print dialog to the printer, and to a save function when that fails. Dialog
 * and page rendering are done by a separately loaded print module, whose answers are translated
 * here into the application's own results. The filing coroutines build on that result and run
 * their step only after a hand-over.
 */
#include "documents/PdfPrinting.h"

#include "PrintModuleLocation.h"
#include "core/Log.h"
#include "core/ProgramModule.h"
#include "core/Stream.h"
#include "documents/PrintModule.h"
#include "model/DomainRules.h"

#include <QPageLayout>
#include <QPageSize>

namespace tolvane::documents {

namespace {

// Returned by reference, so that setPrintDialog assigns to the very function printPdf reads later.
PrintDialogFunction& installedDialog() {
  static PrintDialogFunction dialog;
  return dialog;
}

PrintResult resultOf(PrintPagesResult pages) {
  switch (pages) {
    case PrintPagesResult::printed: return PrintResult::printed;
    case PrintPagesResult::unreadable: return PrintResult::unreadable;
    case PrintPagesResult::failed: return PrintResult::failed;
  }
  return PrintResult::failed;
}

}  // namespace

const PrintModule* printModule() {
  // Looked up on the first call only; a null answer is kept too, so later calls do not try again.
  static const PrintModule* const module = programModuleInterface<PrintModule>(
      TOLVANE_PRINT_MODULE_FILE, TOLVANE_PRINT_MODULE_BUILD_PATH, "tolvane_print_module", kPrintModuleInterface);
  return module;
}

bool isHandedOver(PrintResult result) {
  return result == PrintResult::printed || result == PrintResult::savedInstead;
}

void setPrintDialog(PrintDialogFunction dialog) { installedDialog() = std::move(dialog); }

bool isPdfBytes(const QByteArray& bytes) { return containsPdfHeader(bytes); }

PrintResult printPdfPages(const QByteArray& pdf, QPrinter& printer) {
  // Without the module nothing reaches the printer (the loader logged why).
  const PrintModule* module = printModule();
  return module ? resultOf(module->printPages(pdf, printer)) : PrintResult::failed;
}

QPageLayout defaultPrintPageLayout() {
  return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 20, 20, 20),
                     QPageLayout::Millimeter);
}

QCoro::Task<PrintResult> printPdf(QPointer<QWidget> context, QByteArray pdf, QString documentName,
                                  SavePdfFunction saveInstead, QPageLayout pageLayout) {
  // Answered before any dialog opens, and without offering to save. Bytes that pass may still come
  // back as unreadable from the module.
  if (!isPdfBytes(pdf)) co_return PrintResult::unreadable;
  // Without the module no dialog can be shown: as a dialog that fails.
  if (const PrintModule* module = printModule()) {
    // Stays empty when no replacement is installed, which leaves the dialog to the module.
    PrintDialogStep dialog;
    if (const PrintDialogFunction& replaced = installedDialog()) {
      dialog = [&replaced, context](QPrinter& printer) {
        try {
          // An exception becomes the answer fail, which leads on to saving, whereas false means
          // cancelled and ends the print.
          return replaced(context, printer) ? PrintDialogAnswer::print : PrintDialogAnswer::cancel;
        } catch (const std::exception&) {
          return PrintDialogAnswer::fail;
        }
      };
    }
    const PrintOutcome outcome = module->print(pdf, documentName, pageLayout, context.data(), dialog);
    if (outcome.dialog == PrintDialogAnswer::cancel) co_return PrintResult::cancelled;
    // Printed and unreadable are final. A failed dialog, or print chosen with failed pages, falls
    // through to saving.
    if (outcome.dialog == PrintDialogAnswer::print && outcome.pages != PrintPagesResult::failed) {
      co_return resultOf(outcome.pages);
    }
  }
  // Nothing reached the printer: the file itself is what the user can still
  // take elsewhere. A paper only counts as handed over once it is saved.
  if (!saveInstead) co_return PrintResult::failed;
  const bool saved = co_await saveInstead(context, std::move(pdf), std::move(documentName));
  co_return saved ? PrintResult::savedInstead : PrintResult::failed;
}

QCoro::Task<FiledPrint> fileAfterHandOver(QCoro::Task<PrintResult> printing, FilingStep file) {
  FiledPrint result;
  result.print = co_await std::move(printing);
  // filingTried stays false here, so a caller can tell a step that never ran from one that ran and
  // failed.
  if (!isHandedOver(result.print) || !file) co_return result;
  result.filingTried = true;
  try {
    // Called inside the try, so an exception while the task is being created counts as not filed
    // too; the print result is kept either way.
    QCoro::Task<bool> filing = file();
    result.filed = co_await std::move(filing);
  } catch (...) {
    logf(QStringLiteral("❌ Filing a printed document failed: %1"), exceptionText(std::current_exception()));
    result.filed = false;
  }
  co_return result;
}

QCoro::Task<FiledPrint> printPdfWithFiling(FilingStep file, QPointer<QWidget> context, QByteArray pdf,
                                           QString documentName, SavePdfFunction saveInstead,
                                           QPageLayout pageLayout) {
  // QCoro tasks start when called, so the dialog runs here, before fileAfterHandOver gets the task
  // to await.
  QCoro::Task<PrintResult> printing =
      printPdf(std::move(context), std::move(pdf), std::move(documentName), std::move(saveInstead), pageLayout);
  QCoro::Task<FiledPrint> filing = fileAfterHandOver(std::move(printing), std::move(file));
  co_return co_await std::move(filing);
}

}  // namespace tolvane::documents
