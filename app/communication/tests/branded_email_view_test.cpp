// The preview drawn by pixels: the header filled with the derived primary
// colour (also for a white or an unreadable brand colour), the credit line
// under the card only when shown.

#include "communication/preview/BrandedEmailView.h"

#include <QFile>
#include <QPainter>

#include <gtest/gtest.h>

namespace tolvane::communication {
namespace {

BrandedEmailPreview sample() {
  QFile f(QStringLiteral(TOLVANE_TEST_DATA "/branded_email.html"));
  EXPECT_TRUE(f.open(QIODevice::ReadOnly));
  return parseBrandedEmail(QString::fromUtf8(f.readAll())).value_or(BrandedEmailPreview{});
}

QImage render(const BrandedEmailPreview& preview, int width = 640) {
  const int height = paintBrandedEmail(nullptr, preview, width);
  QImage image(width, height, QImage::Format_RGB32);
  QPainter p(&image);
  paintBrandedEmail(&p, preview, width);
  p.end();
  if (const QByteArray dir = qgetenv("TOLVANE_SCREEN_IMAGE_DIR"); !dir.isEmpty())
    image.save(QString::fromLocal8Bit(dir) + QStringLiteral("/branded_email_view.png"));
  return image;
}

TEST(BrandedEmailView, TheHeaderIsFilledWithTheDerivedPrimary) {
  struct Case {
    const char* brand;
    QColor primary;
  };
  const Case cases[] = {{"#235b53", QColor(0x23, 0x5b, 0x53)},
                        {"#ffffff", QColor(0x6e, 0x73, 0x77)},
                        {"#ff9900", QColor(0x9f, 0x65, 0x0b)},
                        {"#fff", QColor(0x23, 0x5b, 0x53)},  // unreadable: the default colour
                        {"tomato", QColor(0x23, 0x5b, 0x53)}};
  for (const Case& c : cases) {
    BrandedEmailPreview preview = sample();
    preview.brandColor = QString::fromLatin1(c.brand);
    const QImage image = render(preview);
    // Inside the header, right of its texts: 16 below the top of the card, 20 left of its right edge.
    const QPoint inHeader(640 - 20 - 20, 16 + 12);
    EXPECT_EQ(QColor(image.pixel(inHeader)), c.primary) << c.brand;
    EXPECT_EQ(QColor(image.pixel(4, 4)), QColor(Qt::white)) << c.brand;  // the page around the card
  }
}

TEST(BrandedEmailView, TheCreditLineOnlyWhenShown) {
  BrandedEmailPreview preview = sample();
  ASSERT_TRUE(preview.showCredit);
  const QImage with = render(preview);
  preview.showCredit = false;
  const QImage without = render(preview);
  EXPECT_GT(with.height(), without.height());
  // The logo square of the credit row, in its colour, below the card.
  bool square = false;
  for (int y = without.height() - 16; y < with.height() && !square; ++y)
    for (int x = 0; x < with.width() && !square; ++x) square = QColor(with.pixel(x, y)) == QColor(0x23, 0x5b, 0x53);
  EXPECT_TRUE(square);
}

}  // namespace
}  // namespace tolvane::communication
