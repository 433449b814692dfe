// The bytes a PDF page can embed: PNG and JPEG as they are, a PDF's first
// page drawn at 150 dpi, other readable pictures written as PNG, and
// nothing for fewer than four bytes or anything unreadable.

#include "documents/ImagePdf.h"

#include <QBuffer>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <gtest/gtest.h>

namespace tolvane {
namespace {

QByteArray encoded(const char* format) {
  QImage image(30, 20, QImage::Format_RGB32);
  image.fill(Qt::darkBlue);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  EXPECT_TRUE(image.save(&buffer, format)) << format;
  return bytes;
}

QByteArray a4Pdf(int pages) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  QPdfWriter writer(&buffer);
  writer.setPageSize(QPageSize(QPageSize::A4));
  QPainter painter(&writer);
  for (int i = 0; i < pages; ++i) {
    if (i > 0) writer.newPage();
    painter.drawText(100, 100, QStringLiteral("Seite %1").arg(i + 1));
  }
  painter.end();
  return bytes;
}

TEST(EmbeddableImage, EachKindOfInput) {
  const QByteArray png = encoded("PNG");
  const QByteArray jpeg = encoded("JPEG");
  EXPECT_EQ(toEmbeddableImage(png), png);
  EXPECT_EQ(toEmbeddableImage(jpeg), jpeg);
  // A PNG is known by its first four bytes; the next four are not looked at.
  const QByteArray pngOtherTail = png.left(4) + QByteArray("XXXX") + png.mid(8);
  EXPECT_EQ(toEmbeddableImage(pngOtherTail), pngOtherTail);
  EXPECT_EQ(toEmbeddableImage(png.left(3)), std::nullopt) << "three bytes, even of a PNG";
  EXPECT_EQ(toEmbeddableImage(QByteArray()), std::nullopt);
  EXPECT_EQ(toEmbeddableImage("kein Bild, nur Text"), std::nullopt);

  const QByteArray bmp = encoded("BMP");
  const std::optional<QByteArray> rewritten = toEmbeddableImage(bmp);
  ASSERT_TRUE(rewritten);
  EXPECT_TRUE(rewritten->startsWith("\x89PNG\r\n\x1a\n"));
  EXPECT_EQ(QImage::fromData(*rewritten).size(), QSize(30, 20));

  const std::optional<QByteArray> page = toEmbeddableImage(a4Pdf(2));
  ASSERT_TRUE(page);
  EXPECT_TRUE(page->startsWith("\x89PNG\r\n\x1a\n"));
  const QImage drawn = QImage::fromData(*page);
  // A4 at 150 dpi: 8.27 × 11.69 inches.
  EXPECT_NEAR(drawn.width(), 1240, 2);
  EXPECT_NEAR(drawn.height(), 1754, 2);
}

}  // namespace
}  // namespace tolvane
