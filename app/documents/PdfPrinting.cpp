#include "documents/PdfPrinting.h"

#include "core/Log.h"
#include "core/Stream.h"
#include "model/DomainRules.h"

#include <QBuffer>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>

#include <algorithm>

namespace tolvane::documents {

namespace {

// Pages are rendered at the printer's resolution up to this: finer adds
// nothing to text on paper, but an A4 page at 1200 dpi would be an image of
// more than half a gigabyte.
constexpr int kMaxRenderDpi = 300;

PrintDialogFunction& installedDialog() {
  static PrintDialogFunction dialog;
  return dialog;
}

bool platformDialog(QPointer<QWidget> context, QPrinter& printer) {
  QPrintDialog dialog(&printer, context.data());
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace

bool isHandedOver(PrintResult result) {
  return result == PrintResult::printed || result == PrintResult::savedInstead;
}

void setPrintDialog(PrintDialogFunction dialog) { installedDialog() = std::move(dialog); }

bool isPdfBytes(const QByteArray& bytes) { return containsPdfHeader(bytes); }

PrintResult printPdfPages(const QByteArray& pdf, QPrinter& printer) {
  QBuffer buffer;
  buffer.setData(pdf);
  buffer.open(QIODevice::ReadOnly);
  QPdfDocument document;
  document.load(&buffer);
  if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1) return PrintResult::unreadable;
  // A printer that is a PDF file (the dialog's "print to file") gets the
  // document itself: a page drawn from a rendered picture would lose its
  // text (nothing to search or copy) and be scaled into the margins.
  if (printer.outputFormat() == QPrinter::PdfFormat && !printer.outputFileName().isEmpty()) {
    QSaveFile file(printer.outputFileName());
    if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.commit()) return PrintResult::failed;
    return PrintResult::printed;
  }
  QPainter painter;
  if (!painter.begin(&printer)) return PrintResult::failed;
  const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
  const QRect target(0, 0, page.width(), page.height());
  for (int i = 0; i < document.pageCount(); ++i) {
    if (i > 0 && !printer.newPage()) {
      painter.end();
      return PrintResult::failed;
    }
    QSizeF fitted = document.pagePointSize(i);
    fitted.scale(QSizeF(target.size()), Qt::KeepAspectRatio);
    const double dpi = std::min<double>(printer.resolution(), kMaxRenderDpi);
    const QSize pixels = (fitted * dpi / printer.resolution()).toSize();
    const QImage image = document.render(i, pixels);
    if (image.isNull()) {
      painter.end();
      return PrintResult::failed;
    }
    painter.drawImage(QRectF(QPointF(0, 0), fitted), image);
  }
  if (!painter.end()) return PrintResult::failed;
  return PrintResult::printed;
}

QPageLayout defaultPrintPageLayout() {
  return QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(20, 20, 20, 20),
                     QPageLayout::Millimeter);
}

QCoro::Task<PrintResult> printPdf(QPointer<QWidget> context, QByteArray pdf, QString documentName,
                                  SavePdfFunction saveInstead, QPageLayout pageLayout) {
  if (!isPdfBytes(pdf)) co_return PrintResult::unreadable;
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(documentName);
  printer.setPageLayout(pageLayout);
  bool dialogFailed = false;
  bool chosen = false;
  try {
    const PrintDialogFunction& replaced = installedDialog();
    chosen = replaced ? replaced(context, printer) : platformDialog(context, printer);
  } catch (const std::exception&) {
    dialogFailed = true;
  }
  if (!dialogFailed) {
    if (!chosen) co_return PrintResult::cancelled;
    const PrintResult printed = printPdfPages(pdf, printer);
    if (printed != PrintResult::failed) co_return printed;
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
  if (!isHandedOver(result.print) || !file) co_return result;
  result.filingTried = true;
  try {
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
  QCoro::Task<PrintResult> printing =
      printPdf(std::move(context), std::move(pdf), std::move(documentName), std::move(saveInstead), pageLayout);
  QCoro::Task<FiledPrint> filing = fileAfterHandOver(std::move(printing), std::move(file));
  co_return co_await std::move(filing);
}

}  // namespace tolvane::documents
