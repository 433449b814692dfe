#include "documents/PdfPrinting.h"

#include <QBuffer>
#include <QImage>
#include <QPainter>
#include <QPdfDocument>
#include <QPrintDialog>
#include <QPrinter>

#include <algorithm>

namespace tolvane::documents {

namespace {

constexpr int kRenderDpi = 300;

PrintDialogFunction& installedDialog() {
  static PrintDialogFunction dialog;
  return dialog;
}

bool platformDialog(QPointer<QWidget> context, QPrinter& printer) {
  QPrintDialog dialog(&printer, context.data());
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace

void setPrintDialog(PrintDialogFunction dialog) { installedDialog() = std::move(dialog); }

PrintResult printPdfPages(const QByteArray& pdf, QPrinter& printer) {
  QBuffer buffer;
  buffer.setData(pdf);
  buffer.open(QIODevice::ReadOnly);
  QPdfDocument document;
  document.load(&buffer);
  if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1) return PrintResult::unreadable;
  QPainter painter;
  if (!painter.begin(&printer)) return PrintResult::failed;
  const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
  const QRect target(0, 0, page.width(), page.height());
  for (int i = 0; i < document.pageCount(); ++i) {
    if (i > 0 && !printer.newPage()) {
      painter.end();
      return PrintResult::failed;
    }
    // The page fitted into the paint area, rendered at no more than
    // kRenderDpi (finer adds nothing to text on paper but time).
    QSizeF fitted = document.pagePointSize(i);
    fitted.scale(QSizeF(target.size()), Qt::KeepAspectRatio);
    const double dpi = std::min<double>(printer.resolution(), kRenderDpi);
    const QSize pixels = (fitted * dpi / printer.resolution()).toSize();
    const QImage image = document.render(i, pixels);
    if (image.isNull()) {
      painter.end();
      return PrintResult::failed;
    }
    painter.drawImage(QRectF(QPointF(0, 0), fitted), image);
  }
  painter.end();
  return PrintResult::printed;
}

QCoro::Task<PrintResult> printPdf(QPointer<QWidget> context, QByteArray pdf, QString documentName) {
  QPrinter printer(QPrinter::HighResolution);
  printer.setDocName(documentName);
  const PrintDialogFunction& replaced = installedDialog();
  const bool chosen = replaced ? replaced(context, printer) : platformDialog(context, printer);
  if (!chosen) co_return PrintResult::cancelled;
  co_return printPdfPages(pdf, printer);
}

}  // namespace tolvane::documents
