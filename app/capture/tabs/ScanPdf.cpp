/*
 * Decodes scanned pictures and writes them into an in-memory PDF, one page each. Decoding finishes
 * before writing starts, so one bad page fails the whole call and no partial document is returned.
 */
#include "capture/tabs/ScanPdf.h"


#include <QBuffer>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

namespace tolvane::capture {

QByteArray buildScanPdf(const QList<QByteArray>& pages) {
  if (pages.isEmpty()) throw std::invalid_argument("pages: Keine Seite gescannt.");
  QList<QImage> images;
  for (const QByteArray& bytes : pages) {
    QImage image = QImage::fromData(bytes);
    if (image.isNull()) throw std::runtime_error("scanned page is no picture");
    images.append(std::move(image));
  }
  QByteArray pdf;
  QBuffer buffer(&pdf);
  buffer.open(QIODevice::WriteOnly);
  {
    // The inner block destroys the painter and then the writer before pdf is checked and returned.
    QPdfWriter writer(&buffer);
    writer.setTitle(QStringLiteral("Scan"));
    writer.setCreator(QStringLiteral("Tolvane"));
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                     QPageLayout::Point));
    writer.setResolution(300);
    QPainter painter;
    if (!painter.begin(&writer)) throw std::runtime_error("PDF writer did not start");
    for (qsizetype i = 0; i < images.size(); ++i) {
      // The writer already has its first page once painting begins, so only later images add one.
      if (i > 0 && !writer.newPage()) throw std::runtime_error("PDF page not added");
      const QRectF page(QPointF(0, 0), QSizeF(writer.width(), writer.height()));
      const QImage& image = images[i];
      // On a page of roughly 2480 by 3508 dots, a 1000 by 1000 picture becomes 2480 by 2480, with
      // about 514 dots free above and below.
      QSizeF fitted = QSizeF(image.size()).scaled(page.size(), Qt::KeepAspectRatio);
      const QRectF target(page.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
      painter.drawImage(target, image);
    }
    if (!painter.end()) throw std::runtime_error("PDF not finished");
  }
  if (pdf.isEmpty()) throw std::runtime_error("PDF empty");
  return pdf;
}

}  // namespace tolvane::capture
