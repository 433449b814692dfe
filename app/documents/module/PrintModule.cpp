// Printing on Qt Print Support: a module of its own, loaded at the first
// print (documents/PdfPrinting.cpp), that uses only Qt's functions.
#include "documents/PrintModule.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>

#include <algorithm>
#include <exception>

namespace tolvane::documents {

namespace {

// Pages are rendered at the printer's resolution up to this: finer adds
// nothing to text on paper, but an A4 page at 1200 dpi would be an image of
// more than half a gigabyte.
constexpr int kMaxRenderDpi = 300;

PrintDialogAnswer platformDialog(QWidget* context, QPrinter& printer) {
  try {
    QPrintDialog dialog(&printer, context);
    return dialog.exec() == QDialog::Accepted ? PrintDialogAnswer::print : PrintDialogAnswer::cancel;
  } catch (const std::exception&) {
    return PrintDialogAnswer::fail;
  }
}

class QtPrinting final : public PrintModule {
 public:
  PrintOutcome print(const QByteArray& pdf, const QString& documentName, const QPageLayout& layout,
                     QWidget* context, const PrintDialogStep& dialog) const override {
    QPrinter printer(QPrinter::HighResolution);
    printer.setDocName(documentName);
    printer.setPageLayout(layout);
    PrintOutcome outcome;
    outcome.dialog = dialog ? dialog(printer) : platformDialog(context, printer);
    if (outcome.dialog == PrintDialogAnswer::print) outcome.pages = printPages(pdf, printer);
    return outcome;
  }

  PrintPagesResult printPages(const QByteArray& pdf, QPrinter& printer) const override {
    QBuffer buffer;
    buffer.setData(pdf);
    buffer.open(QIODevice::ReadOnly);
    QPdfDocument document;
    document.load(&buffer);
    if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1) {
      return PrintPagesResult::unreadable;
    }
    // A printer that is a PDF file (the dialog's "print to file") gets the
    // document itself: a page drawn from a rendered picture would lose its
    // text (nothing to search or copy) and be scaled into the margins.
    if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
      QSaveFile file(printer.outputFileName());
      if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.commit()) {
        return PrintPagesResult::failed;
      }
      return PrintPagesResult::printed;
    }
    QPainter painter;
    if (!painter.begin(&printer)) return PrintPagesResult::failed;
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    const QRect target(0, 0, page.width(), page.height());
    for (int i = 0; i < document.pageCount(); ++i) {
      if (i > 0 && !printer.newPage()) {
        painter.end();
        return PrintPagesResult::failed;
      }
      QSizeF fitted = document.pagePointSize(i);
      fitted.scale(QSizeF(target.size()), Qt::KeepAspectRatio);
      const double dpi = std::min<double>(printer.resolution(), kMaxRenderDpi);
      const QSize pixels = (fitted * dpi / printer.resolution()).toSize();
      const QImage image = document.render(i, pixels);
      if (image.isNull()) {
        painter.end();
        return PrintPagesResult::failed;
      }
      painter.drawImage(QRectF(QPointF(0, 0), fitted), image);
    }
    if (!painter.end()) return PrintPagesResult::failed;
    return PrintPagesResult::printed;
  }
};

}  // namespace

}  // namespace tolvane::documents

extern "C" __attribute__((visibility("default"))) const tolvane::documents::PrintModule* tolvane_print_module(
    int version) {
  if (version != tolvane::documents::kPrintModuleInterface) return nullptr;
  static const tolvane::documents::QtPrinting printing;
  return &printing;
}
