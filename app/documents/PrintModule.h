#pragma once
// Printing on Qt Print Support, from a module of the program's own loaded
// at the first print (Qt Print Support is not linked into the program,
// whose every start would load it). The module makes the printer, asks the
// dialog and puts the pages on the printer; what the program decides
// around it (the PDF check, a replaced dialog, saving instead) stays in
// PdfPrinting.cpp. UI thread only.

#include <QByteArray>
#include <QPageLayout>
#include <QString>

#include <functional>

class QPrinter;
class QWidget;

namespace tolvane::documents {

// What the print dialog answered.
enum class PrintDialogAnswer { print, cancel, fail };
// What putting the pages on a printer gave.
enum class PrintPagesResult { printed, unreadable, failed };

// A dialog that replaces the platform's (tests answer it themselves).
using PrintDialogStep = std::function<PrintDialogAnswer(QPrinter& printer)>;

struct PrintOutcome {
  PrintDialogAnswer dialog = PrintDialogAnswer::fail;
  // Only after the dialog answered `print`.
  PrintPagesResult pages = PrintPagesResult::failed;
};

class PrintModule {
 public:
  virtual ~PrintModule() = default;
  // A high-resolution printer for the job `documentName`, the dialog
  // starting on `layout` (`dialog`, else the platform's over `context`),
  // then the pages of `pdf` when it answered `print`.
  virtual PrintOutcome print(const QByteArray& pdf, const QString& documentName, const QPageLayout& layout,
                             QWidget* context, const PrintDialogStep& dialog) const = 0;
  // The pages of `pdf` on `printer`, each scaled into the page; a printer
  // that writes a PDF file gets `pdf` itself.
  virtual PrintPagesResult printPages(const QByteArray& pdf, QPrinter& printer) const = 0;
};

// The module's printing, loaded at the first call; null when the module is
// missing or of another build (the cause logged).
const PrintModule* printModule();

// The module's one function, `tolvane_print_module(version)`.
inline constexpr int kPrintModuleInterface = 1;
using PrintModuleEntry = const PrintModule* (*)(int version);

}  // namespace tolvane::documents
