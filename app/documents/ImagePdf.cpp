/*
 * Turns attachment bytes into an image that can be embedded, and scanned images into a one-page A4
 * PDF. Input is sorted by its content: PNG and JPEG pass through, a PDF is reduced to a picture of
 * its first page, and other formats Qt can read are re-encoded as PNG. The PDF path builds on the
 * image path and decodes its result again before drawing.
 */
#include "documents/ImagePdf.h"

#include "core/Log.h"
#include "model/DomainRules.h"

#include <QBuffer>
#include <QImage>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfWriter>

#include <algorithm>
#include <cmath>

namespace tolvane {

namespace {

// An empty array means the encoding failed; callers have to test for it.
QByteArray pngOf(const QImage& image) {
  QByteArray out;
  QBuffer buffer(&out);
  buffer.open(QIODevice::WriteOnly);
  if (!image.save(&buffer, "PNG")) return {};
  return out;
}

std::optional<QByteArray> firstPdfPage(const QByteArray& bytes) {
  // Declared before the document, so it is destroyed after it: the document reads from this
  // buffer.
  QBuffer buffer;
  buffer.setData(bytes);
  buffer.open(QIODevice::ReadOnly);
  QPdfDocument document;
  document.load(&buffer);
  if (document.status() != QPdfDocument::Status::Ready || document.pageCount() < 1) return std::nullopt;
  const QSizeF points = document.pagePointSize(0);
  // Points are 1/72 inch, so this renders at 150 pixels per inch: an A4 page of 595.28 by 841.89
  // points becomes 1240 by 1754 pixels.
  const QSize pixels(int(std::lround(points.width() * 150.0 / 72.0)), int(std::lround(points.height() * 150.0 / 72.0)));
  if (pixels.isEmpty()) return std::nullopt;
  const QImage page = document.render(0, pixels);
  if (page.isNull()) return std::nullopt;
  QByteArray png = pngOf(page);
  if (png.isEmpty()) return std::nullopt;
  return png;
}

}  // namespace

std::optional<QByteArray> toEmbeddableImage(const QByteArray& bytes) {
  // No picture format fits in fewer than four bytes.
  if (bytes.size() < 4) return std::nullopt;
  // Returned byte for byte without decoding, so a result does not prove that the picture can be
  // read.
  if (isPngBytes(bytes) || isJpegBytes(bytes)) return bytes;
  if (containsPdfHeader(bytes)) return firstPdfPage(bytes);
  const QImage image = QImage::fromData(bytes);
  if (image.isNull()) {
    log(QStringLiteral("ℹ️ Anhang ist kein lesbares Bild — wird ausgelassen."));
    return std::nullopt;
  }
  QByteArray png = pngOf(image);
  if (png.isEmpty()) return std::nullopt;
  return png;
}

Result<QByteArray> scanImageToPdf(const QByteArray& bytes) {
  if (containsPdfHeader(bytes)) return bytes;
  const std::optional<QByteArray> embeddable = toEmbeddableImage(bytes);
  // A null image covers both cases: nothing embeddable, or bytes that passed by their header but
  // do not decode.
  const QImage image = embeddable ? QImage::fromData(*embeddable) : QImage();
  if (image.isNull()) return Error::refused(QStringLiteral("Die Datei ist kein lesbares Bild."));

  QByteArray pdf;
  {
    QBuffer buffer(&pdf);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter writer(&buffer);
    writer.setResolution(72);
    writer.setPageLayout(QPageLayout(QPageSize(QSizeF(kA4WidthPt, kA4HeightPt), QPageSize::Point),
                                     QPageLayout::Portrait, QMarginsF(0, 0, 0, 0), QPageLayout::Point));
    QPainter painter(&writer);
    // At 72 dpi one device unit is one point.
    const QRectF area(kScanPdfMarginPt, kScanPdfMarginPt, kA4WidthPt - 2 * kScanPdfMarginPt,
                      kA4HeightPt - 2 * kScanPdfMarginPt);
    // The smaller ratio fits the whole image and keeps its proportions; small images are enlarged.
    // With an area of 500 by 750 and an image of 1000 by 1000, the scale is 0.5 and 125 points
    // stay free above and below.
    const double scale = std::min(area.width() / image.width(), area.height() / image.height());
    const QSizeF drawn(image.width() * scale, image.height() * scale);
    const QRectF target(area.left() + (area.width() - drawn.width()) / 2,
                        area.top() + (area.height() - drawn.height()) / 2, drawn.width(), drawn.height());
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawImage(target, image);
    painter.end();
  }
  // Qt's writer rounds the page box to whole points; the exact A4 box has
  // the same length in the same notation, so the cross-reference offsets
  // stay valid.
  static const QByteArray rounded("/MediaBox [0 0 595.000000 842.000000]");
  static const QByteArray exact("/MediaBox [0 0 595.275600 841.889800]");
  static_assert(sizeof("/MediaBox [0 0 595.000000 842.000000]") == sizeof("/MediaBox [0 0 595.275600 841.889800]"));
  // Possible only now that the painter has ended and the writer is gone, as the PDF is complete
  // only then. If the rounded text does not occur, the bytes stay unchanged.
  pdf.replace(rounded, exact);
  return pdf;
}

}  // namespace tolvane
