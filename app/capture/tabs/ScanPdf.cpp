#include "capture/tabs/ScanPdf.h"

#include "core/Log.h"

#include <QBuffer>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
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
    QPdfWriter writer(&buffer);
    writer.setTitle(QStringLiteral("Scan"));
    writer.setCreator(QStringLiteral("Tolvane"));
    writer.setPageLayout(QPageLayout(QPageSize(QPageSize::A4), QPageLayout::Portrait, QMarginsF(0, 0, 0, 0),
                                     QPageLayout::Point));
    writer.setResolution(300);
    QPainter painter;
    if (!painter.begin(&writer)) throw std::runtime_error("PDF writer did not start");
    for (qsizetype i = 0; i < images.size(); ++i) {
      if (i > 0 && !writer.newPage()) throw std::runtime_error("PDF page not added");
      const QRectF page(QPointF(0, 0), QSizeF(writer.width(), writer.height()));
      const QImage& image = images[i];
      QSizeF fitted = QSizeF(image.size()).scaled(page.size(), Qt::KeepAspectRatio);
      const QRectF target(page.center() - QPointF(fitted.width() / 2, fitted.height() / 2), fitted);
      painter.drawImage(target, image);
    }
    if (!painter.end()) throw std::runtime_error("PDF not finished");
  }
  if (pdf.isEmpty()) throw std::runtime_error("PDF empty");
  return pdf;
}

std::optional<QByteArray> renderPdfFirstPage(const QByteArray& pdf) {
  QBuffer buffer;
  buffer.setData(pdf);
  buffer.open(QIODevice::ReadOnly);
  QPdfDocument document;
  document.load(&buffer);
  if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1) {
    log(QStringLiteral("⚠️ PDF konnte nicht gerendert werden: Fehler %1").arg(int(document.error())));
    return std::nullopt;
  }
  const QSizeF points = document.pagePointSize(0);
  const QSize pixels(qRound(points.width() * kPdfUploadDpi / 72.0), qRound(points.height() * kPdfUploadDpi / 72.0));
  if (pixels.isEmpty()) {
    log(QStringLiteral("⚠️ PDF konnte nicht gerendert werden: leere Seite"));
    return std::nullopt;
  }
  QImage image = document.render(0, pixels);
  if (!image.isNull() && image.hasAlphaChannel()) {
    // Pages without a background of their own read as white paper.
    QImage paper(image.size(), QImage::Format_RGB32);
    paper.fill(Qt::white);
    QPainter painter(&paper);
    painter.drawImage(0, 0, image);
    painter.end();
    image = paper;
  }
  if (image.isNull()) {
    log(QStringLiteral("⚠️ PDF konnte nicht gerendert werden: kein Bild"));
    return std::nullopt;
  }
  QByteArray png;
  QBuffer out(&png);
  out.open(QIODevice::WriteOnly);
  if (!image.save(&out, "PNG")) {
    log(QStringLiteral("⚠️ PDF konnte nicht gerendert werden: PNG"));
    return std::nullopt;
  }
  return png;
}

bool looksLikePdf(const QByteArray& bytes) { return bytes.size() >= 5 && bytes.startsWith("%PDF-"); }

}  // namespace tolvane::capture
